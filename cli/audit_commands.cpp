// audit and verify: the trail's entries, the check of its chain and signatures, and whether a
// log file is still what the entry that saved it says.
#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audit/audit_recorder.h"
#include "audit/sqlite_trail.h"
#include "base/shown_text.h"
#include "cli/cli_audit.h"
#include "cli/summary_output.h"
#include "config/sha256.h"

namespace datrel::cli {
namespace {

// An entry without a full name shows the login alone; with one, full name N and login u give "N
// (u)".
std::string WhoText(const AuditEntry& e) {
  return e.fullName.empty() ? e.user : e.fullName + " (" + e.user + ")";
}

// The trail as it is, never made by reading: a folder without one has no entries.
Result<std::vector<AuditEntry>> ReadTrail(const CliOptions& options, const AuditFilter& filter) {
  const AuditPlaces places = AuditPlacesFor(LogRootOf(options), options.configDir);
  // This test comes before SqliteTrail::Open, so a read-only command on a folder without a trail
  // ends with an empty list and not with a new database.
  if (!std::filesystem::exists(places.trail)) return std::vector<AuditEntry>{};
  Result<SqliteTrail> trail = SqliteTrail::Open(places.trail);
  if (!trail) return trail.failure();
  return trail->Read(filter);
}

// The text may hold file names and entry fields from outside, so it goes through ShownText and
// stays on one line. The returned status lets a caller print and leave in one statement.
int Failed(const std::string& text) {
  std::printf("%s\n", ShownText(text).c_str());
  return kExitFailed;
}

}  // namespace

// Reads its arguments first, then either checks the whole trail (--verify) or lists the entries
// that pass the filters, as JSON or as text. Time and logger limits go into the AuditFilter that
// ReadTrail hands to the trail; --file is applied here afterwards, because it looks in two fields.
int RunAuditCommand(const CliOptions& options, QCoreApplication&) {
  AuditFilter filter;
  bool json = false;
  bool verify = false;
  std::optional<std::string> logger, file;
  const auto& args = options.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that needs a value but stands last fails this test and falls through to the usage
    // message, which then names it.
    const bool hasValue = i + 1 < args.size();
    if (arg == "--json") {
      json = true;
    } else if (arg == "--verify") {
      verify = true;
    } else if (arg == "--since" && hasValue) {
      filter.since = args[++i];
    } else if (arg == "--until" && hasValue) {
      filter.until = args[++i];
    } else if (arg == "--logger" && hasValue) {
      logger = args[++i];
    } else if (arg == "--file" && hasValue) {
      file = args[++i];
    } else {
      return Usage(("audit takes --since T, --until T, --logger ID, --file F, --json or --verify, not " + arg).c_str());
    }
  }
  if (verify) {
    // The chain is checked over the complete trail, so a filter beside --verify is refused, not
    // ignored.
    if (args.size() != 1) return Usage("audit --verify takes nothing else");
    const AuditPlaces places = AuditPlacesFor(LogRootOf(options), options.configDir);
    Result<std::vector<AuditEntry>> entries = ReadTrail(options, {});
    if (!entries) return Failed(entries.failure().text);
    // Answered before the public key is loaded, so an installation that has recorded nothing yet
    // needs no key file to pass.
    if (entries->empty()) {
      std::printf("0 entries, chain intact\n");
      return kExitDone;
    }
    // The installation's own public key: one the trail names itself proves nothing.
    const Result<SigningKey> trusted = SigningKey::LoadPublic(places.key.string() + ".pub");
    if (!trusted) return Failed(trusted.failure().text);
    const ChainCheck check = CheckChain(*entries, *trusted);
    std::printf("%s\n", ShownText(check.Text()).c_str());
    // The exit status carries the verdict, so a script need not read the printed text.
    return check.Intact() ? kExitDone : kExitFailed;
  }
  if (logger) filter.subjectContains = *logger;
  Result<std::vector<AuditEntry>> entries = ReadTrail(options, filter);
  if (!entries) return Failed(entries.failure().text);
  std::vector<AuditEntry> shown;
  for (AuditEntry& e : *entries) {
    // A file is named by its name in the subject or in what the entry saved.
    if (file && e.subject.find(*file) == std::string::npos && e.details.find(*file) == std::string::npos) continue;
    // Moving is fine here: the entries read are not used again after this loop.
    shown.push_back(std::move(e));
  }
  if (json) {
    std::string out = "[";
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const AuditEntry& e = shown[i];
      // The separator goes before each object but the first, so an empty selection still prints a
      // valid "[]".
      out += i ? ",\n " : "";
      out += "{\"seq\":" + std::to_string(e.seq) + ",\"time\":" + JsonString(e.time) +
             ",\"utcOffset\":" + JsonString(e.utcOffset) + ",\"user\":" + JsonString(e.user) +
             ",\"fullName\":" + JsonString(e.fullName) + ",\"host\":" + JsonString(e.host) +
             ",\"program\":" + JsonString(e.program) + ",\"action\":" + JsonString(e.action) +
             ",\"subject\":" + JsonString(e.subject) + ",\"details\":" + JsonString(e.details) +
             ",\"reason\":" + JsonString(e.reason) + "}";
    }
    std::printf("%s]\n", out.c_str());
    return kExitDone;
  }
  for (const AuditEntry& e : shown) {
    // A reason is added only when there is one. The whole line is built before ShownText, so a
    // line break inside a field is written out and cannot start a second line.
    std::string text = std::to_string(e.seq) + "  " + e.time + " (" + e.utcOffset + ")  " + WhoText(e) + " on " +
                       e.host + "  " + e.program + "  " + e.action + "  " + e.subject;
    if (!e.reason.empty()) text += "  reason: " + e.reason;
    std::printf("%s\n", ShownText(text).c_str());
    std::string details = e.details;
    // The details hold one item per line. They are split before ShownText, which would turn each
    // break into a visible "\n". With "a\nb" the first turn prints "a" and sets start to 2; the
    // second finds no break, takes the size 3 as end, prints "b" and leaves with start 4.
    for (std::size_t start = 0; start < details.size();) {
      const std::size_t end = std::min(details.find('\n', start), details.size());
      std::printf("    %s\n", ShownText(details.substr(start, end - start)).c_str());
      start = end + 1;
    }
  }
  return kExitDone;
}

// Compares the file's present SHA-256 with the texts of the trail. An entry with the same hash
// means unchanged; otherwise an entry with the file's name and some hash means altered; with
// neither, the file is unknown. Only the first case exits with success.
int RunVerifyCommand(const CliOptions& options, QCoreApplication&) {
  if (options.args.size() != 1) return Usage("verify takes one log file");
  const std::filesystem::path path = options.args[0];
  const Result<Sha256Digest> digest = Sha256OfFile(path);
  if (!digest) return Failed(digest.failure().text);
  const std::string hash = HexText(*digest);
  const std::string name = path.filename().string();
  Result<std::vector<AuditEntry>> entries = ReadTrail(options, {});
  if (!entries) return Failed(entries.failure().text);
  const auto names = [](const AuditEntry& e, const std::string& text) {
    return e.subject.find(text) != std::string::npos || e.details.find(text) != std::string::npos;
  };
  // The entry that made the file: the first to name these bytes, a download before a save.
  const AuditEntry* made = nullptr;
  // The oldest entry that gives this file name with a hash, used only when no entry holds the
  // present hash.
  const AuditEntry* firstOfName = nullptr;
  for (const AuditEntry& e : *entries) {
    // If entry 3 (a save) and entry 7 (a download) both hold the hash, 3 is taken first and 7
    // replaces it; a later download no longer does.
    if (names(e, hash) && (made == nullptr || (e.action == "download" && made->action != "download"))) made = &e;
    if (firstOfName == nullptr && names(e, name + " (SHA-256 ")) firstOfName = &e;
  }
  const auto since = [](const AuditEntry& e) {
    const std::string how = e.action == "download" || e.action == "save" ? "its download" : "its " + e.action;
    return how + " by " + WhoText(e) + " on " + e.host + " at " + e.time + " (entry " + std::to_string(e.seq) + ")";
  };
  if (made != nullptr) {
    std::printf("%s\n", ShownText("unchanged since " + since(*made)).c_str());
    return kExitDone;
  }
  // The name is on record but the present hash is not, so the bytes differ from those recorded.
  if (firstOfName != nullptr) return Failed("altered since " + since(*firstOfName));
  return Failed("no record of this file");
}

}  // namespace datrel::cli
