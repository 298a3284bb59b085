// CSerialPort: one serial device on termios with a worker thread that writes the staged
// request and reads replies in blocks, handing each block over synchronously.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace datrel::serial {

inline constexpr std::size_t kReadBlockSize = 1536;
inline constexpr std::size_t kWriteBufferSize = 512;
inline constexpr int kInterByteGapMs = 130;

enum class NotificationKind {
  Data,       // `count` bytes were received (1..1536)
  PortError,  // an OS call on the port failed: cable pulled, device gone, settings refused
};

enum class OpenError {
  None,
  NotFound,          // no such device
  PermissionDenied,  // the user may not open it
  Busy,              // another program holds it
  NotATerminal,      // the path is not a serial device
  Other,
};

struct OpenResult {
  bool ok = false;
  OpenError error = OpenError::None;
  int osError = 0;         // errno of the failed call
  bool configured = true;  // false: opened, but line settings were refused
};

// Why a device failed to open, in words for the operator (names the device, escaped, and the
// fix).
std::string DescribeOpenError(const std::string& device, const OpenResult& result);

class CSerialPort {
 public:
  // `wake` is called on the worker thread when a delivery waits for TakeDelivery. It must
  // not block; a GUI posts a queued call to its own thread from it.
  explicit CSerialPort(std::function<void()> wake);
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Ends a running worker, closes a previous handle and opens `device` at `baud`, 8N1,
  // RTS on, no flow control, raw, purged.
  OpenResult Open(const std::string& device, int baud);
  // Starts the worker on the open handle; does nothing when none is open.
  void StartWorker();
  // Ends the worker and waits for it; the handle stays open.
  void StopWorker();
  // Ends the worker and closes the handle.
  void Close();

  // Copies a frame into the write buffer and asks the worker to purge the line and write it.
  // False when the frame is empty or longer than the write buffer. Without a running worker
  // the request waits for the next worker of the same open handle, and a new Open drops it.
  bool Send(std::span<const std::uint8_t> frame);

  // GUI thread: if a delivery waits, hands it to `handler` and then lets the worker read on.
  // The handler may call StopWorker, Close or Open. Returns false when nothing waited.
  bool TakeDelivery(
      const std::function<void(NotificationKind, std::span<const std::uint8_t>)>& handler);

  bool IsOpen() const;
  bool WorkerAlive() const { return workerAlive_.load(); }
  const std::string& Device() const { return device_; }
  int Baud() const { return baud_; }

 private:
  // Implementation details are the implementer's; see serial_port.cpp.
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::atomic<bool> workerAlive_{false};
  std::string device_;
  int baud_ = 0;
};

}  // namespace datrel::serial
