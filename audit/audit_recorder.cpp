/*
 * Opens the trail and its signing key for one program and user, and turns each reported action
 * into a stored entry. Open gathers what stays the same for the run: user, host, program, key and
 * trail. Record adds the time and the caller's texts, then hands the entry to the trail, which
 * numbers, links and signs it.
 */
#include "audit/audit_recorder.h"

#include <sys/stat.h>

#include <ctime>
#include <system_error>

#include "config/sha256.h"
#include "logdata/time_zone.h"

namespace datrel {
namespace {

Status MakeFolder(const std::filesystem::path& folder) {
  // A bare file name has an empty parent path; it lies in the current folder, which needs no
  // making.
  if (folder.empty()) return Status::Done();
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return Status::Done();
  // create_directories also returns false, without an error, when another process has made the
  // folder meanwhile; only false with an error is a failure.
  if (!std::filesystem::create_directories(folder, error) && error) {
    return Status::Failed(FailureKind::Io, "The folder " + folder.string() + " cannot be made: " + error.message() + ".");
  }
  ::chmod(folder.c_str(), 0700);
  return Status::Done();
}

}  // namespace

AuditPlaces AuditPlacesFor(const std::filesystem::path& dataFolder, const std::filesystem::path& configFolder) {
  return {dataFolder / kAuditTrailFileName, configFolder / kAuditKeyFileName};
}

std::string FileSubject(const std::filesystem::path& file) {
  const Result<Sha256Digest> digest = Sha256OfFile(file);
  const std::string name = file.filename().string();
  return digest ? name + " (SHA-256 " + HexText(*digest) + ")" : name;
}

Result<AuditRecorder> AuditRecorder::Open(const AuditPlaces& places, std::string program) {
  AuditRecorder recorder;
  Result<SystemUser> user = CurrentSystemUser();
  if (!user) return user.failure();
  recorder.user_ = std::move(*user);
  recorder.host_ = HostName();
  recorder.program_ = std::move(program);
  // The key comes before the trail, so a key that cannot be loaded or made stops Open before it
  // creates a trail file.
  if (Status made = MakeFolder(places.key.parent_path()); !made) return *made.failure();
  Result<SigningKey> key = SigningKey::LoadOrCreate(places.key);
  // A key file of the wrong format becomes an I/O failure here, with its text kept.
  if (!key) return Failure{FailureKind::Io, key.failure().text};
  recorder.key_ = std::move(*key);
  if (Status made = MakeFolder(places.trail.parent_path()); !made) return *made.failure();
  Result<SqliteTrail> trail = SqliteTrail::Open(places.trail);
  if (!trail) return trail.failure();
  recorder.trail_ = std::move(*trail);
  return recorder;
}

Status AuditRecorder::Record(AuditRecord record) {
  AuditEntry entry;
  // Both conversions use one reading of the clock, so time and offset belong to the same moment
  // even when daylight saving changes.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  std::tm local{};
  ::gmtime_r(&now, &utc);
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  entry.time = text;
  entry.utcOffset = UtcOffsetText(static_cast<std::int32_t>(local.tm_gmtoff));
  entry.user = user_.login;
  entry.fullName = user_.fullName;
  entry.host = host_;
  entry.program = program_;
  entry.action = std::move(record.action);
  entry.subject = std::move(record.subject);
  entry.details = std::move(record.details);
  // The run's reason is copied, not moved, because later entries may need it too.
  entry.reason = record.reason.empty() ? reason_ : std::move(record.reason);
  return trail_.Append(entry, key_);
}

Status AuditRecorder::CheckWritable() const { return trail_.CheckWritable(); }

}  // namespace datrel
