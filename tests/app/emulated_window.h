// A main window whose only port is the logger emulator's link, for the window tests that talk to
// a logger. The test's data live in a temporary folder: the log root, the configuration folder
// and the emulator's record of the frames it received.
#pragma once

#include <QAction>
#include <QList>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/gui_operator.h"
#include "app/logger_app.h"
#include "app/main_frame.h"
#include "modal_responder.h"
#include "process.h"

namespace datrel::test {

class EmulatedWindow {
 public:
  EmulatedWindow() = default;
  EmulatedWindow(const EmulatedWindow&) = delete;
  EmulatedWindow& operator=(const EmulatedWindow&) = delete;
  ~EmulatedWindow() { Stop(); }

  // Starts the emulator with `simOptions` (it records every frame it receives) and a window
  // of `size` whose only port is the emulator's link. Fails the running test when either
  // does not start.
  void Start(const std::vector<std::string>& simOptions, QSize size = QSize(1280, 800)) {
    dir_ = std::make_unique<QTemporaryDir>();
    std::filesystem::create_directories(LogRoot());
    const std::string link = Path("logger.tty");
    std::vector<std::string> argv{DATREL_SIM_PATH, "--link", link, "--record", Record()};
    argv.insert(argv.end(), simOptions.begin(), simOptions.end());
    sim_ = std::make_unique<BackgroundProcess>(argv);
    QVERIFY2(!sim_->ReadLine().empty(), "the emulator did not start");
    AppOptions options;
    options.configDir = Path("config");
    options.logRoot = LogRoot();
    options.port = link;
    app_ = std::make_unique<CLoggerApp>(options);
    QVERIFY(app_->InitInstance());
    frame_ = app_->MainFrame();
    frame_->resize(size);
    app_->ShowMainWindow(false);
  }

  // Connect, as the toolbar button does, then wait for the configuration read that follows
  // the identification.
  void ConnectAndReadProperties() {
    QSignalSpy finished(&frame_->Operator(), &GuiOperator::exchangeFinished);
    QVERIFY(frame_->Action(CommandId::Connect)->isEnabled());
    frame_->Action(CommandId::Connect)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(frame_->Engine().State().Connected, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(finished.begin(), finished.end(),
                    [](const QList<QVariant>& a) { return a[0].toInt() == int(Exchange::ConfigRead); }),
        20000);
    frame_->RefreshCommandStates();
  }

  // Download, as the toolbar button does, and wait for `rows` rows in the log shown.
  void Download(std::uint32_t rows) {
    QVERIFY(frame_->Action(CommandId::Download)->isEnabled());
    frame_->Action(CommandId::Download)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(frame_->Data().SampleCount(), rows, 20000);
  }

  void Stop() {
    if (frame_) frame_->Config().OperationMode = 2;  // never refused to close
    app_.reset();
    frame_ = nullptr;
    if (sim_) sim_->Stop();
    sim_.reset();
    dir_.reset();
  }

  CMainFrame* Frame() const { return frame_; }
  CLoggerApp& App() const { return *app_; }
  std::string Path(const std::string& name) const { return dir_->path().toStdString() + "/" + name; }
  std::string LogRoot() const { return Path("root/"); }
  std::string Record() const { return Path("frames"); }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<BackgroundProcess> sim_;
  std::unique_ptr<CLoggerApp> app_;
  CMainFrame* frame_ = nullptr;
};

}  // namespace datrel::test
