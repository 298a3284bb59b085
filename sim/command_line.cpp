/*
 * Turns the argument list into emulator settings plus a few switches, and writes the help and
 * profile texts. Two tables drive the parsing, one of plain flags and one of options with a value,
 * whose setters write into a CommandLine already filled from the chosen profile. Options that need
 * state beyond one setter, or that give their own reason for a refusal, are handled in the parsing
 * loop itself. What depends on several options together waits until the loop is done: the
 * configuration's log count, the check of the configuration form and the narrowing of reply
 * faults. The first bad argument ends the parse with an error text in place of settings.
 */
#include "sim/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace datrel::sim {

namespace {
// The help text spells this name out on its own, so change both together. FindProfile has to know
// it, or a run without --profile fails.
constexpr std::string_view kDefaultProfile = "pv608";

// Takes the text only if all of it is one decimal integer within min..max, both included. "12x", "
// 12", "+12" and "" are refused, as from_chars skips no blanks and takes no plus sign.
template <typename T>
std::optional<T> Number(std::string_view text, T min, T max) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for long long comes back as an error in ec. The cmp functions compare by
  // value: with a plain < against an unsigned min, -1 would turn into a huge number and pass the
  // lower bound.
  if (ec != std::errc{} || end != text.data() + text.size() || std::cmp_less(value, min) ||
      std::cmp_greater(value, max)) {
    return std::nullopt;
  }
  return static_cast<T>(value);
}

// Empty parts are kept, so "1,,2" gives three parts and "" gives one empty part. Number refuses an
// empty part, which is how a stray comma becomes an error. The parts are views into the caller's
// text and hold only as long as it does.
std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto comma = text.find(',');
    // Without a comma left, comma is npos and substr takes the whole rest, so the last part is
    // stored before the return.
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

// Upper bound of the options that give a number of frame or noise bytes.
constexpr auto kMaxCount = static_cast<std::size_t>(kFrameBufferSize);
// The PC side keeps 140,000 rows.
constexpr std::size_t kMaxLogs = 140000;

// "C,P[,STD,Meter,...]": channel count, point count, then the values channel by channel,
// taken ×10 and truncated toward zero as the write does.
bool SetCalibration(CalibrationWords& cal, std::string_view text) {
  const auto parts = SplitCommas(text);
  // The two counts are required and the values are not. More values than the table has words are
  // refused here, which keeps the index i - 2 below in range.
  if (parts.size() < 2 || parts.size() - 2 > cal.words.size()) return false;
  const auto channels = Number<int>(parts[0], 0, static_cast<int>(kCalChannelsMax));
  const auto points = Number<int>(parts[1], 2, 6);
  if (!channels || !points) return false;
  // Filled on the side and copied to cal only at the end, so a bad value in the middle leaves the
  // caller's table as it was.
  CalibrationWords out;
  out.channels = static_cast<std::uint8_t>(*channels);
  out.points = static_cast<std::uint8_t>(*points);
  for (std::size_t i = 2; i < parts.size(); ++i) {
    double value = 0;
    const auto p = parts[i];
    const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
    if (ec != std::errc{} || end != p.data() + p.size()) return false;
    // 1.27 becomes 12.7 and is stored as 12, and -1.27 is stored as -12.
    const double word = std::trunc(value * 10);
    // Written as a negated "inside the range" because from_chars also reads "nan", which fails
    // both comparisons and so is refused. The test must come before the cast, since converting a
    // double that does not fit an int16 is undefined: 3300 gives 33000 and is turned away.
    if (!(word >= std::numeric_limits<std::int16_t>::min() &&
          word <= std::numeric_limits<std::int16_t>::max())) {
      return false;
    }
    out.words[i - 2] = static_cast<std::int16_t>(word);
  }
  cal = out;
  return true;
}

// Each option with a value reports false when the value does not fit.
using ValueSetter = std::function<bool(CommandLine&, std::string_view)>;

// The setter gets the whole CommandLine and not just its settings, because --link and --record
// write to members beside them. ParseCommandLine words the error when it returns false, so a
// setter needs no message.
struct ValueOption {
  std::string_view name;
  ValueSetter set;
};

// Builds a setter from a range and a small function that stores the number. Apply runs only on a
// number inside the range, so a caller that casts to a byte must pass 0 and 255 as its bounds.
template <typename T, typename Apply>
ValueSetter NumberSetter(T min, T max, Apply apply) {
  // Captured by copy because the setter goes into a static table and outlives this call's
  // arguments.
  return [=](CommandLine& c, std::string_view v) {
    const auto n = Number<T>(v, min, max);
    if (n) apply(c.settings, *n);
    return n.has_value();
  };
}

// A command byte, decimal or with 0x in hexadecimal.
template <typename Apply>
ValueSetter CommandSetter(Apply apply) {
  return [=](CommandLine& c, std::string_view v) {
    std::optional<int> n;
    if (v.starts_with("0x") || v.starts_with("0X")) {
      int value = 0;
      // from_chars takes no 0x prefix even in base 16, so parsing starts two characters in. "0x59"
      // gives 89, the same command as "89" in decimal.
      const auto [end, ec] = std::from_chars(v.data() + 2, v.data() + v.size(), value, 16);
      if (ec == std::errc{} && end == v.data() + v.size() && v.size() > 2 && value <= 255) n = value;
    } else {
      n = Number<int>(v, 0, 255);
    }
    if (n) apply(c.settings, static_cast<std::uint8_t>(*n));
    return n.has_value();
  };
}

// The options whose value can be stored without looking at other arguments. A new entry also needs
// its line in UsageText, which is written by hand.
const std::vector<ValueOption>& ValueOptions() {
  using S = EmulatorSettings;
  // Built on the first call and shared afterwards. The setters keep nothing between calls, so one
  // parse does not affect the next.
  static const std::vector<ValueOption> options{
      {"--model",
       NumberSetter<int>(0, 255, [](S& s, int n) { s.modelCode = static_cast<std::uint8_t>(n); })},
      {"--reply-length", NumberSetter<std::size_t>(kFrameOverhead, kMaxCount,
                                                   [](S& s, std::size_t n) { s.replyLength = n; })},
      {"--id",
       [](CommandLine& c, std::string_view v) {
         // The size counts bytes, so a text with characters outside ASCII reaches the limit
         // sooner.
         if (v.size() > kLoggerIdSize) return false;
         c.settings.id = IdFromText(v);
         return true;
       }},
      {"--status",
       NumberSetter<int>(0, 255, [](S& s, int n) { s.status = static_cast<std::uint8_t>(n); })},
      {"--limits",
       [](CommandLine& c, std::string_view v) {
         const auto parts = SplitCommas(v);
         if (parts.size() != 4) return false;
         // Collected first, so the limits change only when all four numbers are good. They stay in
         // the order typed: "30,-10,40,0" is H1 = 30, L1 = -10, H2 = 40, L2 = 0.
         std::int8_t values[4];
         for (std::size_t i = 0; i < 4; ++i) {
           const auto n = Number<int>(parts[i], -128, 127);
           if (!n) return false;
           values[i] = static_cast<std::int8_t>(*n);
         }
         c.settings.limits = {values[0], values[1], values[2], values[3]};
         return true;
       }},
      {"--bauds",
       [](CommandLine& c, std::string_view v) {
         // The set drops repeated rates. An empty value splits into one empty part, which Number
         // refuses, so the option cannot be used to clear the list.
         std::set<int> bauds;
         for (const auto part : SplitCommas(v)) {
           const auto n = Number<int>(part, 1, std::numeric_limits<int>::max());
           if (!n) return false;
           bauds.insert(*n);
         }
         c.settings.bauds = std::move(bauds);
         return true;
       }},
      {"--silent",
       [](CommandLine& c, std::string_view v) {
         // Tested before the number, since Number would refuse the word.
         if (v == "all") {
           c.settings.faults.silence = Reach::Every();
           return true;
         }
         const auto n = Number<std::size_t>(v, 1, std::numeric_limits<std::size_t>::max() - 1);
         if (n) c.settings.faults.silence = Reach::First(*n);
         return n.has_value();
       }},
      {"--split-at", NumberSetter<std::size_t>(1, kMaxCount,
                                               [](S& s, std::size_t n) {
                                                 // Setting the reach is what turns splitting on.
                                                 // --pause stores only the wait, so given alone it
                                                 // does not ask for a split.
                                                 s.faults.split.reach = Reach::Every();
                                                 s.faults.split.at = n;
                                               })},
      {"--pause", NumberSetter<int>(0, 600000, [](S& s, int n) { s.faults.split.pauseMs = n; })},
      {"--garbage-before", NumberSetter<std::size_t>(1, kMaxCount,
                                                     [](S& s, std::size_t n) {
                                                       // --garbage-before and --garbage-after share one
                                                       // reach. Both may be given for noise on either side,
                                                       // and --faulty-replies then narrows the two
                                                       // together.
                                                       s.faults.garbage.reach = Reach::Every();
                                                       s.faults.garbage.before = n;
                                                     })},
      {"--garbage-after", NumberSetter<std::size_t>(1, kMaxCount,
                                                    [](S& s, std::size_t n) {
                                                      s.faults.garbage.reach = Reach::Every();
                                                      s.faults.garbage.after = n;
                                                    })},
      {"--hangup-after",
       NumberSetter<std::size_t>(1, std::numeric_limits<int>::max(),
                                 [](S& s, std::size_t n) { s.faults.hangUpAtRequest = n; })},
      {"--length", NumberSetter<std::size_t>(1, kMaxCount,
                                             [](S& s, std::size_t n) {
                                               s.faults.length.reach = Reach::Every();
                                               s.faults.length.length = n;
                                             })},
      {"--link",
       [](CommandLine& c, std::string_view v) {
         c.link = v;
         // An empty path would mean the default place to a reader of link, so it is refused rather
         // than taken as a choice.
         return !v.empty();
       }},
      {"--config-length",
       NumberSetter<std::size_t>(kFrameOverhead, kMaxCount,
                                 [](S& s, std::size_t n) { s.configLength = n; })},
      {"--write-status",
       NumberSetter<int>(0, 255,
                         [](S& s, int n) { s.writeStatus = static_cast<std::uint8_t>(n); })},
      {"--delete-status",
       NumberSetter<int>(0, 255,
                         [](S& s, int n) { s.deleteStatus = static_cast<std::uint8_t>(n); })},
      {"--calibration",
       [](CommandLine& c, std::string_view v) {
         return SetCalibration(c.settings.calibration, v);
       }},
      {"--logs", NumberSetter<std::size_t>(0, kMaxLogs,
                                           [](S& s, std::size_t n) { s.logs.count = n; })},
      {"--manual-logs", NumberSetter<std::size_t>(0, 255,
                                                  [](S& s, std::size_t n) {
                                                    s.logs.manualCount = n;
                                                  })},
      {"--log-start",
       [](CommandLine& c, std::string_view v) {
         // The start time is replaced only when the text parses; otherwise the result is empty and
         // the option is reported as a bad value.
         const auto t = ParseDateTime(v);
         if (t) c.settings.logs.start = *t;
         return t.has_value();
       }},
      {"--log-interval", NumberSetter<std::uint32_t>(1, 86400,
                                                     [](S& s, std::uint32_t n) {
                                                       s.logs.intervalS = n;
                                                     })},
      {"--drop-package", NumberSetter<std::size_t>(1, kMaxLogs,
                                                   [](S& s, std::size_t n) {
                                                     s.logs.dropPackage = n;
                                                   })},
      {"--repeat-package", NumberSetter<std::size_t>(1, kMaxLogs,
                                                     [](S& s, std::size_t n) {
                                                       s.logs.repeatPackage = n;
                                                     })},
      {"--cut-stream-after", NumberSetter<std::size_t>(1, kMaxLogs * 64,
                                                       [](S& s, std::size_t n) {
                                                         s.logs.cutStreamAfter = n;
                                                       })},
      {"--aux-read-status",
       NumberSetter<int>(0, 255,
                         [](S& s, int n) { s.aux.readStatus = static_cast<std::uint8_t>(n); })},
      {"--aux-write-status",
       NumberSetter<int>(0, 255,
                         [](S& s, int n) { s.aux.writeStatus = static_cast<std::uint8_t>(n); })},
      {"--reply-command", CommandSetter([](S& s, std::uint8_t c) {
         // Two fields belong together here: the byte to send, and the reach that says which
         // replies carry it.
         s.faults.wrongCommand = Reach::Every();
         s.faults.replyCommand = c;
       })},
      {"--silent-on",
       [](CommandLine& c, std::string_view v) {
         // "0x59,2" splits at the comma into command 0x59 and a count of 2. Without a comma the
         // reach keeps the value the settings already have.
         const auto comma = v.find(',');
         if (comma != std::string_view::npos) {
           const auto n = Number<std::size_t>(v.substr(comma + 1), 1, std::numeric_limits<int>::max());
           if (!n) return false;
           // Stored before the command byte is checked. If that byte turns out bad, the setter
           // returns false and ParseCommandLine drops the whole CommandLine, this change included.
           c.settings.faults.silentOnReach = Reach::First(*n);
         }
         // Makes a command setter on the spot and calls it at once, so that the byte is read by
         // the same rules as for the other command options. With comma at npos, substr gives all
         // of v.
         return CommandSetter([](S& s, std::uint8_t b) { s.faults.silentOn = b; })(
             c, v.substr(0, comma));
       }},
      {"--hangup-on", CommandSetter([](S& s, std::uint8_t c) { s.faults.hangUpOn = c; })},
      {"--chatter",
       [](CommandLine& c, std::string_view v) {
         // "500,80" sends 80 bytes every 500 ms. "500" alone keeps the length already in the
         // settings, while "500," is refused because the part after the comma is empty.
         const auto comma = v.find(',');
         const auto every = Number<int>(v.substr(0, comma), 1, 600000);
         if (!every) return false;
         c.settings.chatter.everyMs = *every;
         if (comma == std::string_view::npos) return true;
         const auto length = Number<std::size_t>(v.substr(comma + 1), 1, kMaxCount);
         if (length) c.settings.chatter.length = *length;
         return length.has_value();
       }},
      {"--faults-on", CommandSetter([](S& s, std::uint8_t c) { s.faults.faultsOn = c; })},
      {"--record",
       [](CommandLine& c, std::string_view v) {
         // Refused when empty, because an empty recordFile stands for not recording.
         c.recordFile = v;
         return !v.empty();
       }},
  };
  return options;
}

// Reply faults touch every reply unless this narrows them to the first K.
constexpr std::string_view kFaultyReplies = "--faulty-replies";
// Field=Value on the configuration record; the field's own reason goes into the error.
constexpr std::string_view kConfigField = "--cfg";
// Field=Value on the auxiliary setup records, the same way.
constexpr std::string_view kAuxField = "--aux";

// Shared by the error for a wrong --config-length and by the profile listing. Forms of 100 and 120
// bytes would read "100,120", and a family without forms reads "none".
std::string FormLengths(const EmulatorSettings& s) {
  std::string out;
  for (const ConfigForm& f : ConfigFormsOf(s)) {
    if (!out.empty()) out += ',';
    out += std::to_string(f.length);
  }
  return out.empty() ? "none" : out;
}

// An option without a value cannot fail, so its setter returns nothing. The lambdas capture
// nothing and convert to plain function pointers, which lets the table be constexpr, unlike one of
// std::function.
struct Flag {
  std::string_view name;
  void (*set)(CommandLine&);
};
constexpr Flag kFlags[]{
    {"--trace", [](CommandLine& c) { c.trace = true; }},
    {"--list-profiles", [](CommandLine& c) { c.listProfiles = true; }},
    {"--help", [](CommandLine& c) { c.help = true; }},
    {"--bad-crc", [](CommandLine& c) { c.settings.faults.badCheckCode = Reach::Every(); }},
    {"--bad-block-time", [](CommandLine& c) { c.settings.logs.badBlockTime = true; }},
    {"--delete-on-59", [](CommandLine& c) { c.settings.logs.deleteOn59 = true; }},
};

// Leaves commandLine empty whenever an error is set, so a caller can test either of the two.
ParseResult Fail(std::string message) { return {std::nullopt, std::move(message)}; }
}  // namespace

// Goes over the arguments twice: first for the profile alone, then for everything else in the
// order given, so that the later of two equal options wins. --help and --list-profiles only set
// their flags and do not end the parse, so a bad argument next to them is still an error.
ParseResult ParseCommandLine(std::span<const std::string_view> args) {
  // The profile comes first so that the other options override it.
  std::string_view profileName = kDefaultProfile;
  // The bound is written as i + 1 < size because size - 1 would wrap around for an empty list. A
  // --profile at the very end is passed over here and reported by the main loop as lacking its
  // value. Of several profiles the last one counts.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--profile") profileName = args[i + 1];
  }
  const Profile* profile = FindProfile(profileName);
  if (profile == nullptr) {
    return Fail("unknown profile '" + std::string(profileName) + "' (see --list-profiles)");
  }
  CommandLine c;
  c.settings = SettingsFor(*profile);
  // Held back until after the loop, because the options that switch the faults on may stand behind
  // --faulty-replies.
  std::optional<std::size_t> faultyReplies;
  // These two are noted in the loop and judged after it, so it does not matter whether --logs or
  // --cfg LogCount= comes first.
  bool logCountGiven = false;
  bool logsGiven = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (const auto* flag = std::find_if(std::begin(kFlags), std::end(kFlags),
                                        [&](const Flag& f) { return f.name == arg; });
        flag != std::end(kFlags)) {
      flag->set(c);
      continue;
    }
    const auto& options = ValueOptions();
    const auto option = std::find_if(options.begin(), options.end(),
                                     [&](const ValueOption& o) { return o.name == arg; });
    // --profile has to be known here although the first pass has used it: its name and value must
    // be stepped over, and the value must not be taken for an option.
    const bool known = option != options.end() || arg == "--profile" || arg == kFaultyReplies ||
                       arg == kConfigField || arg == kAuxField;
    // Comes before the test for a missing value, so a misspelt last argument is called unknown and
    // not short of a value.
    if (!known) return Fail("unknown option '" + std::string(arg) + "'");
    logsGiven = logsGiven || arg == "--logs";
    if (i + 1 >= args.size()) return Fail(std::string(arg) + " needs a value");
    // The next argument is the value whatever it looks like, since values such as "-5,-10,0,0" may
    // start with a dash. A forgotten value therefore takes the next option: "--model --trace" ends
    // in "bad value '--trace' for --model".
    const std::string_view value = args[++i];
    // Stays true for --profile, which matches none of the branches below.
    bool ok = true;
    if (arg == kFaultyReplies) {
      faultyReplies = Number<std::size_t>(value, 1, std::numeric_limits<int>::max());
      ok = faultyReplies.has_value();
    } else if (arg == kConfigField) {
      // Only this exact spelling at the start of the value counts as giving the log count.
      logCountGiven = logCountGiven || value.starts_with("LogCount=");
      if (const std::string why = SetConfigField(c.settings.config, value); !why.empty()) {
        return Fail("--cfg " + std::string(value) + ": " + why);
      }
    } else if (arg == kAuxField) {
      if (const std::string why = SetAuxField(c.settings.aux, value); !why.empty()) {
        return Fail("--aux " + std::string(value) + ": " + why);
      }
    } else if (option != options.end()) {
      ok = option->set(c, value);
    }
    if (!ok) return Fail("bad value '" + std::string(value) + "' for " + std::string(arg));
  }

  // A logger's configuration counts the logs its memory holds.
  if (logsGiven && !logCountGiven) {
    // "--logs 500" makes the configuration report 500 logs. With "--cfg LogCount=20" added it
    // reports 20 while the memory still gets 500. The cast loses nothing, as --logs accepts at
    // most kMaxLogs.
    c.settings.config.Config().LogCount = static_cast<std::uint32_t>(c.settings.logs.count);
  }

  // Checked last: model and identification length may change the family's forms.
  if (c.settings.configLength != 0 && !ChosenConfigForm(c.settings)) {
    // A length of 0 skips this check, and --config-length cannot produce it because its range
    // starts at kFrameOverhead. The message lists the lengths that would be accepted.
    return Fail("no configuration form of " + std::to_string(c.settings.configLength) +
                " bytes for this logger (forms: " + FormLengths(c.settings) + ")");
  }
  if (faultyReplies) {
    Faults& f = c.settings.faults;
    // Only faults of a reply's content or delivery are listed. Silence and hang-ups stay out, as
    // their options take their own counts or trigger.
    for (Reach* reach :
         {&f.badCheckCode, &f.split.reach, &f.garbage.reach, &f.length.reach, &f.wrongCommand}) {
      // A count of 0 is a fault that is off, and setting a reach on it would switch it on.
      // "--bad-crc --faulty-replies 2" thus spoils the check code of the first two replies and
      // leaves the other faults off.
      if (reach->count != 0) *reach = Reach::First(*faultyReplies);
    }
  }
  return {std::move(c), {}};
}

// The options are fixed text and must be kept in step with the tables above by hand. The field
// names at the end come from ConfigFieldNames and AuxFieldNames, so a new field shows up by
// itself.
std::string UsageText() {
  std::string text =
      "usage: datrel-sim [options]\n"
      "Serves a data logger on a pseudo-terminal for tests and demos.\n"
      "\n"
      "  --profile NAME        logger to pose as (default pv608; see --list-profiles)\n"
      "  --model N             model code in the identification reply (0..255)\n"
      "  --reply-length N      identification reply length in bytes\n"
      "  --id TEXT             logger id, up to 10 characters, padded with zero bytes\n"
      "  --status N            status byte of the identification (1 = accepted)\n"
      "  --limits H1,L1,H2,L2  alarm limits in 51-byte replies (-128..127)\n"
      "  --bauds R1,R2,...     answer only at these rates (default: any)\n"
      "  --link PATH           symlink to the device\n"
      "                        (default ${XDG_RUNTIME_DIR:-/tmp}/datrel-sim-<uid>/tty0)\n"
      "  --record FILE         append every request received to FILE, one line of hex each\n"
      "  --trace               print requests and replies in hex on stderr\n"
      "  --list-profiles       print the profiles and exit\n"
      "  --help                print this and exit\n"
      "  --version             print the version and exit\n"
      "\n"
      "Configuration:\n"
      "  --cfg FIELD=VALUE     set a field of the logger's configuration (repeatable);\n"
      "                        arrays take an index, e.g. Offset[0]=-1.5, texts take \\xNN\n"
      "  --config-length L     answer the configuration read with the form of L bytes\n"
      "                        (where the family has several; see --list-profiles)\n"
      "  --write-status N      status of the configuration write reply (default 1)\n"
      "  --delete-status N     status of the delete reply (default 1)\n"
      "  --calibration C,P[,STD,METER,...]\n"
      "                        calibration table: channels 0..4, points 2..6, then the\n"
      "                        values channel by channel, five points each\n"
      "\n"
      "Auxiliary setups (GSM, GPRS, KD21 channels, KD22 inputs):\n"
      "  --aux FIELD=VALUE     set a field of their records (repeatable); KD22 scaling\n"
      "                        values as the logger sends them (x1000)\n"
      "  --aux-read-status N   status of their read replies (default 1)\n"
      "  --aux-write-status N  status of their write replies (default 1)\n"
      "\n"
      "Log memory:\n"
      "  --logs N              records in the memory (default 10; 0: empty), also the log\n"
      "                        count of the configuration unless --cfg LogCount= is given\n"
      "  --manual-logs M       MANU records (default 3)\n"
      "  --log-start TIME      first record, \"YYYY-MM-DD hh:mm:ss\", years 2000..2063\n"
      "                        (default 2026-12-01 08:00:00)\n"
      "  --log-interval S      seconds between records (default 60)\n"
      "                        record k holds 20.0 + 0.1k, 50 + (k mod 10), then\n"
      "                        10c + 0.1k on channel c (k modulo 400), each in the\n"
      "                        family's scale\n"
      "  --delete-on-59        answer 0x59 as a delete where it also asks for the logs\n"
      "\n"
      "Faults:\n"
      "  --silent N|all        ignore the first N requests, or all\n"
      "  --bad-crc             send a wrong check code\n"
      "  --split-at K          send the reply in two pieces, the second from byte K\n"
      "  --pause MS            pause between the pieces (default 300)\n"
      "  --garbage-before N    send N noise bytes before the reply\n"
      "  --garbage-after N     send N noise bytes after the reply\n"
      "  --length L            cut or zero-pad replies to L bytes, closed as a frame\n"
      "  --hangup-after N      drop the line when the N-th request arrives (once)\n"
      "  --drop-package K      never send download package K\n"
      "  --repeat-package K    send download package K twice\n"
      "  --cut-stream-after B  hang up after B bytes of a download stream\n"
      "  --bad-block-time      the first memory block starts in month 13\n"
      "  --faulty-replies K    reply faults only for the first K replies (default: all)\n"
      "  --reply-command C     replies carry command byte C (check code made to match)\n"
      "  --silent-on C[,N]     leave requests with command byte C (0xNN or decimal)\n"
      "                        unanswered, all of them or the first N\n"
      "  --hangup-on C         drop the line when the first request with command C arrives\n"
      "  --faults-on C         reply faults only for replies to command C\n"
      "  --chatter MS[,LEN]    send a line of LEN bytes (default 67) every MS ms, whatever\n"
      "                        is asked, as a GPS receiver does; with --silent all the\n"
      "                        device is no logger at all\n"
      "\n"
      "Configuration fields:\n";
  // One space here and one before each name indent the field lists by two columns, like the
  // options above.
  std::string line = " ";
  for (const std::string& name : ConfigFieldNames()) {
    // The 1 is the space before the name. With 70 characters on the line, a name of 7 makes 78 and
    // still fits, while a name of 8 starts a new line.
    if (line.size() + name.size() + 1 > 78) {
      text += line + '\n';
      line = " ";
    }
    line += ' ' + name;
  }
  // The loop writes a line out only when the next name does not fit, so the last one is still
  // waiting here.
  text += line + "\n\nAuxiliary setup fields:\n";
  line = " ";
  for (const std::string& name : AuxFieldNames()) {
    if (line.size() + name.size() + 1 > 78) {
      text += line + '\n';
      line = " ";
    }
    line += ' ' + name;
  }
  // Adds the last line of auxiliary names, left over from the loop in the same way.
  return text + line + '\n';
}

// One line per profile, with the figures the logger would have if --profile were the only option
// given.
std::string ProfileListing() {
  std::string out;
  for (const Profile& p : Profiles()) {
    std::string line = std::string(p.name);
    // Pads short names so that the columns line up; a name of more than 12 characters would be
    // cut.
    line.resize(12, ' ');
    line += "length " + std::to_string(p.replyLength);
    line += "  model " + std::to_string(p.modelCode);
    line += "  type " + std::to_string(p.loggerType);
    line += "  id " + std::string(p.defaultId);
    const EmulatorSettings settings = SettingsFor(p);
    const auto chosen = ChosenConfigForm(settings);
    // Shows the form in use and then the lengths to choose from with --config-length, such as
    // "config 120 of 100,120".
    line += "  config " + (chosen ? std::to_string(chosen->length) : std::string("none")) +
            " of " + FormLengths(settings);
    line += "  " + std::string(p.description);
    out += line + '\n';
  }
  return out;
}

}  // namespace datrel::sim
