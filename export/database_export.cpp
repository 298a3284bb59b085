#include "export/database_export.h"

#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "base/regular_file.h"
#include "export/table_text.h"

#ifndef DATREL_SQLITE_ODBC_DRIVER
#define DATREL_SQLITE_ODBC_DRIVER ""
#endif

namespace datrel {
namespace {

constexpr std::size_t kBatchRows = 100;
constexpr std::size_t kTimeTextSize = 20;  // "YYYY-MM-DD hh:mm:ss" and its NUL

std::string FieldText(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) {
  std::string text;
  for (std::size_t i = offset; i < offset + size && i < bytes.size() && bytes[i] != 0; ++i) {
    text.push_back(static_cast<char>(bytes[i]));
  }
  return text;
}

// A value in a connection string: plain, or in braces when it holds ';' or '{' (ODBC's quoting).
// Nothing when no quoting can keep it one value.
std::optional<std::string> ConnectionValue(std::string_view value) {
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '}') return std::nullopt;
  }
  const bool quote = value.find_first_of(";{=") != std::string_view::npos ||
                     (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  return quote ? "{" + std::string(value) + "}" : std::string(value);
}

// --- ODBC handles ----------------------------------------------------------------------------

class OdbcHandle {
 public:
  OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    if (SQLAllocHandle(type, parent, &handle_) != SQL_SUCCESS) handle_ = SQL_NULL_HANDLE;
  }
  ~OdbcHandle() {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
  }
  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;
  SQLHANDLE get() const { return handle_; }
  SQLSMALLINT type() const { return type_; }
  explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }

 private:
  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// The first diagnostic record: "[SQLSTATE] message".
std::string Diagnostic(const OdbcHandle& handle, std::string* state = nullptr) {
  SQLCHAR sqlState[6] = {0};
  SQLCHAR message[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!Ok(SQLGetDiagRec(handle.type(), handle.get(), 1, sqlState, &native, message,
                        sizeof message, &length))) {
    return "no reason given by the driver";
  }
  if (state) *state = reinterpret_cast<const char*>(sqlState);
  std::string text = reinterpret_cast<const char*>(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class Connection {
 public:
  Connection() : env_(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
    if (env_) {
      SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
      dbc_ = std::make_unique<OdbcHandle>(SQL_HANDLE_DBC, env_.get());
    }
  }
  ~Connection() {
    if (connected_) {
      if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_->get(), SQL_ROLLBACK);
      SQLDisconnect(dbc_->get());
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Open(const std::string& connectionString, std::string& error) {
    if (!dbc_ || !*dbc_) {
      error = "the ODBC driver manager cannot be started";
      return false;
    }
    std::vector<SQLCHAR> text(connectionString.begin(), connectionString.end());
    text.push_back(0);
    SQLSMALLINT outLength = 0;
    const SQLRETURN r = SQLDriverConnect(dbc_->get(), nullptr, text.data(), SQL_NTS, nullptr, 0,
                                         &outLength, SQL_DRIVER_NOPROMPT);
    if (!Ok(r)) {
      error = Diagnostic(*dbc_, &lastState_);
      return false;
    }
    connected_ = true;
    return true;
  }
  const std::string& lastState() const { return lastState_; }

  bool Execute(const std::string& sql, std::string& error) {
    OdbcHandle stmt(SQL_HANDLE_STMT, dbc_->get());
    std::vector<SQLCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    const SQLRETURN r = SQLExecDirect(stmt.get(), text.data(), SQL_NTS);
    if (!Ok(r) && r != SQL_NO_DATA) {
      error = Diagnostic(stmt);
      return false;
    }
    return true;
  }

  bool Begin(std::string& error) {
    if (!Ok(SQLSetConnectAttr(dbc_->get(), SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
      error = Diagnostic(*dbc_);
      return false;
    }
    inTransaction_ = true;
    return true;
  }
  void AutoCommit() {
    SQLSetConnectAttr(dbc_->get(), SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  }
  bool End(bool commit, std::string& error) {
    inTransaction_ = false;
    if (!Ok(SQLEndTran(SQL_HANDLE_DBC, dbc_->get(), commit ? SQL_COMMIT : SQL_ROLLBACK))) {
      error = Diagnostic(*dbc_);
      return false;
    }
    return true;
  }
  SQLHDBC get() const { return dbc_->get(); }

 private:
  OdbcHandle env_;
  std::unique_ptr<OdbcHandle> dbc_;
  bool connected_ = false;
  bool inTransaction_ = false;
  std::string lastState_;
};

// An insert of `rows` rows at once, prepared once, its parameters bound to its own buffers.
class BatchInsert {
 public:
  BatchInsert(Connection& connection, const std::string& table, std::size_t rows)
      : stmt_(SQL_HANDLE_STMT, connection.get()),
        times_(rows * kTimeTextSize),
        first_(rows),
        second_(rows),
        timeLengths_(rows, SQL_NTS),
        rows_(rows) {
    sql_ = "INSERT INTO " + table + " (LOGS_TIME, LOGS_CHONE, LOGS_CHTWO) VALUES ";
    for (std::size_t i = 0; i < rows; ++i) sql_ += i == 0 ? "(?, ?, ?)" : ", (?, ?, ?)";
  }

  bool Prepare(std::string& error) {
    if (!stmt_) {
      error = "no statement handle";
      return false;
    }
    std::vector<SQLCHAR> text(sql_.begin(), sql_.end());
    text.push_back(0);
    if (!Ok(SQLPrepare(stmt_.get(), text.data(), SQL_NTS))) {
      error = Diagnostic(stmt_);
      return false;
    }
    for (std::size_t i = 0; i < rows_; ++i) {
      const auto n = static_cast<SQLUSMALLINT>(3 * i);
      if (!Ok(SQLBindParameter(stmt_.get(), n + 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                               kTimeTextSize - 1, 0, &times_[i * kTimeTextSize], kTimeTextSize,
                               &timeLengths_[i])) ||
          !Ok(SQLBindParameter(stmt_.get(), n + 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0,
                               0, &first_[i], 0, nullptr)) ||
          !Ok(SQLBindParameter(stmt_.get(), n + 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0,
                               0, &second_[i], 0, nullptr))) {
        error = Diagnostic(stmt_);
        return false;
      }
    }
    return true;
  }

  // Fills the parameters from rows [from, from + rows) of the log and runs the insert.
  bool Run(const LogView& log, std::size_t from, std::string& error) {
    for (std::size_t i = 0; i < rows_; ++i) {
      const std::string text = DateTimeText(log.SampleTime(from + i));
      std::snprintf(&times_[i * kTimeTextSize], kTimeTextSize, "%s", text.c_str());
      const auto values = log.SampleValues(from + i);
      first_[i] = OneDecimal(values[0]);
      second_[i] = log.ChannelCount >= 2 ? OneDecimal(values[1]) : 0.0;
    }
    const SQLRETURN r = SQLExecute(stmt_.get());
    if (!Ok(r)) {
      error = Diagnostic(stmt_);
      SQLFreeStmt(stmt_.get(), SQL_CLOSE);
      return false;
    }
    SQLFreeStmt(stmt_.get(), SQL_CLOSE);
    return true;
  }

 private:
  OdbcHandle stmt_;
  std::vector<char> times_;
  std::vector<double> first_;
  std::vector<double> second_;
  std::vector<SQLLEN> timeLengths_;
  std::size_t rows_;
  std::string sql_;
};

// The times of the table's rows from `from` to `to` ("YYYY-MM-DD hh:mm:ss"), read as text
// whatever the column's type: a timestamp column reads back in the same form.
bool TimesInTable(Connection& connection, const std::string& table, const std::string& from,
                  const std::string& to, std::set<std::string>& out, std::string& error) {
  OdbcHandle stmt(SQL_HANDLE_STMT, connection.get());
  const std::string sql = "SELECT LOGS_TIME FROM " + table + " WHERE LOGS_TIME >= ? AND LOGS_TIME <= ?";
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  std::array<char, kTimeTextSize> low{}, high{};
  std::snprintf(low.data(), low.size(), "%s", from.c_str());
  std::snprintf(high.data(), high.size(), "%s", to.c_str());
  SQLLEN lowLength = SQL_NTS, highLength = SQL_NTS;
  std::array<char, 64> time{};
  SQLLEN timeLength = 0;
  if (!Ok(SQLPrepare(stmt.get(), text.data(), SQL_NTS)) ||
      !Ok(SQLBindParameter(stmt.get(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kTimeTextSize - 1, 0,
                           low.data(), low.size(), &lowLength)) ||
      !Ok(SQLBindParameter(stmt.get(), 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kTimeTextSize - 1, 0,
                           high.data(), high.size(), &highLength)) ||
      !Ok(SQLExecute(stmt.get())) ||
      !Ok(SQLBindCol(stmt.get(), 1, SQL_C_CHAR, time.data(), static_cast<SQLLEN>(time.size()), &timeLength))) {
    error = Diagnostic(stmt);
    return false;
  }
  for (;;) {
    const SQLRETURN r = SQLFetch(stmt.get());
    if (r == SQL_NO_DATA) break;
    if (!Ok(r)) {
      error = Diagnostic(stmt);
      return false;
    }
    if (timeLength == SQL_NULL_DATA) continue;
    // Fractions of a second or a zone after the seconds do not make another row.
    out.insert(std::string(time.data(), std::min<std::size_t>(std::strlen(time.data()), kTimeTextSize - 1)));
  }
  return true;
}

// Runs `sql` with text parameters; a query's first column comes back in `column`.
bool RunWithTexts(Connection& connection, const std::string& sql,
                  const std::vector<std::string>& params, std::vector<std::string>* column,
                  std::string& error) {
  OdbcHandle stmt(SQL_HANDLE_STMT, connection.get());
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  std::vector<std::vector<char>> buffers;
  std::vector<SQLLEN> lengths(params.size(), SQL_NTS);
  if (!Ok(SQLPrepare(stmt.get(), text.data(), SQL_NTS))) {
    error = Diagnostic(stmt);
    return false;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    buffers.emplace_back(params[i].begin(), params[i].end());
    buffers.back().push_back(0);
    if (!Ok(SQLBindParameter(stmt.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                             SQL_VARCHAR, params[i].size() + 1, 0, buffers.back().data(),
                             static_cast<SQLLEN>(buffers.back().size()), &lengths[i]))) {
      error = Diagnostic(stmt);
      return false;
    }
  }
  const SQLRETURN r = SQLExecute(stmt.get());
  if (!Ok(r) && r != SQL_NO_DATA) {
    error = Diagnostic(stmt);
    return false;
  }
  if (!column) return true;
  std::array<char, 64> value{};
  SQLLEN valueLength = 0;
  if (!Ok(SQLBindCol(stmt.get(), 1, SQL_C_CHAR, value.data(), static_cast<SQLLEN>(value.size()), &valueLength))) {
    error = Diagnostic(stmt);
    return false;
  }
  for (;;) {
    const SQLRETURN f = SQLFetch(stmt.get());
    if (f == SQL_NO_DATA) break;
    if (!Ok(f)) {
      error = Diagnostic(stmt);
      return false;
    }
    column->push_back(valueLength == SQL_NULL_DATA ? "" : std::string(value.data()));
  }
  return true;
}

std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Whose rows a log table holds. Databases fold table names (SQLite compares them without
// case, PostgreSQL folds unquoted names), so the serial numbers CASE000001 and case000001 reach
// one table; a small table of our own keeps the exact serial number of each. Empty `owner` when
// the database keeps no such table (it cannot be created or read there): the rows may go into
// the table, but none counts as already stored.
bool ClaimLogTable(Connection& connection, const std::string& table, const std::string& serial,
                   std::string& owner, std::string& error) {
  const std::string key = LowerCase(table);
  std::string why;
  connection.Execute("CREATE TABLE IF NOT EXISTS " + std::string(kLogTablesTable) +
                         " (LOG_TABLE VARCHAR(64) PRIMARY KEY, LOGGER_ID VARCHAR(10) NOT NULL)",
                     why);
  const std::string select =
      "SELECT LOGGER_ID FROM " + std::string(kLogTablesTable) + " WHERE LOG_TABLE = ?";
  std::vector<std::string> owners;
  if (!RunWithTexts(connection, select, {key}, &owners, why)) return true;
  if (owners.empty()) {
    const std::string insert =
        "INSERT INTO " + std::string(kLogTablesTable) + " (LOG_TABLE, LOGGER_ID) VALUES (?, ?)";
    // Another desk may have claimed it in between: what the table says then decides.
    if (RunWithTexts(connection, insert, {key, serial}, nullptr, why)) {
      owner = serial;
      return true;
    }
    if (!RunWithTexts(connection, select, {key}, &owners, why) || owners.empty()) {
      error = "the owner of " + table + " cannot be recorded: " + why;
      return false;
    }
  }
  owner = owners.front();
  return true;
}

}  // namespace

OdbcConnectionFile ParseOdbcConnectionFile(std::span<const std::uint8_t> bytes) {
  OdbcConnectionFile file;
  file.type = bytes.empty() ? 0 : bytes[0];
  file.dataSource = FieldText(bytes, 1, 16);
  file.user = FieldText(bytes, 17, 16);
  file.password = FieldText(bytes, 33, 16);
  return file;
}

std::array<std::uint8_t, kOdbcFileSize> EncodeOdbcConnectionFile(const OdbcConnectionFile& file) {
  std::array<std::uint8_t, kOdbcFileSize> bytes{};
  bytes[0] = file.type;
  auto put = [&](const std::string& text, std::size_t offset) {
    std::memcpy(&bytes[offset], text.data(), std::min<std::size_t>(text.size(), 16));
  };
  put(file.dataSource, 1);
  put(file.user, 17);
  put(file.password, 33);
  return bytes;
}

std::optional<DatabaseTarget> DatabaseTargetFor(const OdbcConnectionFile& file,
                                                std::string_view logRoot,
                                                std::string_view databasePassword,
                                                std::string& error) {
  if (file.type == kOdbcTypeNone) return std::nullopt;
  DatabaseTarget target;
  if (file.type == 1 || file.type == 2) {
    const std::string_view password = file.password.empty() ? databasePassword : file.password;
    const auto dsn = ConnectionValue(file.dataSource);
    const auto user = ConnectionValue(file.user);
    const auto pwd = ConnectionValue(password);
    if (!dsn || !user || !pwd) {
      error = std::string(!dsn ? "the data source name" : !user ? "the user name" : "the password") +
              " of the connection file holds a character a connection cannot take";
      return std::nullopt;
    }
    target.connectionString = "DSN=" + *dsn + ";UID=" + *user + ";PWD=" + *pwd;
    if (file.type == 2) target.connectionString += ";Mars_Connection=yes";
    return target;
  }
  std::string root(logRoot);
  if (!root.empty() && root.back() != '/') root += '/';
  target.builtIn = true;
  target.databaseFile = root + std::string(kBuiltInDatabaseName);
  // The SQLite driver takes its file name unquoted: ';', '{' and '}' cannot be passed.
  for (char c : target.databaseFile) {
    if (static_cast<unsigned char>(c) < 0x20 || c == ';' || c == '{' || c == '}') {
      error = "the log folder " + root + " holds a character a connection cannot take";
      return std::nullopt;
    }
  }
  target.connectionString = "DRIVER={SQLite3};Database=" + target.databaseFile;
  return target;
}

std::optional<std::string> LogTableName(const LogView& log) {
  std::string name = "logs_";
  for (std::uint8_t b : log.identity.LoggerId) {
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if (!alnum) return std::nullopt;
    name.push_back(static_cast<char>(b));
  }
  return name;
}

double OneDecimal(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return std::strtod(text, nullptr);
}

Status DatabaseExporter::write(const LogView& log, const std::filesystem::path& connectionFile,
                               std::string_view logRoot, std::string_view databasePassword) {
  message_.clear();
  counts_ = {};
  std::vector<std::uint8_t> bytes;
  const RegularFile file = ReadRegularFile(connectionFile, bytes, kOdbcFileSize);
  if (file.notRegular) {
    const std::string why = "the connection file " + connectionFile.string() + " is not a regular file";
    message_ = std::string(kNoOdbcText) + "\r\n" + why + ".";
    return status_ = Status::Failed(FailureKind::Io, why);
  }
  if (!file.ok()) {
    message_ = std::string(kNoOdbcText);
    return status_ = Status::Failed(
               FailureKind::Io, "the connection file " + connectionFile.string() + " cannot be opened");
  }
  std::string why;
  const std::optional<DatabaseTarget> target =
      DatabaseTargetFor(ParseOdbcConnectionFile(bytes), logRoot, databasePassword, why);
  if (!target) {
    message_ = std::string(kNoOdbcText) + (why.empty() ? "" : "\r\n" + why + ".");
    return status_ = Status::Failed(
               why.empty() ? FailureKind::Io : FailureKind::Refused,
               why.empty() ? "the connection file says there is no connection" : why);
  }
  return write(log, *target);
}

Status DatabaseExporter::write(const LogView& all, const DatabaseTarget& target) {
  message_.clear();
  counts_ = {};
  // The rows to insert: all of them, or those whose time the table does not hold yet.
  std::optional<LogView> source(all);
  std::unique_ptr<LogDataSet> fresh;
  std::size_t rows = all.SampleCount();
  const LogView& log = all;
  auto fail = [&](const std::string& why, bool noConnection, FailureKind kind = FailureKind::Io) {
    message_ = noConnection ? std::string(kNoOdbcText) + "\r\n" + why + "."
                            : "write database failed: " + why + ". No rows were written.";
    counts_.skipped = rows;
    return status_ = Status::Failed(kind, why);
  };
  auto cancelled = [&] {
    message_ = "The export was cancelled; no rows were written.";
    counts_ = {0, rows};
    return status_ = Status::Failed(FailureKind::Cancelled, message_);
  };

  const std::optional<std::string> table = LogTableName(log);
  if (!table) {
    return fail("the serial number \"" + log.identity.LoggerIdText() +
                    "\" is not made of letters and digits only, so it names no table",
                false, FailureKind::Refused);
  }
  std::string why;
  if (target.builtIn) {
    // The driver creates the database file but not its folder.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(target.databaseFile).parent_path(), error);
    if (error) {
      return fail("the folder of " + target.databaseFile + " cannot be created: " + error.message(), true);
    }
  }
  Connection connection;
  bool opened = connection.Open(target.connectionString, why);
  // A driver manager that lacks the SQLite driver's registration can still load it by path.
  if (!opened && target.builtIn && std::strlen(DATREL_SQLITE_ODBC_DRIVER) > 0 &&
      target.connectionString.rfind("DRIVER={SQLite3}", 0) == 0) {
    std::string byPath = target.connectionString;
    byPath.replace(0, std::strlen("DRIVER={SQLite3}"),
                   std::string("DRIVER=") + DATREL_SQLITE_ODBC_DRIVER);
    Connection retry;
    std::string retryWhy;
    if (retry.Open(byPath, retryWhy)) return write(all, DatabaseTarget{true, byPath, target.databaseFile});
  }
  if (!opened) return fail("the connection failed: " + why, true);

  if (target.builtIn &&
      !connection.Execute("CREATE TABLE IF NOT EXISTS " + *table +
                              " (LOGS_TIME TEXT PRIMARY KEY, LOGS_CHONE REAL, LOGS_CHTWO REAL)",
                          why)) {
    return fail("the table " + *table + " cannot be created: " + why, false);
  }
  const std::string serial = table->substr(std::string_view("logs_").size());
  std::string owner;
  if (!ClaimLogTable(connection, *table, serial, owner, why)) return fail(why, false);
  if (!owner.empty() && owner != serial) {
    return fail("the table " + *table + " holds the rows of logger " + owner +
                    ", whose serial number differs only in letter case, so the rows of " + serial +
                    " cannot go into it",
                false, FailureKind::Refused);
  }
  // Rows count as already stored only in a table known to be this logger's; where the database
  // keeps no record of owners, the rows go in again (a duplicate is refused or kept, never lost).
  if (skipRowsAlreadyThere && !owner.empty() && rows > 0) {
    std::string first = DateTimeText(all.SampleTime(0)), last = first;
    for (std::size_t i = 1; i < rows; ++i) {
      const std::string time = DateTimeText(all.SampleTime(i));
      first = std::min(first, time);
      last = std::max(last, time);
    }
    std::set<std::string> there;
    if (!TimesInTable(connection, *table, first, last, there, why)) {
      return fail("the rows already in " + *table + " cannot be read: " + why, false);
    }
    if (!there.empty()) {
      fresh = std::make_unique<LogDataSet>();
      fresh->CopyRowsFrom(all.Log(), all.Rows().begin, all.Rows().begin + 1);
      fresh->ClearRows();
      fresh->ChannelCount = all.ChannelCount;
      for (std::size_t i = 0; i < rows; ++i) {
        if (there.count(DateTimeText(all.SampleTime(i))) != 0) continue;
        const std::string_view time = all.SampleTime(i);
        fresh->AppendRow(std::span<const char>(time.data(), time.size()), all.SampleValues(i));
      }
      counts_.alreadyThere = rows - fresh->SampleCount();
      source.emplace(*fresh);
      rows = fresh->SampleCount();
    }
  }
  const std::size_t alreadyThere = counts_.alreadyThere;
  const auto withAlreadyThere = [&](std::string text) {
    if (alreadyThere == 0) return text;
    return text + "\r\n" + std::to_string(alreadyThere) + (alreadyThere == 1 ? " row was" : " rows were") +
           " already in the database and not written again.";
  };
  if (!connection.Begin(why)) return fail(why, false);

  // Fast path: every row in batches inside one transaction.
  std::string firstFailure;
  bool allWritten = true;
  {
    BatchInsert batch(connection, *table, std::min(kBatchRows, std::max<std::size_t>(rows, 1)));
    std::unique_ptr<BatchInsert> tail;
    std::size_t k = 0;
    if (rows >= kBatchRows || rows == 0) {
      if (rows > 0 && !batch.Prepare(firstFailure)) allWritten = false;
      for (; allWritten && k + kBatchRows <= rows; k += kBatchRows) {
        if (k % (kBatchRows * 40) == 0 && !ExportGoesOn(onProgress, k, rows)) {
          connection.End(false, why);  // not one row of a cancelled export stays
          return cancelled();
        }
        allWritten = batch.Run(*source, k, firstFailure);
      }
    }
    if (allWritten && k < rows) {
      tail = std::make_unique<BatchInsert>(connection, *table, rows - k);
      allWritten = tail->Prepare(firstFailure) && tail->Run(*source, k, firstFailure);
    }
  }
  if (allWritten) {
    if (!connection.End(true, why)) return fail("the transaction failed: " + why, false);
    counts_.written = rows;
    message_ = withAlreadyThere(std::string(kDatabaseOkText));
    ExportGoesOn(onProgress, rows, rows);
    return status_ = Status::Done();
  }

  // Some row failed. Drivers differ in what a failed statement does to an open transaction
  // (psqlODBC rolls all of it back by default), so the rows go again batch by batch, each batch
  // in a transaction of its own; a batch that fails goes row by row, each row committed alone,
  // and the rows that fail are skipped.
  connection.End(false, why);
  BatchInsert batch(connection, *table, kBatchRows);
  BatchInsert single(connection, *table, 1);
  if ((rows >= kBatchRows && !batch.Prepare(why)) || !single.Prepare(why)) {
    return fail("the insert cannot be prepared: " + why, false);
  }
  std::string rowError;
  std::string firstRowFailure;
  for (std::size_t from = 0; from < rows; from += kBatchRows) {
    if (from % (kBatchRows * 40) == 0 && !ExportGoesOn(onProgress, from, rows)) {
      // Batches here commit one by one: those written stay, and the operator is told so.
      char text[160];
      std::snprintf(text, sizeof text,
                    "The export was cancelled after %zu of %zu rows; the rows written are kept.",
                    counts_.written, rows);
      message_ = text;
      counts_.skipped = rows - counts_.written;
      return status_ = Status::Failed(FailureKind::Cancelled, message_);
    }
    const std::size_t count = std::min(kBatchRows, rows - from);
    if (count == kBatchRows) {
      if (!connection.Begin(why)) return fail(why, false);
      if (batch.Run(*source, from, rowError) && connection.End(true, why)) {
        counts_.written += count;
        continue;
      }
      connection.End(false, why);
    }
    connection.AutoCommit();
    for (std::size_t k = from; k < from + count; ++k) {
      if (single.Run(*source, k, rowError)) {
        ++counts_.written;
      } else {
        ++counts_.skipped;
        if (firstRowFailure.empty()) firstRowFailure = rowError;
      }
    }
  }
  ExportGoesOn(onProgress, rows, rows);
  if (counts_.skipped == 0) {
    message_ = withAlreadyThere(std::string(kDatabaseOkText));
    return status_ = Status::Done();
  }
  if (!firstRowFailure.empty()) firstFailure = firstRowFailure;
  char text[160];
  std::snprintf(text, sizeof text, "write database: %zu of %zu rows written, %zu skipped.",
                counts_.written, rows, counts_.skipped);
  message_ = withAlreadyThere(std::string(text) + "\r\nFirst failure: " + firstFailure);
  return status_ = counts_.written > 0 ? Status::Done() : Status::Failed(FailureKind::Refused, firstFailure);
}

}  // namespace datrel
