/*
 * Keeps the audit trail in a SQLite table whose triggers refuse updates and deletes, and reads it
 * back in the order of seq. Append holds the write lock from reading the last entry to the commit,
 * so two programs cannot link new entries to the same one. Statements and transactions sit in
 * small owning types that release them on every return path. Binding and reading go by position,
 * so kColumns and kTextFields must keep the same order.
 */
#include "audit/sqlite_trail.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>

namespace datrel {
namespace {

// Run at each Open, hence IF NOT EXISTS throughout. A table that is already there keeps its
// columns: editing this text does not change an existing trail. The triggers are stored in the
// database, so they also hold for other programs that write to it through SQLite.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS audit_trail ("
    " seq INTEGER PRIMARY KEY, time TEXT NOT NULL, utc_offset TEXT NOT NULL,"
    " user_login TEXT NOT NULL, full_name TEXT NOT NULL, host TEXT NOT NULL,"
    " program TEXT NOT NULL, action TEXT NOT NULL, subject TEXT NOT NULL,"
    " details TEXT NOT NULL, reason TEXT NOT NULL, previous TEXT NOT NULL,"
    " signing_key TEXT NOT NULL, signature TEXT NOT NULL);"
    "CREATE TRIGGER IF NOT EXISTS audit_trail_no_update BEFORE UPDATE ON audit_trail"
    " BEGIN SELECT RAISE(ABORT, 'the audit trail is append-only'); END;"
    "CREATE TRIGGER IF NOT EXISTS audit_trail_no_delete BEFORE DELETE ON audit_trail"
    " BEGIN SELECT RAISE(ABORT, 'the audit trail is append-only'); END;";

// A column added here also needs its place in kSchema and kTextFields and one more placeholder in
// Append's INSERT.
constexpr const char* kColumns =
    "seq, time, utc_offset, user_login, full_name, host, program, action, subject, details,"
    " reason, previous, signing_key, signature";

// The text columns in the order of kColumns after seq.
constexpr std::array<std::string AuditEntry::*, 13> kTextFields = {
    &AuditEntry::time,    &AuditEntry::utcOffset, &AuditEntry::user,     &AuditEntry::fullName,
    &AuditEntry::host,    &AuditEntry::program,   &AuditEntry::action,   &AuditEntry::subject,
    &AuditEntry::details, &AuditEntry::reason,    &AuditEntry::previous, &AuditEntry::key,
    &AuditEntry::signature};

struct Finalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// The message is the connection's latest error, so this must run before another call replaces it.
// In a return statement it does: the text is built before the Transaction's destructor rolls back.
Failure Failed(sqlite3* db, const std::string& path, const char* what) {
  return Failure{FailureKind::Io, "The audit trail " + path + " cannot be " + what + ": " +
                                      (db != nullptr ? sqlite3_errmsg(db) : "out of memory") + "."};
}

Result<Statement> Prepare(sqlite3* db, const std::string& sql, const std::string& path) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return Failed(db, path, "read");
  return Statement(raw);
}

AuditEntry Row(sqlite3_stmt* s) {
  AuditEntry e;
  e.seq = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
  for (std::size_t i = 0; i < kTextFields.size(); ++i) {
    // Column 0 is seq, so text field i is column i + 1: time is column 1, signature column 13. The
    // text is fetched before its size, so that the size counts the UTF-8 bytes, and the string
    // keeps null bytes inside a value.
    const auto* text = sqlite3_column_text(s, static_cast<int>(i + 1));
    const int size = sqlite3_column_bytes(s, static_cast<int>(i + 1));
    e.*kTextFields[i] = text != nullptr ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : "";
  }
  return e;
}

// Rolls back unless committed, so that a failed step leaves no half entry and no lock.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {}
  ~Transaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // IMMEDIATE takes the write lock at once instead of at the first write; otherwise another
  // program could append between reading the last entry and inserting the next.
  bool Begin() { return open_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }
  bool Commit() {
    // A failed commit leaves open_ set, so the destructor still rolls back.
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    open_ = false;
    return true;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

}  // namespace

void SqliteTrail::Close::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Result<SqliteTrail> SqliteTrail::Open(const std::filesystem::path& path) {
  SqliteTrail trail;
  trail.path_ = path.string();
  sqlite3* raw = nullptr;
  // Looked up before opening, since opening creates the file. Only a file that was not there gets
  // the mode 0600; an existing one keeps its own.
  const bool existed = std::filesystem::exists(path);
  const int opened = sqlite3_open_v2(trail.path_.c_str(), &raw,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  // Owned before the result is checked, because SQLite usually hands back a connection that must
  // be closed even when opening fails.
  trail.db_.reset(raw);
  if (opened != SQLITE_OK) return Failed(raw, trail.path_, "opened");
  if (!existed) ::chmod(trail.path_.c_str(), 0600);
  // Other programs of this user append too: wait for them rather than fail.
  sqlite3_busy_timeout(raw, 10000);
  if (sqlite3_exec(raw, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return Failed(raw, trail.path_, "set up");
  return trail;
}

Status SqliteTrail::Append(AuditEntry& entry, const SigningKey& key) {
  sqlite3* db = db_.get();
  Transaction transaction(db);
  if (!transaction.Begin()) return Failed(db, path_, "written");
  std::optional<AuditEntry> last;
  {
    // The highest seq is the entry to link to; no row means an empty trail, and `last` stays
    // empty. The block ends the query before the insert begins.
    Result<Statement> s = Prepare(db, std::string("SELECT ") + kColumns + " FROM audit_trail ORDER BY seq DESC LIMIT 1", path_);
    if (!s) return s.status();
    const int step = sqlite3_step(s->get());
    if (step == SQLITE_ROW) {
      last = Row(s->get());
    } else if (step != SQLITE_DONE) {
      return Failed(db, path_, "read");
    }
  }
  // Sealing fills in the caller's entry, so after a failed insert it carries a number and a
  // signature although it was not stored.
  if (Status sealed = SealEntry(entry, last ? &*last : nullptr, key); !sealed) return sealed;
  Result<Statement> insert = Prepare(
      db, std::string("INSERT INTO audit_trail (") + kColumns + ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", path_);
  if (!insert) return insert.status();
  sqlite3_bind_int64(insert->get(), 1, static_cast<sqlite3_int64>(entry.seq));
  for (std::size_t i = 0; i < kTextFields.size(); ++i) {
    // Parameters count from 1 and seq takes the first, so time is bound at 2 and signature at 14.
    const std::string& text = entry.*kTextFields[i];
    sqlite3_bind_text(insert->get(), static_cast<int>(i + 2), text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  if (sqlite3_step(insert->get()) != SQLITE_DONE || !transaction.Commit()) return Failed(db, path_, "written");
  return Status::Done();
}

Status SqliteTrail::CheckWritable() const {
  sqlite3* db = db_.get();
  if (db == nullptr || sqlite3_db_readonly(db, "main") == 1) return Failed(db, path_, "written");
  Transaction transaction(db);
  if (!transaction.Begin()) return Failed(db, path_, "written");
  // A journal must be made beside the database for a write: try the statement that writes.
  if (sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS audit_probe (x); DROP TABLE audit_probe;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Failed(db, path_, "written");
  }
  // There is no commit: the destructor rolls the probe table back and the trail stays as it was.
  return Status::Done();
}

Result<std::vector<AuditEntry>> SqliteTrail::Read(const AuditFilter& filter) const {
  sqlite3* db = db_.get();
  std::string sql = std::string("SELECT ") + kColumns + " FROM audit_trail WHERE 1";
  // The numbered parameters keep their places when a filter is left out: with `until` alone the
  // query holds only ?2, and only ?2 is bound.
  if (filter.since) sql += " AND time >= ?1";
  // Times are compared as text, which follows time order for the fixed-width UTC form that the
  // recorder writes. A bare date sorts before the times of its day, so "2027-01-05" as `until`
  // leaves out "2027-01-05T02:21:15Z".
  if (filter.until) sql += " AND time <= ?2";
  // instr matches the exact text, upper and lower case distinct, and gives % and _ no special
  // meaning as LIKE would.
  if (filter.subjectContains) sql += " AND instr(subject, ?3) > 0";
  sql += " ORDER BY seq";
  Result<Statement> s = Prepare(db, sql, path_);
  if (!s) return s.failure();
  const auto bind = [&](int index, const std::optional<std::string>& text) {
    if (text) sqlite3_bind_text(s->get(), index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
  };
  bind(1, filter.since);
  bind(2, filter.until);
  bind(3, filter.subjectContains);
  std::vector<AuditEntry> entries;
  for (;;) {
    const int step = sqlite3_step(s->get());
    if (step == SQLITE_DONE) break;
    // An error midway drops the rows read so far, so that part of a trail is not taken for the
    // whole.
    if (step != SQLITE_ROW) return Failed(db, path_, "read");
    entries.push_back(Row(s->get()));
  }
  return entries;
}

}  // namespace datrel
