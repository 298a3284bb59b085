/*
 * Formats sample times, channel values and headers for the exports. The date and time functions
 * cut fixed positions out of the digits, while the value functions print into a buffer of the
 * caller.
 */
#include "export/table_text.h"

#include <cstdio>

#include "base/codepage.h"
#include "logdata/log_file.h"

namespace datrel {
namespace {

// Joins the slices of `t` given as position and length, with one separator between neighbours, so
// `separators` needs one character fewer than there are parts. A slice that runs past the end
// becomes empty instead of making substr throw: DateText of "201801" gives "2018-01-".
std::string Pick(std::string_view t, std::initializer_list<std::pair<std::size_t, std::size_t>> parts,
                 std::string_view separators) {
  std::string out;
  std::size_t index = 0;
  for (const auto& [at, length] : parts) {
    if (index > 0) out.push_back(separators[index - 1]);
    out.append(t.size() >= at + length ? t.substr(at, length) : std::string_view());
    ++index;
  }
  return out;
}

int WorkbookDecimals(int decimals) {
  return decimals == 0 || decimals == 2 || decimals == 3 ? decimals : 1;
}

}  // namespace

std::string GbkToWinAnsi(std::string_view gbk) {
  // Goes through UTF-8; ConvertText takes the target encoding before the source.
  return ConvertText(GbkToUtf8(gbk), "WINDOWS-1252", "UTF-8");
}

std::string DateText(std::string_view t) { return Pick(t, {{0, 4}, {4, 2}, {6, 2}}, "--"); }
std::string TimeText(std::string_view t) { return Pick(t, {{8, 2}, {10, 2}, {12, 2}}, "::"); }
std::string DateTimeText(std::string_view t) {
  return Pick(t, {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}}, "-- ::");
}

std::size_t FormatWorkbookValue(float value, int decimals, char* out) {
  const int n = std::snprintf(out, 64, "%.*f", WorkbookDecimals(decimals),
                              static_cast<double>(value));
  // snprintf returns the untruncated length, so it is capped at what fits beside the ending zero.
  return n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), 63);
}

std::size_t FormatPdfValue(float value, int decimals, char* out) {
  // Other Decimals fall to no places here but to one in the workbook: 7.5 with Decimals 5 prints
  // as "  8", padded to three characters, and there as "7.5".
  const int places = decimals == 3 || decimals == 2 || decimals == 1 ? decimals : 0;
  const int n = std::snprintf(out, 64, "%3.*f", places, static_cast<double>(value));
  return n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), 63);
}

std::string WorkbookChannelHeader(const LogView& log, std::size_t channel) {
  std::string text = "\t";
  if (LayoutBUsesChannelNames(log)) {
    text += GbkToUtf8(log.identity.ConfigChannelName[channel]);
    text += '-';
  }
  text += GbkToUtf8(log.channels[channel].UnitText);
  return text;
}

std::size_t ExportedChannels(const LogView& log) {
  // The cap keeps loops over the channels within the array, whatever count the log carries.
  return std::min<std::size_t>(log.ChannelCount, kMaxChannels);
}

}  // namespace datrel
