/*
 * Turns --limit arguments into alarm limits of a log and renders the log's finished summary as one
 * JSON object or as plain text lines. Limits go into the LogDataSet, while the rendering functions
 * read a LogView and a LogSummary, so limits must be stored before the summary is computed if it
 * is to reflect them. JSON text passes through JsonString and JSON figures through JsonNumber or
 * std::to_string, which keeps the object well-formed; text stored as GBK is converted first. The
 * plain lines instead round figures to the channel's decimals. Parsing problems come back as
 * message text, with an empty string for success.
 */
#include "cli/summary_output.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/codepage.h"
#include "base/shown_text.h"
#include "views/figure_text.h"

namespace datrel::cli {

namespace {

// A whole decimal number of the C locale ("-2", "8.5", "1e3"); nothing else.
bool ReadNumber(std::string_view text, float& out) {
  // strtod would skip leading blanks and take "nan" and hex; a limit is a plain decimal.
  if (text.empty() || text.find_first_not_of("+-.0123456789eE") != std::string_view::npos) return false;
  // strtod needs a terminating zero, which a string_view cut out of a longer option does not have
  // at its own end.
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // The end test refuses text that passed the character filter but is not one number: "1e" stops
  // before the "e" and "-" converts nothing. An overflowing "1e400" becomes infinite and is
  // refused too, so the cast to float stays in range.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value) || std::fabs(value) > 1e9) return false;
  out = static_cast<float>(value);
  return true;
}

// The shortest text that reads back; whole numbers and everyday fractions in plain digits,
// since readers (and people) take 300000 better than 3e+05.
template <typename Number>
std::string Shortest(Number value) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(value)) return "null";
  // The longest plain text is a whole double near 1.8e308, with 309 digits and perhaps a sign, so
  // to_chars cannot run out of room and its error code needs no test.
  char text[320];
  // Zero counts as a whole number and prints as 0; 0.25 prints plainly because it is at least
  // 1e-6, while 0.0000005 fails both tests and prints as 5e-07.
  const bool plain = value == std::trunc(value) || std::fabs(value) >= Number(1e-6);
  const auto result = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                            : std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// JsonString expects UTF-8; GBK bytes passed to it directly would mostly come out as replacement
// characters.
std::string Quoted(const std::string& bytes) { return JsonString(GbkToUtf8(bytes)); }

// An absent value gives null for the whole object, which differs from a limit that was never
// crossed: that one gives an object with 0 events.
std::string ExcursionsJson(const std::optional<LimitExcursions>& e) {
  if (!e) return "null";
  return "{\"events\": " + std::to_string(e->events) + ", \"seconds\": " + JsonNumber(e->seconds) +
         ", \"first\": " + (e->first.empty() ? std::string("null") : JsonString(e->first)) + "}";
}

std::string OptionalNumber(const std::optional<float>& value) {
  return value ? JsonNumber(*value) : "null";
}

std::string SecondsText(double seconds) { return Shortest(seconds) + " s"; }

}  // namespace

// For "2=-5:8.5" channel becomes 2, low -5 and high 8.5; "2=:" is valid and yields two unset
// limits. Both output parameters are written at the very end, so a refused text leaves the
// caller's values alone.
std::string ParseLimitOption(std::string_view text, std::uint32_t channelCount, std::size_t& channel,
                             AlarmLimits& limits) {
  const std::size_t equals = text.find('=');
  // The colon is looked for after the equals sign, so "1:2=3" is refused and the lengths computed
  // below cannot go negative.
  const std::size_t colon = text.find(':', equals == std::string_view::npos ? 0 : equals);
  if (equals == std::string_view::npos || colon == std::string_view::npos) {
    return "--limit takes CH=LOW:HIGH, not \"" + std::string(text) + "\"";
  }
  const std::string_view number = text.substr(0, equals);
  unsigned value = 0;
  const auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars takes no sign or leading blank for an unsigned value and reports overflow through
  // ec; the pointer test refuses trailing text such as "1x".
  if (number.empty() || parsed.ec != std::errc() || parsed.ptr != number.data() + number.size()) {
    return "--limit: \"" + std::string(number) + "\" is not a channel number";
  }
  // The channel must exist in this log and also lie under kMaxChannels, because the caller uses it
  // as an index into the limits.
  if (value >= channelCount || value >= kMaxChannels) {
    return "--limit: the log has no channel " + std::to_string(value) + " (channels 0 to " +
           std::to_string(channelCount == 0 ? 0 : channelCount - 1) + ")";
  }
  AlarmLimits read;
  // In "5=-2:8" the equals sign is at 1 and the colon at 4, so low is the two characters "-2" and
  // high is "8". A second colon would stay in high and fail as a number.
  const std::string_view low = text.substr(equals + 1, colon - equals - 1);
  const std::string_view high = text.substr(colon + 1);
  float v = 0;
  if (!low.empty()) {
    if (!ReadNumber(low, v)) return "--limit: \"" + std::string(low) + "\" is not a number";
    read.low = v;
  }
  if (!high.empty()) {
    if (!ReadNumber(high, v)) return "--limit: \"" + std::string(high) + "\" is not a number";
    read.high = v;
  }
  // Equal limits are accepted, and the order matters only when both sides are given.
  if (read.low && read.high && *read.low > *read.high) {
    return "--limit: the low limit of channel " + std::to_string(value) + " lies above its high limit";
  }
  channel = value;
  limits = read;
  return {};
}

// On a problem `args` is unchanged, but limits from pairs before the faulty one are already in the
// log, so the caller should give up on the command rather than continue.
std::string TakeLimitOptions(std::vector<std::string>& args, LogDataSet& log) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--limit") {
      rest.push_back(args[i]);
      continue;
    }
    if (i + 1 == args.size()) return "--limit needs CH=LOW:HIGH";
    std::size_t channel = 0;
    AlarmLimits limits;
    // The increment consumes the value together with its option, so it is neither kept in `rest`
    // nor examined as an option itself.
    const std::string problem = ParseLimitOption(args[++i], log.ChannelCount, channel, limits);
    if (!problem.empty()) return problem;
    // The whole pair is replaced, not merged: "--limit 0=2: --limit 0=:8" leaves channel 0 with
    // the high limit alone.
    log.limits[channel] = limits;
  }
  args = std::move(rest);
  return {};
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    // Plain char may be signed, and a byte such as 0xC2 would then be negative and pass the ASCII
    // test below.
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
          } else {
            out += static_cast<char>(byte);
          }
      }
      ++i;
      continue;
    }
    // A well-formed character is copied, a C1 control escaped like the others; every other
    // byte is replaced, so the output is always UTF-8.
    const std::size_t length = Utf8CharacterLength(utf8.substr(i));
    // Only one byte is skipped, so a well-formed character right after a stray byte is still
    // copied.
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (byte == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(utf8[i + 1]));
      out += escape;
    } else {
      out.append(utf8.substr(i, length));
    }
    i += length;
  }
  return out + "\"";
}

std::string ShownValueText(double value, int decimals) { return FigureText(value, decimals); }

std::string JsonNumber(double value) { return Shortest(value); }
// The overload keeps a float from being widened first: 8.1f prints as 8.1, whereas the same value
// as a double would print as 8.100000381469727.
std::string JsonNumber(float value) { return Shortest(value); }

std::string SummaryJson(std::string_view file, const LogView& log, const LogSummary& summary) {
  std::string out = "{";
  out += "\"file\": " + JsonString(file);
  out += ", \"logger_id\": " + Quoted(log.identity.LoggerIdText());
  out += ", \"name\": " + Quoted(log.identity.NameText());
  out += ", \"model_code\": " + std::to_string(log.identity.ModelCode);
  out += ", \"samples\": " + std::to_string(summary.samples);
  // The completeness record is present only for an incomplete download; its absence is what
  // "complete": true reports.
  if (const auto& c = log.completeness) {
    out += ", \"complete\": false, \"rows_expected\": ";
    out += c->rowsAnnounced ? std::to_string(*c->rowsAnnounced) : std::string("null");
    out += ", \"rows_received\": " + std::to_string(c->rowsReceived);
    out += ", \"ended\": " + JsonString(DownloadEndText(c->end));
  } else {
    out += ", \"complete\": true";
  }
  // For a log that was not imported both keys are left out, not written as false or null.
  if (log.origin) out += ", \"imported\": true, \"workbook\": " + Quoted(log.origin->workbook);
  out += ", \"begin\": " + (summary.begin.empty() ? std::string("null") : JsonString(summary.begin));
  out += ", \"end\": " + (summary.end.empty() ? std::string("null") : JsonString(summary.end));
  out += ", \"interval_seconds\": " + JsonNumber(summary.intervalSeconds);
  out += ", \"time_zone\": " + (summary.timeZone ? JsonString(*summary.timeZone) : std::string("null"));
  out += ", \"utc_offset\": " + (summary.utcOffset ? JsonString(*summary.utcOffset) : std::string("null"));
  out += ", \"gaps\": [";
  for (std::size_t i = 0; i < summary.gaps.size(); ++i) {
    const LogSummary::Gap& g = summary.gaps[i];
    out += std::string(i > 0 ? ", " : "") + "{\"after\": " + JsonString(g.after) + ", \"before\": " +
           JsonString(g.before) + ", \"seconds\": " + std::to_string(g.seconds) + "}";
  }
  out += "], \"channels\": [";
  for (std::size_t i = 0; i < summary.channels.size(); ++i) {
    const ChannelSummary& c = summary.channels[i];
    // Without values the channel's min, max and average are no measurements, so they must appear
    // as null and not as numbers.
    const auto valueOrNull = [&](float v) { return c.hasValues ? JsonNumber(v) : std::string("null"); };
    const auto timeOrNull = [&](const std::string& t) {
      return c.hasValues && !t.empty() ? JsonString(t) : std::string("null");
    };
    if (i > 0) out += ", ";
    out += "{\"index\": " + std::to_string(c.index);
    out += ", \"unit\": " + Quoted(c.unit);
    out += ", \"min\": " + valueOrNull(c.min) + ", \"min_time\": " + timeOrNull(c.minTime);
    out += ", \"max\": " + valueOrNull(c.max) + ", \"max_time\": " + timeOrNull(c.maxTime);
    out += ", \"average\": " + (c.hasValues ? JsonNumber(c.average) : std::string("null"));
    out += ", \"mkt\": " + (c.mkt ? JsonNumber(*c.mkt) : std::string("null"));
    out += ", \"low_limit\": " + OptionalNumber(c.lowLimit);
    out += ", \"high_limit\": " + OptionalNumber(c.highLimit);
    out += ", \"below_low\": " + ExcursionsJson(c.belowLow);
    out += ", \"above_high\": " + ExcursionsJson(c.aboveHigh);
    out += "}";
  }
  return out + "]}";
}

std::vector<std::string> MarkTextLines(const LogView& log) {
  std::vector<std::string> lines;
  if (log.completeness) lines.push_back(CompletenessText(*log.completeness));
  if (log.origin) lines.push_back(OriginText(*log.origin));
  return lines;
}

std::vector<std::string> SummaryTextLines(const LogView& log, const LogSummary& summary) {
  std::vector<std::string> lines;
  lines.push_back("Interval: " + SecondsText(summary.intervalSeconds));
  lines.push_back("TimeZone: " + (summary.timeZone ? *summary.timeZone + (summary.utcOffset ? " (UTC" + *summary.utcOffset + ")" : "")
                                                   : std::string("not known")));
  // The zone name is read without a test, so a summary that sets this flag has to carry timeZone
  // as well.
  if (summary.spansOffsetChange) {
    lines.push_back("The log spans a daylight-saving change of " + *summary.timeZone +
                    "; the logger's clock does not follow it.");
  }
  for (const LogSummary::Gap& g : summary.gaps) {
    lines.push_back("Gap: " + DurationText(static_cast<double>(g.seconds)) + " without rows after " + g.after);
  }
  for (const ChannelSummary& c : summary.channels) {
    // The summary entry's own index, not its position in the list, selects the channel in the log.
    const int decimals = log.channels[c.index].Decimals;
    const std::string prefix = "Channel[" + std::to_string(c.index) + "] ";
    if (c.hasValues) {
      lines.push_back(prefix + "min " + ShownValueText(c.min, decimals) + " at " + c.minTime + ", max " +
                      ShownValueText(c.max, decimals) + " at " + c.maxTime);
    }
    if (c.mkt) lines.push_back(prefix + "MKT " + ShownValueText(*c.mkt, decimals));
    const auto limitLine = [&](const char* side, const char* outside, const std::optional<float>& limit,
                               const std::optional<LimitExcursions>& e) {
      // A side without a limit prints no line, whereas a limit that was never crossed is stated as
      // "never below" or "never above".
      if (!limit || !e) return;
      std::string line = prefix + side + " limit " + ShownValueText(*limit, decimals) + ": ";
      if (e->events == 0) {
        line += std::string("never ") + outside;
      } else {
        line += outside + std::string(" ") + std::to_string(e->events) +
                (e->events == 1 ? " time, " : " times, ") + SecondsText(e->seconds) + ", first at " + e->first;
      }
      lines.push_back(line);
    };
    limitLine("low", "below", c.lowLimit, c.belowLow);
    limitLine("high", "above", c.highLimit, c.aboveHigh);
  }
  return lines;
}

}  // namespace datrel::cli
