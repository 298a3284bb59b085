#include "export/table_text.h"

#include <cerrno>
#include <cstdio>

#include "config/codepage.h"

namespace datrel {
namespace {

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Converts byte by byte where the input is broken, so one bad byte costs one '?'.
std::string Convert(std::string_view text, const char* to, const char* from) {
  if (IsAscii(text)) return std::string(text);
  IconvConverter converter(to, from);
  if (!converter.valid()) {
    std::string out;
    for (char c : text) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return out;
  }
  std::string out(text.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(text.data());  // iconv only reads it
  std::size_t inLeft = text.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(converter.get(), &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1)) {
      break;
    }
    if ((errno != EILSEQ && errno != EINVAL) || outLeft < 1) break;
    *dst++ = '?';
    --outLeft;
    // A broken multibyte sequence: skip its first byte; a UTF-8 lead skips its continuations.
    ++in;
    --inLeft;
    while (inLeft > 0 && std::string_view(from) == "UTF-8" &&
           (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
      ++in;
      --inLeft;
    }
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(out.size() - outLeft);
  return out;
}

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

std::string GbkToUtf8(std::string_view gbk) { return Convert(gbk, "UTF-8", "GBK"); }
std::string Utf8ToGbk(std::string_view utf8) { return Convert(utf8, "GBK", "UTF-8"); }
std::string GbkToWinAnsi(std::string_view gbk) {
  const std::string utf8 = GbkToUtf8(gbk);
  return Convert(utf8, "WINDOWS-1252", "UTF-8");
}

std::string DateText(std::string_view t) { return Pick(t, {{0, 4}, {4, 2}, {6, 2}}, "--"); }
std::string TimeText(std::string_view t) { return Pick(t, {{8, 2}, {10, 2}, {12, 2}}, "::"); }
std::string DateTimeText(std::string_view t) {
  return Pick(t, {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}}, "-- ::");
}

std::size_t FormatWorkbookValue(float value, int decimals, char* out) {
  const int n = std::snprintf(out, 64, "%.*f", WorkbookDecimals(decimals),
                              static_cast<double>(value));
  return n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), 63);
}

std::size_t FormatPdfValue(float value, int decimals, char* out) {
  const int places = decimals == 3 || decimals == 2 || decimals == 1 ? decimals : 0;
  const int n = std::snprintf(out, 64, "%3.*f", places, static_cast<double>(value));
  return n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), 63);
}

bool ShowsChannelNames(const LogDataSet& log) {
  return log.ChannelCount == 8 || log.identity.ModelCode == 39;
}

std::string WorkbookChannelHeader(const LogDataSet& log, std::size_t channel) {
  std::string text = "\t";
  if (ShowsChannelNames(log)) {
    text += GbkToUtf8(log.identity.ConfigChannelName[channel]);
    text += '-';
  }
  text += GbkToUtf8(log.channels[channel].UnitText);
  return text;
}

std::size_t ExportedChannels(const LogDataSet& log) {
  return std::min<std::size_t>(log.ChannelCount, kMaxChannels);
}

}  // namespace datrel
