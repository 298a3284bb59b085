// datrel: the desktop application.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/logger_app.h"

int main(int argc, char** argv) {
  // Answered before the window system is touched, so they work without a display.
  for (int i = 1; i < argc; ++i) {
    // The first of these options found at any position ends the program. ParseAppArguments has no
    // case for --help or --version and would report them as unknown.
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("datrel %s\n", DATREL_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(qPrintable(datrel::AppUsage()), stdout);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Datrel"));
  QApplication::setApplicationVersion(QStringLiteral(DATREL_VERSION));
  QString error;
  // mid(1) drops the program name, which the parser would otherwise take for the log file to open.
  const std::optional<datrel::AppOptions> options =
      datrel::ParseAppArguments(QApplication::arguments().mid(1), error);
  if (!options) {
    std::fprintf(stderr, "datrel: %s\n%s", qPrintable(error), qPrintable(datrel::AppUsage()));
    return 2;
  }
  // Declared after app and so destroyed before it: the window it owns must go while QApplication
  // still exists.
  datrel::CLoggerApp loggerApp(*options);
  if (!loggerApp.InitInstance()) return 1;
  loggerApp.ShowMainWindow();
  return app.exec();
}
