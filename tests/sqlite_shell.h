// sqlite3's own answer to a statement on a database file, for tests that read or change a
// database past the program that wrote it.
#pragma once

#include <cstdio>
#include <string>

namespace datrel::test {

// Standard output and error of `sqlite3 PATH "STATEMENT"`.
inline std::string SqliteAnswer(const std::string& path, const std::string& statement) {
  const std::string command = "sqlite3 '" + path + "' \"" + statement + "\" 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char chunk[256];
  while (pipe != nullptr && std::fgets(chunk, sizeof chunk, pipe) != nullptr) out += chunk;
  if (pipe != nullptr) ::pclose(pipe);
  return out;
}

}  // namespace datrel::test
