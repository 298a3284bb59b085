// A file written under a hidden temporary name in the target's folder and renamed over the
// target once complete, so a failed export never leaves a partial file under the chosen name.
#pragma once

#include <filesystem>
#include <string>

namespace datrel {

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();  // removes the temporary file unless it was committed
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Reserves a new, empty temporary file beside `target`. False with errorString() set when
  // the folder does not take it.
  bool Create(const std::filesystem::path& target);
  // Where the writer puts the content.
  const std::filesystem::path& tempPath() const { return temp_; }
  // Flushes the temporary file to disk and renames it over the target.
  bool Commit();
  const std::string& errorString() const { return error_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  bool committed_ = false;
  std::string error_;
};

// "Cannot write <path>: <reason>." for the operator.
std::string WriteFailureText(const std::filesystem::path& path, const std::string& reason);

}  // namespace datrel
