// KD10: temperature and humidity loggers with an adjustment table (types 5 and 6); their reply
// form decides the download's form.
#include "families/families.h"

#include "config/logger_config.h"
#include "families/download.h"

namespace datrel {
namespace {

// Two signed values in tenths at offsets 4 and 6, so a raw -55 reads as -5.5. Bytes 8 and 9 count
// towards the record's size but are not decoded as a channel.
constexpr RecordLayout kStreamRecord =
    Record(10, {Div(0, 4, Enc::I16, 10), Div(1, 6, Enc::I16, 10)}, Dew::MultiChannel);

DecodeResult Finished(std::span<const std::uint8_t> stream, const DecodeResult& rows, const LogDataSet& log) {
  return CapturedStreamResult(stream, StreamStart::KeepText, rows, kTextSuccess, true, log);
}

DecodeResult DecodeFrameStream(std::span<const std::uint8_t> stream, const StreamContext&, LogDataSet& log,
                               PackageCounters& counters) {
  return Finished(stream, DecodeFrames(stream, kStreamRecord, log, counters), log);
}

// The download follows the reply form: frames after form B, memory blocks otherwise.
DecodeResult DecodeStreamByVariant(std::span<const std::uint8_t> stream, const StreamContext& context,
                                   LogDataSet& log, PackageCounters& counters) {
  if (context.downloadVariant == kVariantB) return DecodeFrameStream(stream, context, log, counters);
  // Fewer than 41 bytes never reach DecodeBlocks: a 40-byte stream ends with an empty result,
  // which Finished still wraps like a decoded one.
  return Finished(stream, stream.size() >= 41 ? DecodeBlocks(stream, 4, log) : DecodeResult{}, log);
}

std::size_t FrameRowBytes(const StreamContext&, const LogDataSet&) { return kStreamRecord.size; }

// Has to test the same variant as DecodeStreamByVariant, because the row size must belong to the
// form being decoded: 10 bytes for form B, 4 otherwise.
std::size_t RowBytesByVariant(const StreamContext& context, const LogDataSet& log) {
  return context.downloadVariant == kVariantB ? FrameRowBytes(context, log) : 4;
}

// Type 5 always streams frames; type 6 as its reply form says.
constexpr LoggerTypeRow kTypes[] = {
    NumberedErrorStreamType(5, kCanAdjust, DecodeFrameStream, FrameRowBytes),
    NumberedErrorStreamType(6, kCanAdjust, DecodeStreamByVariant, RowBytesByVariant)};

// Codes 1 and 2 fit a 47-byte identification reply and no other length. No length gives type 6 by
// itself; here it comes from the rows for 25 and 32, or later from a configuration reply that sets
// kKd10SampledType.
constexpr ModelRow kModels[] = {
    {.code = 1, .replyLengths = kReply47, .loggerType = 5, .channelCount = 3, .units = {0, 1, 7}},
    {.code = 2, .replyLengths = kReply47, .loggerType = 5, .channelCount = 1, .units = {0}},
    {.code = 25, .loggerType = 6, .channelCount = 1, .units = {0}},
    {.code = 32, .loggerType = 6, .channelCount = 3, .units = {0, 1, 7}, .traits = kDeleteAsksDirectly},
};

}  // namespace

const RecordLayout& Kd10StreamRecord() { return kStreamRecord; }

const LoggerFamily kKd10Family{
    .id = ConfigFamily::KD10,
    .name = "KD10",
    .types = kTypes,
    .models = kModels,
    .paneClass = "CPropertiesPane_KD10",
    .paneCaption = "VX-LR-SH Data Logger Setup",
    .config = &kKd10Config,
};

}  // namespace datrel
