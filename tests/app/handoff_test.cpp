// The serial worker hands each delivery to the GUI thread and waits for it: a message box that
// a handler shows keeps the worker waiting, and nothing else is delivered meanwhile.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/gui_operator.h"
#include "host/qt_host.h"
#include "modal_responder.h"
#include "serial/port_directory.h"

namespace datrel {

namespace {

// The logger's end of a pseudo-terminal. A slave descriptor of its own keeps the master from
// seeing the line hang up while the port under test opens and closes.
class PtyLogger {
 public:
  PtyLogger() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname");
    path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_ < 0) throw std::runtime_error("slave");
  }
  ~PtyLogger() {
    ::close(slave_);
    ::close(master_);
  }
  const std::string& Path() const { return path_; }
  void Write(const std::vector<std::uint8_t>& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("write");
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

std::vector<std::uint8_t> Block(std::uint8_t fill, std::size_t n) { return std::vector<std::uint8_t>(n, fill); }

}  // namespace

class HandoffTest : public QObject {
  Q_OBJECT

 private slots:
  void aMessageBoxInAHandlerDoesNotHoldTheLink() {
    PtyLogger logger;
    QMainWindow window;
    window.show();
    GuiOperator op(&window);

    std::vector<std::vector<std::uint8_t>> deliveries;
    int handlersRunning = 0;
    int mostAtOnce = 0;
    serial::PortDirectoryOptions dirOptions;
    dirOptions.sysRoot = "/nonexistent";
    dirOptions.devRoot = "/nonexistent";
    dirOptions.userDevices = {logger.Path()};
    serial::PortDirectory directory(dirOptions);
    const int number = directory.NumberFor(logger.Path());
    QtSerialLink link(std::move(directory), [&](LinkEvent event, std::span<const std::uint8_t> bytes) {
      if (event != LinkEvent::Data) return;
      ++handlersRunning;
      mostAtOnce = std::max(mostAtOnce, handlersRunning);
      deliveries.emplace_back(bytes.begin(), bytes.end());
      // The first delivery's handler shows a box, as the receive handlers do with results.
      if (deliveries.size() == 1) op.MessageBox("first block");
      --handlersRunning;
    });
    QVERIFY(number > 0);
    QVERIFY(link.Open(number, 19200).ok());
    link.StartWorker();

    bool secondWritten = false;
    int deliveriesWhileOpen = -1;
    test::ModalResponder responder([&](QWidget* modal) {
      if (!qobject_cast<QMessageBox*>(modal)) return false;
      if (!secondWritten) {
        // The logger sends more while the box is open: the handler that opened it has
        // returned, so the bytes are handed over at once, one delivery at a time.
        logger.Write(Block(0xBB, 40));
        secondWritten = true;
        QElapsedTimer waited;
        waited.start();
        // Several read gaps long, with the event loop running as under the open box.
        while (waited.elapsed() < 800) QTest::qWait(20);
        deliveriesWhileOpen = static_cast<int>(deliveries.size());
        test::PressButton(modal, "OK");
        return true;
      }
      return false;
    });

    logger.Write(Block(0xAA, 24));
    QTRY_VERIFY_WITH_TIMEOUT(deliveries.size() >= 2, 10000);
    QCOMPARE(deliveriesWhileOpen, 2);
    QCOMPARE(mostAtOnce, 1);  // no delivery inside another's handler
    QCOMPARE(responder.seen, QStringList({"first block"}));
    QCOMPARE(deliveries[0], Block(0xAA, 24));
    QCOMPARE(deliveries[1], Block(0xBB, 40));
    link.Close();
  }
};

}  // namespace datrel

QTEST_MAIN(datrel::HandoffTest)
#include "handoff_test.moc"
