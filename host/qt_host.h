// Qt side of the engine's host: the serial link with its hand-off to the GUI thread, and the
// three timers. Shared by the desktop application and datrel-cli.
#pragma once

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "protocol/engine_interfaces.h"
#include "serial/port_directory.h"
#include "serial/serial_port.h"

namespace datrel {

using DeliveryHandler = std::function<void(LinkEvent, std::span<const std::uint8_t>)>;

class QtSerialLink : public QObject, public ILink {
 public:
  QtSerialLink(serial::PortDirectory directory, DeliveryHandler onDelivery);
  ~QtSerialLink() override;

  std::optional<std::vector<int>> ScanPorts() override;
  Result<std::string> Open(int portNumber, int baud) override;
  void StartWorker() override;
  void StopWorker() override;
  void Close() override;
  void Send(std::span<const std::uint8_t> frame) override;

  std::string ListedDevicesFile() const override { return listedDevicesFile_; }
  void SetListedDevicesFile(std::string path) { listedDevicesFile_ = std::move(path); }

  const serial::PortDirectory& Directory() const { return directory_; }
  // Where the directory comes from: asked again at every scan, so that a device listed while
  // the program runs is tried by the next Connect.
  void SetDirectorySource(std::function<serial::PortDirectory()> source) {
    directorySource_ = std::move(source);
  }
  // Reads the directory again from its source, if it has one.
  void RefreshDirectory();
  // The scan finds only this port (a port named by the user); 0 scans the machine.
  void SetOnlyPort(int number) { onlyPort_ = number; }
  // The same for a device path, numbered again at every scan.
  void SetOnlyDevice(std::string device) { onlyDevice_ = std::move(device); }
  const std::string& Device() const { return port_.Device(); }
  // Hands over the delivery the worker has waiting, if any, now rather than when the event
  // loop comes to it; true when there was one.
  bool TakeWaitingDelivery();

 private:
  serial::PortDirectory directory_;
  std::function<serial::PortDirectory()> directorySource_;
  std::string listedDevicesFile_;
  std::string onlyDevice_;
  DeliveryHandler onDelivery_;
  serial::CSerialPort port_;
  unsigned generation_ = 0;
  int onlyPort_ = 0;  // a new open makes queued port errors of the old one stale
};

class QtTimers : public QObject, public ITimers {
 public:
  explicit QtTimers(std::function<void(TimerId)> onTick);
  void Start(TimerId id, int periodMs) override;
  void Stop(TimerId id) override;
  // Counts the starts and stops of a timer: a tick whose timer changed since is stale.
  std::uint64_t Changes(TimerId id) const { return changes_[Index(id)]; }

 private:
  static std::size_t Index(TimerId id) { return static_cast<std::size_t>(id) - 1; }
  QTimer& TimerOf(TimerId id);
  std::array<QTimer, 4> timers_;
  std::array<std::uint64_t, 4> changes_{};
};

}  // namespace datrel
