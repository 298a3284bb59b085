// The desktop application against the logger emulator: connect, download, the saved file in
// the file list, opening it, the trace of the conversation, and realtime sampling that keeps
// the window open. Leaves a screenshot of the main window under the build tree.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/file_list_pane.h"
#include "app/gui_operator.h"
#include "app/logger_app.h"
#include "app/main_frame.h"
#include "app/serial_trace_pane.h"
#include "logdata/log_file.h"
#include "emulated_window.h"

namespace datrel {

using test::ModalResponder;
using test::PressButton;

namespace {
// Runs the whole application against the logger emulator, one fresh emulated window for each test.
// A test starts the emulator with its own options, puts up a responder that answers the dialogs,
// connects, and then triggers the same commands an operator would. Downloads and sampling go on in
// the event loop after the trigger returns, so results are awaited with the QTRY macros. What is
// checked is what the operator gets: texts, command states, the rows in memory and the saved file.
const QString kArtifacts = QStringLiteral(DATREL_TEST_ARTIFACTS);
}  // namespace

class GuiEndToEndTest : public QObject {
  Q_OBJECT

 private:
  test::EmulatedWindow window_;
  // Borrowed from window_: set by Start() and cleared in cleanup(), so it is valid only between
  // the two.
  CMainFrame* frame_ = nullptr;

  std::string LogRoot() const { return window_.LogRoot(); }

  // Must come first in each test, since everything else goes through frame_.
  void Start(const std::vector<std::string>& simOptions) {
    window_.Start(simOptions);
    frame_ = window_.Frame();
  }

  void ConnectAndReadProperties() { window_.ConnectAndReadProperties(); }

 private slots:
  // QtTest runs this after each test, even a failed one, so no emulator or window is left for the
  // next.
  void cleanup() {
    window_.Stop();
    frame_ = nullptr;
  }

  void downloadsListsAndOpensTheLog() {
    Start({"--profile", "pv608", "--logs", "25", "--log-start", "2026-12-01 08:00:00",
           "--log-interval", "60"});
    ModalResponder responder(test::PressAsAnOperator);
    frame_->SetTrace(true);
    ConnectAndReadProperties();
    QVERIFY(frame_->Dock(PaneId::Property)->isVisible());
    QVERIFY(!frame_->Action(CommandId::Connect)->isEnabled());
    QVERIFY(!frame_->Action(CommandId::Port)->isEnabled());
    QVERIFY(frame_->Action(CommandId::Download)->isEnabled());
    QVERIFY(frame_->TracePane()->Model().rowCount() >= 2);
    QCOMPARE(frame_->TracePane()->Model().index(0, 1).data().toString(), QStringLiteral("Write"));
    QCOMPARE(frame_->TracePane()->Model().index(0, 2).data().toString(), QStringLiteral("20"));

    // The download runs while its message dialog is open; the final update enables OK.
    frame_->Action(CommandId::Download)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!frame_->Operator().DialogsPending(), 20000);
    QVERIFY2(responder.seen.contains(QStringLiteral("Downloading data, please wait...")),
             qPrintable(responder.seen.join(" | ")));
    const std::string folder = LogRoot() + "Logfiles/";
    const QStringList listed = frame_->FileListPane()->ListedFiles();
    QCOMPARE(listed.size(), 1);
    const QString name = listed.first().section(QLatin1Char('/'), 1);
    QVERIFY2(name.endsWith(QStringLiteral("_20261201_0824.dtrl")), qPrintable(name));
    QVERIFY(std::filesystem::exists(folder + name.toStdString()));
    QVERIFY(frame_->Dock(PaneId::FileList)->isVisible());
    QVERIFY(frame_->Dock(PaneId::SerialTrace)->isVisible());
    // The saved log heads File > Recent.
    QMenu* recent = nullptr;
    for (QAction* menu : frame_->menuBar()->actions()) {
      if (menu->text().remove(QLatin1Char('&')) != QStringLiteral("File")) continue;
      for (QAction* item : menu->menu()->actions()) {
        if (item->menu() && item->text() == QStringLiteral("Recent")) recent = item->menu();
      }
    }
    QVERIFY(recent);
    QVERIFY(!recent->actions().isEmpty());
    QCOMPARE(recent->actions().first()->text(),
             QStringLiteral("&1 ") + QFileInfo(QString::fromStdString(folder) + name).absoluteFilePath());

    // Open it from the list with a double click, as the operator would.
    frame_->Action(CommandId::New)->trigger();
    QCOMPARE(frame_->Data().SampleCount(), 0u);
    QTreeWidget* tree = frame_->FileListPane()->Tree();
    QTreeWidgetItem* item = frame_->FileListPane()->FindFile(name);
    QVERIFY(item);
    tree->scrollToItem(item);
    const QPoint centre = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(frame_->Data().SampleCount(), 25u);
    // The title names the file first; the connected logger follows it.
    QVERIFY2(frame_->windowTitle().startsWith(name + QStringLiteral(" - Datrel - PV608 ")),
             qPrintable(frame_->windowTitle()));
    QVERIFY(frame_->Action(CommandId::DataList)->isEnabled());

    QDir().mkpath(kArtifacts);
    const QImage shot = frame_->grab().toImage();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(kArtifacts + QStringLiteral("/main-window.png")));

    frame_->Action(CommandId::Disconnect)->trigger();
    QVERIFY(!frame_->Engine().State().Connected);
    QVERIFY(frame_->Action(CommandId::Connect)->isEnabled());
  }

  // While the packages come the download's window shows how far it has come against the log
  // count the logger reported; at the end the bar is full and the figures say what came.
  void theDownloadWindowShowsHowFarItHasCome() {
    // 3000 rows arrive in 150 packages, 20 rows in each, which gives the totals in the texts
    // below.
    Start({"--profile", "pv608", "--logs", "3000", "--log-start", "2026-12-01 08:00:00",
           "--log-interval", "60"});
    QStringList running;
    QString ended;
    double filledAtEnd = 0;
    QImage shot;
    // The responder offers each open dialog to this function again and again. While the buttons
    // are off the transfer is running and the figures are noted; once they are on, the final state
    // is recorded and the window is dismissed.
    ModalResponder responder([&](QWidget* modal) {
      auto* dialog = qobject_cast<CMsgDlg*>(modal);
      if (!dialog) return test::PressAsAnOperator(modal);
      if (!dialog->ButtonsEnabled()) {
        if (dialog->TransferBar()->isVisible()) running << dialog->TransferFigures();
        return false;  // offered again at the next poll
      }
      ended = dialog->TransferFigures();
      // What the operator sees of the bar: the share of its middle row in the highlight colour.
      const QImage bar = dialog->TransferBar()->grab().toImage();
      const QColor highlight = dialog->TransferBar()->palette().color(QPalette::Highlight);
      int lit = 0;
      for (int x = 0; x < bar.width(); ++x) {
        const QColor c = bar.pixelColor(x, bar.height() / 2);
        // The differences in red, green and blue are added up, and less than 60 in all counts as
        // the highlight colour, so slight shading does not matter.
        if (std::abs(c.red() - highlight.red()) + std::abs(c.green() - highlight.green()) +
                std::abs(c.blue() - highlight.blue()) < 60) {
          ++lit;
        }
      }
      // The lit share of the row's width: 170 of 200 pixels would be 0.85. A width of zero gives 0
      // instead of a division by zero.
      filledAtEnd = bar.width() > 0 ? static_cast<double>(lit) / bar.width() : 0;
      shot = dialog->grab().toImage();
      return PressButton(modal, "OK");
    });
    ConnectAndReadProperties();
    frame_->Action(CommandId::Download)->trigger();
    // The text is set only after the buttons came on, so waiting for it means waiting for the end
    // of the download.
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
    QCOMPARE(frame_->Data().SampleCount(), 3000u);

    // Matches texts such as "package 40 of 150, 800 of 3,000 rows". The last package has the same
    // form, so the number must also be below 150 to prove that progress was shown on the way.
    const QRegularExpression partway(QStringLiteral("^package (\\d+) of 150, [\\d,]+ of 3,000 rows"));
    const bool sawPartway = std::any_of(running.begin(), running.end(), [&](const QString& f) {
      const auto m = partway.match(f);
      return m.hasMatch() && m.captured(1).toInt() < 150;
    });
    QVERIFY2(sawPartway, qPrintable(running.join(" | ")));
    QVERIFY2(ended.startsWith(QStringLiteral("package 150 of 150, 3,000 of 3,000 rows")), qPrintable(ended));
    QVERIFY2(!ended.contains(QStringLiteral("left")), qPrintable(ended));
    // Not 1.0, because the style may leave a border or gap at the ends of the bar.
    QVERIFY2(filledAtEnd > 0.8, qPrintable(QString::number(filledAtEnd)));
    QDir().mkpath(kArtifacts);
    QVERIFY(shot.save(kArtifacts + QStringLiteral("/download-progress.png")));
  }

  // Cancel in the download's window at half: the window says how many logs were kept, they are
  // in the log shown and in its file, and Connect works again at once.
  void cancelAtHalfKeepsWhatCameAndConnectWorksAgain() {
    // 4000 rows make 200 packages of 20, so package 100 is the half.
    Start({"--profile", "pv608", "--logs", "4000", "--log-start", "2026-12-01 08:00:00",
           "--log-interval", "60"});
    QString ended;
    ModalResponder responder([&](QWidget* modal) {
      auto* dialog = qobject_cast<CMsgDlg*>(modal);
      if (!dialog) return test::PressAsAnOperator(modal);
      if (!dialog->ButtonsEnabled()) {
        const QRegularExpression package(QStringLiteral("^package (\\d+) of 200"));
        const auto m = package.match(dialog->TransferFigures());
        // Polls do not meet every package, so any number from 100 on will do. The button is
        // pressed only while it is enabled.
        if (m.hasMatch() && m.captured(1).toInt() >= 100 && dialog->CancelButton()->isEnabled()) {
          dialog->CancelButton()->click();
        }
        // The window stays open after the cancel too, until its buttons come on and its text tells
        // the result.
        return false;
      }
      ended = dialog->Text();
      return PressButton(modal, "OK");
    });
    ConnectAndReadProperties();
    frame_->Action(CommandId::Download)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
    const QRegularExpression cancelled(
        QStringLiteral("The download was cancelled\\. The (\\d+) logs received so far have been kept\\."));
    const auto m = cancelled.match(ended);
    QVERIFY2(m.hasMatch(), qPrintable(ended));
    const std::uint32_t kept = m.captured(1).toUInt();
    // 100 packages of 20 rows had come when Cancel was pressed, so at least 2000 are kept; fewer
    // than 4000 shows that the download really stopped early.
    QVERIFY2(kept >= 2000 && kept < 4000, qPrintable(ended));
    QCOMPARE(frame_->Data().SampleCount(), kept);
    const QStringList listed = frame_->FileListPane()->ListedFiles();
    QCOMPARE(listed.size(), 1);
    LogDataSet saved;
    // Reads the file back separately, so that the number told, the rows in memory and the rows on
    // disk are compared with each other.
    QVERIFY(LoadLogFile(LogRoot() + "Logfiles/" + listed.first().section(QLatin1Char('/'), 1).toStdString(), saved).ok());
    QCOMPARE(saved.SampleCount(), kept);

    // The cancel ends the download but not the connection, so the test disconnects before
    // connecting a second time.
    frame_->Action(CommandId::Disconnect)->trigger();
    ConnectAndReadProperties();
    QVERIFY(frame_->Engine().State().Connected);
  }

  // Closing the window during a download asks first. No lets it run on; Yes stops it, saves
  // what came and shows how many were kept, and the window closes once that was read. The
  // main window stays free meanwhile: only the commands that talk to the logger are off.
  void closingDuringADownloadAsksThenStopsAndKeepsWhatCame() {
    Start({"--profile", "pv608", "--logs", "4000", "--log-start", "2026-12-01 08:00:00",
           "--log-interval", "60"});
    // The responder reads this by reference, so changing it later changes the answer to the next
    // question.
    QString answer = QStringLiteral("No");
    QStringList questions;
    QString ended;
    // The question about closing is recognised by its first words and gets the current answer. The
    // download's own window is left alone until its buttons are on, so that the test does not end
    // the download itself.
    ModalResponder responder([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal);
          box && box->text().startsWith(QStringLiteral("A download is running."))) {
        questions << box->text();
        return PressButton(modal, answer);
      }
      auto* dialog = qobject_cast<CMsgDlg*>(modal);
      if (!dialog) return test::PressAsAnOperator(modal);
      if (!dialog->ButtonsEnabled()) return false;
      ended = dialog->Text();
      return PressButton(modal, "OK");
    });
    ConnectAndReadProperties();
    frame_->Action(CommandId::Download)->trigger();
    // Reads the progress from the download's window without touching it. No window, or a text
    // without a package number, counts as not there yet.
    const auto packageAtLeast = [&](int least) {
      const CMsgDlg* window = frame_->Operator().ProgressWindow();
      if (!window) return false;
      const auto m = QRegularExpression(QStringLiteral("^package (\\d+) of 200")).match(window->TransferFigures());
      return m.hasMatch() && m.captured(1).toInt() >= least;
    };
    QTRY_VERIFY_WITH_TIMEOUT(packageAtLeast(20), 20000);
    QVERIFY(!QApplication::activeModalWidget());  // the download's window blocks nothing
    frame_->RefreshCommandStates();
    QVERIFY(!frame_->Action(CommandId::Download)->isEnabled());
    QVERIFY(!frame_->Action(CommandId::Disconnect)->isEnabled());
    QVERIFY(frame_->Action(CommandId::Open)->isEnabled());
    // The close is refused at once and the question is answered later from the event loop, which
    // is why the next line waits for it.
    QVERIFY(!frame_->close());
    QTRY_COMPARE(questions.size(), 1);
    QCOMPARE(questions.first(),
             QStringLiteral("A download is running. Stop it, keep the logs received so far and close Datrel?"));
    // No: the download goes on.
    QTRY_VERIFY_WITH_TIMEOUT(packageAtLeast(60), 20000);
    QVERIFY(frame_->isVisible());
    QVERIFY(ended.isEmpty());

    answer = QStringLiteral("Yes");
    // Refused this time as well, although the answer will be Yes: the window closes by itself once
    // the download has stopped, the rows are saved and the message was read.
    QVERIFY(!frame_->close());
    QTRY_VERIFY_WITH_TIMEOUT(!frame_->isVisible(), 30000);
    // One question for each attempt to close; the window's own closing at the end must not ask
    // again.
    QCOMPARE(questions.size(), 2);
    const auto m = QRegularExpression(QStringLiteral(
                       "The download was cancelled\\. The (\\d+) logs received so far have been kept\\."))
                       .match(ended);
    QVERIFY2(m.hasMatch(), qPrintable(ended));
    const std::uint32_t kept = m.captured(1).toUInt();
    // Package 60 had been seen before the second attempt, and 60 x 20 rows is 1200, the least that
    // can have been kept.
    QVERIFY2(kept >= 1200 && kept < 4000, qPrintable(ended));
    const std::filesystem::path folder = LogRoot() + "Logfiles";
    std::vector<std::filesystem::path> files;
    // Looks in the folder itself, so exactly one saved file is proved on disk, whatever the list
    // shows.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    QCOMPARE(files.size(), std::size_t{1});
    LogDataSet saved;
    QVERIFY(LoadLogFile(files.front().string(), saved).ok());
    QCOMPARE(saved.SampleCount(), kept);
  }

  void aDownloadThatCannotBeSavedSaysWhyAndKeepsTheRows() {
    Start({"--profile", "pv608", "--logs", "10"});
    // A plain file where the log folder belongs: nothing can be written there.
    std::filesystem::remove(LogRoot() + "Logfiles");
    { std::FILE* f = std::fopen((LogRoot() + "Logfiles").c_str(), "w"); QVERIFY(f); std::fclose(f); }
    ModalResponder responder(test::PressAsAnOperator);
    ConnectAndReadProperties();
    frame_->Action(CommandId::Download)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!frame_->Operator().DialogsPending(), 20000);
    // The download's dialog ends with the failure and its cause, never with "Success.".
    QVERIFY2(responder.seen.contains(
                 QStringLiteral("\n Save Failed. File Path no found, Please configuration download path or delete "
                                "file datrel.ini.\nCannot create the folder \"") +
                 QString::fromStdString(LogRoot()) + QStringLiteral("Logfiles\": Not a directory.")),
             qPrintable(responder.seen.join(" | ")));
    for (const QString& text : responder.seen) QVERIFY2(!text.contains(QStringLiteral("Success")), qPrintable(text));
    const auto reason = std::find_if(responder.seen.begin(), responder.seen.end(), [](const QString& t) {
      return t.startsWith(QStringLiteral("The log was not written: "));
    });
    QVERIFY2(reason != responder.seen.end(), qPrintable(responder.seen.join(" | ")));
    QVERIFY2(reason->contains(QStringLiteral("Logfiles")), qPrintable(*reason));
    QCOMPARE(frame_->Data().SampleCount(), 10u);
    QVERIFY(frame_->FileListPane()->ListedFiles().isEmpty());
  }

  // A logger whose serial number names the same file as another logger's earlier log: that log
  // stays, the download goes beside it, and the window says under which name.
  void aDownloadNeverReplacesAnotherLoggersFile() {
    Start({"--profile", "pv608", "--id", "AB:CD00001", "--logs", "10", "--log-start",
           "2026-12-01 08:00:00", "--log-interval", "60"});
    const std::string folder = LogRoot() + "Logfiles/";
    std::filesystem::create_directories(folder);
    const std::string earlier = folder + "AB-CD00001_20261201_0809.dtrl";
    LogDataSet other;
    other.ChannelCount = 1;
    const char id[] = "AB/CD00001";
    std::copy_n(id, 10, other.identity.LoggerId.begin());
    const float value = 4.0f;
    QVERIFY(other.AppendRow(std::string_view("20261201080900"), std::span(&value, 1)));
    QVERIFY(SaveLayoutB(earlier, other).ok());
    std::vector<std::uint8_t> before;
    QVERIFY(ReadLogFileBytes(earlier, before).ok());

    ModalResponder responder(test::PressAsAnOperator);
    ConnectAndReadProperties();
    frame_->Action(CommandId::Download)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!frame_->Operator().DialogsPending(), 20000);
    QVERIFY2(responder.seen.contains(QStringLiteral(
                 "\nA log file of that name holds the logs of another logger: this download was saved as "
                 "AB-CD00001_20261201_0809_2.dtrl.")),
             qPrintable(responder.seen.join(" | ")));
    QCOMPARE(frame_->FileListPane()->ListedFiles(),
             (QStringList{QStringLiteral("AB-CD00001/AB-CD00001_20261201_0809.dtrl"),
                          QStringLiteral("AB-CD00001/AB-CD00001_20261201_0809_2.dtrl")}));
    std::vector<std::uint8_t> after;
    QVERIFY(ReadLogFileBytes(earlier, after).ok());
    QVERIFY(after == before);
    LogDataSet saved;
    QVERIFY(LoadLogFile(folder + "AB-CD00001_20261201_0809_2.dtrl", saved).ok());
    QCOMPARE(saved.SampleCount(), 10u);
    QCOMPARE(saved.identity.LoggerIdText(), std::string("AB:CD00001"));
  }

  // A serial number holding a line break and a terminal's escape is shown escaped on the one
  // line of the title and of the status bar.
  void aLoggerIdWithControlBytesIsShownEscaped() {
    Start({"--profile", "pv608", "--id", "P\n\x1b]0;X\x07Z"});
    ModalResponder responder(test::PressAsAnOperator);
    ConnectAndReadProperties();
    const QString logger = QStringLiteral("PV608 P\\n\\x1b]0;X\\x07Z \"Datrel PV608\" on COM51 (%1)")
                               .arg(QString::fromStdString(window_.Path("logger.tty")));
    QCOMPARE(frame_->windowTitle(), QStringLiteral("Untitled - Datrel - ") + logger);
    QCOMPARE(frame_->StatusPaneLabel(kStatusMakerPane)->text(), logger);
  }

  // Once connected, the title and the status bar name the logger and its port; after a
  // disconnect they no longer do.
  void theConnectedLoggerAndItsPortAreShown() {
    Start({"--profile", "pv608", "--id", "PV60800042"});
    ModalResponder responder(test::PressAsAnOperator);
    QCOMPARE(frame_->windowTitle(), QStringLiteral("Untitled - Datrel"));
    ConnectAndReadProperties();
    const QString logger = QStringLiteral("PV608 PV60800042 \"Datrel PV608\" on COM51 (%1)")
                               .arg(QString::fromStdString(window_.Path("logger.tty")));
    QCOMPARE(frame_->windowTitle(), QStringLiteral("Untitled - Datrel - ") + logger);
    const QLabel* pane = frame_->StatusPaneLabel(kStatusMakerPane);
    QCOMPARE(pane->text(), logger);
    QVERIFY(pane->isVisible());

    frame_->Action(CommandId::Disconnect)->trigger();
    QCOMPARE(frame_->windowTitle(), QStringLiteral("Untitled - Datrel"));
    QCOMPARE(pane->text(), QStringLiteral("Datrel data logger software"));
  }

  void closeIsRefusedWhileSamplingInRealtime() {
    // The short sampling interval lets two rows arrive well within the waiting time.
    Start({"--profile", "pv608", "--cfg", "SamplingInterval=1"});
    ModalResponder responder(test::PressAsAnOperator);
    ConnectAndReadProperties();
    QVERIFY(frame_->Action(CommandId::Realtime)->isEnabled());
    frame_->Action(CommandId::Realtime)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(frame_->Data().SampleCount() >= 2, 20000);
    // The status bar tells the rows taken and when the next sample is due.
    const QRegularExpression realtime(QStringLiteral("^(\\d+) rows?, next at \\d\\d:\\d\\d:\\d\\d$"));
    const QString shown = frame_->StatusPaneLabel(kStatusRealtimePane)->text();
    const auto match = realtime.match(shown);
    QVERIFY2(match.hasMatch(), qPrintable(shown));
    // At least two and not exactly two, because sampling goes on while the test runs.
    QVERIFY(match.captured(1).toUInt() >= 2);
    const QLabel* pane = frame_->StatusPaneLabel(kStatusRealtimePane);
    QVERIFY(pane->isVisible());
    // Read whole, not cut: "1,234 rows, next at 14:05:30" fits.
    QVERIFY(pane->fontMetrics().horizontalAdvance(QStringLiteral("1,234 rows, next at 14:05:30")) <=
            pane->contentsRect().width());
    // The states are refreshed first, then Stop must be on while the commands in the list below
    // are off.
    frame_->RefreshCommandStates();
    QVERIFY(frame_->Action(CommandId::StopRealtime)->isEnabled());
    for (CommandId id : {CommandId::Connect, CommandId::Disconnect, CommandId::Property, CommandId::Download,
                         CommandId::Delete, CommandId::Realtime, CommandId::Query, CommandId::FullLog}) {
      QVERIFY2(!frame_->Action(id)->isEnabled(), qPrintable(QString::number(int(id))));
    }

    QVERIFY(!frame_->close());
    QVERIFY(frame_->isVisible());
    // The refusal comes back from close() at once, while the message may only be seen at a later
    // poll, so it is awaited.
    QTRY_VERIFY(responder.seen.contains(QStringLiteral(
        "Datrel is reading data in realtiem mode, please stop it, and then exit the program.")));

    // Stopping saves what was sampled; then the window closes.
    frame_->Action(CommandId::StopRealtime)->trigger();
    // The file is written after the trigger returns, so the test waits until it appears in the
    // list.
    QTRY_COMPARE_WITH_TIMEOUT(frame_->FileListPane()->ListedFiles().size(), 1, 10000);
    QCOMPARE(frame_->StatusPaneLabel(kStatusRealtimePane)->text(), QString());
    // With sampling stopped, the same call that was refused above is now accepted.
    QVERIFY(frame_->close());
  }
};

}  // namespace datrel

// Runs the tests in the order they are declared, in one process, with one application object.
QTEST_MAIN(datrel::GuiEndToEndTest)
#include "gui_end_to_end_test.moc"
