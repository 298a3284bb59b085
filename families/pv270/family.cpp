// PV270: loggers that stream their logs after a 0x58 reply (types 2 and 3); type 2 writes its
// sampling interval and clock in a chain after the configuration.
#include "families/families.h"

#include "families/download.h"

namespace datrel {
namespace {
using enum ReplyKind;

// 0x58 has no route here because the type row names it as captureCommand: what follows that reply
// is collected as a stream and handed to decodeStream.
constexpr ReplyRoute kType2Routes[] = {
    {0x54, ConfigRead}, {0x56, ConfigWritten}, {0x5A, DeleteStatus},
    {0x5E, ManualDeleteOrChain}, {0x5C, Clock}, {0x60, SamplingIntervalRead},
    {0x11, CalibrationRead}, {0x13, CalibrationWritten}};

// One signed 16-bit value in tenths at byte 4 of a 6-byte record; a raw 235 reads as 23.5.
constexpr RecordLayout kOneChannel = Record(6, {Div(0, 4, Enc::I16, 10)});
// The second value follows directly at byte 6, which makes the record 8 bytes long.
constexpr RecordLayout kTemperatureHumidity =
    Record(8, {Div(0, 4, Enc::I16, 10), Div(1, 6, Enc::I16, 10)}, Dew::MultiChannel);

// Decodes type 2 downloads. The record layout comes from the channel count in log, so that count
// must be set before the stream is decoded.
DecodeResult DecodeFrameStream(std::span<const std::uint8_t> stream, const StreamContext&, LogDataSet& log,
                               PackageCounters& counters) {
  // 21 bytes or fewer count as no logs and return before log or counters are touched; 22 bytes are
  // the least that get decoded.
  if (stream.size() <= 21) return NoLogsFound();
  // DecodeFrames runs as an argument, so the decoding is finished before CapturedStreamResult
  // starts and receives log.
  return CapturedStreamResult(stream, StreamStart::ReceivedCount,
                              DecodeFrames(stream, Pv270StreamRecord(log), log, counters),
                              kTextSucceededAll, false, log);
}

// Decodes type 3 downloads in units of 4 bytes whatever the channel count, and leaves the package
// counters alone. Only an empty stream is turned away here.
DecodeResult DecodeBlockStream(std::span<const std::uint8_t> stream, const StreamContext&, LogDataSet& log,
                               PackageCounters&) {
  if (stream.empty()) return NoLogsFound();
  return CapturedStreamResult(stream, StreamStart::ReceivedCount, DecodeBlocks(stream, 4, log),
                              kTextSucceededAll, false, log);
}

// Uses the same lookup as DecodeFrameStream, so the row size, 6 or 8 bytes, can't drift from the
// record that is decoded.
std::size_t FrameRowBytes(const StreamContext&, const LogDataSet& log) {
  return Pv270StreamRecord(log).size;
}

// The same 4 that DecodeBlockStream passes to DecodeBlocks; change the two together.
std::size_t BlockRowBytes(const StreamContext&, const LogDataSet&) { return 4; }

constexpr std::string_view kBegin = "Begin to download logs from the logger. Please wait...";

// The types differ mainly in what follows a write and in the stream format: type 2 goes on with
// the interval chain and decodes frames, type 3 asks whether to delete the logs and decodes
// blocks. decodeStream and streamRowBytes must be swapped as a pair.
constexpr LoggerTypeRow kTypes[] = {
    {.loggerType = 2,
     .captureCommand = 0x58,
     .routes = kType2Routes,
     .written = {WriteReply::SamplingIntervalChain, "", "COMM error!"},
     .deleteRequest = DeleteRequest::Plain,
     .deleteStatus = {Shown::Box, "Success!", "COMM error!"},
     .downloadRequest = DownloadRequest::Logs,
     .downloadText = kBegin,
     .decodeStream = DecodeFrameStream,
     .streamRowBytes = FrameRowBytes},
    {.loggerType = 3,
     .captureCommand = 0x58,
     .routes = kStreamLoggerRoutes,
     .configRefused = {Shown::Box, "Communication error, code 01."},
     .written = {WriteReply::BoxThenDeleteQuestion,
                 "Successfully to set new configuration to the logger.\r\nWould you like to "
                 "delete all the logs from the logger?",
                 "Communication errorr, code 02."},
     .deleteRequest = DeleteRequest::Plain,
     .deleteStatus = {Shown::Box, "Successfully to delete all the logs from the logger.",
                      "Communication errorr, code 03."},
     .clock = {Shown::Box, "Successfully set the logger time.", "Communication errorr, code 04."},
     .downloadRequest = DownloadRequest::Logs,
     .downloadText = kBegin,
     .decodeStream = DecodeBlockStream,
     .streamRowBytes = BlockRowBytes},
};

// loggerType ties a model to its row in kTypes and so to its decoder. Models 37 and 38 differ in
// channels, yet both use the 4-byte blocks of type 3.
constexpr ModelRow kModels[] = {
    {.code = 1, .replyLengths = kReply51, .loggerType = 2, .channelCount = 1, .units = {0}},
    {.code = 2, .replyLengths = kReply51, .loggerType = 2, .channelCount = 1, .units = {0}},
    {.code = 37, .loggerType = 3, .channelCount = 3, .units = {0, 1, 7}},
    {.code = 38, .loggerType = 3, .channelCount = 1, .units = {0}},
};

}  // namespace

// Two or more channels select the 8-byte record, so three channels still read two stored values. A
// count of 0 falls to the 6-byte one. The reference points to a constant and stays valid.
const RecordLayout& Pv270StreamRecord(const LogDataSet& log) {
  return log.ChannelCount > 1 ? kTemperatureHumidity : kOneChannel;
}

const LoggerFamily kPv270Family{
    .id = ConfigFamily::PV270,
    .name = "PV270",
    .types = kTypes,
    .models = kModels,
    .paneClass = "CPropertiesPane_PV270",
    .paneCaption = "Setup (USB Normal)",
    .config = &kPv270Config,
};

}  // namespace datrel
