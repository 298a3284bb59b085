// The main window against the logger emulator, for the graph tests: the emulator on a link of
// its own, the application on that link with its settings and log folder in a temporary folder,
// the window shown at 1280x800, and a download as an operator runs it.
#pragma once

#include <QAction>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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

class EmulatorWindow {
 public:
  // Starts the emulator with `simOptions` and the application on its link. Empty when all
  // went well, else what failed.
  QString Start(const std::vector<std::string>& simOptions) {
    const std::string root = Folder() + "/root/";
    std::filesystem::create_directories(root);
    const std::string link = Folder() + "/logger.tty";
    std::vector<std::string> argv{DATREL_SIM_PATH, "--link", link};
    argv.insert(argv.end(), simOptions.begin(), simOptions.end());
    sim_ = std::make_unique<BackgroundProcess>(argv);
    if (sim_->ReadLine().empty()) return QStringLiteral("the emulator did not start");
    AppOptions options;
    options.configDir = Folder() + "/config";
    options.logRoot = root;
    options.port = link;
    app_ = std::make_unique<CLoggerApp>(options);
    if (!app_->InitInstance()) return QStringLiteral("the application did not start");
    Frame().resize(1280, 800);
    app_->ShowMainWindow(false);
    responder_ = std::make_unique<ModalResponder>(PressAsAnOperator);
    return {};
  }

  // Connects, waits for the configuration read, downloads and waits for `rows` rows.
  QString ConnectAndDownload(std::uint32_t rows) {
    CMainFrame& frame = Frame();
    QSignalSpy finished(&frame.Operator(), &GuiOperator::exchangeFinished);
    frame.Action(CommandId::Connect)->trigger();
    const bool configRead = QTest::qWaitFor(
        [&] {
          return std::any_of(finished.begin(), finished.end(), [](const QList<QVariant>& a) {
            return a[0].toInt() == int(Exchange::ConfigRead);
          });
        },
        20000);
    if (!configRead) return QStringLiteral("no configuration read after connecting");
    frame.RefreshCommandStates();
    frame.Action(CommandId::Download)->trigger();
    if (!QTest::qWaitFor([&] { return frame.Data().SampleCount() == rows; }, 20000)) {
      return QStringLiteral("%1 rows downloaded, expected %2").arg(frame.Data().SampleCount()).arg(rows);
    }
    return {};
  }

  CMainFrame& Frame() { return *app_->MainFrame(); }
  std::string Folder() const { return dir_.path().toStdString(); }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<BackgroundProcess> sim_;
  std::unique_ptr<CLoggerApp> app_;
  std::unique_ptr<ModalResponder> responder_;
};

}  // namespace datrel::test
