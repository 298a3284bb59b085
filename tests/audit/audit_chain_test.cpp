// The audit trail's chain and signatures: an intact trail checks, and each way of tampering
// with it (a changed, removed or inserted entry, a trail signed again with another key) is
// named at the first entry it touches.
#include "audit/audit_entry.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace datrel {
namespace {

// Fills in the descriptive fields and leaves number, link to the entry before, key and signature
// to SealEntry. The time is constant, so two entries differ only in action and details unless a
// test changes more.
AuditEntry Action(const std::string& action, const std::string& details) {
  AuditEntry e;
  e.time = "2027-01-05T02:21:15Z";
  e.utcOffset = "+01:00";
  e.user = "ada";
  e.fullName = "Ada Lovelace";
  e.host = "lab-1";
  e.program = "datrel-cli";
  e.action = action;
  e.subject = "KD20 KD20123456 /dev/ttyUSB0";
  e.details = details;
  return e;
}

// Seals each entry against the last one already in the trail, and the first against none. Sealing
// comes before the copy into the vector, since the next round links to the stored copy. EXPECT is
// used because ASSERT cannot stand in a function that returns a value.
std::vector<AuditEntry> Trail(const SigningKey& key, int count) {
  std::vector<AuditEntry> trail;
  for (int i = 0; i < count; ++i) {
    AuditEntry e = Action("configuration write", "LogInterval: 60 -> " + std::to_string(60 + i));
    EXPECT_TRUE(SealEntry(e, trail.empty() ? nullptr : &trail.back(), key));
    trail.push_back(e);
  }
  return trail;
}

class AuditChain : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<SigningKey> key = SigningKey::Generate();
    // Stops here when no key could be made, before the result is dereferenced.
    ASSERT_TRUE(key) << key.status().text();
    key_ = *key;
    trail_ = Trail(key_, 5);
  }
  SigningKey key_;
  std::vector<AuditEntry> trail_;
};

TEST_F(AuditChain, AnIntactTrailChecks) {
  EXPECT_EQ(trail_[0].seq, 1u);
  EXPECT_EQ(trail_[0].previous, kNoPreviousEntry);
  EXPECT_EQ(trail_[4].seq, 5u);
  // Each link is the hash of the whole entry before it, so a change to one entry shows in the next
  // even if the changed one was signed again.
  EXPECT_EQ(trail_[4].previous, EntryHash(trail_[3]));
  const ChainCheck check = CheckChain(trail_, key_);
  EXPECT_TRUE(check.Intact());
  EXPECT_EQ(check.Text(), "5 entries, chain intact");
  // A trail without entries counts as intact, not as an error.
  EXPECT_EQ(CheckChain({}, key_).Text(), "0 entries, chain intact");
}

// Each case alters its own copy of the five-entry trail and gives the exact text expected. The
// vector index is one less than the entry number, so t[2] is entry 3. Where an alteration breaks
// several things, the first one met from the start is reported.
TEST_F(AuditChain, EachWayOfTamperingIsNamed) {
  Result<SigningKey> other = SigningKey::Generate();
  ASSERT_TRUE(other);
  struct Case {
    const char* name;
    std::vector<AuditEntry> trail;
    const char* problem;
  };
  std::vector<Case> cases;
  {
    std::vector<AuditEntry> t = trail_;
    t[2].details = "LogInterval: 60 -> 600";
    cases.push_back({"a detail changed", t, "entry 3 was changed"});
  }
  {
    std::vector<AuditEntry> t = trail_;
    t[1].reason = "nobody asked";
    cases.push_back({"a reason added", t, "entry 2 was changed"});
  }
  {
    std::vector<AuditEntry> t = trail_;
    t.erase(t.begin() + 3);
    cases.push_back({"an entry removed", t, "entry 4 is missing"});
  }
  {
    std::vector<AuditEntry> t = trail_;
    // The end of the range is not included: indices 1 and 2 go, which are entries 2 and 3.
    t.erase(t.begin() + 1, t.begin() + 3);
    cases.push_back({"two entries removed", t, "entries 2 to 3 are missing"});
  }
  {
    // Removed, and the rest numbered again: their signatures no longer hold.
    std::vector<AuditEntry> t = trail_;
    t.erase(t.begin() + 1);
    for (std::size_t i = 1; i < t.size(); ++i) t[i].seq = i + 1;
    cases.push_back({"removed and renumbered", t, "entry 2 was changed"});
  }
  {
    // An entry sealed properly, but in a copy of the trail: the next entry does not follow it.
    std::vector<AuditEntry> t = trail_;
    AuditEntry forged = Action("delete", "all logs");
    // Sealed after entry 2, so it gets number 3, a valid signature and a correct link. What gives
    // it away is the real entry 3 that follows with the same number.
    ASSERT_TRUE(SealEntry(forged, &t[1], key_));
    t.insert(t.begin() + 2, forged);
    cases.push_back({"inserted with the installation's key", t,
                     "entry 3 appears twice: an entry was inserted"});
  }
  {
    std::vector<AuditEntry> t = trail_;
    AuditEntry forged = t[2];
    forged.details = "LogInterval: 60 -> 600";
    // The new entry 3 passes by itself, being signed again and linked to entry 2. Its hash is
    // different now, though, and entry 4 still carries the old one, so the break is reported at 4.
    ASSERT_TRUE(SealEntry(forged, &t[1], key_));
    t[2] = forged;
    cases.push_back({"changed and signed again with the key", t,
                     "entry 4 does not follow the entry before it: one was removed or inserted"});
  }
  {
    std::vector<AuditEntry> t = trail_;
    // The order becomes 1, 4, 3, 2, 5. After entry 1 the check meets 4 and reports 2 to 3 as
    // missing, before it reaches the rest.
    std::swap(t[1], t[3]);
    cases.push_back({"two entries swapped", t, "entries 2 to 3 are missing"});
    t = trail_;
    t.push_back(trail_[1]);
    cases.push_back({"an old entry copied to the end", t, "entry 2 comes after entry 5: an entry was inserted"});
  }
  cases.push_back({"signed again whole with another key", Trail(*other, 5), "entry 1 is signed by another key"});
  {
    std::vector<AuditEntry> t = trail_;
    // The signature no longer fits either, but the report names the key, so the key is compared
    // before the signature is judged.
    t[3].key = other->PublicHex();
    cases.push_back({"another key named", t, "entry 4 is signed by another key"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChainCheck check = CheckChain(c.trail, key_);
    EXPECT_FALSE(check.Intact());
    EXPECT_EQ(check.Text(), c.problem);
  }
}

TEST_F(AuditChain, EveryFieldIsSigned) {
  // Each field in turn gets one more byte: the signature no longer holds.
  for (std::string AuditEntry::*field :
       {&AuditEntry::time, &AuditEntry::utcOffset, &AuditEntry::user, &AuditEntry::fullName,
        &AuditEntry::host, &AuditEntry::program, &AuditEntry::action, &AuditEntry::subject,
        &AuditEntry::details, &AuditEntry::reason, &AuditEntry::previous}) {
    // A fresh copy each time, so exactly one field differs from the signed entry. The number is
    // not a text field and is covered by the renumbered case above.
    AuditEntry e = trail_[0];
    e.*field += "x";
    EXPECT_FALSE(key_.Verifies(CanonicalText(e), e.signature));
  }
  // A byte moved from one field to the next is another text.
  AuditEntry moved = trail_[0];
  // Joined without a separator, both versions of user and full name would read the same. The
  // canonical text must therefore mark where one field ends, or a signature would also fit the
  // shifted entry.
  moved.user = "ad";
  moved.fullName = "aAda Lovelace";
  EXPECT_NE(CanonicalText(moved), CanonicalText(trail_[0]));
}

TEST(AuditSigningKey, MadeOnceOwnersOnlyAndReadBack) {
  test::TempFolder folder;
  const std::filesystem::path path = folder.path() / "audit-key";
  Result<SigningKey> made = SigningKey::LoadOrCreate(path);
  ASSERT_TRUE(made) << made.status().text();
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The second call finds the file and must load it. A newly made key would have another public
  // half.
  Result<SigningKey> again = SigningKey::LoadOrCreate(path);
  ASSERT_TRUE(again) << again.status().text();
  EXPECT_EQ(again->PublicHex(), made->PublicHex());
  const Result<std::string> signature = again->Sign("entry");
  ASSERT_TRUE(signature);

  // Anyone may check with the public half, which cannot sign.
  Result<SigningKey> pub = SigningKey::LoadPublic(path.string() + ".pub");
  ASSERT_TRUE(pub) << pub.status().text();
  EXPECT_EQ(pub->PublicHex(), made->PublicHex());
  EXPECT_TRUE(pub->Verifies("entry", *signature));
  EXPECT_FALSE(pub->Verifies("entry.", *signature));
  EXPECT_FALSE(pub->Sign("entry"));
  Result<SigningKey> hex = SigningKey::FromPublicHex(made->PublicHex());
  ASSERT_TRUE(hex);
  EXPECT_TRUE(hex->Verifies("entry", *signature));
  EXPECT_FALSE(SigningKey::FromPublicHex("abc"));

  // A key others may read is not used; a file that holds none is refused.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  Result<SigningKey> exposed = SigningKey::LoadOrCreate(path);
  ASSERT_FALSE(exposed);
  EXPECT_EQ(exposed.failure().kind, FailureKind::Format);
  const std::filesystem::path junk = folder.path() / "junk";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // it is loaded.
  std::ofstream(junk) << "not a key\n";
  ::chmod(junk.c_str(), 0600);
  // The file was first given the owner-only mode, so it is refused for its content and not for its
  // permissions.
  EXPECT_FALSE(SigningKey::LoadOrCreate(junk));
}

}  // namespace
}  // namespace datrel
