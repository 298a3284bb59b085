// How the window fares during a long download from the emulator: the longest time its event loop
// did not come round (a stall the operator sees as a frozen window), and the download's time with
// the progress window's bar and figures drawn against not drawn. Not a test: run it by hand.
//   DATREL_TIME_SCALE=20 QT_QPA_PLATFORM=offscreen build/tests/app/app_download_bench [rows] [runs]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/gui_operator.h"
#include "app/logger_app.h"
#include "app/main_frame.h"
#include "modal_responder.h"
#include "process.h"

namespace datrel {
namespace {

struct Run {
  bool ok = false;
  double downloadSeconds = 0;
  double longestStallMs = 0;
  std::uint32_t rows = 0;
};

// Waits on the event loop until `done` or `seconds` passed.
bool WaitFor(const std::function<bool()>& done, double seconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

Run DownloadOnce(std::uint32_t rows, bool drawTransfer) {
  Run run;
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  std::filesystem::create_directories(base + "/root");
  const std::string link = base + "/logger.tty";
  test::BackgroundProcess sim({DATREL_SIM_PATH, "--link", link, "--profile", "pv608", "--logs",
                               std::to_string(rows), "--log-start", "2026-01-01 00:00:00",
                               "--log-interval", "60"});
  if (sim.ReadLine().empty()) return run;
  AppOptions options;
  options.configDir = base + "/config";
  options.logRoot = base + "/root/";
  options.port = link;
  CLoggerApp app(options);
  if (!app.InitInstance()) return run;
  CMainFrame* frame = app.MainFrame();
  frame->resize(1280, 800);
  app.ShowMainWindow(false);
  GuiOperator& op = frame->Operator();
  op.drawTransfer = drawTransfer;

  bool readDone = false;
  bool downloadDone = false;
  QElapsedTimer clock;
  QObject::connect(&op, &GuiOperator::exchangeFinished, [&](int exchange, bool) {
    if (exchange == static_cast<int>(Exchange::ConfigRead)) readDone = true;
    if (exchange == static_cast<int>(Exchange::Download) && !downloadDone) {
      downloadDone = true;
      run.downloadSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    }
  });
  test::ModalResponder responder(test::PressAsAnOperator);
  frame->Action(CommandId::Connect)->trigger();
  if (!WaitFor([&] { return readDone; }, 30)) return run;
  frame->RefreshCommandStates();

  // A 1 ms timer: the longest gap between its ticks, less its period, is the longest stall.
  QElapsedTimer sinceTick;
  qint64 longestNs = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (!downloadDone) longestNs = std::max(longestNs, sinceTick.nsecsElapsed() - 1000000);
    sinceTick.restart();
  });
  sinceTick.start();
  tick.start();
  clock.start();
  frame->Action(CommandId::Download)->trigger();  // returns at once; the download runs beside
  WaitFor([&] { return downloadDone; }, 3600);
  tick.stop();
  run.longestStallMs = static_cast<double>(std::max<qint64>(longestNs, 0)) / 1e6;
  run.rows = frame->Data().SampleCount();
  run.ok = downloadDone && run.rows == rows;
  frame->Config().OperationMode = 2;
  return run;
}

}  // namespace
}  // namespace datrel

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const auto rows = static_cast<std::uint32_t>(argc > 1 ? std::atoi(argv[1]) : 140000);
  const int runs = argc > 2 ? std::atoi(argv[2]) : 2;
  const char* scale = std::getenv("DATREL_TIME_SCALE");
  std::printf("%u rows, time scale %s, %d runs each\n", rows, scale ? scale : "1", runs);
  std::vector<double> seconds[2];
  double stall[2] = {0, 0};
  for (int r = 0; r < runs; ++r) {
    for (const bool draw : {true, false}) {  // alternated, so that a drifting machine hits both
      const datrel::Run run = datrel::DownloadOnce(rows, draw);
      std::printf("  progress %-3s  %s  download %.2f s  longest stall %.1f ms  rows %u\n",
                  draw ? "on" : "off", run.ok ? "ok    " : "FAILED", run.downloadSeconds,
                  run.longestStallMs, run.rows);
      std::fflush(stdout);
      if (!run.ok) return 1;
      seconds[draw ? 0 : 1].push_back(run.downloadSeconds);
      stall[draw ? 0 : 1] = std::max(stall[draw ? 0 : 1], run.longestStallMs);
    }
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double on = median(seconds[0]);
  const double off = median(seconds[1]);
  std::printf("median download: progress on %.2f s, off %.2f s (%+.1f %%); longest stall: on %.1f ms, off %.1f ms\n",
              on, off, (on / off - 1) * 100, stall[0], stall[1]);
  return 0;
}
