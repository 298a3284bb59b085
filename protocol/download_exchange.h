// What a download holds while it runs: the bytes of a captured stream, the pieces of packet
// frames that run across read blocks, the package counters and the transfer figures; and,
// after a cancelled one, what the logger still sends of it. The engine keeps one; every
// download starts its figures over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "families/download_decode.h"
#include "protocol/engine_interfaces.h"

namespace datrel {

struct ReplyContext;

class DownloadExchange {
 public:
  bool DataArrived = false;  // a stream piece came since the reply timer last looked
  // Bytes of the running download: a stream's captured so far, or the last packet reply's.
  std::int32_t DownloadedBytes = 0;
  bool DownloadCut = false;  // the download passed the end of the download buffer
  bool DownloadingAutoLogs = false;  // the running download is of the automatic logs
  PackageCounters Packages;
  TransferProgress Transfer;

  // The handshake found the logger still sending what an earlier request asked for (a
  // cancelled download): it lets that run out and asks again once the line is quiet.
  bool Draining = false;
  std::uint64_t DrainedBytes = 0;  // since Connect
  // What a download cancelled on this engine had still to send, by what it announced; 0 when
  // unknown. The drain counts it down.
  std::uint64_t CancelledRest = 0;
  // The port and rate that cancelled download ran on; 0 when none is expected to go on. Only
  // there is anything that comes taken for its rest; elsewhere only download frames are.
  int CancelledPort = 0;
  int CancelledBaud = 0;
  // DrainLimit runs: this port and rate had a drain, which may last only as long as a rest can.
  bool DrainLimitRunning = false;
  // The last download frame seen in what runs out: its package number and the total it
  // announces; 0 when none was seen.
  std::uint32_t DrainPackage = 0;
  std::uint32_t DrainTotalPackages = 0;

  // The steps of a download, with the parts of the engine it runs on.
  // Sends the logger type's request for the automatic logs and opens the progress dialog.
  void Start(const ReplyContext& r);
  // The request for the manual (MANU) logs.
  void StartManual(const ReplyContext& r);
  // A piece of a captured stream.
  void CaptureStream(const ReplyContext& r, std::span<const std::uint8_t> bytes);
  // Joins a full read block of packet frames, or the delivery that ends such a run; false
  // when the delivery is no part of one.
  bool JoinPieces(const ReplyContext& r, std::span<const std::uint8_t> bytes);
  // ReplyTimer: a re-send, the end of a quiet stream, or the end of what came.
  void ReplyTimeout(const ReplyContext& r);
  // Ends the running download before its end, keeping what arrived: an operator's cancel, a
  // stop of the program, or a port that failed.
  void EndEarly(const ReplyContext& r, DownloadEnd why);
  // The end of a download: the log file, the file list, the final texts.
  void Finish(const ReplyContext& r, const DecodeResult& result);
  // Tells the operator how far the download has come.
  void ReportTransfer(const ReplyContext& r);

  // The captured stream: the first DownloadedBytes, never past what a capture wrote.
  std::span<const std::uint8_t> Captured() const;
  // Bytes the buffer has room for now: none until a capture needs them, never more than
  // kDownloadBufferSize.
  std::size_t Capacity() const { return buffer_.capacity(); }
  // Appends a stream piece, up to the buffer's end.
  void Capture(std::span<const std::uint8_t> bytes);
  // A reply that is decoded where it lies (packets, manual logs): counted like a capture of
  // it alone, and cut at the buffer's size like one. The part to decode.
  std::span<const std::uint8_t> CountReply(std::span<const std::uint8_t> reply);

  // A packet download that fills whole read blocks runs its frames across them: the pieces
  // are joined here until a shorter delivery (or the reply time) ends the run.
  bool Joining() const { return !pieces_.empty(); }
  void AddPiece(std::span<const std::uint8_t> bytes);
  std::span<const std::uint8_t> Pieces() const { return pieces_; }
  // The first `n` bytes of the pieces were decoded.
  void DropPieces(std::size_t n);
  // Every piece, for the last decode of the run; the run ends.
  std::vector<std::uint8_t> TakePieces();
  void ClearPieces() { pieces_.clear(); }

 private:
  // A download starts: nothing received yet, the totals the logger's log count gives.
  void StartTransfer(const ReplyContext& r, bool automaticLogs);
  // The log downloaded now takes the alarm limits of the configuration read.
  void TakeConfiguredLimits(const ReplyContext& r);
  // The captured stream into rows, by the logger type's decoder.
  DecodeResult DecodeCapture(const ReplyContext& r);
  StreamContext StreamContextOf(const ReplyContext& r);
  // What the log file says about a download that did not bring every row.
  void MarkIncomplete(const ReplyContext& r, DownloadEnd why);

  // Grows with the captures, up to kDownloadBufferSize.
  std::vector<std::uint8_t> buffer_;
  // How much of buffer_ the captures of this download wrote.
  std::size_t written_ = 0;
  std::vector<std::uint8_t> pieces_;
};

}  // namespace datrel
