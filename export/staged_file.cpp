#include "export/staged_file.h"

#include <cstring>

namespace datrel {
namespace {

std::string StagingFailureText(const std::filesystem::path& target,
                               const AtomicWriteResult& failed) {
  const std::string error = std::strerror(failed.error);
  switch (failed.step) {
    case AtomicWriteStep::Name:
      return WriteFailureText(target, "it does not name a file");
    case AtomicWriteStep::Create:
      return WriteFailureText(target, "cannot create a file in " +
                                          failed.tempPath.parent_path().string() + ": " + error);
    case AtomicWriteStep::Unstaged:
      return WriteFailureText(target, "nothing was written");
    case AtomicWriteStep::Write:
      return WriteFailureText(target, "writing failed: " + error);
    case AtomicWriteStep::Flush:
    case AtomicWriteStep::Close:
      return WriteFailureText(target, "flushing failed: " + error);
    case AtomicWriteStep::None:
    case AtomicWriteStep::Rename:
      break;
  }
  return WriteFailureText(target, error);
}

}  // namespace

std::string WriteFailureText(const std::filesystem::path& path, const std::string& reason) {
  return "Cannot write " + path.string() + ": " + reason + ".";
}

bool StageExport(StagedFile& staged, const std::filesystem::path& target, std::string& error) {
  const AtomicWriteResult created = staged.Create(target, {.tag = ".part", .mode = std::nullopt});
  if (!created.ok()) {
    error = StagingFailureText(target, created);
    return false;
  }
  staged.CloseDescriptor();
  return true;
}

bool CommitExport(StagedFile& staged, const std::filesystem::path& target, std::string& error) {
  const AtomicWriteResult committed = staged.Commit();
  if (!committed.ok()) {
    error = StagingFailureText(target, committed);
    return false;
  }
  return true;
}

}  // namespace datrel
