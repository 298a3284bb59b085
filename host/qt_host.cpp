#include "host/qt_host.h"

#include <QMetaObject>

#include "base/time_scale.h"

namespace datrel {

namespace {
OpenFailure FailureOf(serial::OpenError error) {
  switch (error) {
    case serial::OpenError::None: return OpenFailure::None;
    case serial::OpenError::NotFound: return OpenFailure::NotFound;
    case serial::OpenError::PermissionDenied: return OpenFailure::PermissionDenied;
    case serial::OpenError::Busy: return OpenFailure::Busy;
    case serial::OpenError::NotATerminal: return OpenFailure::NotATerminal;
    case serial::OpenError::Other: return OpenFailure::Other;
  }
  return OpenFailure::Other;
}
}  // namespace

QtSerialLink::QtSerialLink(serial::PortDirectory directory, DeliveryHandler onDelivery)
    : directory_(std::move(directory)),
      onDelivery_(std::move(onDelivery)),
      // The worker only posts; the delivery itself is taken on this object's thread.
      port_([this] {
        QMetaObject::invokeMethod(this, [this] { TakeWaitingDelivery(); }, Qt::QueuedConnection);
      }) {}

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
    if (const int number = directory_.NumberFor(onlyDevice_)) onlyPort_ = number;
  }
  if (onlyPort_ != 0) return std::vector<int>{onlyPort_};
  std::vector<int> numbers;
  for (const serial::PortEntry& entry : directory_.Scan()) numbers.push_back(entry.number);
  return numbers;
}

LinkOpenResult QtSerialLink::Open(int portNumber, int baud) {
  ++generation_;
  LinkOpenResult result;
  const std::optional<std::string> device = directory_.DeviceFor(portNumber);
  if (!device) {
    port_.Close();
    result.failure = OpenFailure::NotFound;
    result.reason = "COM" + std::to_string(portNumber) + " is not a known serial port.";
    return result;
  }
  result.device = *device;
  const serial::OpenResult opened = port_.Open(*device, baud);
  result.ok = opened.ok;
  result.failure = FailureOf(opened.error);
  if (!opened.ok) {
    result.reason = serial::DescribeOpenError(*device, opened);
    return result;
  }
  if (!opened.configured) {
    // The line settings were refused: report it like any other port fault, after this call.
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
          if (generation == generation_) onDelivery_(LinkEvent::PortError, {});
        },
        Qt::QueuedConnection);
  }
  return result;
}

void QtSerialLink::StartWorker() { port_.StartWorker(); }
void QtSerialLink::StopWorker() { port_.StopWorker(); }

void QtSerialLink::Close() {
  ++generation_;
  port_.Close();
}

void QtSerialLink::Send(std::span<const std::uint8_t> frame) { port_.Send(frame); }

QtTimers::QtTimers(std::function<void(TimerId)> onTick) {
  const TimerId ids[4] = {TimerId::Reply, TimerId::Command, TimerId::Realtime, TimerId::DrainLimit};
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    const TimerId id = ids[i];
    QObject::connect(&timers_[i], &QTimer::timeout, this, [onTick, id] { onTick(id); });
  }
}

QTimer& QtTimers::TimerOf(TimerId id) { return timers_[Index(id)]; }

void QtTimers::Start(TimerId id, int periodMs) {
  ++changes_[Index(id)];
  TimerOf(id).start(ScaledMs(periodMs));
}

void QtTimers::Stop(TimerId id) {
  ++changes_[Index(id)];
  TimerOf(id).stop();
}

}  // namespace datrel
