// Every graph layout in the main window, opened the ways an operator opens a log: from the
// command line, with File > Open, by a double click in the file list, and after a download from
// the emulator. Each window is grabbed at two sizes and the picture must show, inside the plot
// area, the value and time axes of every plot and the curve of every channel in its colour.
// Leaves the grabs under the build tree.
#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/gui_operator.h"
#include "app/file_list_pane.h"
#include "app/graph/logger_view.h"
#include "app/logger_app.h"
#include "app/main_frame.h"
#include "logdata/log_file.h"
#include "logdata/log_naming.h"
#include "emulated_window.h"

namespace datrel {

namespace {

const QString kArtifacts = QStringLiteral(DATREL_TEST_ARTIFACTS) + QStringLiteral("/graph-layouts");

// ---- Logs ----------------------------------------------------------------------------------

enum class Layout { CommonAxis, Bands, TempHumidity };

struct LogKind {
  const char* name;
  int modelCode;
  std::vector<ChannelUnit> units;
  Layout layout;          // what the statistics pass must choose for these units and options
  bool thCombined = true;  // "Show TH in combined mode"
};

const std::vector<LogKind>& LogKinds() {
  static const std::vector<LogKind> kinds = {
      {"common-1", 38, {0}, Layout::CommonAxis},
      {"common-2", 39, {0, 0}, Layout::CommonAxis},
      {"common-4", 4, {0, 0, 0, 0}, Layout::CommonAxis},
      // Eight channels read from a file carry unit code 0, whatever their texts.
      {"common-8", 50, {0, 0, 0, 0, 0, 0, 0, 0}, Layout::CommonAxis},
      {"bands-2-model57", 57, {4, 9}, Layout::Bands},
      {"bands-3-dewpoint", 5, {0, 1, 7}, Layout::Bands, false},
      {"bands-4-gas", 57, {4, 9, 0, 1}, Layout::Bands},
      {"temphumidity-3", 5, {0, 1, 7}, Layout::TempHumidity},
  };
  return kinds;
}

// 120 rows a minute apart; channel k waves around 5 + 10k so that no two curves of a common
// axis cover each other.
std::string WriteLog(const LogKind& kind, const std::string& folder) {
  LogDataSet log;
  log.ChannelCount = static_cast<std::uint32_t>(kind.units.size());
  for (std::size_t k = 0; k < kind.units.size(); ++k) {
    log.SetChannelUnit(kind.units[k], k);
    log.identity.ConfigChannelName[k] = "CH" + std::to_string(k + 1);
  }
  log.identity.ModelCode = static_cast<std::uint16_t>(kind.modelCode);
  const char id[] = "LAYOUT0001";
  std::copy(id, id + 10, log.identity.LoggerId.begin());
  std::vector<float> values(kMaxChannels);
  for (int i = 0; i < 120; ++i) {
    for (std::size_t k = 0; k < kind.units.size(); ++k) {
      values[k] = 5.0f + 10.0f * static_cast<float>(k) +
                  2.0f * std::sin(static_cast<float>(i) / 9.0f + static_cast<float>(k));
    }
    char time[15];
    std::snprintf(time, sizeof time, "20260301%02d%02d00", 8 + i / 60, i % 60);
    log.AppendRow(std::span<const char>(time, kSampleTimeSize), values);
  }
  const std::string path = folder + *StandardLogName(log, LogNameKind::Downloaded);
  if (!SaveLayoutB(path, log).ok()) return {};
  return path;
}

// ---- What the grab shows --------------------------------------------------------------------

QColor Over(const QColor& top, const QColor& below) {
  const auto mix = [&](int a, int b) { return (a * top.alpha() + b * (255 - top.alpha())) / 255; };
  return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()),
                mix(top.blue(), below.blue()));
}

// A curve's colour as it shows over the white plot or over one of its shaded columns.
std::vector<QColor> CurveShades(std::size_t channel) {
  static const QColor kColours[kMaxChannels] = {
      {0, 0, 255, 192},    {255, 0, 0, 192},    {0, 0, 0, 192},     {245, 216, 75, 192},
      {128, 64, 128, 192}, {255, 0, 255, 192},  {0, 255, 255, 192}, {255, 128, 0, 192}};
  const QColor white(255, 255, 255);
  const QColor colour = kColours[channel];
  return {Over(colour, white), Over(colour, Over(QColor(245, 245, 233, 160), white)),
          Over(colour, Over(QColor(238, 238, 227, 160), white))};
}

bool Near(QRgb pixel, const QColor& c) {
  return std::abs(qRed(pixel) - c.red()) <= 10 && std::abs(qGreen(pixel) - c.green()) <= 10 &&
         std::abs(qBlue(pixel) - c.blue()) <= 10;
}

// The axis pen on white or on a grid line: a dark grey.
bool AxisGrey(QRgb p) {
  const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
  const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
  return hi < 110 && hi - lo < 25;
}

// The axis pen, also where a curve crosses it; a grid line is lighter.
bool OnAxis(QRgb p) { return qGray(p) < 200; }
bool Dark(QRgb p) { return qGray(p) < 150; }

// Where the plots lie: a seventh of the width is a column, the plot spans six of them from half
// a column in, and the time axis goes on to a quarter column before the right edge.
int PlotLeft(const QImage& image) { return image.width() / 14; }
int PlotRight(const QImage& image) { return image.width() * 13 / 14; }
int TimeAxisEnd(const QImage& image) { return image.width() * 27 / 28; }

// One plot as found in the picture: its value axis from the arrow's tip down to the time axis.
struct FoundPlot {
  int axisX = 0;
  int top = 0;
  int bottom = 0;
};

int Count(const QImage& image, int y, int from, int to, bool (*test)(QRgb)) {
  int n = 0;
  for (int x = from; x < to; ++x) n += test(image.pixel(x, y));
  return n;
}

// Time axes: rows dark across the plot that go on past its right edge towards the arrowhead,
// where no curve reaches. Below the header band, whose height depends on the channel count.
std::vector<int> FindTimeAxes(const QImage& image, std::size_t channels) {
  const int h = image.height();
  const int header = channels <= 2 ? h / 6 : channels <= 4 ? h / 4 : h / 3;
  const int left = PlotLeft(image) + 2, right = PlotRight(image) - 2;
  const int beyond = PlotRight(image) + 3, end = TimeAxisEnd(image) - 12;
  std::vector<int> rows;
  for (int y = header + 1; y < h; ++y) {
    const bool across = Count(image, y, left, right, Dark) >= (right - left) * 85 / 100;
    const bool past = Count(image, y, beyond, end, AxisGrey) >= (end - beyond) * 8 / 10;
    if (!across || !past) continue;
    if (!rows.empty() && rows.back() == y - 1) continue;  // the same axis, one row lower
    rows.push_back(y);
  }
  return rows;
}

// The value axis standing on a time axis: the column near the plot's left edge whose unbroken
// run upwards is longest; the run ends at the arrow's tip.
FoundPlot FindValueAxis(const QImage& image, int timeAxisY) {
  FoundPlot best{0, timeAxisY, timeAxisY};
  for (int x = PlotLeft(image) - 3; x <= PlotLeft(image) + 3; ++x) {
    int y = timeAxisY - 1;
    while (y > 0 && (OnAxis(image.pixel(x, y)) || OnAxis(image.pixel(x, y - 1)))) --y;
    if (y < best.top) best = {x, y + 1, timeAxisY};
  }
  return best;
}

// A second value axis at the plot's right edge (humidity).
bool HasRightAxis(const QImage& image, const FoundPlot& plot) {
  for (int x = PlotRight(image) - 2; x <= PlotRight(image) + 2; ++x) {
    int on = 0;
    for (int y = plot.top + 11; y < plot.bottom - 1; ++y) on += OnAxis(image.pixel(x, y));
    if (on >= (plot.bottom - 1 - plot.top - 11) * 9 / 10) return true;
  }
  return false;
}

// Pixels of the channel's colour strictly inside the plot: right of the axis, below the arrow,
// above the time axis and left of the plot's right edge.
int CurvePixels(const QImage& image, const FoundPlot& plot, std::size_t channel) {
  const std::vector<QColor> shades = CurveShades(channel);
  int count = 0;
  for (int y = plot.top + 11; y < plot.bottom - 1; ++y) {
    for (int x = plot.axisX + 3; x < PlotRight(image) - 3; ++x) {
      const QRgb p = image.pixel(x, y);
      count += std::any_of(shades.begin(), shades.end(), [&](const QColor& c) { return Near(p, c); });
    }
  }
  return count;
}

// Checks one grab; returns what is missing, empty when everything is there.
QString CheckPicture(const QImage& image, std::size_t channels, Layout layout) {
  const std::vector<int> timeAxes = FindTimeAxes(image, channels);
  const std::size_t expected = layout == Layout::Bands ? channels : 1;
  if (timeAxes.size() != expected) {
    return QStringLiteral("%1 time axes, expected %2").arg(timeAxes.size()).arg(expected);
  }
  for (std::size_t b = 0; b < timeAxes.size(); ++b) {
    const FoundPlot plot = FindValueAxis(image, timeAxes[b]);
    if (plot.bottom - plot.top < 20) return QStringLiteral("no value axis in plot %1").arg(b);
    if (layout == Layout::TempHumidity && !HasRightAxis(image, plot)) {
      return QStringLiteral("no humidity axis");
    }
    // A band holds its own channel; a shared plot every channel.
    const std::size_t from = layout == Layout::Bands ? b : 0;
    const std::size_t to = layout == Layout::Bands ? b + 1 : channels;
    const int width = PlotRight(image) - plot.axisX;
    for (std::size_t k = from; k < to; ++k) {
      const int pixels = CurvePixels(image, plot, k);
      if (pixels < width / 4) {
        return QStringLiteral("channel %1: %2 curve pixels in plot %3 (%4 wide)")
            .arg(k + 1).arg(pixels).arg(b).arg(width);
      }
    }
  }
  return {};
}

// The texts of the picture can be read: each drawn inside the view (dark pixels in its box), of
// a readable size (the header's cells may be smaller to fit their columns), and clear of every
// other text.
QString CheckLabels(const CLoggerView& view, const QImage& image) {
  const std::vector<GraphLabel>& labels = view.Labels();
  if (labels.empty()) return QStringLiteral("no texts drawn");
  int timeLabels = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const GraphLabel& label = labels[i];
    if (!QRectF(image.rect()).contains(label.box)) return QStringLiteral("\"%1\" leaves the view").arg(label.text);
    if (label.kind != GraphLabel::Kind::Header && label.pixelSize < 11) {
      return QStringLiteral("\"%1\" is %2 px high").arg(label.text).arg(label.pixelSize);
    }
    int dark = 0;
    const QRect box = label.box.toAlignedRect().intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        const QRgb p = image.pixel(x, y);
        dark += qRed(p) < 110 && qGreen(p) < 110 && qBlue(p) < 110;
      }
    }
    if (dark < 3) return QStringLiteral("\"%1\" is not in the picture").arg(label.text);
    for (std::size_t j = i + 1; j < labels.size(); ++j) {
      if (label.box.intersects(labels[j].box.adjusted(0.5, 0.5, -0.5, -0.5))) {
        return QStringLiteral("\"%1\" overlaps \"%2\"").arg(label.text, labels[j].text);
      }
    }
    timeLabels += label.kind == GraphLabel::Kind::TimeTick;
  }
  if (timeLabels < 2) return QStringLiteral("%1 time labels").arg(timeLabels);
  return {};
}

const QSize kWindowSizes[] = {{1280, 800}, {800, 600}, {1920, 1080}};

// Resizes the window, lets the layout settle and grabs the graph view as painted.
void CheckAtEverySize(CMainFrame& frame, const QString& name, std::size_t channels, Layout layout) {
  QDir().mkpath(kArtifacts);
  for (const QSize& size : kWindowSizes) {
    frame.resize(size);
    QCoreApplication::processEvents();
    QWidget* view = frame.GraphView();
    const QImage grab = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString file = QStringLiteral("%1/%2-%3x%4.png")
                             .arg(kArtifacts, name).arg(size.width()).arg(size.height());
    grab.save(file);
    QString missing = CheckPicture(grab, channels, layout);
    if (missing.isEmpty()) missing = CheckLabels(*qobject_cast<CLoggerView*>(view), grab);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 at %2x%3 (view %4x%5): %6, see %7")
                                               .arg(name).arg(size.width()).arg(size.height())
                                               .arg(grab.width()).arg(grab.height())
                                               .arg(missing, file)));
  }
  // A side pane widened leaves the graph narrow: still readable. Half the smallest window, and
  // the Data List widened in a 1280 x 800 window until the graph is 270 pixels wide.
  struct Narrow {
    QSize window;
    PaneId pane;
    int paneWidth;
    const char* suffix;
  };
  const Narrow narrows[] = {{kWindowSizes[1], PaneId::FileList, kWindowSizes[1].width() / 2, "side-pane"},
                            {kWindowSizes[0], PaneId::DataList, kWindowSizes[0].width() - 270, "data-list-wide"}};
  for (const Narrow& narrow : narrows) {
    frame.resize(narrow.window);
    for (PaneId pane : {PaneId::FileList, PaneId::DataList}) frame.Dock(pane)->hide();
    QDockWidget* side = frame.Dock(narrow.pane);
    side->show();
    frame.resizeDocks({side}, {narrow.paneWidth}, Qt::Horizontal);
    QCoreApplication::processEvents();
    QWidget* view = frame.GraphView();
    const QImage grab = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString file = QStringLiteral("%1/%2-%3.png").arg(kArtifacts, name, QString::fromLatin1(narrow.suffix));
    grab.save(file);
    const QString missing = CheckLabels(*qobject_cast<CLoggerView*>(view), grab);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 beside a wide pane (view %2x%3): %4, see %5")
                                               .arg(name).arg(grab.width()).arg(grab.height())
                                               .arg(missing, file)));
    QVERIFY2(narrow.pane != PaneId::DataList || grab.width() <= 300, qPrintable(QString::number(grab.width())));
  }
  for (PaneId pane : {PaneId::FileList, PaneId::DataList}) frame.Dock(pane)->hide();
}

enum class OpenWay { CommandLine, FileOpen, FileList };

}  // namespace

class GraphLayoutsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void logFileInEveryLayout_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("way");
    const std::pair<OpenWay, const char*> ways[] = {{OpenWay::CommandLine, "command-line"},
                                                    {OpenWay::FileOpen, "file-open"},
                                                    {OpenWay::FileList, "file-list"}};
    for (std::size_t k = 0; k < LogKinds().size(); ++k) {
      for (const auto& [way, wayName] : ways) {
        QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(LogKinds()[k].name, wayName)))
            << static_cast<int>(k) << static_cast<int>(way);
      }
    }
  }

  void logFileInEveryLayout() {
    QFETCH(int, kind);
    QFETCH(int, way);
    const LogKind& log = LogKinds()[static_cast<std::size_t>(kind)];
    const OpenWay openWay = static_cast<OpenWay>(way);

    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/root/";
    std::filesystem::create_directories(root + "Logfiles");
    const std::string path = WriteLog(log, root + "Logfiles/");
    QVERIFY(!path.empty());

    QStringList arguments{QStringLiteral("--config-dir"), dir.path() + QStringLiteral("/config"),
                          QStringLiteral("--log-root"), QString::fromStdString(root)};
    if (openWay == OpenWay::CommandLine) arguments << QString::fromStdString(path);
    QString error;
    const std::optional<AppOptions> options = ParseAppArguments(arguments, error);
    QVERIFY2(options, qPrintable(error));
    CLoggerApp app(*options);
    QVERIFY(app.InitInstance());
    app.SettingsRef().ShowTHCombined = log.thCombined;
    CMainFrame* frame = app.MainFrame();
    frame->resize(kWindowSizes[0]);
    app.ShowMainWindow(false);

    const QString fileName = QString::fromStdString(std::filesystem::path(path).filename());
    if (openWay == OpenWay::FileOpen) {
      // Types the file's path into the name box and presses Open.
      test::ModalResponder responder([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name) return false;
        name->setText(QString::fromStdString(path));
        return test::PressButton(dialog, QStringLiteral("Open"));
      });
      frame->Action(CommandId::Open)->trigger();
    } else if (openWay == OpenWay::FileList) {
      QTreeWidget* tree = frame->FileListPane()->Tree();
      QTreeWidgetItem* item = frame->FileListPane()->FindFile(fileName);
      QVERIFY(item);
      tree->scrollToItem(item);
      const QPoint centre = tree->visualItemRect(item).center();
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
      QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
    }
    QCOMPARE(frame->Data().SampleCount(), 120u);
    QCOMPARE(frame->windowTitle(), fileName + QStringLiteral(" - Datrel"));
    CheckAtEverySize(*frame, QString::fromLatin1(QTest::currentDataTag()), log.units.size(),
                     log.layout);
  }

  void downloadedLogInEveryLayout_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("layout");
    QTest::newRow("gas") << QStringLiteral("gas") << 4 << static_cast<int>(Layout::Bands);
    QTest::newRow("kd50-th") << QStringLiteral("kd50-th") << 2 << static_cast<int>(Layout::Bands);
    QTest::newRow("pv608") << QStringLiteral("pv608") << 3 << static_cast<int>(Layout::TempHumidity);
    // Eight channels of two units: a file keeps no unit codes for them, so only a download
    // shows them in bands.
    QTest::newRow("model97") << QStringLiteral("kd50 --model 97") << 8 << static_cast<int>(Layout::Bands);
  }

  void downloadedLogInEveryLayout() {
    QFETCH(QString, profile);
    QFETCH(int, channels);
    QFETCH(int, layout);
    std::vector<std::string> simOptions{"--logs", "90", "--log-interval", "60", "--profile"};
    for (const QString& word : profile.split(QLatin1Char(' '))) simOptions.push_back(word.toStdString());
    test::EmulatedWindow window;
    test::ModalResponder responder(test::PressAsAnOperator);
    window.Start(simOptions);
    if (QTest::currentTestFailed()) return;
    window.ConnectAndReadProperties();
    if (QTest::currentTestFailed()) return;
    window.Download(90);
    if (QTest::currentTestFailed()) return;
    CMainFrame* frame = window.Frame();
    QCOMPARE(frame->Data().ChannelCount, static_cast<std::uint32_t>(channels));
    frame->Config().OperationMode = 2;
    frame->Action(CommandId::Disconnect)->trigger();
    CheckAtEverySize(*frame, QStringLiteral("download-") + QTest::currentDataTag(),
                     static_cast<std::size_t>(channels), static_cast<Layout>(layout));
  }
};

}  // namespace datrel

QTEST_MAIN(datrel::GraphLayoutsWindowTest)
#include "graph_layouts_window_test.moc"
