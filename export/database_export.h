// The database export: the log's rows into the table "logs_" + serial number of an ODBC data
// source, one database row per sample with the time and the first two channels.
//
// The connection file "ODBC.INI" (128 bytes, in the per-user configuration folder):
//   0 type   1 data source name[16]   17 user name[16]   33 password[16]   49 unused[79]
// Types: 1 "DSN=..;UID=..;PWD=..", 2 the same with "Mars_Connection=yes", 111 (the letter o)
// no connection; 0 and any other the built-in database: a SQLite file in the log folder root,
// reached through the SQLite ODBC driver, whose table is created when missing.
// A password field left empty takes the DatabasePassword setting.
// Table names fold letter case in most databases, so kLogTablesTable records the exact serial
// number that owns each log table; another serial number's rows are refused, never mixed in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "export/table_text.h"
#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

inline constexpr std::string_view kOdbcFileName = "ODBC.INI";
inline constexpr std::size_t kOdbcFileSize = 128;
inline constexpr std::uint8_t kOdbcTypeNone = 111;
inline constexpr std::string_view kBuiltInDatabaseName = "stratum8.db";
inline constexpr std::string_view kNoOdbcText =
    "No odbc was found. Please run MyODBC to configure ODBC first.";
inline constexpr std::string_view kDatabaseOkText = "write database ok.";
// Our own table: which exact serial number each log table (its name in lower case) belongs to.
inline constexpr std::string_view kLogTablesTable = "datrel_log_tables";

struct OdbcConnectionFile {
  std::uint8_t type = 0;
  std::string dataSource;
  std::string user;
  std::string password;
};

// The fields of the file's first 128 bytes (a shorter file reads as zero-padded).
OdbcConnectionFile ParseOdbcConnectionFile(std::span<const std::uint8_t> bytes);
// The 128 bytes of a connection file, for tools and tests.
std::array<std::uint8_t, kOdbcFileSize> EncodeOdbcConnectionFile(const OdbcConnectionFile& file);

struct DatabaseTarget {
  bool builtIn = false;
  std::string connectionString;  // holds the password: never shown or logged
  std::string databaseFile;      // the built-in database's file
};

// The connection for the file's type. An I/O failure for type 111 (no connection); refused, with
// the field named, when a field would change the connection string's meaning.
Result<DatabaseTarget> DatabaseTargetFor(const OdbcConnectionFile& file, std::string_view logRoot,
                                         std::string_view databasePassword);

// "logs_" + the ten characters of the serial number; refused unless they are all ASCII letters
// and digits.
Result<std::string> LogTableName(const LogView& log);

// "YYYY-MM-DD hh:mm:ss" and the value rounded to one decimal, as the rows hold them.
double OneDecimal(float value);

struct DatabaseExportCounts {
  std::size_t written = 0;
  std::size_t skipped = 0;
  std::size_t alreadyThere = 0;  // with skipRowsAlreadyThere: rows whose time the table held
};

// A database export that wrote rows: how many, and the text for the operator: "write database
// ok." when every row was written, otherwise how many were written and skipped and why.
struct DatabaseExport {
  DatabaseExportCounts counts;
  std::string messageText;
};

class DatabaseExporter {
 public:
  ExportProgress onProgress;  // optional
  // Rows whose time the logger's table already holds are not inserted again, so that the same
  // memory downloaded twice adds nothing (unattended collection); they are counted apart.
  bool skipRowsAlreadyThere = false;

  // Reads the connection file at `connectionFile`, connects and inserts every row. Done when
  // rows were written (the counts tell whether all were); failed when none could be, with the
  // operator's text (never the password) and the cause as its detail. Stopped by onProgress,
  // the rows go back out (the transaction is rolled back) and the export ends as cancelled.
  Result<DatabaseExport> write(const LogView& log, const std::filesystem::path& connectionFile,
                               std::string_view logRoot, std::string_view databasePassword) const;
  // The same with the connection already chosen.
  Result<DatabaseExport> write(const LogView& log, const DatabaseTarget& target) const;
};

}  // namespace datrel
