// datrel: the desktop application.
#include <QApplication>

#include <cstdio>

#include "app/logger_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Datrel"));
  QApplication::setApplicationVersion(QStringLiteral(DATREL_VERSION));
  QString error;
  const std::optional<datrel::AppOptions> options =
      datrel::ParseAppArguments(QApplication::arguments().mid(1), error);
  if (!options) {
    std::fprintf(stderr, "datrel: %s\n%s", qPrintable(error), qPrintable(datrel::AppUsage()));
    return 2;
  }
  datrel::CLoggerApp loggerApp(*options);
  if (!loggerApp.InitInstance()) return 1;
  loggerApp.ShowMainWindow();
  return app.exec();
}
