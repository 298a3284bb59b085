// The audit trail in a SQLite database: one table whose triggers refuse UPDATE and DELETE, so
// that the program itself can only append; what someone does to the file past the triggers
// shows when the chain is checked.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audit/audit_entry.h"
#include "base/result.h"

struct sqlite3;

namespace datrel {

// Which entries to read; every bound is optional and inclusive.
struct AuditFilter {
  std::optional<std::string> since, until;  // UTC times as the entries hold them
  std::optional<std::string> subjectContains;
};

class SqliteTrail {
 public:
  // Opens the database, making it (owner read/write) with its table and triggers when missing.
  static Result<SqliteTrail> Open(const std::filesystem::path& path);

  // Seals the entry as the one after the last in the trail and stores it, in one transaction
  // that other writers wait for; `entry` then holds what was stored.
  Status Append(AuditEntry& entry, const SigningKey& key);
  // Takes the write lock and lets it go, storing nothing: fails as I/O when an entry could not
  // be stored now (a read-only file or folder, a full disk's journal, another writer's lock).
  Status CheckWritable() const;
  // The entries in the order of their numbers.
  Result<std::vector<AuditEntry>> Read(const AuditFilter& filter = {}) const;

 private:
  struct Close {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Close> db_;
  std::string path_;
};

}  // namespace datrel
