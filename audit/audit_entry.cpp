/*
 * Turns audit entries into the text that is signed, seals each entry to the one before it and
 * checks a whole trail. SealEntry sets number, link and key and then signs the CanonicalText;
 * EntryHash covers that text plus the signature and becomes the link in the next entry. CheckChain
 * computes both again, so a change to the fields or their order in CanonicalText makes entries
 * signed earlier fail the check.
 */
#include "audit/audit_entry.h"

#include "config/sha256.h"

namespace datrel {
namespace {

// "ab" becomes "2:ab" and a line break. The length tells where a value ends even if it contains a
// colon or a line break itself.
void Field(std::string& out, const std::string& value) {
  out += std::to_string(value.size());
  out += ':';
  out += value;
  out += '\n';
}

}  // namespace

std::string CanonicalText(const AuditEntry& e) {
  std::string out = "datrel-audit-1\n";
  for (const std::string* field :
       {&e.time, &e.utcOffset, &e.user, &e.fullName, &e.host, &e.program, &e.action, &e.subject,
        &e.details, &e.reason, &e.previous, &e.key}) {
    Field(out, *field);
  }
  Field(out, std::to_string(e.seq));
  return out;
}

std::string EntryHash(const AuditEntry& entry) {
  return HexText(Sha256(CanonicalText(entry) + entry.signature));
}

Status SealEntry(AuditEntry& entry, const AuditEntry* last, const SigningKey& key) {
  // Number, link and key come before the signing because the signature covers them. If signing
  // fails, they are already overwritten.
  entry.seq = last != nullptr ? last->seq + 1 : 1;
  entry.previous = last != nullptr ? EntryHash(*last) : kNoPreviousEntry;
  entry.key = key.PublicHex();
  Result<std::string> signature = key.Sign(CanonicalText(entry));
  if (!signature) return signature.status();
  entry.signature = std::move(*signature);
  return Status::Done();
}

std::string ChainCheck::Text() const {
  if (problem) return *problem;
  return std::to_string(entries) + (entries == 1 ? " entry" : " entries") + ", chain intact";
}

ChainCheck CheckChain(const std::vector<AuditEntry>& entries, const SigningKey& trusted) {
  ChainCheck check;
  const AuditEntry* before = nullptr;
  for (const AuditEntry& e : entries) {
    // After entry 4 the number 5 is expected: a 6 reports entry 5 as missing, an 8 reports entries
    // 5 to 7.
    const std::uint64_t expected = before != nullptr ? before->seq + 1 : 1;
    const std::string name = "entry " + std::to_string(e.seq);
    if (e.seq > expected) {
      check.problem = expected + 1 == e.seq
                          ? "entry " + std::to_string(expected) + " is missing"
                          : "entries " + std::to_string(expected) + " to " + std::to_string(e.seq - 1) + " are missing";
    } else if (e.seq < expected) {
      check.problem = e.seq == before->seq
                          ? name + " appears twice: an entry was inserted"
                          : name + " comes after entry " + std::to_string(before->seq) + ": an entry was inserted";
    } else if (e.key != trusted.PublicHex()) {
      // Signed well by a key of its own is still not signed by this installation.
      check.problem = name + " is signed by another key";
    } else if (!trusted.Verifies(CanonicalText(e), e.signature)) {
      check.problem = name + " was changed";
    } else if (e.previous != (before != nullptr ? EntryHash(*before) : kNoPreviousEntry)) {
      // Tested after the signature, so that a changed entry is named itself and not the one after
      // it, whose link no longer fits either.
      check.problem = name + " does not follow the entry before it: one was removed or inserted";
    }
    if (check.problem) return check;
    ++check.entries;
    before = &e;
  }
  return check;
}

}  // namespace datrel
