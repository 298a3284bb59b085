// The connection file "ODBC.INI" over arbitrary files, log folders and stored passwords: the
// connection string made from it must name exactly the data source, user and password of the
// file (or the built-in database file), however its fields are spelt, so no field can add or
// change an attribute of the connection.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/database_export.h"
#include "fuzz/fuzz_support.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// A connection string as a driver manager splits it: KEY=VALUE pairs separated by ';', a value
// in braces running to the next '}'. Nothing when it does not split cleanly.
std::optional<Attributes> SplitConnectionString(std::string_view text) {
  Attributes out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t eq = text.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    std::string key(text.substr(i, eq - i));
    if (key.find_first_of(";{}") != std::string::npos) return std::nullopt;
    i = eq + 1;
    std::string value;
    if (i < text.size() && text[i] == '{') {
      const std::size_t close = text.find('}', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      value = std::string(text.substr(i + 1, close - i - 1));
      i = close + 1;
      if (i < text.size() && text[i] != ';') return std::nullopt;
    } else {
      const std::size_t end = std::min(text.find(';', i), text.size());
      value = std::string(text.substr(i, end - i));
      if (value.find_first_of("{}") != std::string::npos) return std::nullopt;
      i = end;
    }
    out.emplace_back(std::move(key), std::move(value));
    if (i < text.size()) ++i;  // the ';'
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace datrel;
  fuzz::InputReader in(data, size);
  const auto rootBytes = in.Take(in.Byte() % 48);
  const auto passwordBytes = in.Take(in.Byte() % 24);
  const auto fileBytes = in.Rest();
  const std::string logRoot(rootBytes.begin(), rootBytes.end());
  const std::string storedPassword(passwordBytes.begin(), passwordBytes.end());

  const OdbcConnectionFile file = ParseOdbcConnectionFile(fileBytes);
  for (const std::string* field : {&file.dataSource, &file.user, &file.password}) {
    if (field->size() > 16 || field->find('\0') != std::string::npos) __builtin_trap();
  }
  // What the file holds is what its writer writes back.
  const auto encoded = EncodeOdbcConnectionFile(file);
  const OdbcConnectionFile again = ParseOdbcConnectionFile(encoded);
  if (again.type != file.type || again.dataSource != file.dataSource || again.user != file.user ||
      again.password != file.password) {
    __builtin_trap();
  }

  const Result<DatabaseTarget> target = DatabaseTargetFor(file, logRoot, storedPassword);
  if (file.type == kOdbcTypeNone) {
    if (target || target.failure().kind != FailureKind::Io) __builtin_trap();
    return 0;
  }
  if (!target) {
    if (target.failure().kind != FailureKind::Refused || target.failure().text.empty()) __builtin_trap();
    return 0;
  }
  const std::optional<Attributes> attributes = SplitConnectionString(target->connectionString);
  if (!attributes) __builtin_trap();
  Attributes expected;
  if (file.type == 1 || file.type == 2) {
    if (target->builtIn) __builtin_trap();
    expected = {{"DSN", file.dataSource},
                {"UID", file.user},
                {"PWD", file.password.empty() ? storedPassword : file.password}};
    if (file.type == 2) expected.emplace_back("Mars_Connection", "yes");
  } else {
    if (!target->builtIn) __builtin_trap();
    expected = {{"DRIVER", "SQLite3"}, {"Database", target->databaseFile}};
    const std::string_view name = kBuiltInDatabaseName;
    if (target->databaseFile.size() < name.size() ||
        target->databaseFile.compare(target->databaseFile.size() - name.size(), name.size(),
                                     name) != 0) {
      __builtin_trap();
    }
  }
  if (*attributes != expected) __builtin_trap();
  return 0;
}
