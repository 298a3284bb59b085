/*
 * Builds small workbooks in memory with libzip, hands them to ReadFirstSheet and checks the cells
 * or the failure that comes back. Book puts a test's rows into a package whose relations lead to
 * the wanted sheet, while tests that need an unusual package call MakeZip themselves. A successful
 * read is flattened by Describe into one string; a refusal is checked by its kind and by a piece
 * of its text, so rewording a message in the reader can break a test here. One test starts from a
 * file written by XlsxExporter and cuts or alters its bytes.
 */
#include "export/xlsx_reader.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "export/xlsx_export.h"
#include "tests/export/export_fixtures.h"

namespace datrel {
namespace {

namespace fs = std::filesystem;

// The first sheet has sheetId 7 and rId3, the second sheetId 1 and rId1. Only document order
// together with the relation id leads to "Data"; choosing the lowest sheetId or rId1 would open
// "Other".
const char* const kWorkbookXml =
    R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
    R"(<sheet name="Data" sheetId="7" r:id="rId3"/><sheet name="Other" sheetId="1" r:id="rId1"/>)"
    R"(</sheets></workbook>)";
// The wanted sheet has an absolute target and the other two have targets relative to xl/, so both
// forms must resolve. other.xml is listed first and holds the single value 99, which would show up
// in the results if the reader took the first relation. The shared strings are in strings.xml, a
// name that can only be learned from here.
const char* const kRelsXml =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://x/worksheet" Target="worksheets/other.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://x/worksheet" Target="/xl/worksheets/data.xml"/>)"
    R"(<Relationship Id="rId9" Type="http://x/sharedStrings" Target="strings.xml"/>)"
    R"(</Relationships>)";

std::string SheetXml(const std::string& rows) {
  return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
         rows + "</sheetData></worksheet>";
}

// A workbook in memory made of the given members.
std::vector<std::uint8_t> MakeZip(const std::map<std::string, std::string>& members) {
  // The steps depend on each other: the archive is written into the growable buffer source by
  // zip_close, and only then can the buffer be opened and read back.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  // zip_open_from_source takes over the source and zip_close releases it. The extra reference
  // keeps the buffer alive for reading the finished bytes, and zip_source_free below gives it
  // back.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const auto& [name, text] : members) {
    // libzip releases this copy with free() because the last argument of zip_source_buffer is 1,
    // so it must come from malloc. The data is read only when the archive is closed, so it must
    // live until then. The extra byte keeps the allocation above zero for an empty member.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    zip_source_t* member = zip_source_buffer(archive, copy, text.size(), 1);
    zip_file_add(archive, name.c_str(), member, ZIP_FL_ENC_UTF_8);
  }
  zip_close(archive);
  std::vector<std::uint8_t> bytes;
  zip_source_open(buffer);
  // The position at the end is the size of the archive; the source must be rewound before the
  // read, which would otherwise return nothing.
  zip_source_seek(buffer, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

// With empty `strings` no xl/strings.xml is added although the relations still name it, so the
// reader also meets a relation whose target is absent.
std::vector<std::uint8_t> Book(const std::string& rows, const std::string& strings = "") {
  std::map<std::string, std::string> members = {
      {"xl/workbook.xml", kWorkbookXml},
      {"xl/_rels/workbook.xml.rels", kRelsXml},
      {"xl/worksheets/data.xml", SheetXml(rows)},
      {"xl/worksheets/other.xml", SheetXml(R"(<row r="1"><c r="A1"><v>99</v></c></row>)")},
  };
  if (!strings.empty()) members["xl/strings.xml"] = "<sst>" + strings + "</sst>";
  return MakeZip(members);
}

// Gives "row,column=text;" for each stored cell in reading order, with both numbers counted from
// 1. Cells that the reader leaves out therefore show as gaps in the numbers.
std::string Describe(const WorkbookSheet& sheet) {
  std::string out;
  for (const SheetCell& cell : sheet.cells()) {
    out += std::to_string(cell.row) + "," + std::to_string(cell.column) + "=" +
           sheet.displayText(cell) + ";";
  }
  return out;
}

TEST(CellReference, ParsesColumnsAndRowsWithinTheSheet) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t row, column;
  };
  // Columns count in base 26 with A as 1: AA is 26 + 1 = 27 and XFD is 24 * 676 + 6 * 26 + 4 =
  // 16384, the last column. XFE1 and A1048577 lie one step beyond the sheet, and the eleven nines
  // exceed 32 bits, so a row number that wrapped round could pass for a valid one.
  const Case cases[] = {
      {"A1", true, 1, 1},         {"B3", true, 3, 2},          {"Z10", true, 10, 26},
      {"AA2", true, 2, 27},       {"XFD1048576", true, 1048576, 16384},
      {"XFE1", false, 0, 0},      {"A1048577", false, 0, 0},   {"A0", false, 0, 0},
      {"1A", false, 0, 0},        {"a1", false, 0, 0},         {"", false, 0, 0},
      {"AAAA1", false, 0, 0},     {"A", false, 0, 0},          {"A99999999999", false, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t row = 0, column = 0;
    EXPECT_EQ(ParseCellReference(c.text, row, column), c.ok) << c.text;
    // Row and column are compared only after success; what a refused reference leaves in them is
    // not laid down.
    if (c.ok) {
      EXPECT_EQ(row, c.row) << c.text;
      EXPECT_EQ(column, c.column) << c.text;
    }
  }
}

TEST(XlsxReader, FollowsTheRelationsToTheFirstSheetAndReadsEveryKindOfCell) {
  // The second string joins two formatted runs into "rich text" and must leave out the phonetic
  // run in rPh. The third has its entities resolved to "<amp&>".
  const std::string strings =
      R"(<si><t>plain</t></si>)"
      R"(<si><r><t>rich </t></r><r><rPr><b/></rPr><t xml:space="preserve">text</t></r><rPh><t>skip</t></rPh></si>)"
      R"(<si><t>&lt;amp&amp;&gt;</t></si>)";
  // The second cell of row 2 has no reference and takes the column after A2, which is 2. B4 has a
  // style but no value and yields no cell. Row 3 is absent, yet rowCount is 4, because it follows
  // the row numbers and not the number of rows present.
  const std::string rows =
      R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c></row>)"
      R"(<row r="2"><c r="A2" t="inlineStr"><is><t>inline</t></is></c><c t="n"><v>-1.5e2</v></c>)"
      R"(<c r="D2" t="b"><v>1</v></c><c r="E2" t="e"><v>#DIV/0!</v></c><c r="F2" t="str"><v>formula</v></c></row>)"
      R"(<row r="4"><c r="B4" s="3"/><c r="C4" t="s"><v>2</v></c></row>)";
  const auto bytes = Book(rows, strings);
  const Result<WorkbookSheet> read = ReadFirstSheet(bytes);
  ASSERT_TRUE(read) << read.failure().text;
  const WorkbookSheet& sheet = *read;
  EXPECT_EQ(Describe(sheet),
            "1,1=plain;1,3=rich text;2,1=inline;2,2=-150;2,4=TRUE;2,5=#DIV/0!;2,6=formula;4,3=<amp&>;");
  EXPECT_EQ(sheet.rowCount(), 4u);
  EXPECT_EQ(sheet.cells()[3].kind, SheetCellKind::Number);
  EXPECT_EQ(sheet.cells()[4].kind, SheetCellKind::Boolean);
  EXPECT_EQ(sheet.cells()[5].kind, SheetCellKind::Error);
}

TEST(XlsxReader, AWorkbookWithoutRelationsOrStringsFallsBackToTheUsualNames) {
  // Neither rows nor cells carry references, so both are numbered by position from 1. The relation
  // id 'x' resolves to nothing, which leaves xl/worksheets/sheet1.xml as the name to try.
  const auto bytes = MakeZip({
      {"xl/workbook.xml", "<workbook><sheets><sheet name='a' r:id='x'/></sheets></workbook>"},
      {"xl/worksheets/sheet1.xml", SheetXml(R"(<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>)")},
  });
  const Result<WorkbookSheet> read = ReadFirstSheet(bytes);
  ASSERT_TRUE(read) << read.failure().text;
  EXPECT_EQ(Describe(*read), "1,1=1;1,2=2;2,1=3;");
}

TEST(XlsxReader, RefusesWhatIsNotASoundWorkbook) {
  struct Case {
    const char* what;
    std::string rows;
    std::string strings;
    const char* error;
  };
  // Each case breaks one thing in an otherwise readable workbook. The index 5 meets a table of one
  // string, row 1048577 is one past the last, and "12abc" starts like a number, so the whole text
  // has to be parsed and not just its beginning.
  const Case cases[] = {
      {"shared string out of range", R"(<row r="1"><c r="A1" t="s"><v>5</v></c></row>)",
       "<si><t>a</t></si>", "shared string"},
      {"shared string index not a number", R"(<row r="1"><c r="A1" t="s"><v>x</v></c></row>)", "",
       "shared string"},
      {"bad reference", R"(<row r="1"><c r="1A"><v>1</v></c></row>)", "", "reference"},
      {"row beyond the sheet", R"(<row r="1048577"><c><v>1</v></c></row>)", "", "row"},
      {"rows out of order", R"(<row r="3"><c><v>1</v></c></row><row r="2"><c><v>1</v></c></row>)",
       "", "ascending"},
      {"number that is none", R"(<row r="1"><c r="A1"><v>12abc</v></c></row>)", "", "number"},
      {"boolean that is none", R"(<row r="1"><c r="A1" t="b"><v>yes</v></c></row>)", "", "boolean"},
      {"unknown cell type", R"(<row r="1"><c r="A1" t="zz"><v>1</v></c></row>)", "", "type"},
      {"broken XML", R"(<row r="1"><c r="A1"><v>1</c></row>)", "", "not valid XML"},
  };
  for (const Case& c : cases) {
    const auto bytes = Book(c.rows, c.strings);
    const Result<WorkbookSheet> read = ReadFirstSheet(bytes);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.failure().kind, FailureKind::Format) << c.what;
    EXPECT_NE(read.failure().text.find(c.error), std::string::npos) << c.what << ": " << read.failure().text;
  }
}

TEST(XlsxReader, RefusesEntitiesAndDocumentTypes) {
  // The text would expand to "lollollol". The expected message names the document type, so the
  // refusal has to come from the declaration itself and not from a later problem with the cell.
  const std::string bomb =
      R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;">]>)"
      R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>)";
  const auto bytes = MakeZip({{"xl/workbook.xml", kWorkbookXml},
                              {"xl/_rels/workbook.xml.rels", kRelsXml},
                              {"xl/worksheets/data.xml", bomb}});
  const Result<WorkbookSheet> read = ReadFirstSheet(bytes);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.failure().kind, FailureKind::Format);
  EXPECT_NE(read.failure().text.find("document type"), std::string::npos) << read.failure().text;
}

TEST(XlsxReader, LimitsBoundCellsTextsAndUncompressedSize) {
  std::string rows;
  for (int r = 1; r <= 50; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>0123456789</t></is></c></row>";
  }
  const auto bytes = Book(rows);
  struct Case {
    WorkbookLimits limits;
    const char* error;
  };
  // Each case tightens one limit and leaves the others wide. The sheet has 50 cells against 10,
  // 500 bytes of text against 100, and over 3200 bytes of XML against 2000.
  const Case cases[] = {
      {{10, 1 << 20, 1 << 30}, "more cells"},
      {{1000, 100, 1 << 30}, "texts are larger"},
      {{1000, 1 << 20, 2000}, "larger than a workbook"},
  };
  for (const Case& c : cases) {
    const Result<WorkbookSheet> read = ReadFirstSheet(bytes, c.limits);
    ASSERT_FALSE(read) << c.error;
    EXPECT_NE(read.failure().text.find(c.error), std::string::npos) << read.failure().text;
  }
  // The same bytes pass under the default limits, so the refusals above come from the limits and
  // not from the workbook.
  const Result<WorkbookSheet> read = ReadFirstSheet(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->cells().size(), 50u);
}

TEST(XlsxReader, EveryTruncationAndByteFlipOfARealWorkbookFailsCleanly) {
  test::TempFolder folder;
  auto log = test::MakeLog(2, 20);
  XlsxExporter exporter;
  ASSERT_TRUE(exporter.write(*log, (folder / "b.xlsx").string()));
  const std::vector<std::uint8_t> whole = test::ReadBytes(exporter.path());
  // The unaltered file must be readable first; otherwise the failures below would prove nothing.
  ASSERT_TRUE(ReadFirstSheet(whole));
  // A zip archive keeps its central directory at the end, so a shortened file must be refused at
  // each size tried. The copy holds just the bytes that are left, which lets a memory checker
  // notice a read beyond them.
  for (std::size_t size = 0; size < whole.size(); size += 7) {
    const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(size));
    const Result<WorkbookSheet> read = ReadFirstSheet(part);
    ASSERT_FALSE(read) << size;
    EXPECT_FALSE(read.failure().text.empty()) << size;
  }
  for (std::size_t at = 0; at < whole.size(); at += 13) {
    std::vector<std::uint8_t> flipped = whole;
    // XOR with a value other than zero changes the byte for certain. It may hit something that
    // does not matter for the cells, so success is accepted too, but a failure must carry a text.
    flipped[at] ^= 0x5A;
    const Result<WorkbookSheet> read = ReadFirstSheet(flipped);
    EXPECT_TRUE(read || !read.failure().text.empty()) << at;
  }
}

TEST(XlsxReader, NamesWhyAFileCannotBeRead) {
  // The path overload reports a file that cannot be opened as Io, while the span overload below
  // reports bytes that are no zip archive as Format.
  const Result<WorkbookSheet> missing = ReadFirstSheet(fs::path("/nonexistent/book.xlsx"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.failure().kind, FailureKind::Io);
  EXPECT_NE(missing.failure().text.find("cannot be opened"), std::string::npos) << missing.failure().text;
  const std::string text = "SN,DATE\n1,2\n";
  const Result<WorkbookSheet> notZip =
      ReadFirstSheet(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_FALSE(notZip);
  EXPECT_EQ(notZip.failure().kind, FailureKind::Format);
  EXPECT_NE(notZip.failure().text.find("not a workbook"), std::string::npos) << notZip.failure().text;
}

}  // namespace
}  // namespace datrel
