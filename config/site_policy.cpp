/*
 * Finds the site policy, checks who could have written it, and parses its lines. Read sorts a path
 * into missing, not acceptable or accepted, and only an accepted file reaches ParseSitePolicy. The
 * two loaders turn that outcome into a policy, a set of defaults with notes, or a failure. A
 * failure from an accepted file is passed on and does not lead to the next candidate or the
 * defaults.
 */
#include "config/site_policy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/regular_file.h"

namespace datrel {
namespace {

constexpr std::size_t kMaxBytes = 64 * 1024;

// Carriage return is among the stripped characters, so lines ending in CR LF parse like plain
// ones. Text of blanks alone gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Checks only the form of the name; whether the system has such a group is not looked up.
bool IsGroupName(std::string_view name) {
  return !name.empty() && name.find_first_of(" \t#=") == std::string_view::npos;
}

// A problem with the line, or empty when it was taken.
std::string TakeLine(std::string_view key, std::string_view value, SitePolicy& policy) {
  // Keys and values are compared exactly, including case, so "On" is rejected. A key given twice
  // is no error: the later line wins.
  if (key == "secure") {
    if (value != "on" && value != "off") return "secure takes on or off";
    policy.secure = value == "on";
  } else if (key == "operators" || key == "reviewers") {
    if (!IsGroupName(value)) return std::string(key) + " takes a group name";
    (key == "operators" ? policy.operators : policy.reviewers) = std::string(value);
  } else if (key == "audit") {
    if (value != "sqlite" && value != "odbc") return "audit takes sqlite or odbc";
    policy.audit = value == "odbc" ? AuditStore::Odbc : AuditStore::Sqlite;
  } else {
    return "unknown setting \"" + std::string(key) + "\"";
  }
  return {};
}

enum class Trust { Missing, Trusted, NotTrusted };

// The starting values describe a missing file: default policy, no reason. When trust is Trusted,
// policy may still hold a failure.
struct Candidate {
  Trust trust = Trust::Missing;
  std::string why;  // for NotTrusted
  Result<SitePolicy> policy = SitePolicy{};
};

Candidate Read(const std::string& path) {
  Candidate c;
  RegularFile file = OpenRegularFile(path);
  if (!file.ok()) {
    // Only a file that does not exist counts as missing; other errors must not look like the
    // absence of a policy.
    if (file.error == ENOENT) return c;
    if (file.notRegular) {
      c.trust = Trust::NotTrusted;
      c.why = "it is not a regular file";
      return c;
    }
    c.trust = Trust::Trusted;  // root's file, unreadable: a broken policy, not none
    c.policy = Failure{FailureKind::Io, "The site policy " + path + " cannot be read: " + file.Problem()};
    return c;
  }
  struct stat info {};
  // The owner and mode are taken from the open descriptor, so they belong to the very file read
  // below even if the path is replaced meanwhile.
  if (::fstat(file.fd.Get(), &info) != 0) {
    c.trust = Trust::Trusted;
    c.policy = Failure{FailureKind::Io, "The site policy " + path + " cannot be read: " + std::strerror(errno)};
    return c;
  }
  // Mode 0644 owned by root passes, while 0664 fails on the group write bit.
  if (info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    c.trust = Trust::NotTrusted;
    c.why = info.st_uid != 0 ? "root does not own it" : "others may write it";
    return c;
  }
  c.trust = Trust::Trusted;
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(file.fd.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      c.policy = Failure{FailureKind::Io, "The site policy " + path + " cannot be read: " + std::strerror(errno)};
      return c;
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    // The size is tested after each chunk, so text exceeds the limit by at most one chunk before
    // reading stops.
    if (text.size() > kMaxBytes) {
      c.policy = Failure{FailureKind::Format, "The site policy " + path + " is longer than 64 KiB."};
      return c;
    }
  }

  c.policy = ParseSitePolicy(text, path);
  return c;
}

}  // namespace

// Problems are collected over all lines, so one run reports each of them with its line number. Any
// problem discards the whole policy, including the lines that were understood.
Result<SitePolicy> ParseSitePolicy(std::string_view text, const std::string& path) {
  SitePolicy policy;
  policy.file = path;
  std::string problems;
  std::size_t number = 0;
  // Moving one past the newline ends the loop: for "a\n" the positions are 0, 2 and 3, the second
  // giving a blank last line that is skipped.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view raw = text.substr(at, end - at);
    at = end + 1;
    ++number;
    // The comment is cut before the line is split, so a '#' cannot be part of a value. Without
    // one, find gives npos and substr keeps the whole line.
    const std::string_view line = Trimmed(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    const std::string problem =
        equals == std::string_view::npos
            ? std::string("not a \"setting = value\" line")
            : TakeLine(Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)), policy);
    if (!problem.empty()) {
      problems += (problems.empty() ? "" : "\n") + path + ":" + std::to_string(number) + ": " + problem;
    }
  }
  if (!problems.empty()) return Failure{FailureKind::Format, "The site policy cannot be used:\n" + problems};
  return policy;
}

Result<SitePolicy> LoadSitePolicyFile(const std::string& path) {
  Candidate c = Read(path);
  // A missing file skips this branch and returns the default policy Read started with, without a
  // note.
  if (c.trust == Trust::NotTrusted) {
    SitePolicy defaults;
    defaults.notes.push_back(path + " is not taken as the site policy: " + c.why + ".");
    return defaults;
  }
  return std::move(c.policy);
}

Result<SitePolicy> LoadSitePolicy() {
  std::vector<std::string> notes;
  if (const char* named = std::getenv("DATREL_POLICY"); named != nullptr && *named != '\0') {
    Candidate c = Read(named);
    // A broken file named by the variable ends the search here with its failure; only a missing or
    // unaccepted one falls through to the fixed path.
    if (c.trust == Trust::Trusted) return std::move(c.policy);
    notes.push_back("DATREL_POLICY=" + std::string(named) + " is not taken as the site policy: " +
                    (c.trust == Trust::Missing ? std::string("there is no such file") : c.why) + ".");
  }
  Result<SitePolicy> policy = LoadSitePolicyFile(std::string(kSitePolicyPath));
  // Notes about the named file go first, matching the order in which the files were tried.
  if (policy) policy->notes.insert(policy->notes.begin(), notes.begin(), notes.end());
  return policy;
}

}  // namespace datrel
