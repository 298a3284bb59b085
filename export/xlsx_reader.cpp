/*
 * Reads the first sheet of an xlsx package into a WorkbookSheet, with libzip for the archive and
 * expat for the XML. Both ReadFirstSheet functions open an archive and hand it to ReadArchive,
 * which parses the workbook part, its relations, the shared strings and the sheet in that order,
 * because the later steps need what the earlier ones found. The parses draw on one budget of
 * unpacked bytes, and the string table and the cells share one text budget. The first failure
 * stops a parse and is returned with its kind and text.
 */
#include "export/xlsx_reader.h"

#include <expat.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/regular_file.h"

namespace datrel {
namespace {

constexpr std::uint32_t kMaxRow = 1048576;
constexpr std::uint32_t kMaxColumn = 16384;
// Bounds the text gathered from one cell of the sheet part; entries of the shared string table are
// held by the text budget alone.
constexpr std::size_t kMaxCellText = 1u << 20;

// --- archive ------------------------------------------------------------------------------

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipEntry = std::unique_ptr<zip_file_t, ZipFileCloser>;

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using XmlParser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

// The parser runs without namespace processing, so names arrive with their prefix: "x:row" and
// "row" both give "row".
std::string_view LocalName(const XML_Char* name) {
  std::string_view n(name);
  const std::size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Expat passes names and values in turn, ended by a null. The value found points into expat's
// memory and holds only during the callback; null means the attribute is absent.
const XML_Char* Attribute(const XML_Char** attributes, std::string_view localName) {
  for (std::size_t i = 0; attributes[i]; i += 2) {
    if (LocalName(attributes[i]) == localName) return attributes[i + 1];
  }
  return nullptr;
}

// Base class for the three documents read: carries the parser and the first error.
class XmlReader {
 public:
  virtual ~XmlReader() = default;

  // Parses one archive entry, chunk by chunk; a format failure names the entry and what is wrong.
  Status Parse(zip_t* archive, const std::string& entryName, std::uint64_t& bytesLeft) {
    // A reader serves one entry: error_ is not cleared between calls. bytesLeft is what the
    // entries before left over and is lowered further here.
    const bool read = ParseEntry(archive, entryName, bytesLeft);
    if (read) return Status::Done();
    return Status::Failed(FailureKind::Format, error_);
  }

 protected:
  virtual void Start(std::string_view name, const XML_Char** attributes) = 0;
  virtual void End(std::string_view name) = 0;
  virtual void Text(std::string_view) {}

  // Records the first failure (expat's callbacks cannot return one) and stops the parse.
  bool Fail(std::string message) {
    // The first message is the cause, so later ones are dropped. XML_FALSE makes the stop final.
    // parser_ is still null when the entry cannot be found or opened. The false returned lets
    // ParseEntry pass a failure on in one statement.
    if (error_.empty()) error_ = std::move(message);
    if (parser_) XML_StopParser(parser_, XML_FALSE);
    return false;
  }
  bool failed() const { return !error_.empty(); }

 private:
  bool ParseEntry(zip_t* archive, const std::string& entryName, std::uint64_t& bytesLeft) {
    const zip_int64_t index = zip_name_locate(archive, entryName.c_str(), 0);
    if (index < 0) return Fail("the workbook has no " + entryName);
    ZipEntry entry(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!entry) return Fail(entryName + " cannot be read: " + zip_strerror(archive));
    XmlParser parser(XML_ParserCreate(nullptr));
    if (!parser) return Fail("out of memory");
    // Borrowed, so that Fail can stop the parse from within a callback; `parser` keeps the
    // ownership.
    parser_ = parser.get();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &XmlReader::OnStart, &XmlReader::OnEnd);
    XML_SetCharacterDataHandler(parser_, &XmlReader::OnText);
    // A sheet needs no DTD; refusing one rules out entity expansion.
    XML_SetStartDoctypeDeclHandler(parser_, &XmlReader::OnDoctype);
    XML_SetEntityDeclHandler(parser_, &XmlReader::OnEntityDecl);
    char buffer[65536];
    for (;;) {
      const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
      if (got < 0) {
        return Fail(entryName + " cannot be read: " + zip_file_strerror(entry.get()));
      }
      // Counts unpacked bytes, before they are parsed, so a small entry that inflates to a huge
      // one stops here. The budget is unsigned and cannot wrap below zero.
      if (static_cast<std::uint64_t>(got) > bytesLeft) {
        return Fail(entryName + " is larger than a workbook this program reads");
      }
      bytesLeft -= static_cast<std::uint64_t>(got);
      // The read of 0 bytes still goes to XML_Parse as the final call; only then does expat report
      // a document that ends with open elements.
      const bool last = got == 0;
      if (XML_Parse(parser_, buffer, static_cast<int>(got), last ? XML_TRUE : XML_FALSE) !=
          XML_STATUS_OK) {
        // When a callback stopped the parse, expat reports only an abort; the callback's own
        // message is kept.
        if (error_.empty()) {
          error_ = entryName + " is not valid XML (line " +
                   std::to_string(XML_GetCurrentLineNumber(parser_)) +
                   "): " + XML_ErrorString(XML_GetErrorCode(parser_));
        }
        parser_ = nullptr;
        return false;
      }
      if (last) break;
    }
    parser_ = nullptr;
    return error_.empty();
  }

  // Expat calls plain functions, so the object travels as user data. It can still deliver some
  // events after XML_StopParser, hence the check of failed() before a reader is called.
  static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto* reader = static_cast<XmlReader*>(self);
    if (!reader->failed()) reader->Start(LocalName(name), attributes);
  }
  static void XMLCALL OnEnd(void* self, const XML_Char* name) {
    auto* reader = static_cast<XmlReader*>(self);
    if (!reader->failed()) reader->End(LocalName(name));
  }
  static void XMLCALL OnText(void* self, const XML_Char* text, int length) {
    auto* reader = static_cast<XmlReader*>(self);
    if (!reader->failed() && length > 0) {
      reader->Text(std::string_view(text, static_cast<std::size_t>(length)));
    }
  }
  static void XMLCALL OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                int) {
    static_cast<XmlReader*>(self)->Fail("the workbook holds a document type declaration");
  }
  static void XMLCALL OnEntityDecl(void* self, const XML_Char*, int, const XML_Char*, int,
                                   const XML_Char*, const XML_Char*, const XML_Char*,
                                   const XML_Char*) {
    static_cast<XmlReader*>(self)->Fail("the workbook declares entities");
  }

  XML_Parser parser_ = nullptr;
  std::string error_;
};

// xl/workbook.xml: the relationship id of the first sheet.
class WorkbookReader : public XmlReader {
 public:
  std::string firstSheetId;
  bool sawSheet = false;

 protected:
  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name != "sheet" || sawSheet) return;
    // Later sheets are ignored. The flag is set even without an id, so ReadArchive can tell a
    // workbook without sheets from one whose sheet has no relation.
    sawSheet = true;
    for (std::size_t i = 0; attributes[i]; i += 2) {
      const std::string_view attr(attributes[i]);
      // Asks for a prefix before ":id": "r:id" fits whatever the prefix is called, while "sheetId"
      // and a bare "id" do not.
      if (attr.size() > 3 && attr.substr(attr.size() - 3) == ":id") firstSheetId = attributes[i + 1];
    }
  }
  void End(std::string_view) override {}
};

// xl/_rels/workbook.xml.rels: where the first sheet and the string table are.
class RelationsReader : public XmlReader {
 public:
  explicit RelationsReader(std::string sheetId) : sheetId_(std::move(sheetId)) {}
  std::string sheetTarget;
  std::string stringsTarget;

 protected:
  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name != "Relationship") return;
    const XML_Char* id = Attribute(attributes, "Id");
    const XML_Char* target = Attribute(attributes, "Target");
    const XML_Char* type = Attribute(attributes, "Type");
    if (!target) return;
    if (id && !sheetId_.empty() && sheetId_ == id) sheetTarget = target;
    const std::string_view t = type ? std::string_view(type) : std::string_view();
    const std::string_view suffix = "/sharedStrings";
    // Only the end of the type is compared, because its leading part differs between the
    // transitional and the strict form of the format.
    if (t.size() >= suffix.size() && t.substr(t.size() - suffix.size()) == suffix) {
      stringsTarget = target;
    }
  }
  void End(std::string_view) override {}

 private:
  std::string sheetId_;
};

// xl/sharedStrings.xml: the texts of <si>, with rich-text runs joined and phonetic runs left out.
class SharedStringsReader : public XmlReader {
 public:
  // The budget is the caller's variable: what the string table uses is gone for the sheet read
  // after it.
  SharedStringsReader(std::size_t& textBudget) : textBudget_(textBudget) {}
  std::vector<std::string> strings;

 protected:
  void Start(std::string_view name, const XML_Char**) override {
    if (name == "si") {
      inItem_ = true;
      current_.clear();
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && inItem_ && phonetic_ == 0) {
      inText_ = true;
    }
  }
  void End(std::string_view name) override {
    if (name == "t") {
      inText_ = false;
    } else if (name == "rPh" && phonetic_ > 0) {
      --phonetic_;
    } else if (name == "si" && inItem_) {
      inItem_ = false;
      // Empty strings use no text budget, so their number needs its own bound.
      if (strings.size() >= 16'000'000) {
        Fail("the string table is larger than a workbook this program reads");
        return;
      }
      // Empty items are kept too, since cells refer to strings by position.
      strings.push_back(std::move(current_));
      current_.clear();
    }
  }
  // Expat may hand over one text in several pieces, so they are appended; the budget is checked
  // before the subtraction, which could wrap otherwise.
  void Text(std::string_view text) override {
    if (!inText_) return;
    if (text.size() > textBudget_) {
      Fail("the workbook's texts are larger than this program reads");
      return;
    }
    textBudget_ -= text.size();
    current_.append(text);
  }

 private:
  std::size_t& textBudget_;
  bool inItem_ = false;
  bool inText_ = false;
  int phonetic_ = 0;
  std::string current_;
};

std::optional<double> ParseNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty() || text.size() > 64) return std::nullopt;
  double value = 0;
  // from_chars ignores the locale but reads "inf" and "nan", which the check for finite values
  // refuses. The whole text must be a number: "1.5E3" gives 1500, "12abc" nothing, and "1e999"
  // fails as out of range.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The worksheet: every <c> with its reference, type and value.
class SheetReader : public XmlReader {
 public:
  SheetReader(WorkbookSheet& sheet, const std::vector<std::string>& strings,
              const WorkbookLimits& limits, std::size_t& textBudget)
      : sheet_(sheet), strings_(strings), limits_(limits), textBudget_(textBudget) {}

 protected:
  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name == "row") {
      // A row without a number follows the one before it; the first is 1.
      std::uint32_t row = currentRow_ + 1;
      if (const XML_Char* r = Attribute(attributes, "r")) {
        if (!ParseIndex(r, row) || row == 0 || row > kMaxRow) {
          Fail(std::string("a row has the number \"") + r + "\"");
          return;
        }
      }
      if (row <= currentRow_ && sawRow_) {
        Fail("the rows are not in ascending order");
        return;
      }
      sawRow_ = true;
      currentRow_ = row;
      lastColumn_ = 0;
    } else if (name == "c") {
      inCell_ = true;
      hasValue_ = false;
      value_.clear();
      std::uint32_t row = currentRow_ == 0 ? 1 : currentRow_;
      // A cell without a reference stands right of the one before: after C5 comes D5. A reference
      // replaces both row and column.
      std::uint32_t column = lastColumn_ + 1;
      if (const XML_Char* r = Attribute(attributes, "r")) {
        if (!ParseCellReference(r, row, column)) {
          Fail(std::string("a cell has the reference \"") + r + "\"");
          return;
        }
      }
      // ParseCellReference checks its own range; this catches positions that were counted on, such
      // as a cell after column XFD.
      if (column > kMaxColumn || row > kMaxRow) {
        Fail("a cell lies outside the sheet");
        return;
      }
      cellRow_ = row;
      cellColumn_ = column;
      lastColumn_ = column;
      const XML_Char* t = Attribute(attributes, "t");
      type_ = t ? t : "n";
    } else if (inCell_ && name == "v") {
      // Only v and the t of an inline string open inValue_, so formula text is ignored and a
      // formula cell gives its stored result.
      inValue_ = true;
      hasValue_ = true;
    } else if (inCell_ && name == "is") {
      inInline_ = true;
      hasValue_ = true;
    } else if (inInline_ && name == "rPh") {
      ++phonetic_;
    } else if (inInline_ && name == "t" && phonetic_ == 0) {
      inValue_ = true;
    }
  }

  void End(std::string_view name) override {
    if (name == "v" || name == "t") {
      inValue_ = false;
    } else if (name == "rPh" && phonetic_ > 0) {
      --phonetic_;
    } else if (name == "is") {
      inInline_ = false;
    } else if (name == "c" && inCell_) {
      inCell_ = false;
      // Cells without a value, such as formatted blanks, are not added; users of the sheet must
      // expect gaps.
      if (hasValue_) FinishCell();
    }
  }

  void Text(std::string_view text) override {
    if (!inValue_) return;
    if (value_.size() + text.size() > kMaxCellText) {
      Fail("a cell holds more text than this program reads");
      return;
    }
    value_.append(text);
  }

 private:
  static bool ParseIndex(std::string_view text, std::uint32_t& out) {
    // Refuses signs, overflow and trailing characters. "12x" has set out to 12 by then, so callers
    // must not use it after false.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
  }

  void FinishCell() {
    if (sheet_.cells().size() >= limits_.maxCells) {
      Fail("the sheet has more cells than this program reads");
      return;
    }
    SheetCell cell;
    cell.row = cellRow_;
    cell.column = cellColumn_;
    std::string_view text;
    if (type_ == "s") {
      std::uint32_t index = 0;
      if (!ParseIndex(value_, index) || index >= strings_.size()) {
        Fail("a cell refers to a shared string that does not exist");
        return;
      }
      text = strings_[index];
    } else if (type_ == "inlineStr" || type_ == "str" || type_ == "d") {
      text = value_;
    } else if (type_ == "e") {
      cell.kind = SheetCellKind::Error;
      text = value_;
    } else if (type_ == "b") {
      cell.kind = SheetCellKind::Boolean;
      if (value_ != "0" && value_ != "1") {
        Fail("a cell holds the boolean \"" + value_.substr(0, 40) + "\"");
        return;
      }
      cell.number = value_ == "1" ? 1 : 0;
    } else if (type_ == "n") {
      if (value_.empty()) return;  // a formatted cell without a value
      const std::optional<double> number = ParseNumber(value_);
      if (!number) {
        Fail("a cell holds the number \"" + value_.substr(0, 40) + "\"");
        return;
      }
      cell.kind = SheetCellKind::Number;
      cell.number = *number;
    } else {
      Fail("a cell has the type \"" + type_.substr(0, 40) + "\"");
      return;
    }
    // A shared string is charged again for each cell that uses it, because Add stores it each
    // time: 50 cells with one text of 1000 bytes take 50000 on top of the 1000 in the table.
    // Otherwise a small file could unfold into a huge sheet.
    if (text.size() > textBudget_) {
      Fail("the workbook's texts are larger than this program reads");
      return;
    }
    textBudget_ -= text.size();
    sheet_.Add(cell, text);
  }

  WorkbookSheet& sheet_;
  const std::vector<std::string>& strings_;
  const WorkbookLimits& limits_;
  std::size_t& textBudget_;
  std::uint32_t currentRow_ = 0;
  bool sawRow_ = false;
  std::uint32_t lastColumn_ = 0;
  bool inCell_ = false;
  bool inValue_ = false;
  bool inInline_ = false;
  bool hasValue_ = false;
  int phonetic_ = 0;
  std::uint32_t cellRow_ = 0;
  std::uint32_t cellColumn_ = 0;
  std::string type_;
  std::string value_;
};

// A target relative to xl/ or absolute from the package root.
std::string ResolveTarget(const std::string& target) {
  // Archive names have no leading slash: "/xl/a.xml" becomes "xl/a.xml", and
  // "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml".
  if (!target.empty() && target.front() == '/') return target.substr(1);
  return "xl/" + target;
}

Failure NotAWorkbook(std::string message) { return Failure{FailureKind::Format, std::move(message)}; }
Failure CannotRead(std::string message) { return Failure{FailureKind::Io, std::move(message)}; }

Result<WorkbookSheet> ReadArchive(zip_t* archive, const WorkbookLimits& limits) {
  std::uint64_t bytesLeft = limits.maxXmlBytes;
  std::size_t textBudget = limits.maxTextBytes;

  WorkbookReader workbook;
  if (const Status read = workbook.Parse(archive, "xl/workbook.xml", bytesLeft); !read) return *read.failure();
  if (!workbook.sawSheet) return NotAWorkbook("the workbook has no sheet");
  RelationsReader relations(workbook.firstSheetId);
  // The usual places, used when the relations are absent or name no target.
  std::string sheetPath = "xl/worksheets/sheet1.xml";
  std::string stringsPath = "xl/sharedStrings.xml";
  if (zip_name_locate(archive, "xl/_rels/workbook.xml.rels", 0) >= 0) {
    if (const Status read = relations.Parse(archive, "xl/_rels/workbook.xml.rels", bytesLeft); !read) {
      return *read.failure();
    }
    if (!relations.sheetTarget.empty()) sheetPath = ResolveTarget(relations.sheetTarget);
    if (!relations.stringsTarget.empty()) stringsPath = ResolveTarget(relations.stringsTarget);
  }

  // Must live until the sheet is parsed, as SheetReader looks strings up by reference. A workbook
  // without a string table is accepted as long as no cell refers to one.
  SharedStringsReader strings(textBudget);
  if (zip_name_locate(archive, stringsPath.c_str(), 0) >= 0) {
    if (const Status read = strings.Parse(archive, stringsPath, bytesLeft); !read) return *read.failure();
  }
  WorkbookSheet sheet;
  SheetReader reader(sheet, strings.strings, limits, textBudget);
  if (const Status read = reader.Parse(archive, sheetPath, bytesLeft); !read) return *read.failure();
  return sheet;
}

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Copied before zip_error_fini, which frees the library's text.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

std::string_view WorkbookSheet::text(const SheetCell& cell) const {
  // Numbers and booleans have no text and give an empty view. The view points into texts_ and is
  // void after the next Add or Clear.
  if (cell.kind != SheetCellKind::Text && cell.kind != SheetCellKind::Error) return {};
  return std::string_view(texts_).substr(cell.textOffset, cell.textLength);
}

std::string WorkbookSheet::displayText(const SheetCell& cell) const {
  switch (cell.kind) {
    case SheetCellKind::Number: {
      char buffer[40];
      // Fifteen significant digits hide binary noise: 21.299999999999997 shows as "21.3". The
      // longest such text has 22 characters and fits the buffer.
      std::snprintf(buffer, sizeof buffer, "%.15g", cell.number);
      return buffer;
    }
    case SheetCellKind::Boolean:
      return cell.number != 0 ? "TRUE" : "FALSE";
    default:
      return std::string(text(cell));
  }
}

void WorkbookSheet::Clear() {
  cells_.clear();
  texts_.clear();
  rowCount_ = 0;
}

void WorkbookSheet::Add(SheetCell cell, std::string_view text) {
  // The offset and length set here replace those of the caller. They have 32 bits, so the texts of
  // one sheet must stay below 4 GiB.
  cell.textOffset = static_cast<std::uint32_t>(texts_.size());
  cell.textLength = static_cast<std::uint32_t>(text.size());
  texts_.append(text);
  // The highest row number, not a count: a single cell in row 9 gives 9.
  if (cell.row > rowCount_) rowCount_ = cell.row;
  cells_.push_back(cell);
}

bool ParseCellReference(std::string_view reference, std::uint32_t& row, std::uint32_t& column) {
  std::size_t i = 0;
  std::uint32_t col = 0;
  while (i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z') {
    if (i >= 3) return false;
    // Base 26 with A as 1: in "AB12", A gives 1 and B gives 1 * 26 + 2 = 28. Three letters at most
    // keep the value far from overflow.
    col = col * 26 + static_cast<std::uint32_t>(reference[i] - 'A' + 1);
    ++i;
  }
  // Needs letters and digits, and at most seven digits, which cannot overflow 32 bits.
  if (i == 0 || i == reference.size() || i + 7 < reference.size()) return false;
  std::uint32_t r = 0;
  for (std::size_t j = i; j < reference.size(); ++j) {
    if (reference[j] < '0' || reference[j] > '9') return false;
    r = r * 10 + static_cast<std::uint32_t>(reference[j] - '0');
  }
  if (r == 0 || r > kMaxRow || col > kMaxColumn) return false;
  row = r;
  column = col;
  return true;
}

Result<WorkbookSheet> ReadFirstSheet(std::span<const std::uint8_t> bytes, const WorkbookLimits& limits) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the bytes with the caller: they are neither copied nor freed, and must stay valid
  // until the archive closes at the end of this call.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return CannotRead("out of memory");
  }
  // On success the archive owns the source; on failure it is still ours and is freed below.
  ZipArchive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return NotAWorkbook("it is not a workbook (" + text + ")");
  }
  zip_error_fini(&error);
  return ReadArchive(archive.get(), limits);
}

Result<WorkbookSheet> ReadFirstSheet(const std::filesystem::path& path, const WorkbookLimits& limits) {
  RegularFile file = OpenRegularFile(path);
  if (file.notRegular) return CannotRead("it is not a regular file");
  if (!file.ok()) return CannotRead(std::string("it cannot be opened (") + std::strerror(file.error) + ")");
  int code = 0;
  ZipArchive archive(zip_fdopen(file.fd.Get(), 0, &code));
  if (archive) file.fd.Release();  // the archive closes it
  if (!archive) {
    // These codes mean the file could not be opened or read; other codes count as a format
    // failure.
    if (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_NOENT) {
      return CannotRead("it cannot be opened (" + ZipErrorText(code) + ")");
    }
    return NotAWorkbook("it is not a workbook (" + ZipErrorText(code) + ")");
  }
  return ReadArchive(archive.get(), limits);
}

}  // namespace datrel
