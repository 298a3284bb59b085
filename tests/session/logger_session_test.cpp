// The session service: how a named port is read, which devices the scan lists first, and that
// a wait for the engine always comes to an end.
#include "session/logger_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace datrel {
namespace {

TEST(NamedPortNumber, NumbersAndDevicePaths) {
  struct Case {
    const char* text;
    int number;
  };
  const Case cases[] = {
      {"COM5", 5},  {"com12", 12},    {"5", 5},        {"080", 80},        {"COM", 0},
      {"COM1234", 0}, {"COMx", 0},    {"", 0},         {"/dev/ttyUSB0", 0}, {"5a", 0},
      {"COM-1", 0},   {"ttyS0", 0},   {"COM05", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(NamedPortNumber(c.text), c.number) << c.text;
}

class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/datrel-session-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// $DATREL_PORTS comes first, then the user's list, then a device path named on the command
// line, so that a listed device keeps its number when it is also named; a port named by number
// adds no device.
TEST(PortDirectoryFor, ListedDevicesThenTheNamedOne) {
  TempFolder folder;
  for (const char* device : {"named", "env", "listed"}) {
    std::ofstream(folder.Path() + "/" + device) << "";
  }
  std::ofstream(folder.Path() + "/ports") << folder.Path() << "/listed  # the bench logger\n";
  ::setenv("DATREL_PORTS", (folder.Path() + "/env").c_str(), 1);

  SessionOptions options;
  options.configDir = folder.Path();
  options.port = folder.Path() + "/named";
  const serial::PortDirectory withDevice = PortDirectoryFor(options);
  const int named = withDevice.NumberFor(folder.Path() + "/named");
  const int env = withDevice.NumberFor(folder.Path() + "/env");
  const int listed = withDevice.NumberFor(folder.Path() + "/listed");
  EXPECT_GT(env, 0);
  EXPECT_LT(env, listed);
  EXPECT_LT(listed, named);
  options.port = folder.Path() + "/listed";
  EXPECT_EQ(PortDirectoryFor(options).NumberFor(folder.Path() + "/listed"), listed);

  options.port = "COM7";
  const serial::PortDirectory byNumber = PortDirectoryFor(options);
  EXPECT_EQ(byNumber.NumberFor(folder.Path() + "/named"), 0);
  EXPECT_GT(byNumber.NumberFor(folder.Path() + "/env"), 0);
  ::unsetenv("DATREL_PORTS");
}

// Records what the engine shows; answers every question No.
class QuietOperator : public IOperator {
 public:
  std::vector<std::string> messages;
  void MessageDialog(const std::string& text) override { messages.push_back(text); }
  void Ask(const std::string& text, Answer<bool> answered) override {
    messages.push_back(text);
    answered(false);
  }
  void MessageBox(const std::string& text) override { messages.push_back(text); }
  void Question(const std::string&, const std::string&, Answer<bool> answered) override { answered(false); }
  void OfferDelete(const std::string&, Answer<bool> answered) override { answered(false); }
  void AskDeleteKind(const std::string&, Answer<LogKindChoice> answered) override {
    answered(LogKindChoice::Cancel);
  }
  void AskDownloadKind(Answer<LogKindChoice> answered) override { answered(LogKindChoice::Cancel); }
  void OpenProgressDialog(const std::string&) override {}
  void AskPassword(Answer<std::optional<std::string>> answered) override { answered(std::nullopt); }
  void ProgressUpdate(const std::string&, bool) override {}
  void ShowCommProgress(const std::string&) override {}
  void HideCommProgress() override {}
  void ShowPropertyPane(int) override {}
  void RefreshPane(ConfigFamily) override {}
  void CalibrationUpdated(const std::string&) override {}
  void LogSaved(const std::string&) override {}
  void LogChanged() override {}
  void Trace(TraceDirection, std::span<const std::uint8_t>) override {}
  void StatusPane(int, const std::string&) override {}
  void ConnectionChanged(bool) override {}
  void ConnectFinished(ConnectOutcome outcome) override { outcomes.push_back(outcome); }
  void ExchangeFinished(Exchange, const Status&) override {}
  std::vector<ConnectOutcome> outcomes;
};

// A named device that cannot be opened ends the connect with the operator's message and a
// failed status; the operator and the session's listener both hear of it.
TEST(LoggerSession, ConnectToAMissingDeviceFailsAndSaysWhy) {
  TempFolder folder;
  SessionOptions options;
  options.configDir = folder.Path();
  options.port = folder.Path() + "/no-such-device";
  Settings settings;
  LogDataSet log;
  LoggerConfig config(log.identity);
  QuietOperator op;
  LoggerSession session(options, settings, log, config, op);
  std::vector<ConnectOutcome> heard;
  session.onConnectFinished = [&](ConnectOutcome outcome) { heard.push_back(outcome); };

  const Status status = session.ConnectAndRead();
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(op.outcomes, std::vector<ConnectOutcome>{ConnectOutcome::Failed});
  EXPECT_EQ(heard, op.outcomes);
  ASSERT_FALSE(op.messages.empty());
  EXPECT_NE(op.messages.back().find("no-such-device"), std::string::npos) << op.messages.back();
  EXPECT_FALSE(session.Engine().State().Connected);
}

// The user's list of devices is read at each Connect: a device listed while the program runs
// is tried by the next one, without a restart.
TEST(LoggerSession, EachConnectReadsTheListOfDevicesAgain) {
  TempFolder folder;
  const std::string device = folder.Path() + "/bench-logger";
  std::ofstream(device) << "";  // not a terminal: it is tried and cannot be opened
  ::unsetenv("DATREL_PORTS");
  SessionOptions options;
  options.configDir = folder.Path();
  options.sysRoot = folder.Path() + "/no-sys";  // the machine's own ports stay out of it
  Settings settings;
  LogDataSet log;
  LoggerConfig config(log.identity);
  QuietOperator op;
  LoggerSession session(options, settings, log, config, op);

  EXPECT_FALSE(session.ConnectAndRead().ok());
  const auto named = [&] {
    return std::any_of(op.messages.begin(), op.messages.end(),
                       [&](const std::string& m) { return m.find(device) != std::string::npos; });
  };
  EXPECT_FALSE(named());

  std::ofstream(folder.Path() + "/ports") << device << "\n";
  op.messages.clear();
  EXPECT_FALSE(session.ConnectAndRead().ok());
  ASSERT_FALSE(op.messages.empty());
  EXPECT_TRUE(named()) << op.messages.back();
  EXPECT_NE(op.messages.back().find("COM51"), std::string::npos) << op.messages.back();
}

}  // namespace
}  // namespace datrel

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
