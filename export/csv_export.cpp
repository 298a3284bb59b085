/*
 * Writes one log as CSV through a staged file, row by row with C stdio. CsvExporter::write stages,
 * writes, closes and only then commits, so a failure or a cancel on the way leaves the commit
 * undone. CsvTextField is shared with the comparison CSV.
 */
#include "export/csv_export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "export/staged_file.h"
#include "export/table_text.h"
#include "logdata/log_file.h"

namespace datrel {
namespace {

// Closes the file on the early returns; the normal path closes it by hand to see the result.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string CsvTextField(std::string_view text) {
  std::string field(text);
  // The apostrophe goes on before the quoting, so it ends up inside the quotes: =A1,B1 becomes
  // "'=A1,B1".
  if (!field.empty() && std::strchr("=+-@", field.front()) != nullptr) field = std::string(1, '\'') + field;
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string CsvExporter::successText() const {
  return "Save logs to " + path_ + " successfully!";
}

Status CsvExporter::write(const LogView& log, std::string_view path) {
  // Kept first, so that failure texts and successText name the path the caller gave, not the
  // temporary one.
  path_ = std::string(path);
  StagedFile staged;
  if (Status stagedFile = StageExport(staged, path_); !stagedFile) return stagedFile;
  // Declared after `staged`, so on an early return the file is closed before the staged file is
  // cleaned up.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(staged.tempPath().c_str(), "w"));
  if (!file) {
    return Status::Failed(FailureKind::Io, WriteFailureText(path_, std::strerror(errno)));
  }
  const std::size_t channels = ExportedChannels(log);
  std::string line = "SN,DATE,TIME";
  for (std::size_t ch = 0; ch < channels; ++ch) {
    std::string header = GbkToUtf8(log.channels[ch].UnitText);
    if (LayoutBUsesChannelNames(log)) header = GbkToUtf8(log.identity.ConfigChannelName[ch]) + "-" + header;
    line += ',';
    line += CsvTextField(header);
  }
  line += '\n';
  std::fputs(line.c_str(), file.get());
  char value[64];
  for (std::size_t k = 0; k < log.SampleCount(); ++k) {
    // Also asked at row 0, so an export can be cancelled before its first row.
    if (k % kProgressStep == 0 && !ExportGoesOn(onProgress, k, log.SampleCount())) {
      return Status::Failed(FailureKind::Cancelled, std::string(kExportCancelledText));
    }
    const std::string_view t = log.SampleTime(k);
    line = std::to_string(k + 1);
    line += ',';
    line += DateText(t);
    line += ',';
    line += TimeText(t);
    const auto values = log.SampleValues(k);
    for (std::size_t ch = 0; ch < channels; ++ch) {
      line += ',';
      line.append(value, FormatWorkbookValue(values[ch], log.channels[ch].Decimals, value));
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file.get());
  }
  const bool failed = std::ferror(file.get()) != 0;
  // Saved before fclose, which may change errno.
  const int error = errno;
  // fclose writes out the last buffered bytes, so a full disk may show only here. It stands first
  // in the condition to run even after an earlier error, and release() keeps the deleter from
  // closing the file again.
  if (std::fclose(file.release()) != 0 || failed) {
    return Status::Failed(FailureKind::Io,
                                    WriteFailureText(path_, std::strerror(failed ? error : errno)));
  }
  Status written = CommitExport(staged, path_);
  // Reports completion only; the file is already in place, so a wish to stop is ignored.
  if (written) ExportGoesOn(onProgress, log.SampleCount(), log.SampleCount());
  return written;
}

}  // namespace datrel
