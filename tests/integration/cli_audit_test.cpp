// The audit trail from datrel-cli against datrel-sim: an entry for each action with what it
// changed, checks that find a changed, removed or inserted entry and a trail signed again, log
// files whose alteration is found, and secure mode's refusals with nothing sent to the logger.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audit/signing_key.h"
#include "audit/sqlite_trail.h"
#include "config/system_user.h"
#include "process.h"
#include "recording_emulator.h"
#include "tests/sqlite_shell.h"
#include "tests/temp_folder.h"
#include "tests/test_users.h"

namespace datrel::test {
namespace {

// Runs datrel-cli as a child process against an emulated logger and judges it by exit code,
// printed text and what the emulator received. CliAudit gives a test one temporary folder, and Cli
// passes its config and data folders on, so commands run one after another add to the same trail.
// Some tests then alter the saved log or the trail database directly and expect the next check to
// name the damage. The SecureCliAudit tests hand a policy file to the command through
// DATREL_POLICY and compare refused runs with permitted ones. Has is the plain substring test
// behind most output checks.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliAudit : public ::testing::Test {
 protected:
  // Lies beside LogRoot and not inside it: deleting the log root drops the trail and the logs but
  // keeps audit-key.pem, so a new trail is signed with the same key.
  std::string ConfigDir() const { return (folder_.path() / "config").string(); }
  std::string LogRoot() const { return (folder_.path() / "data").string(); }
  // Has to name the database the command itself uses under --log-root, because the tests open it
  // directly and one of them blocks it by putting a folder there.
  std::string TrailPath() const { return LogRoot() + "/audit-trail.sqlite"; }

  // datrel-cli with this test's folders; `link` empty for the commands that need no logger.
  ProcessResult Cli(const std::vector<std::string>& command, const std::string& link = {},
                    const std::vector<std::string>& env = {}) const {
    // These options come before the subcommand. A test's own general options, such as --reason,
    // therefore stand at the front of `command`, ahead of the subcommand's name.
    std::vector<std::string> argv{DATREL_CLI_PATH, "--config-dir", ConfigDir(), "--log-root", LogRoot(), "--yes"};
    // Without a link the option is left out altogether, not passed with an empty value.
    if (!link.empty()) argv.insert(argv.end(), {"--port", link});
    argv.insert(argv.end(), command.begin(), command.end());
    return RunProcess(argv, env);
  }

  // A policy file root owns (so that it is trusted); its path.
  std::string Policy(const std::string& text, uid_t owner = 0) const {
    // One fixed name per test: a second call overwrites the first policy, so a path returned
    // earlier then leads to the new text as well.
    const std::string path = (folder_.path() / "policy").string();
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // mode and the owner are changed.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0644);
    // Giving a file to another owner takes root, which is why the callers sit in the fixture that
    // skips without it. ADD_FAILURE is used because the ASSERT macros cannot leave a function that
    // returns a value.
    if (::chown(path.c_str(), owner, 0) != 0) ADD_FAILURE() << "cannot give the policy file away";
    return path;
  }

  // Reaches the trail behind the command's back. For statements that return no rows the tests take
  // an empty answer as success.
  std::string Sql(const std::string& statement) const { return SqliteAnswer(TrailPath(), statement); }

  TempFolder folder_;
};

TEST_F(CliAudit, EveryActionOnALoggerHasAnEntryWithWhoAndWhatChanged) {
  // The starting interval is set here so that the entry's value before the write is known: 60
  // becomes 300.
  RecordingEmulator sim({"--profile", "kd50", "--cfg", "LogInterval=60"});
  const ProcessResult write = Cli({"--reason", "summer interval", "config", "--set", "LogInterval=300"}, sim.Link());
  ASSERT_EQ(write.exitCode, 0) << write.out << write.err;
  // A KD50 that was just set up starts anew: the other actions go to other loggers.
  RecordingEmulator clock({"--profile", "pv260"});
  EXPECT_EQ(Cli({"sync-time"}, clock.Link()).exitCode, 0);
  RecordingEmulator other({"--profile", "kd50"});
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"download"}, {"delete"}, {"mode", "log"}}) {
    const ProcessResult r = Cli(command, other.Link());
    // EXPECT lets the loop go on, so one failing command does not hide the result of the others.
    EXPECT_EQ(r.exitCode, 0) << command[0] << r.out << r.err;
  }

  const ProcessResult json = Cli({"audit", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // The child process runs under the same account as the test, so the login and full name found
  // here are the ones its entries must carry.
  const Result<SystemUser> me = CurrentSystemUser();
  ASSERT_TRUE(me);
  // One long string on purpose: it also fixes the order of the four fields and that nothing stands
  // between them.
  EXPECT_TRUE(Has(json.out, "\"user\":\"" + me->login + "\",\"fullName\":\"" + me->fullName + "\",\"host\":\"" + HostName() +
                                "\",\"program\":\"datrel-cli\""))
      << json.out;
  // The write names the field as its pane does, with the value before and after, and why.
  EXPECT_TRUE(Has(json.out, "\"action\":\"configuration write\",\"subject\":\"LoggerId KD50")) << json.out;
  EXPECT_TRUE(Has(json.out, "(LogInterval): 60 -> 300")) << json.out;
  EXPECT_TRUE(Has(json.out, "\"reason\":\"summer interval\"")) << json.out;
  // No command called connect, configuration read or save was run: the other commands leave those
  // entries on their way. Only presence is checked, not order or number.
  for (const char* action : {"connect", "configuration read", "clock", "delete", "download", "save", "mode"}) {
    EXPECT_TRUE(Has(json.out, std::string("\"action\":\"") + action + "\"")) << action;
  }
  // The doubled backslash looks for JSON's two-character escape, so the details hold a real line
  // break between \"complete\" and \"rows: \".
  EXPECT_TRUE(Has(json.out, "\"details\":\"complete\\nrows: ")) << json.out;

  // The entries come from several processes and three emulated loggers, yet must form one chain.
  const ProcessResult checked = Cli({"audit", "--verify"});
  EXPECT_EQ(checked.exitCode, 0) << checked.out;
  EXPECT_TRUE(Has(checked.out, "entries, chain intact")) << checked.out;
}

TEST_F(CliAudit, VerifyFindsTheDownloadOfAFileAndAnyByteChangedSince) {
  RecordingEmulator sim({"--profile", "kd50"});
  const ProcessResult download = Cli({"download"}, sim.Link());
  ASSERT_EQ(download.exitCode, 0) << download.out << download.err;
  const std::vector<std::string> saved = LinesAfter(download.out, "Saved: ");
  // Must hold before saved[0] is used below.
  ASSERT_EQ(saved.size(), 1u);

  const ProcessResult intact = Cli({"verify", saved[0]});
  EXPECT_EQ(intact.exitCode, 0) << intact.out;
  const Result<SystemUser> me = CurrentSystemUser();
  ASSERT_TRUE(me);
  EXPECT_TRUE(Has(intact.out, "unchanged since its download by ")) << intact.out;
  EXPECT_TRUE(Has(intact.out, "(" + me->login + ") on " + HostName() + " at ")) << intact.out;
  EXPECT_TRUE(Has(intact.out, "(entry ")) << intact.out;

  {
    // Opening for both reading and writing keeps the file's contents; output alone would empty it.
    // The enclosing block closes the stream, so the new byte is written out before the next
    // verify.
    std::fstream file(saved[0], std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(200);
    const char was = static_cast<char>(file.get());
    // Reading moved the position to 201, so it goes back to 200. A file stream also needs a seek
    // between a read and a write.
    file.seekp(200);
    // Flipping the lowest bit always gives a different byte, whatever was there, and leaves the
    // file's length as it was.
    file.put(static_cast<char>(was ^ 1));
  }
  const ProcessResult altered = Cli({"verify", saved[0]});
  EXPECT_EQ(altered.exitCode, 1);
  EXPECT_TRUE(Has(altered.out, "altered since its download by ")) << altered.out;

  // The altered log was still matched to its download. This copy differs in name as well as
  // contents, so no entry fits it.
  const std::string stranger = (folder_.path() / "stranger.dtrl").string();
  std::filesystem::copy_file(saved[0], stranger);
  std::ofstream(stranger, std::ios::app) << "x";
  const ProcessResult unknown = Cli({"verify", stranger});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.out, "no record of this file\n");
}

// sha256sum's digest of a file.
std::string Sha256Sum(const std::string& path) {
  // An outside tool works out the digest, so the expected hash does not come from the code under
  // test. The quotes keep a path with spaces in one piece.
  FILE* pipe = ::popen(("sha256sum '" + path + "'").c_str(), "r");
  // 64 hex digits and a terminator; the zero fill provides the terminator.
  char digest[65] = {};
  if (pipe == nullptr) return {};
  // The digest is the first thing sha256sum prints. When it cannot read the file it prints none,
  // the count falls short and the result is an empty string.
  const bool read = std::fread(digest, 1, 64, pipe) == 64;
  ::pclose(pipe);
  return read ? digest : "";
}

TEST_F(CliAudit, ExportsAndImportsNameWhatTheyWroteWithItsHash) {
  RecordingEmulator sim({"--profile", "kd50"});
  const ProcessResult download = Cli({"download"}, sim.Link());
  const std::vector<std::string> saved = LinesAfter(download.out, "Saved: ");
  ASSERT_EQ(saved.size(), 1u) << download.out;
  const std::string book = (folder_.path() / "book.xlsx").string();
  ASSERT_EQ(Cli({"export", saved[0], "--xlsx", book}).exitCode, 0);
  // The import saves a log of its own, so three files are in play: the download, the workbook and
  // the log made from it.
  const ProcessResult imported = Cli({"import", book});
  const std::vector<std::string> back = LinesAfter(imported.out, "Saved: ");
  ASSERT_EQ(back.size(), 1u) << imported.out;

  // The filter must find the workbook in both roles: as the target of the export and as the
  // subject of the import.
  const ProcessResult listed = Cli({"audit", "--file", "book.xlsx"});
  // The hashes are taken now, after both commands, so this also requires that neither file changed
  // after it was recorded. Names are listed without their folders.
  EXPECT_TRUE(Has(listed.out, "  export  " + std::filesystem::path(saved[0]).filename().string() + " (SHA-256 " +
                                  Sha256Sum(saved[0]) + ")\n    target: book.xlsx (SHA-256 " + Sha256Sum(book) + ")\n"))
      << listed.out;
  EXPECT_TRUE(Has(listed.out, "  import  book.xlsx (SHA-256 " + Sha256Sum(book) + ")\n    saved: " +
                                  std::filesystem::path(back[0]).filename().string() + " (SHA-256 " + Sha256Sum(back[0]) + ")\n"))
      << listed.out;
  const ProcessResult checked = Cli({"verify", back[0]});
  EXPECT_TRUE(Has(checked.out, "unchanged since its import by ")) << checked.out;
}

TEST_F(CliAudit, TheCheckNamesTheFirstEntryChangedRemovedInsertedOrSignedAgain) {
  RecordingEmulator sim({"--profile", "kd50"});
  // Starts each case from a new, intact trail. A failed ASSERT in here leaves only the lambda, not
  // the test.
  const auto trailOfFour = [&] {
    std::filesystem::remove_all(LogRoot());
    // A download alone makes more than four entries: connect, read, save, download.
    ASSERT_EQ(Cli({"download"}, sim.Link()).exitCode, 0);
    // Proves the trail sound before it is touched, so a later complaint can only come from the
    // case's own change.
    const ProcessResult checked = Cli({"audit", "--verify"});
    ASSERT_EQ(checked.exitCode, 0) << checked.out;
    ASSERT_TRUE(Has(checked.out, "entries, chain intact")) << checked.out;
  };
  // Put in front of statements that update or delete entries. It is needed anew each time, because
  // trailOfFour has the database made again.
  const std::string unguarded = "DROP TRIGGER audit_trail_no_update; DROP TRIGGER audit_trail_no_delete; ";
  struct Case {
    const char* what;
    std::string sql;
    const char* problem;
  };
  // The third case makes room in two steps: entry 3 goes to 1003 and then, less 999, to 4, so no
  // row lands on a number still in use. A copy of entry 2 with another action then takes number 3.
  // Its expected text is just \"entry 3\", leaving open which check fails first.
  const Case cases[] = {
      {"changed", "UPDATE audit_trail SET details = 'target: nothing' WHERE seq = 2", "entry 2 was changed"},
      {"deleted", "DELETE FROM audit_trail WHERE seq = 3", "entry 3 is missing"},
      {"inserted",
       "UPDATE audit_trail SET seq = seq + 1000 WHERE seq >= 3; UPDATE audit_trail SET seq = seq - 999"
       " WHERE seq > 1000; INSERT INTO audit_trail SELECT 3, time, utc_offset, user_login, full_name, host, program,"
       " 'delete', subject, details, reason, previous, signing_key, signature FROM audit_trail WHERE seq = 2",
       "entry 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trailOfFour();
    const std::string out = Sql(unguarded + c.sql);
    ASSERT_TRUE(out.empty()) << out;
    const ProcessResult checked = Cli({"audit", "--verify"});
    EXPECT_EQ(checked.exitCode, 1) << checked.out;
    EXPECT_TRUE(Has(checked.out, c.problem)) << checked.out;
  }

  {
    // Someone with the installation's key adds an entry after the second one, at the end.
    SCOPED_TRACE("inserted with the key");
    trailOfFour();
    Result<SqliteTrail> trail = SqliteTrail::Open(TrailPath());
    ASSERT_TRUE(trail);
    const Result<std::vector<AuditEntry>> entries = trail->Read();
    ASSERT_TRUE(entries);
    // Finds the key the command has already made, since the config folder outlives trailOfFour.
    const Result<SigningKey> key = SigningKey::LoadOrCreate(ConfigDir() + "/audit-key.pem");
    ASSERT_TRUE(key);
    // Index 1 is the entry with number 2, as numbering starts at 1.
    AuditEntry forged = (*entries)[1];
    forged.action = "delete";
    // Sealed as the follower of entry 2, although it will stand at the end of the trail. That
    // wrong link is the one thing the check should find.
    ASSERT_TRUE(SealEntry(forged, &(*entries)[1], *key));
    forged.seq = entries->size() + 1;
    // The number was changed after sealing, so the text has to be signed again; otherwise the
    // signature would fail first and the link would not be tested.
    const Result<std::string> signature = key->Sign(CanonicalText(forged));
    ASSERT_TRUE(signature);
    // Makes an SQL string literal by doubling quotes: it's becomes 'it''s'.
    const auto quoted = [](const std::string& text) {
      std::string out = "'";
      for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
      return out + "'";
    };
    std::string values = std::to_string(forged.seq);
    // The order must be that of the table's columns, because the INSERT names none. These 13 texts
    // follow the number, which goes in unquoted.
    for (const std::string* text : std::initializer_list<const std::string*>{&forged.time, &forged.utcOffset, &forged.user, &forged.fullName, &forged.host,
                                    &forged.program, &forged.action, &forged.subject, &forged.details, &forged.reason,
                                    &forged.previous, &forged.key, &*signature}) {
      values += "," + quoted(*text);
    }
    ASSERT_EQ(Sql("INSERT INTO audit_trail VALUES (" + values + ")"), "");
    const ProcessResult checked = Cli({"audit", "--verify"});
    EXPECT_EQ(checked.exitCode, 1) << checked.out;
    // Compared in full, so a complaint about the signature would fail the test too.
    EXPECT_EQ(checked.out, "entry " + std::to_string(forged.seq) +
                               " does not follow the entry before it: one was removed or inserted\n");
  }

  SCOPED_TRACE("signed again");
  trailOfFour();
  {
    Result<SqliteTrail> trail = SqliteTrail::Open(TrailPath());
    ASSERT_TRUE(trail);
    // Read before the rows are deleted, as these entries are what gets signed again.
    Result<std::vector<AuditEntry>> entries = trail->Read();
    ASSERT_TRUE(entries);
    ASSERT_TRUE(Sql(unguarded + "DELETE FROM audit_trail").empty());
    const Result<SigningKey> other = SigningKey::Generate();
    ASSERT_TRUE(other);
    // Appending from the first entry on builds a trail that is consistent in itself; only the key
    // differs from the installation's.
    for (AuditEntry e : *entries) ASSERT_TRUE(trail->Append(e, *other));
  }
  const ProcessResult checked = Cli({"audit", "--verify"});
  EXPECT_EQ(checked.exitCode, 1) << checked.out;
  // Every entry bears the other key, but the check stops at the first and prints one line.
  EXPECT_EQ(checked.out, "entry 1 is signed by another key\n");
}

// Secure mode trusts only a policy file root owns.
class SecureCliAudit : public CliAudit {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test's body from running.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the policy file";
  }
};

TEST_F(SecureCliAudit, AChangeOutsideTheOperatorsGroupIsRefusedAndRecordedWithNothingSent) {
  RecordingEmulator sim({"--profile", "pv608"});
  // The account running the test is not in this group. The command below does give a reason, so
  // the group alone can cause the refusal.
  const std::string policy = Policy("secure = on\noperators = datrel-nobody-here\n");
  const ProcessResult r =
      Cli({"--reason", "r", "config", "--set", "LogInterval=300"}, sim.Link(), {"DATREL_POLICY=" + policy});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "Refused: configuration write needs the group datrel-nobody-here")) << r.out;
  EXPECT_TRUE(sim.Received().empty());
  const ProcessResult listed = Cli({"audit", "--json"});
  EXPECT_TRUE(Has(listed.out, "\"action\":\"refused\"")) << listed.out;
  EXPECT_TRUE(Has(listed.out, "configuration write needs the group datrel-nobody-here")) << listed.out;

  // A reason is asked for before any change, in the operators group too.
  const Result<SystemUser> me = CurrentSystemUser();
  // Any group of the current account will do as the operators group; an empty list would leave
  // front() without an element.
  ASSERT_TRUE(me && !me->groups.empty());
  const std::string ours = Policy("secure = on\noperators = " + me->groups.front() + "\n");
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"config", "--set", "LogInterval=300"}, {"delete"}, {"mode", "log"}, {"sync-time"},
           {"gsm", "--set", "AlarmInterval=120"}}) {
    const ProcessResult noReason = Cli(command, sim.Link(), {"DATREL_POLICY=" + ours});
    // A missing reason ends with 2, like a usage error, while a refusal for the group ends with 1.
    EXPECT_EQ(noReason.exitCode, 2) << command[0];
    EXPECT_TRUE(Has(noReason.err, "needs --reason TEXT in secure mode")) << noReason.err;
  }
  const std::string log = (folder_.path() / "any.dtrl").string();
  // convert works on a file and gets no link, yet is held to the same rule. The log is never
  // created, so the result cannot depend on its contents.
  EXPECT_EQ(Cli({"convert", log}, {}, {"DATREL_POLICY=" + ours}).exitCode, 2);
  // Covers the refused commands so far, so it must stand before the permitted write, which does
  // reach the logger.
  EXPECT_TRUE(sim.Received().empty());
  const ProcessResult allowed =
      Cli({"--reason", "summer", "config", "--set", "LogInterval=300"}, sim.Link(), {"DATREL_POLICY=" + ours});
  EXPECT_EQ(allowed.exitCode, 0) << allowed.out << allowed.err;
}

TEST_F(SecureCliAudit, NothingIsSentWhenTheTrailCannotBeWritten) {
  RecordingEmulator sim({"--profile", "pv608"});
  // No operators line here, so the group cannot be what stops the commands.
  const std::string policy = Policy("secure = on\n");
  // A folder where the database should be: it cannot be opened, not even by root.
  std::filesystem::create_directories(TrailPath());
  // download and identify are included because reading from a logger also needs a trail that can
  // be written.
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"--reason", "r", "config", "--set", "LogInterval=300"}, {"download"}, {"identify"}}) {
    const ProcessResult r = Cli(command, sim.Link(), {"DATREL_POLICY=" + policy});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "the audit trail cannot be written")) << r.out;
  }
  // Checked before the run without the policy, which does talk to the logger.
  EXPECT_TRUE(sim.Received().empty());

  // Without secure mode the command runs on and says what was not recorded.
  const ProcessResult home = Cli({"identify"}, sim.Link());
  EXPECT_EQ(home.exitCode, 0) << home.out;
  EXPECT_TRUE(Has(home.err, "not recorded: ")) << home.err;
}

TEST_F(SecureCliAudit, APolicyFileAUserOwnsIsIgnored) {
  RecordingEmulator sim({"--profile", "pv608"});
  constexpr uid_t kNobody = 65534;
  // The same text is obeyed when root owns the file, so only the owner makes the difference.
  const std::string policy = Policy("secure = on\noperators = datrel-nobody-here\n", kNobody);
  // No reason is given either: were the policy in force, this write would fail on the group and on
  // the reason.
  const ProcessResult r = Cli({"config", "--set", "LogInterval=300"}, sim.Link(), {"DATREL_POLICY=" + policy});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(Has(r.out, "Refused")) << r.out;
  EXPECT_TRUE(Has(r.err, policy)) << r.err;
}

// The throwaway accounts of scripts/with-test-users: a group, a member of it and an outsider.
TEST_F(SecureCliAudit, SystemAccountsOutsideTheGroupAreRefusedAndNamedInTheTrail) {
  DATREL_TEST_USERS_OR_SKIP(users);
  const char* group = users->group.c_str();
  const char* member = users->member.c_str();
  const char* outsider = users->outsider.c_str();
  RecordingEmulator sim({"--profile", "pv608"});
  // The folder is then opened to other accounts, which have to pass through it to reach the policy
  // and their own folders.
  const std::string policy = Policy(std::string("secure = on\noperators = ") + group + "\n");
  ::chmod(folder_.path().c_str(), 0755);
  // Each account records in folders of its own, as it would in its home.
  const auto runAs = [&](const char* login, const std::vector<std::string>& command) {
    const Result<SystemUser> user = SystemUserNamed(login);
    EXPECT_TRUE(user);
    const std::string home = (folder_.path() / login).string();
    std::filesystem::create_directories(home);
    // The account must own its folder to create config and data in it. A group of -1 leaves the
    // group as it is.
    if (user && ::chown(home.c_str(), user->uid, static_cast<gid_t>(-1)) != 0) ADD_FAILURE() << "chown " << home;
    // The \"--\" ends runuser's own options, so those that follow reach datrel-cli.
    std::vector<std::string> argv{"/usr/sbin/runuser", "-u", login, "--", DATREL_CLI_PATH, "--config-dir", home + "/config",
                                  "--log-root", home + "/data", "--port", sim.Link()};
    argv.insert(argv.end(), command.begin(), command.end());
    return RunProcess(argv, {"DATREL_POLICY=" + policy});
  };

  // With a reason given, only the missing group membership is left to refuse it.
  const ProcessResult refused = runAs(outsider, {"--reason", "r", "delete"});
  EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
  EXPECT_EQ(refused.out, std::string("Refused: delete needs the group ") + group + ", which " + outsider + " is not in.\n");
  // The member passes the group and is asked why.
  const ProcessResult noReason = runAs(member, {"delete"});
  EXPECT_EQ(noReason.exitCode, 2) << noReason.out << noReason.err;
  EXPECT_TRUE(Has(noReason.err, "delete needs --reason TEXT in secure mode")) << noReason.err;
  EXPECT_TRUE(sim.Received().empty());

  // Run by root without the policy, but pointed at the outsider's folders, where the refusal was
  // recorded.
  const ProcessResult listed = RunProcess({DATREL_CLI_PATH, "--config-dir", (folder_.path() / outsider / "config").string(),
                                           "--log-root", (folder_.path() / outsider / "data").string(), "audit", "--json"});
  EXPECT_TRUE(Has(listed.out, std::string("\"user\":\"") + outsider + "\"")) << listed.out;
  EXPECT_TRUE(Has(listed.out, "\"action\":\"refused\"")) << listed.out;
}

}  // namespace
}  // namespace datrel::test
