/*
 * Turns the alarm rule file into rule sets and back. Loading reads the file up to a size limit and
 * hands its text to the parser, which goes line by line and gathers every problem before deciding
 * whether to return sets. Saving checks names and units against the line format, builds the whole
 * text in memory and only then replaces the file. Both directions share the trimming helper, and
 * no state is kept between calls.
 */
#include "config/alarm_rule_sets.h"

#include <cerrno>
#include <cstring>
#include <span>

#include "base/atomic_file.h"
#include "base/regular_file.h"

namespace datrel {
namespace {

constexpr std::string_view kFileName = "alarm-rules";
// A site's rule sets are a few dozen lines; far more is no rule set file.
constexpr std::size_t kMaxBytes = 1024 * 1024;

// Every line here starts with "#", so the parser skips it. Saving rebuilds the file from this
// heading and the sets, so comments added by hand are not carried over.
constexpr std::string_view kHeading =
    "# Alarm rule sets. \"[NAME]\" starts a set; each rule is\n"
    "# UNIT=above|below:THRESHOLD[:DELAY[:single|cumulative]], DELAY as 90s, 15m, 2h or 1d.\n";

// Returns a view into the caller's text, valid only as long as that text. Dropping "\r" at the end
// lets files with CRLF line ends read like those with LF.
std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::string AlarmRuleSetsPath(const std::string& configDir) {
  return configDir + "/" + std::string(kFileName);
}

Result<std::vector<AlarmRuleSet>> LoadAlarmRuleSets(const std::string& configDir) {
  const std::string path = AlarmRuleSetsPath(configDir);
  std::vector<std::uint8_t> bytes;
  // One byte more than the limit is asked for, so a file of exactly 1048576 bytes passes and a
  // longer one shows up as 1048577 bytes instead of being cut unnoticed.
  const RegularFile file = ReadRegularFile(path, bytes, kMaxBytes + 1);
  if (!file.ok()) {
    if (file.error == ENOENT) return std::vector<AlarmRuleSet>{};
    return Failure{FailureKind::Io, path + (file.notRegular ? " " : ": ") + file.Problem()};
  }
  if (bytes.size() > kMaxBytes) return Failure{FailureKind::Format, path + ": longer than 1 MiB"};
  return ParseAlarmRuleSets(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

Result<std::vector<AlarmRuleSet>> ParseAlarmRuleSets(std::string_view all, const std::string& path) {
  std::vector<AlarmRuleSet> sets;
  std::string problems;
  const auto problem = [&](std::size_t number, const std::string& text) {
    problems += (problems.empty() ? "" : "\n") + path + ":" + std::to_string(number) + ": " + text;
  };
  std::size_t number = 0;
  for (std::size_t at = 0; at < all.size();) {
    // A last line without a line feed ends at the text's size. For "a\nb" the ends are 1 and 3,
    // and `at` becomes 2 and then 4, which stops the loop. Skipped lines are counted too, so the
    // numbers match an editor's.
    const std::size_t end = std::min(all.find('\n', at), all.size());
    const std::string_view line = Trimmed(all.substr(at, end - at));
    at = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // The closing bracket is cut only if it is there: "[Fridge]" has 8 characters and keeps 6,
      // while a lone "[" keeps 0 and is refused below as empty.
      const std::string name(Trimmed(line.substr(1, line.size() - 1 - (line.back() == ']'))));
      if (line.back() != ']' || name.empty()) {
        problem(number, "a set starts with [NAME]");
      } else if (FindRuleSet(sets, name) != nullptr) {
        problem(number, "the set \"" + name + "\" is given twice");
      } else {
        // A refused heading adds no set, so the rules under it are checked against the set before.
        // That mix never gets out, because any problem discards all sets at the end.
        sets.push_back({name, {}});
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    // When the first heading was refused, sets is still empty, so each rule line below it is
    // reported here as well.
    if (sets.empty()) {
      problem(number, "a rule before the first [NAME]");
      continue;
    }
    if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)).empty()) {
      problem(number, "a rule is UNIT=above|below:THRESHOLD[:DELAY[:single|cumulative]]");
      continue;
    }
    // The first "=" divides the line, so a unit cannot contain one: "°C = above:8:15m" gives the
    // unit "°C" and the rule text "above:8:15m".
    const std::string_view text = Trimmed(line.substr(equals + 1));
    const Result<AlarmRule> rule = ParseRuleText(text, "rule", line);
    if (!rule) {
      problem(number, rule.failure().text);
      continue;
    }
    sets.back().rules.push_back({std::string(Trimmed(line.substr(0, equals))), *rule});
  }
  if (!problems.empty()) return Failure{FailureKind::Format, problems};
  return sets;
}

Status SaveAlarmRuleSets(const std::string& configDir, const std::vector<AlarmRuleSet>& sets) {
  std::string text(kHeading);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const AlarmRuleSet& set = sets[i];
    const std::string name(Trimmed(set.name));
    // Comparing with the trimmed name refuses blanks at the ends, which loading would strip, so "
    // Fridge" would come back as "Fridge". A line break would split the heading over two lines.
    if (name.empty() || HasLineBreak(name) || name != set.name) {
      return Status::Failed(FailureKind::Usage,
                            "A rule set needs a name on one line, without blanks around it.");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (sets[j].name == set.name) {
        return Status::Failed(FailureKind::Usage, "The rule set \"" + name + "\" is given twice.");
      }
    }
    text += "\n[" + name + "]\n";
    for (const UnitRule& r : set.rules) {
      const std::string unit(Trimmed(r.unit));
      if (unit.empty() || unit != r.unit || HasLineBreak(unit) || unit.find('=') != std::string::npos) {
        return Status::Failed(FailureKind::Usage,
                              "A rule of \"" + name + "\" names no unit it can be saved with.");
      }
      text += unit + "=" + RuleTextOf(r.rule) + "\n";
    }
  }
  const std::string path = AlarmRuleSetsPath(configDir);
  const AtomicWriteResult written = WriteFileAtomically(
      path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // A failure at the Create step concerns the temporary file, so the message names that path;
  // later failures name the rule file itself.
  if (written.step == AtomicWriteStep::Create) {
    return Status::Failed(FailureKind::Io, written.tempPath.string() + ": " + std::strerror(written.error));
  }
  if (!written.ok()) return Status::Failed(FailureKind::Io, path + ": " + std::strerror(written.error));
  return Status::Done();
}

// Matches the name exactly, including case. The pointer leads into the caller's vector and is no
// longer valid once that vector reallocates or is destroyed.
const AlarmRuleSet* FindRuleSet(const std::vector<AlarmRuleSet>& sets, std::string_view name) {
  for (const AlarmRuleSet& set : sets) {
    if (set.name == name) return &set;
  }
  return nullptr;
}

}  // namespace datrel
