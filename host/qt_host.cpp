/*
 * Runs a serial port and a set of timers from the Qt event loop. The port's worker only queues a
 * call, and the bytes or port error reach the delivery handler later, on the link object's thread.
 * Port numbers are resolved to devices through a directory that a scan may replace first. Opening
 * and closing share a generation counter, which voids a fault report queued by an earlier opening.
 */
#include "host/qt_host.h"

#include <QMetaObject>

#include "base/time_scale.h"

namespace datrel {

namespace {
// A device the user may not open is refused (the fix is a group membership); the rest are the
// device's or the system's.
FailureKind KindOf(serial::OpenError error) {
  return error == serial::OpenError::PermissionDenied ? FailureKind::Refused : FailureKind::Io;
}
}  // namespace

QtSerialLink::QtSerialLink(serial::PortDirectory directory, DeliveryHandler onDelivery)
    : directory_(std::move(directory)),
      onDelivery_(std::move(onDelivery)),
      // The worker only posts; the delivery itself is taken on this object's thread.
      port_([this] {
        QMetaObject::invokeMethod(this, [this] { TakeWaitingDelivery(); }, Qt::QueuedConnection);
      }) {}

// The port's callback captures this object, so the port is closed while the other members still
// exist.
QtSerialLink::~QtSerialLink() { port_.Close(); }

bool QtSerialLink::TakeWaitingDelivery() {
  return port_.TakeDelivery([this](serial::NotificationKind kind, std::span<const std::uint8_t> bytes) {
    onDelivery_(kind == serial::NotificationKind::Data ? LinkEvent::Data : LinkEvent::PortError,
                bytes);
  });
}

void QtSerialLink::RefreshDirectory() {
  if (directorySource_) directory_ = directorySource_();
}

std::optional<std::vector<int>> QtSerialLink::ScanPorts() {
  RefreshDirectory();
  if (!onlyDevice_.empty()) {
    // A result of 0 keeps the earlier onlyPort_; if that is 0 too, the full scan below runs.
    if (const int number = directory_.NumberFor(onlyDevice_)) onlyPort_ = number;
  }
  if (onlyPort_ != 0) return std::vector<int>{onlyPort_};
  std::vector<int> numbers;
  for (const serial::PortEntry& entry : directory_.Scan()) numbers.push_back(entry.number);
  return numbers;
}

Result<std::string> QtSerialLink::Open(int portNumber, int baud) {
  // Counted before the device lookup, so even a failed open voids a report still queued.
  ++generation_;
  const std::optional<std::string> device = directory_.DeviceFor(portNumber);
  if (!device) {
    port_.Close();
    return Failure{FailureKind::Io, "COM" + std::to_string(portNumber) + " is not a known serial port."};
  }
  const serial::OpenResult opened = port_.Open(*device, baud);
  if (!opened.ok) return Failure{KindOf(opened.error), serial::DescribeOpenError(*device, opened), *device};
  if (!opened.configured) {
    // The line settings were refused: report it like any other port fault, after this call.
    const unsigned generation = generation_;
    // If this open made the generation 5 and Close then makes it 6, the queued report finds 5 != 6
    // and is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
          if (generation == generation_) onDelivery_(LinkEvent::PortError, {});
        },
        Qt::QueuedConnection);
  }
  return *device;
}

void QtSerialLink::StartWorker() { port_.StartWorker(); }
void QtSerialLink::StopWorker() { port_.StopWorker(); }

void QtSerialLink::Close() {
  ++generation_;
  port_.Close();
}

void QtSerialLink::Send(std::span<const std::uint8_t> frame) { port_.Send(frame); }

QtTimers::QtTimers(std::function<void(TimerId)> onTick) {
  // The order must match Index(), because TimerOf picks a timer by Index(id) while its tick
  // reports ids[i].
  const TimerId ids[4] = {TimerId::Reply, TimerId::Command, TimerId::Realtime, TimerId::DrainLimit};
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    const TimerId id = ids[i];
    QObject::connect(&timers_[i], &QTimer::timeout, this, [onTick, id] { onTick(id); });
  }
}

QTimer& QtTimers::TimerOf(TimerId id) { return timers_[Index(id)]; }

void QtTimers::Start(TimerId id, int periodMs) {
  ++changes_[Index(id)];
  // Starting a QTimer that is already running begins a full new period.
  TimerOf(id).start(ScaledMs(periodMs));
}

void QtTimers::Stop(TimerId id) {
  ++changes_[Index(id)];
  TimerOf(id).stop();
}

}  // namespace datrel
