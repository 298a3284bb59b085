// The one place every action of a program is recorded through: it fills in who did it (the
// system's user), where (the host and the program), when (UTC with the machine's offset) and
// appends the entry to the trail with the installation's signature, so that a command reports
// success only once its entry is stored.
#pragma once

#include <filesystem>
#include <string>

#include "audit/audit_entry.h"
#include "audit/signing_key.h"
#include "audit/sqlite_trail.h"
#include "base/result.h"
#include "config/system_user.h"

namespace datrel {

// Where the trail and the key live: the trail in the data folder beside Logfiles, the signing
// key in the configuration folder.
struct AuditPlaces {
  std::filesystem::path trail;
  std::filesystem::path key;
};
inline constexpr const char* kAuditTrailFileName = "audit-trail.sqlite";
inline constexpr const char* kAuditKeyFileName = "audit-key.pem";
AuditPlaces AuditPlacesFor(const std::filesystem::path& dataFolder, const std::filesystem::path& configFolder);

// What an entry says of one action; the recorder adds the rest.
struct AuditRecord {
  std::string action;
  std::string subject;
  std::string details;
  std::string reason;
};

// "name (SHA-256 hex)" of a file, as entries name files; the name alone when it cannot be read.
std::string FileSubject(const std::filesystem::path& file);

class AuditRecorder {
 public:
  // Opens the trail and the key, making them (and their folders, owner only) at first use, for
  // the actions of `program` ("datrel-cli", "watch", "window") run by the current user. Fails
  // as I/O when either cannot be opened or made.
  static Result<AuditRecorder> Open(const AuditPlaces& places, std::string program);

  // Appends one entry; `record.reason` empty takes the reason given for the run. Fails as I/O
  // when the entry is not stored.
  Status Record(AuditRecord record);
  // Whether an entry could be stored now, taking the trail's write lock without writing: an
  // action that must be recorded is not started otherwise.
  Status CheckWritable() const;

  const SystemUser& User() const { return user_; }
  const SqliteTrail& Trail() const { return trail_; }
  const SigningKey& Key() const { return key_; }
  void SetReason(std::string reason) { reason_ = std::move(reason); }
  const std::string& Reason() const { return reason_; }

 private:
  SqliteTrail trail_;
  SigningKey key_;
  SystemUser user_;
  std::string host_;
  std::string program_;
  std::string reason_;
};

}  // namespace datrel
