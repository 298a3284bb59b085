/*
 * Wraps the steps of a StagedFile and turns their failures into texts for the operator.
 * StageExport comes first, then the content is written, either by WriteExport or by a library that
 * opens the temporary file, and CommitExport puts it in place. The staged file carries the state
 * between the calls; `target` in the last two serves only the failure text, so it should be the
 * path that was staged.
 */
#include "export/staged_file.h"

#include <cstring>

namespace datrel {
namespace {

std::string StagingFailureText(const std::filesystem::path& target,
                               const AtomicWriteResult& failed) {
  // Copied at once, because a later strerror call may overwrite the text it returned.
  const std::string error = std::strerror(failed.error);
  switch (failed.step) {
    case AtomicWriteStep::Name:
      return WriteFailureText(target, "it does not name a file");
    case AtomicWriteStep::Create:
      // Names the folder, since that is where creation failed: "Cannot write /out/a.pdf: cannot
      // create a file in /out: Permission denied."
      return WriteFailureText(target, "cannot create a file in " +
                                          failed.tempPath.parent_path().string() + ": " + error);
    case AtomicWriteStep::Unstaged:
      return WriteFailureText(target, "nothing was written");
    case AtomicWriteStep::Write:
      return WriteFailureText(target, "writing failed: " + error);
    case AtomicWriteStep::Flush:
    case AtomicWriteStep::Close:
      return WriteFailureText(target, "flushing failed: " + error);
    // These steps add no words of their own; the system's error text alone is the reason.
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

Status StageExport(StagedFile& staged, const std::filesystem::path& target, bool keepOpen) {
  const AtomicWriteResult created = staged.Create(target, {.tag = ".part", .mode = std::nullopt});
  if (!created.ok()) return Status::Failed(FailureKind::Io, StagingFailureText(target, created));
  // A writer that opens the path itself needs no second descriptor; WriteExport does need it, so
  // its callers must pass keepOpen.
  if (!keepOpen) staged.CloseDescriptor();
  return Status::Done();
}

Status WriteExport(StagedFile& staged, const std::filesystem::path& target,
                   std::span<const std::uint8_t> bytes) {
  const AtomicWriteResult written = staged.Write(bytes);
  if (!written.ok()) return Status::Failed(FailureKind::Io, StagingFailureText(target, written));
  return Status::Done();
}

Status CommitExport(StagedFile& staged, const std::filesystem::path& target) {
  const AtomicWriteResult committed = staged.Commit();
  if (!committed.ok()) return Status::Failed(FailureKind::Io, StagingFailureText(target, committed));
  return Status::Done();
}

}  // namespace datrel
