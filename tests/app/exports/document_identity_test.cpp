// The log shown and the connected logger are two things: a log opened while a logger of
// another model is connected (in either order) is exported, listed and drawn under its own
// identity and channels, and a download after opening a file decodes as the connected logger.
#include <QAction>
#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/file_list_pane.h"
#include "app/graph/data_list_pane.h"
#include "app/gui_operator.h"
#include "app/logger_app.h"
#include "app/main_frame.h"
#include "export/database_export.h"
#include "export/workbook_import.h"
#include "export/xlsx_reader.h"
#include "logdata/log_file.h"
#include "views/figure_text.h"
#include "emulated_window.h"
#include "tests/export/odbc_query.h"

namespace datrel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kGasId = "GAS0000001";

// A log recorded by another logger than the emulated one.
struct LogSpec {
  const char* id;
  const char* name;
  std::uint16_t model;
  std::vector<ChannelUnit> units;
};

const LogSpec kPv608{"PV60800001", "ColdRoom", 5, {kUnitCelsius, kUnitHumidity, kUnitDewPoint}};
const LogSpec kKd22T8{"KD22T80001", "FreezerRow", 0x50, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr int kRows = 40;

std::string FileNameOf(const LogSpec& spec) { return std::string(spec.id) + "_20140128_0039.dtrl"; }

// Writes the log into the log folder as a download would have, and returns its path.
std::string WriteLog(const std::string& root, const LogSpec& spec) {
  LogDataSet log;
  std::copy_n(spec.name, std::strlen(spec.name), log.identity.Name.begin());
  std::copy_n(spec.id, 10, log.identity.LoggerId.begin());
  log.identity.ModelCode = spec.model;
  log.ChannelCount = static_cast<std::uint32_t>(spec.units.size());
  for (std::size_t ch = 0; ch < spec.units.size(); ++ch) {
    log.SetChannelUnit(spec.units[ch], ch);
    log.channels[ch].Visible = true;
  }
  for (int k = 0; k < kRows; ++k) {
    char time[16];
    std::snprintf(time, sizeof time, "2014012800%02d00", k);
    float values[kMaxChannels];
    for (std::size_t ch = 0; ch < kMaxChannels; ++ch) values[ch] = 10.0f * float(ch + 1) + 0.1f * float(k);
    log.AppendRow(std::span<const char>(time, kSampleTimeSize), values);
  }
  const std::string folder = root + "Logfiles/";
  fs::create_directories(folder);
  const std::string path = folder + FileNameOf(spec);
  if (!SaveLayoutB(path, log).ok()) return {};
  return path;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Command(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Answers a file dialog with `path` (again on every poll until it closes), presses OK in every
// message box and accepts a print dialog.
test::ModalResponder::Handler AnswerFileDialog(QString path) {
  return [path](QWidget* modal) {
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      dialog->selectFile(path);
      if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(path);
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
      return false;
    }
    if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
      QMetaObject::invokeMethod(print, "accept", Qt::QueuedConnection);
      return true;
    }
    if (qobject_cast<QMessageBox*>(modal)) return test::PressButton(modal, "OK");
    return false;
  };
}

}  // namespace

class DocumentIdentityTest : public QObject {
  Q_OBJECT

 private:
  test::EmulatedWindow window_;
  CMainFrame* frame_ = nullptr;

  std::string Root() const { return window_.LogRoot(); }
  QString Out(const char* name) const { return QString::fromStdString(window_.Path("out/")) + QString::fromLatin1(name); }

  // A gas logger with 30 logs a minute apart from 2026-12-01 08:00:00.
  void Start() {
    window_.Start({"--profile", "gas", "--logs", "30", "--log-start", "2026-12-01 08:00:00", "--log-interval", "60"});
    frame_ = window_.Frame();
    fs::create_directories(window_.Path("out"));
  }

  void ConnectAndReadProperties() {
    window_.ConnectAndReadProperties();
    QCOMPARE(frame_->Engine().Data().identity.LoggerIdText(), std::string(kGasId));
  }

  // Runs an export command whose file dialog is answered with `path`.
  void Export(CommandId command, const QString& path) {
    test::ModalResponder responder(AnswerFileDialog(path));
    QVERIFY(frame_->Action(command)->isEnabled());
    frame_->Action(command)->trigger();
    QTRY_VERIFY2(!responder.seen.isEmpty() || command == CommandId::Print,
                 qPrintable(QStringLiteral("command %1").arg(int(command))));
  }

  // Everything the window shows or writes of the open log carries `spec`'s identity.
  void CheckEveryExport(const LogSpec& spec, const QString& bmpReference) {
    const std::size_t channels = spec.units.size();
    QCOMPARE(frame_->Data().identity.LoggerIdText(), std::string(spec.id));
    QCOMPARE(frame_->Data().ChannelCount, std::uint32_t(channels));
    // The title names the file first; a connected logger follows it.
    QCOMPARE(frame_->windowTitle().section(QStringLiteral(" - "), 0, 1),
             QString::fromStdString(FileNameOf(spec)) + QStringLiteral(" - Datrel"));

    // The workbook reads back as the same log.
    Export(CommandId::ExcelExport, Out("book.xlsx"));
    {
      const Result<WorkbookSheet> sheet = ReadFirstSheet(fs::path(Out("book.xlsx").toStdString()));
      QVERIFY2(sheet, sheet ? "" : sheet.failure().text.c_str());
      const Result<LogDataSet> read = LogFromSheet(*sheet, LogDataSet());
      QVERIFY2(read, read ? "" : read.failure().text.c_str());
      const LogDataSet& back = *read;
      QCOMPARE(back.identity.LoggerIdText(), std::string(spec.id));
      QCOMPARE(QString::fromStdString(back.identity.NameText()), QString::fromLatin1(spec.name));
      QCOMPARE(back.ChannelCount, std::uint32_t(channels));
      QCOMPARE(back.SampleCount(), std::uint32_t(kRows));
      QCOMPARE(back.SampleValues(kRows - 1)[channels - 1], frame_->Data().SampleValues(kRows - 1)[channels - 1]);
    }

    // The PDF table: the name above a header with one column per channel.
    Export(CommandId::PdfExport, Out("table.pdf"));
    {
      const std::string text = Command("pdftotext -layout -f 1 -l 1 '" + Out("table.pdf").toStdString() + "' -");
      QVERIFY2(text.find(spec.name) != std::string::npos, text.c_str());
      std::istringstream lines(text);
      std::vector<std::string> header;
      for (std::string line; std::getline(lines, line) && header.empty();) {
        std::istringstream words(line);
        std::vector<std::string> found;
        for (std::string word; words >> word;) found.push_back(word);
        if (!found.empty() && found[0] == "SN") header = found;
      }
      QCOMPARE(header.size(), 2 + channels);
      for (std::size_t ch = 0; ch < channels; ++ch) {
        QVERIFY2(header[2 + ch].find(frame_->Data().channels[ch].UnitText) != std::string::npos, text.c_str());
      }
    }

    // The graph as a bitmap: the same picture as before any logger was connected.
    Export(CommandId::BmpExport, Out("graph.bmp"));
    if (!bmpReference.isEmpty()) QVERIFY(ReadAll(Out("graph.bmp").toStdString()) == ReadAll(bmpReference.toStdString()));

    // The printed page names the log's serial number, never the connected logger's.
    frame_->Printer().setOutputFormat(QPrinter::PdfFormat);
    frame_->Printer().setOutputFileName(Out("printed.pdf"));
    Export(CommandId::Print, QString());
    QTRY_VERIFY(fs::exists(Out("printed.pdf").toStdString()));
    {
      const std::string text = Command("pdftotext '" + Out("printed.pdf").toStdString() + "' -");
      QVERIFY2(text.find(spec.id) != std::string::npos, text.c_str());
      QVERIFY2(text.find(kGasId) == std::string::npos, text.c_str());
    }

    // The rows go to the log's own table of the built-in database.
    fs::create_directories(frame_->ConfigDir());
    std::ofstream(frame_->ConfigDir() + "/" + std::string(kOdbcFileName), std::ios::binary) << std::string(128, '\0');
    Export(CommandId::DatabaseExport, QString());
    {
      const Result<DatabaseTarget> target = DatabaseTargetFor(OdbcConnectionFile{}, Root(), "");
      QVERIFY2(target, target ? "" : target.failure().text.c_str());
      test::OdbcSession db(target->connectionString);
      QVERIFY(db.connected());
      test::Rows rows;
      QVERIFY(db.Run(std::string("SELECT COUNT(*) FROM logs_") + spec.id, &rows));
      QCOMPARE(rows.at(0).at(0), QByteArray::number(kRows).toStdString());
      QVERIFY(!db.Run(std::string("SELECT COUNT(*) FROM logs_") + kGasId));
    }

    // The data list has a column per channel of the log, headed by its units.
    frame_->Action(CommandId::DataList)->trigger();
    auto* list = qobject_cast<CDataListPane*>(frame_->Dock(PaneId::DataList)->widget());
    QVERIFY(list);
    QCOMPARE(list->Model().rowCount(), kRows);
    const int firstValueColumn = list->Model().columnCount() - int(channels);
    QVERIFY(firstValueColumn >= 1);
    for (std::size_t ch = 0; ch < channels; ++ch) {
      const QString heading = list->Model().headerData(firstValueColumn + int(ch), Qt::Horizontal).toString();
      QVERIFY2(heading.contains(QString::fromStdString(ChannelDisplayOf(frame_->Data(), ch).caption)), qPrintable(heading));
    }

    // The status-bar readout has a value for each of the log's channels and no more.
    QWidget* view = frame_->GraphView();
    const QPoint centre = view->rect().center();
    QTest::mouseMove(view, centre);
    QMouseEvent move(QEvent::MouseMove, QPointF(centre), view->mapToGlobal(QPointF(centre)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    for (int k = 0; k < 8; ++k) {
      const QString value = frame_->StatusPaneLabel(kStatusFirstChannelPane + k)->text().trimmed();
      QVERIFY2(value.isEmpty() == (k >= int(channels)), qPrintable(QStringLiteral("%1: '%2'").arg(k).arg(value)));
    }
  }

  // The BMP of the log as the window draws it with no logger connected.
  void ReferenceBitmap(const std::string& file, const QString& reference) {
    QVERIFY2(frame_->OpenDocument(QString::fromStdString(file)), file.c_str());
    Export(CommandId::BmpExport, reference);
  }

 private slots:
  void cleanup() {
    window_.Stop();
    frame_ = nullptr;
  }

  void exportsDescribeTheOpenedLog_data() {
    QTest::addColumn<int>("spec");
    QTest::addColumn<bool>("openFirst");
    QTest::newRow("pv608, open then connect") << 0 << true;
    QTest::newRow("pv608, connect then open") << 0 << false;
    QTest::newRow("8 channels, open then connect") << 1 << true;
    QTest::newRow("8 channels, connect then open") << 1 << false;
  }

  void exportsDescribeTheOpenedLog() {
    QFETCH(int, spec);
    QFETCH(bool, openFirst);
    const LogSpec& log = spec == 0 ? kPv608 : kKd22T8;
    Start();
    const std::string file = WriteLog(Root(), log);
    QVERIFY(!file.empty());
    const QString reference = Out("reference.bmp");
    ReferenceBitmap(file, reference);
    if (QTest::currentTestFailed()) return;
    frame_->Action(CommandId::New)->trigger();
    {
      test::ModalResponder operate(test::PressAsAnOperator);
      if (openFirst) {
        QVERIFY(frame_->OpenDocument(QString::fromStdString(file)));
        ConnectAndReadProperties();
      } else {
        ConnectAndReadProperties();
        QVERIFY(frame_->OpenDocument(QString::fromStdString(file)));
      }
    }
    CheckEveryExport(log, reference);
  }

  // Opening a file never changes what a download decodes or under which name it is saved.
  void downloadAfterOpeningAFileDecodesAsTheLogger() {
    Start();
    const std::string file = WriteLog(Root(), kPv608);
    const std::string before = ReadAll(file);
    test::ModalResponder responder(test::PressAsAnOperator);
    ConnectAndReadProperties();
    const std::uint32_t loggerChannels = frame_->Engine().Data().ChannelCount;

    frame_->RunFileListCommand();
    const QString item = QString::fromStdString(FileNameOf(kPv608));
    QVERIFY(frame_->OpenFromFileList(item));
    QCOMPARE(frame_->Data().identity.LoggerIdText(), std::string(kPv608.id));

    const std::string saved = Root() + "Logfiles/" + kGasId + "_20261201_0829.dtrl";
    for (int attempt = 0; attempt < 2; ++attempt) {
      fs::remove(saved);
      frame_->Action(CommandId::Download)->trigger();
      QTRY_VERIFY_WITH_TIMEOUT(fs::exists(saved), 20000);
      QTRY_COMPARE_WITH_TIMEOUT(frame_->Data().identity.LoggerIdText(), std::string(kGasId), 20000);
      LogDataSet log;
      QVERIFY(LoadLogFile(saved, log).ok());
      QCOMPARE(log.identity.LoggerIdText(), std::string(kGasId));
      QCOMPARE(log.ChannelCount, loggerChannels);
      QCOMPARE(log.SampleCount(), 30u);
      QCOMPARE(std::string(log.SampleTime(0)), std::string("20261201080000"));
      QCOMPARE(std::string(log.SampleTime(29)), std::string("20261201082900"));
      QCOMPARE(frame_->Data().SampleCount(), 30u);
      QCOMPARE(frame_->Data().ChannelCount, loggerChannels);
      QVERIFY2(!std::any_of(responder.seen.begin(), responder.seen.end(),
                            [](const QString& t) { return t.contains(QStringLiteral("stopped after package")); }),
               qPrintable(responder.seen.join(" | ")));
      // Open the other log again before the second download.
      QVERIFY(frame_->OpenFromFileList(item));
    }
    QVERIFY(ReadAll(file) == before);
  }
};

}  // namespace datrel

QTEST_MAIN(datrel::DocumentIdentityTest)
#include "document_identity_test.moc"
