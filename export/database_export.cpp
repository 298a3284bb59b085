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
// The build can define this as the path of a driver library. The exporter tries it when the
// built-in database does not open through the registered driver name.
#define DATREL_SQLITE_ODBC_DRIVER ""
#endif

namespace datrel {
namespace {

// At three parameters a row, a full batch binds 300 parameters in one statement.
constexpr std::size_t kBatchRows = 100;
constexpr std::size_t kTimeTextSize = 20;  // "YYYY-MM-DD hh:mm:ss" and its NUL

// Stops at the first NUL, at the field's size or at the end of the bytes, so a field filled to its
// last byte needs no terminator and a short file gives shorter or empty text.
std::string FieldText(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) {
  std::string text;
  for (std::size_t i = offset; i < offset + size && i < bytes.size() && bytes[i] != 0; ++i) {
    text.push_back(static_cast<char>(bytes[i]));
  }
  return text;
}

// A value in a connection string: plain, or in braces when it holds ';' or '{' (ODBC's quoting).
// Refused when no quoting can keep it one value.
Result<std::string> ConnectionValue(std::string_view value) {
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '}') {
      return Failure{FailureKind::Refused, "holds a character a connection cannot take"};
    }
  }
  const bool quote = value.find_first_of(";{=") != std::string_view::npos ||
                     (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  return quote ? "{" + std::string(value) + "}" : std::string(value);
}

// --- ODBC handles ----------------------------------------------------------------------------

class OdbcHandle {
 public:
  // A failed allocation is not reported here; it leaves a null handle, which operator bool shows
  // and the destructor skips.
  OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    if (SQLAllocHandle(type, parent, &handle_) != SQL_SUCCESS) handle_ = SQL_NULL_HANDLE;
  }
  ~OdbcHandle() {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
  }
  // The handle has one owner; a copy would free it a second time.
  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;
  SQLHANDLE get() const { return handle_; }
  SQLSMALLINT type() const { return type_; }
  explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }

 private:
  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// SQL_SUCCESS_WITH_INFO means done with a warning. SQL_NO_DATA does not count as success, so
// callers that expect it test for it themselves.
bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// The first diagnostic record: "[SQLSTATE] message".
std::string Diagnostic(const OdbcHandle& handle) {
  SQLCHAR sqlState[6] = {0};
  SQLCHAR message[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!Ok(SQLGetDiagRec(handle.type(), handle.get(), 1, sqlState, &native, message,
                        sizeof message, &length))) {
    return "no reason given by the driver";
  }
  std::string text = reinterpret_cast<const char*>(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class Connection {
 public:
  Connection() : env_(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
    if (env_) {
      // ODBC wants the version set before a connection handle is allocated from the environment.
      SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
      dbc_ = std::make_unique<OdbcHandle>(SQL_HANDLE_DBC, env_.get());
    }
  }
  ~Connection() {
    if (connected_) {
      // Disconnecting fails while a transaction is open, so the rollback comes first. The handles
      // themselves are freed after this body, by the members' destructors.
      if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_->get(), SQL_ROLLBACK);
      SQLDisconnect(dbc_->get());
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Status Open(const std::string& connectionString) {
    if (!dbc_ || !*dbc_) return Status::Failed(FailureKind::Io, "the ODBC driver manager cannot be started");
    std::vector<SQLCHAR> text(connectionString.begin(), connectionString.end());
    text.push_back(0);
    SQLSMALLINT outLength = 0;
    const SQLRETURN r = SQLDriverConnect(dbc_->get(), nullptr, text.data(), SQL_NTS, nullptr, 0,
                                         &outLength, SQL_DRIVER_NOPROMPT);
    if (!Ok(r)) return Status::Failed(FailureKind::Io, Diagnostic(*dbc_));
    connected_ = true;
    return Status::Done();
  }

  Status Execute(const std::string& sql) {
    OdbcHandle stmt(SQL_HANDLE_STMT, dbc_->get());
    std::vector<SQLCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    const SQLRETURN r = SQLExecDirect(stmt.get(), text.data(), SQL_NTS);
    if (!Ok(r) && r != SQL_NO_DATA) return Status::Failed(FailureKind::Io, Diagnostic(stmt));
    return Status::Done();
  }

  Status Begin() {
    if (!Ok(SQLSetConnectAttr(dbc_->get(), SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
      return Status::Failed(FailureKind::Io, Diagnostic(*dbc_));
    }
    inTransaction_ = true;
    return Status::Done();
  }
  void AutoCommit() {
    SQLSetConnectAttr(dbc_->get(), SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  }
  Status End(bool commit) {
    inTransaction_ = false;
    if (!Ok(SQLEndTran(SQL_HANDLE_DBC, dbc_->get(), commit ? SQL_COMMIT : SQL_ROLLBACK))) {
      return Status::Failed(FailureKind::Io, Diagnostic(*dbc_));
    }
    return Status::Done();
  }
  SQLHDBC get() const { return dbc_->get(); }

 private:
  OdbcHandle env_;
  std::unique_ptr<OdbcHandle> dbc_;
  bool connected_ = false;
  bool inTransaction_ = false;
};

// An insert of `rows` rows at once, prepared once, its parameters bound to its own buffers.
class BatchInsert {
 public:
  // The buffers get their full size here and must not be resized afterwards, because Prepare gives
  // their addresses to the driver. times_ is one flat block of 20 bytes a row, so row 3 starts at
  // byte 60.
  BatchInsert(Connection& connection, const std::string& table, std::size_t rows)
      : stmt_(SQL_HANDLE_STMT, connection.get()),
        times_(rows * kTimeTextSize),
        first_(rows),
        second_(rows),
        timeLengths_(rows, SQL_NTS),
        rows_(rows) {
    // For two rows the text ends in "VALUES (?, ?, ?), (?, ?, ?)"; zero rows would leave VALUES
    // without a list. A table name cannot be a parameter, so it is pasted in, and LogTableName
    // limits it to letters and digits after its prefix.
    sql_ = "INSERT INTO " + table + " (LOGS_TIME, LOGS_CHONE, LOGS_CHTWO) VALUES ";
    for (std::size_t i = 0; i < rows; ++i) sql_ += i == 0 ? "(?, ?, ?)" : ", (?, ?, ?)";
  }

  Status Prepare() {
    if (!stmt_) return Status::Failed(FailureKind::Io, "no statement handle");
    std::vector<SQLCHAR> text(sql_.begin(), sql_.end());
    text.push_back(0);
    if (!Ok(SQLPrepare(stmt_.get(), text.data(), SQL_NTS))) return Status::Failed(FailureKind::Io, Diagnostic(stmt_));
    for (std::size_t i = 0; i < rows_; ++i) {
      const auto n = static_cast<SQLUSMALLINT>(3 * i);
      if (!Ok(SQLBindParameter(stmt_.get(), n + 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                               kTimeTextSize - 1, 0, &times_[i * kTimeTextSize], kTimeTextSize,
                               &timeLengths_[i])) ||
          !Ok(SQLBindParameter(stmt_.get(), n + 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0,
                               0, &first_[i], 0, nullptr)) ||
          !Ok(SQLBindParameter(stmt_.get(), n + 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0,
                               0, &second_[i], 0, nullptr))) {
        return Status::Failed(FailureKind::Io, Diagnostic(stmt_));
      }
    }
    return Status::Done();
  }

  // Fills the parameters from rows [from, from + rows) of the log and runs the insert.
  Status Run(const LogView& log, std::size_t from) {
    for (std::size_t i = 0; i < rows_; ++i) {
      const std::string text = DateTimeText(log.SampleTime(from + i));
      std::snprintf(&times_[i * kTimeTextSize], kTimeTextSize, "%s", text.c_str());
      const auto values = log.SampleValues(from + i);
      first_[i] = OneDecimal(values[0]);
      second_[i] = log.ChannelCount >= 2 ? OneDecimal(values[1]) : 0.0;
    }
    const SQLRETURN r = SQLExecute(stmt_.get());
    if (!Ok(r)) {
      Status refused = Status::Failed(FailureKind::Io, Diagnostic(stmt_));
      SQLFreeStmt(stmt_.get(), SQL_CLOSE);
      return refused;
    }
    SQLFreeStmt(stmt_.get(), SQL_CLOSE);
    return Status::Done();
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
Result<std::set<std::string>> TimesInTable(Connection& connection, const std::string& table,
                                           const std::string& from, const std::string& to) {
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
    return Failure{FailureKind::Io, Diagnostic(stmt)};
  }
  std::set<std::string> out;
  for (;;) {
    const SQLRETURN r = SQLFetch(stmt.get());
    if (r == SQL_NO_DATA) break;
    if (!Ok(r)) return Failure{FailureKind::Io, Diagnostic(stmt)};
    if (timeLength == SQL_NULL_DATA) continue;
    // Fractions of a second or a zone after the seconds do not make another row.
    out.insert(std::string(time.data(), std::min<std::size_t>(std::strlen(time.data()), kTimeTextSize - 1)));
  }
  return out;
}

// Runs `sql` with text parameters; a query's first column comes back in `column`.
Status RunWithTexts(Connection& connection, const std::string& sql, const std::vector<std::string>& params,
                    std::vector<std::string>* column) {
  OdbcHandle stmt(SQL_HANDLE_STMT, connection.get());
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  std::vector<std::vector<char>> buffers;
  std::vector<SQLLEN> lengths(params.size(), SQL_NTS);
  if (!Ok(SQLPrepare(stmt.get(), text.data(), SQL_NTS))) {
    return Status::Failed(FailureKind::Io, Diagnostic(stmt));
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    buffers.emplace_back(params[i].begin(), params[i].end());
    buffers.back().push_back(0);
    if (!Ok(SQLBindParameter(stmt.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                             SQL_VARCHAR, params[i].size() + 1, 0, buffers.back().data(),
                             static_cast<SQLLEN>(buffers.back().size()), &lengths[i]))) {
      return Status::Failed(FailureKind::Io, Diagnostic(stmt));
    }
  }
  const SQLRETURN r = SQLExecute(stmt.get());
  if (!Ok(r) && r != SQL_NO_DATA) {
    return Status::Failed(FailureKind::Io, Diagnostic(stmt));
  }
  if (!column) return Status::Done();
  std::array<char, 64> value{};
  SQLLEN valueLength = 0;
  if (!Ok(SQLBindCol(stmt.get(), 1, SQL_C_CHAR, value.data(), static_cast<SQLLEN>(value.size()), &valueLength))) {
    return Status::Failed(FailureKind::Io, Diagnostic(stmt));
  }
  for (;;) {
    const SQLRETURN f = SQLFetch(stmt.get());
    if (f == SQL_NO_DATA) break;
    if (!Ok(f)) {
      return Status::Failed(FailureKind::Io, Diagnostic(stmt));
    }
    column->push_back(valueLength == SQL_NULL_DATA ? "" : std::string(value.data()));
  }
  return Status::Done();
}

std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Whose rows a log table holds. Databases fold table names (SQLite compares them without
// case, PostgreSQL folds unquoted names), so the serial numbers CASE000001 and case000001 reach
// one table; a small table of our own keeps the exact serial number of each. Empty when the
// database keeps no such table (it cannot be created or read there): the rows may go into the
// table, but none counts as already stored.
Result<std::string> ClaimLogTable(Connection& connection, const std::string& table, const std::string& serial) {
  const std::string key = LowerCase(table);
  (void)connection.Execute("CREATE TABLE IF NOT EXISTS " + std::string(kLogTablesTable) +
                           " (LOG_TABLE VARCHAR(64) PRIMARY KEY, LOGGER_ID VARCHAR(10) NOT NULL)");
  const std::string select =
      "SELECT LOGGER_ID FROM " + std::string(kLogTablesTable) + " WHERE LOG_TABLE = ?";
  std::vector<std::string> owners;
  if (!RunWithTexts(connection, select, {key}, &owners)) return std::string();
  if (owners.empty()) {
    const std::string insert =
        "INSERT INTO " + std::string(kLogTablesTable) + " (LOG_TABLE, LOGGER_ID) VALUES (?, ?)";
    // Another desk may have claimed it in between: what the table says then decides.
    const Status claimed = RunWithTexts(connection, insert, {key, serial}, nullptr);
    if (claimed) return serial;
    const Status read = RunWithTexts(connection, select, {key}, &owners);
    if (!read || owners.empty()) {
      return Failure{FailureKind::Io,
                     "the owner of " + table + " cannot be recorded: " + (read ? claimed : read).text()};
    }
  }
  return owners.front();
}

}  // namespace

// Byte 0 is the type, followed by three 16-byte fields at 1, 17 and 33. Missing bytes read as type
// 0 or as empty text.
OdbcConnectionFile ParseOdbcConnectionFile(std::span<const std::uint8_t> bytes) {
  OdbcConnectionFile file;
  file.type = bytes.empty() ? 0 : bytes[0];
  file.dataSource = FieldText(bytes, 1, 16);
  file.user = FieldText(bytes, 17, 16);
  file.password = FieldText(bytes, 33, 16);
  return file;
}

// Text beyond 16 bytes is cut, and shorter text is padded by the zeroed array. A field of exactly
// 16 bytes has no NUL, which FieldText allows for.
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

Result<DatabaseTarget> DatabaseTargetFor(const OdbcConnectionFile& file, std::string_view logRoot,
                                         std::string_view databasePassword) {
  if (file.type == kOdbcTypeNone) {
    return Failure{FailureKind::Io, "the connection file says there is no connection"};
  }
  DatabaseTarget target;
  if (file.type == 1 || file.type == 2) {
    const std::string_view password = file.password.empty() ? databasePassword : file.password;
    const auto dsn = ConnectionValue(file.dataSource);
    const auto user = ConnectionValue(file.user);
    const auto pwd = ConnectionValue(password);
    if (!dsn || !user || !pwd) {
      const Failure& why = (!dsn ? dsn : !user ? user : pwd).failure();
      return Failure{why.kind, std::string(!dsn ? "the data source name" : !user ? "the user name" : "the password") +
                                   " of the connection file " + why.text};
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
      return Failure{FailureKind::Refused, "the log folder " + root + " holds a character a connection cannot take"};
    }
  }
  target.connectionString = "DRIVER={SQLite3};Database=" + target.databaseFile;
  return target;
}

Result<std::string> LogTableName(const LogView& log) {
  std::string name = "logs_";
  for (std::uint8_t b : log.identity.LoggerId) {
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if (!alnum) {
      return Failure{FailureKind::Refused, "the serial number \"" + log.identity.LoggerIdText() +
                                               "\" is not made of letters and digits only, so it names no table"};
    }
    name.push_back(static_cast<char>(b));
  }
  return name;
}

// Going through text gives the double nearest to the shown decimal: 21.3 as a float widens to
// about 21.299999, but comes out of here as 21.3.
double OneDecimal(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return std::strtod(text, nullptr);
}

namespace {

// The failures the operator is told of: before a connection ("No odbc was found." and why) and
// after one ("write database failed: ..."); the cause alone goes with them for the diagnostics.
Failure NoConnection(const std::string& why, FailureKind kind = FailureKind::Io) {
  return Failure{kind, std::string(kNoOdbcText) + "\r\n" + why + ".", why};
}
Failure NothingWritten(const std::string& why, FailureKind kind = FailureKind::Io) {
  return Failure{kind, "write database failed: " + why + ". No rows were written.", why};
}

// The connection to the target. A driver manager that lacks the SQLite driver's registration
// can still load it by path.
Result<std::unique_ptr<Connection>> Connect(const DatabaseTarget& target) {
  if (target.builtIn) {
    // The driver creates the database file but not its folder.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(target.databaseFile).parent_path(), error);
    if (error) return NoConnection("the folder of " + target.databaseFile + " cannot be created: " + error.message());
  }
  auto connection = std::make_unique<Connection>();
  const Status opened = connection->Open(target.connectionString);
  if (opened) return connection;
  if (target.builtIn && std::strlen(DATREL_SQLITE_ODBC_DRIVER) > 0 &&
      target.connectionString.rfind("DRIVER={SQLite3}", 0) == 0) {
    std::string byPath = target.connectionString;
    byPath.replace(0, std::strlen("DRIVER={SQLite3}"), std::string("DRIVER=") + DATREL_SQLITE_ODBC_DRIVER);
    auto retry = std::make_unique<Connection>();
    if (retry->Open(byPath)) return retry;
  }
  return NoConnection("the connection failed: " + opened.text());
}

// The log table, made where it is the built-in database's, and whose rows it holds (empty when
// the database keeps no record of owners). Refused when it is another logger's.
Result<std::string> OpenLogTable(Connection& connection, const std::string& table, bool builtIn) {
  if (builtIn) {
    const Status created = connection.Execute("CREATE TABLE IF NOT EXISTS " + table +
                                              " (LOGS_TIME TEXT PRIMARY KEY, LOGS_CHONE REAL, LOGS_CHTWO REAL)");
    if (!created) return NothingWritten("the table " + table + " cannot be created: " + created.text());
  }
  const std::string serial = table.substr(std::string_view("logs_").size());
  Result<std::string> owner = ClaimLogTable(connection, table, serial);
  if (!owner) return NothingWritten(owner.failure().text);
  if (!owner->empty() && *owner != serial) {
    return NothingWritten("the table " + table + " holds the rows of logger " + *owner +
                              ", whose serial number differs only in letter case, so the rows of " + serial +
                              " cannot go into it",
                          FailureKind::Refused);
  }
  return owner;
}

// The rows of `all` whose time the table does not hold yet; nothing when it holds none of them.
Result<std::unique_ptr<LogDataSet>> RowsNotInTable(Connection& connection, const std::string& table,
                                                   const LogView& all) {
  const std::size_t rows = all.SampleCount();
  std::string first = DateTimeText(all.SampleTime(0)), last = first;
  for (std::size_t i = 1; i < rows; ++i) {
    const std::string time = DateTimeText(all.SampleTime(i));
    first = std::min(first, time);
    last = std::max(last, time);
  }
  const Result<std::set<std::string>> there = TimesInTable(connection, table, first, last);
  if (!there) return NothingWritten("the rows already in " + table + " cannot be read: " + there.failure().text);
  if (there->empty()) return std::unique_ptr<LogDataSet>();
  auto fresh = std::make_unique<LogDataSet>();
  fresh->CopyRowsFrom(all.Log(), all.Rows().begin, all.Rows().begin + 1);
  fresh->ClearRows();
  fresh->ChannelCount = all.ChannelCount;
  for (std::size_t i = 0; i < rows; ++i) {
    if (there->count(DateTimeText(all.SampleTime(i))) != 0) continue;
    const std::string_view time = all.SampleTime(i);
    fresh->AppendRow(std::span<const char>(time.data(), time.size()), all.SampleValues(i));
  }
  return fresh;
}

// "... \r\nN rows were already in the database and not written again." when some were.
std::string WithAlreadyThere(std::string text, std::size_t alreadyThere) {
  if (alreadyThere == 0) return text;
  return text + "\r\n" + std::to_string(alreadyThere) + (alreadyThere == 1 ? " row was" : " rows were") +
         " already in the database and not written again.";
}

// The rows of one export going into one table, and how many went in.
class RowInserter {
 public:
  RowInserter(Connection& connection, const std::string& table, const LogView& rows,
              const ExportProgress& progress)
      : connection_(connection), table_(table), rows_(rows), total_(rows.SampleCount()), progress_(progress) {}

  // Every row in batches inside one transaction, committed: true once all are in; false when a
  // statement failed (firstFailure() says why) and the transaction is still open. Cancelled
  // when stopped: the transaction is rolled back, and not one row of it stays.
  Result<bool> InOneTransaction() {
    if (const Status begun = connection_.Begin(); !begun) return NothingWritten(begun.text());
    Status inserted;
    {
      BatchInsert batch(connection_, table_, std::min(kBatchRows, std::max<std::size_t>(total_, 1)));
      std::unique_ptr<BatchInsert> tail;
      std::size_t k = 0;
      if (total_ >= kBatchRows || total_ == 0) {
        if (total_ > 0) inserted = batch.Prepare();
        for (; inserted && k + kBatchRows <= total_; k += kBatchRows) {
          if (k % (kBatchRows * 40) == 0 && !ExportGoesOn(progress_, k, total_)) {
            (void)connection_.End(false);
            return Failure{FailureKind::Cancelled, "The export was cancelled; no rows were written."};
          }
          inserted = batch.Run(rows_, k);
        }
      }
      if (inserted && k < total_) {
        tail = std::make_unique<BatchInsert>(connection_, table_, total_ - k);
        inserted = tail->Prepare();
        if (inserted) inserted = tail->Run(rows_, k);
      }
    }
    if (!inserted) {
      firstFailure_ = inserted.text();
      return false;
    }
    if (const Status committed = connection_.End(true); !committed) {
      return NothingWritten("the transaction failed: " + committed.text());
    }
    written_ = total_;
    return true;
  }

  // After InOneTransaction failed: the rows go again batch by batch, each batch in a
  // transaction of its own, since drivers differ in what a failed statement does to an open
  // transaction (psqlODBC rolls all of it back by default); a batch that fails goes row by row,
  // each row committed alone, and the rows that fail are skipped. Cancelled when stopped, with
  // the batches written kept.
  Status BatchByBatch() {
    (void)connection_.End(false);
    BatchInsert batch(connection_, table_, kBatchRows);
    BatchInsert single(connection_, table_, 1);
    Status prepared = total_ >= kBatchRows ? batch.Prepare() : Status::Done();
    if (prepared) prepared = single.Prepare();
    if (!prepared) return NothingWritten("the insert cannot be prepared: " + prepared.text());
    std::string firstRowFailure;
    for (std::size_t from = 0; from < total_; from += kBatchRows) {
      if (from % (kBatchRows * 40) == 0 && !ExportGoesOn(progress_, from, total_)) return CancelledAfterSome();
      const std::size_t count = std::min(kBatchRows, total_ - from);
      if (count == kBatchRows) {
        if (const Status begun = connection_.Begin(); !begun) return NothingWritten(begun.text());
        if (batch.Run(rows_, from) && connection_.End(true)) {
          written_ += count;
          continue;
        }
        (void)connection_.End(false);
      }
      connection_.AutoCommit();
      for (std::size_t k = from; k < from + count; ++k) {
        if (const Status row = single.Run(rows_, k); row) {
          ++written_;
        } else {
          ++skipped_;
          if (firstRowFailure.empty()) firstRowFailure = row.text();
        }
      }
    }
    if (!firstRowFailure.empty()) firstFailure_ = firstRowFailure;
    return Status::Done();
  }

  std::size_t written() const { return written_; }
  std::size_t skipped() const { return skipped_; }
  const std::string& firstFailure() const { return firstFailure_; }

 private:
  // Batches commit one by one here: those written stay, and the operator is told so.
  Failure CancelledAfterSome() const {
    char text[160];
    std::snprintf(text, sizeof text, "The export was cancelled after %zu of %zu rows; the rows written are kept.",
                  written_, total_);
    return Failure{FailureKind::Cancelled, text};
  }

  Connection& connection_;
  const std::string& table_;
  const LogView& rows_;
  std::size_t total_;
  const ExportProgress& progress_;
  std::size_t written_ = 0;
  std::size_t skipped_ = 0;
  std::string firstFailure_;
};

// Inserts the rows and tells how it went; `done` holds the rows already there.
Result<DatabaseExport> InsertRows(Connection& connection, const std::string& table, const LogView& rows,
                                  const ExportProgress& progress, DatabaseExport done) {
  const std::size_t total = rows.SampleCount();
  const std::size_t alreadyThere = done.counts.alreadyThere;
  RowInserter insert(connection, table, rows, progress);
  const Result<bool> allIn = insert.InOneTransaction();
  if (!allIn) return allIn.failure();
  if (!*allIn) {
    if (const Status again = insert.BatchByBatch(); !again) return *again.failure();
  }
  ExportGoesOn(progress, total, total);
  done.counts.written = insert.written();
  done.counts.skipped = insert.skipped();
  if (insert.skipped() == 0) {
    done.messageText = WithAlreadyThere(std::string(kDatabaseOkText), alreadyThere);
    return done;
  }
  char text[160];
  std::snprintf(text, sizeof text, "write database: %zu of %zu rows written, %zu skipped.", insert.written(),
                total, insert.skipped());
  done.messageText = WithAlreadyThere(std::string(text) + "\r\nFirst failure: " + insert.firstFailure(), alreadyThere);
  if (insert.written() > 0) return done;
  return Failure{FailureKind::Refused, done.messageText, insert.firstFailure()};
}

}  // namespace

Result<DatabaseExport> DatabaseExporter::write(const LogView& log, const std::filesystem::path& connectionFile,
                                               std::string_view logRoot, std::string_view databasePassword) const {
  std::vector<std::uint8_t> bytes;
  const RegularFile file = ReadRegularFile(connectionFile, bytes, kOdbcFileSize);
  if (file.notRegular) {
    return NoConnection("the connection file " + connectionFile.string() + " is not a regular file");
  }
  if (!file.ok()) {
    return Failure{FailureKind::Io, std::string(kNoOdbcText),
                   "the connection file " + connectionFile.string() + " cannot be opened"};
  }
  const Result<DatabaseTarget> target =
      DatabaseTargetFor(ParseOdbcConnectionFile(bytes), logRoot, databasePassword);
  if (!target) {
    const Failure& why = target.failure();
    // No connection (type 111) is told as a missing file; a field that cannot be used says which.
    if (why.kind == FailureKind::Io) return Failure{why.kind, std::string(kNoOdbcText), why.text};
    return NoConnection(why.text, why.kind);
  }
  return write(log, *target);
}

Result<DatabaseExport> DatabaseExporter::write(const LogView& all, const DatabaseTarget& target) const {
  const Result<std::string> table = LogTableName(all);
  if (!table) return NothingWritten(table.failure().text, FailureKind::Refused);
  const Result<std::unique_ptr<Connection>> connection = Connect(target);
  if (!connection) return connection.failure();
  const Result<std::string> owner = OpenLogTable(**connection, *table, target.builtIn);
  if (!owner) return owner.failure();

  // The rows to insert: all of them, or those whose time the table does not hold yet. Rows
  // count as already stored only in a table known to be this logger's; where the database keeps
  // no record of owners, the rows go in again (a duplicate is refused or kept, never lost).
  DatabaseExport done;
  if (skipRowsAlreadyThere && !owner->empty() && all.SampleCount() > 0) {
    const Result<std::unique_ptr<LogDataSet>> fresh = RowsNotInTable(**connection, *table, all);
    if (!fresh) return fresh.failure();
    if (*fresh) {
      done.counts.alreadyThere = all.SampleCount() - (*fresh)->SampleCount();
      return InsertRows(**connection, *table, **fresh, onProgress, std::move(done));
    }
  }
  return InsertRows(**connection, *table, all, onProgress, std::move(done));
}

}  // namespace datrel
