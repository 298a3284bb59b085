/*
 * Writes the compared logs as one CSV table through a staged file. The header and rows gather in
 * one text buffer, which flush hands to the staged file, and the target is replaced by
 * CommitExport only when every block was written.
 */
#include <cmath>

#include "export/comparison_export.h"
#include "export/csv_export.h"
#include "export/staged_file.h"
#include "export/table_text.h"
#include "views/compared_log.h"

namespace datrel {

std::string ComparedLogTitle(const ComparedLogLabel& label) {
  if (label.name.empty()) return label.serial;
  if (label.serial.empty()) return label.name;
  return label.name + " (" + label.serial + ")";
}

Status WriteComparisonCsv(std::string_view path, std::span<const ComparedChannel> channels,
                          std::span<const ComparedLogLabel> labels, const ComparisonPeriod& period) {
  // The row lambda looks up labels by the index of the value, so the counts must match.
  if (labels.size() != channels.size()) return Status::Failed(FailureKind::Usage, "one label per compared log");
  const std::filesystem::path target{std::string(path)};
  StagedFile staged;
  if (Status stagedFile = StageExport(staged, target, true); !stagedFile) return stagedFile;
  std::string text = "Time";
  for (const ComparedLogLabel& label : labels) text += "," + CsvTextField(ComparedLogTitle(label));
  text += '\n';
  Status written;
  char value[64];
  // Written in blocks: twenty logs a year long make a file of hundreds of megabytes.
  const auto flush = [&] {
    // After a failed block nothing more is written, but the buffer is still emptied, so it cannot
    // grow while the remaining moments go by.
    if (written) written = WriteExport(staged, target, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    text.clear();
  };
  ForEachComparedMoment(channels, period, [&](std::int64_t t, std::span<const float> values) {
    text += MomentText(t);
    for (std::size_t i = 0; i < values.size(); ++i) {
      text += ',';
      // NaN marks a log without a value at this moment; its comma is already out, so the columns
      // stay aligned.
      if (!std::isnan(values[i])) text.append(value, FormatWorkbookValue(values[i], labels[i].decimals, value));
    }
    text += '\n';
    if (text.size() > (1u << 16)) flush();
  });
  // Writes what is left below the 65536-byte mark, or the header alone when there were no moments.
  flush();
  if (!written) return written;
  return CommitExport(staged, target);
}

}  // namespace datrel
