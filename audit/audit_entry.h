// One entry of the audit trail and the chain that links the entries: each carries the SHA-256
// of the one before and is signed by the installation's key, so that a changed, removed or
// inserted entry, and a trail signed again with another key, are found when it is checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audit/signing_key.h"
#include "base/result.h"

namespace datrel {

struct AuditEntry {
  std::uint64_t seq = 0;     // from 1, one more for each entry
  std::string time;          // UTC, "2027-01-05T02:21:15Z"
  std::string utcOffset;     // the machine's offset then, "+01:00"
  std::string user;          // login
  std::string fullName;      // as the account database gives it
  std::string host;
  std::string program;       // "window", "datrel-cli", "watch"
  std::string action;        // "configuration write", "download", "refused", ...
  std::string subject;       // the logger (model, serial, port) or the file (name, SHA-256)
  std::string details;       // what changed, old and new
  std::string reason;        // why, when the operator was asked
  std::string previous;      // SHA-256 (hex) of the entry before; 64 zeros for the first
  std::string key;           // the public key (hex) that signed it
  std::string signature;     // hex, over CanonicalText

  bool operator==(const AuditEntry&) const = default;
};

inline const std::string kNoPreviousEntry(64, '0');

// The signed bytes: every field but the signature, each as its length, ':' and its bytes, so
// that no two entries share a text.
std::string CanonicalText(const AuditEntry& entry);

// The SHA-256 (hex) the next entry carries: over the canonical text and the signature.
std::string EntryHash(const AuditEntry& entry);

// Fills seq, previous, key and signature of `entry` as the one after `last` (none: the
// first).
Status SealEntry(AuditEntry& entry, const AuditEntry* last, const SigningKey& key);

// The verdict of a check: how many entries hold, and for a trail that does not hold the first
// entry that fails and why ("entry 4 was changed", ...).
struct ChainCheck {
  std::size_t entries = 0;
  std::optional<std::string> problem;
  bool Intact() const { return !problem; }
  // "12 entries, chain intact" or the problem.
  std::string Text() const;
};

// Walks the entries in the order given (the store's order of seq) against the installation's
// public key.
ChainCheck CheckChain(const std::vector<AuditEntry>& entries, const SigningKey& trusted);

}  // namespace datrel
