/*
 * Makes a Fahrenheit copy of a Celsius log and saves it as a new file. The copy is converted in
 * full before it is named and saved, and the current file's name and path change only after the
 * save succeeds.
 */
#include "views/conversion.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "logdata/log_file.h"

namespace datrel {

bool CanConvertToFahrenheit(const LogView& log) {
  if (log.SampleCount() == 0 || !log.Convertible || log.ChannelCount == 0) return false;
  const std::size_t c = std::min<std::size_t>(log.ChannelCount, kMaxChannels);
  for (std::size_t k = 0; k < c; ++k) {
    // One channel in another unit rules out the whole log, since the conversion treats every
    // channel in use alike.
    if (log.channels[k].UnitCode != kUnitCelsius) return false;
  }
  return true;
}

ConversionOutcome ConvertToFahrenheit(const LogView& view, std::string_view logRoot,
                                      CurrentLogFile& current) {
  ConversionOutcome out;
  // Returns the default outcome: no log and a Refused status.
  if (!CanConvertToFahrenheit(view)) return out;
  LogDataSet& log = out.log.emplace();
  CopyShown(view, log);
  const std::size_t c = std::min<std::size_t>(log.ChannelCount, kMaxChannels);
  for (std::size_t row = 0; row < log.SampleCount(); ++row) {
    float* v = log.SampleValues(row).data();
    // 25 becomes 77. A NaN stays NaN, so a missing value remains missing.
    for (std::size_t k = 0; k < c; ++k) v[k] = v[k] * 1.8f + 32.0f;
  }
  // The limits take the same formula as the values, so that a sample keeps its side of them.
  const auto toFahrenheit = [](std::optional<float>& limit) {
    if (limit) *limit = *limit * 1.8f + 32.0f;
  };
  for (std::size_t k = 0; k < c; ++k) {
    log.SetChannelUnit(kUnitFahrenheit, k);
    toFahrenheit(log.limits[k].low);
    toFahrenheit(log.limits[k].high);
  }
  for (ChannelRule& r : log.rules) {
    // Rules on channels past those converted keep their threshold, as their values were not
    // changed.
    if (r.channel < c) r.rule.threshold = r.rule.threshold * 1.8f + 32.0f;
  }
  // Once converted, converting again would apply the formula twice.
  log.Convertible = false;

  const Result<std::string> name = StandardLogName(log, LogNameKind::Converted);
  if (!name) {
    out.dialogText = kConversionFailedText;
    out.status = Status::Failed(FailureKind::Format, "the last sample time cannot name a file");
    return out;
  }
  const std::string path = LogFilePath(logRoot, *name);
  // A log opened from another folder may be converted before anything was downloaded here.
  std::error_code folderError;
  // The error_code form reports a file system error without throwing; the outcome rests on the
  // save that follows.
  std::filesystem::create_directories(LogFolder(logRoot), folderError);
  if (const LogFileResult saved = SaveLayoutB(path, log); !saved.ok()) {
    // out.log stays filled here, so the caller can have a converted log although saved() is false.
    out.dialogText = kConversionFailedText;
    out.status = saved;
    return out;
  }
  current.CurrentFileName = *name;
  current.CurrentFilePath = path;
  log.FullCount = log.SampleCount() + 1;
  out.status = Status::Done();
  out.statusPrompt = "Save the logs to " + *name + "...";
  out.showFileList = true;
  return out;
}

}  // namespace datrel
