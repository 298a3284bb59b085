// PV260: single-channel loggers that stream their logs after a 0x58 reply (type 18).
#include "families/families.h"

#include "families/download.h"

namespace datrel {
namespace {

// A zero first value marks a record that holds no sample.
constexpr RecordLayout kStreamRecord = Record(10, {Div(0, 4, Enc::I32, 10)}, Dew::None, true);

DecodeResult DecodeStream(std::span<const std::uint8_t> stream, const StreamContext&, LogDataSet& log,
                          PackageCounters& counters) {
  return CapturedStreamResult(stream, StreamStart::KeepText, DecodeFrames(stream, kStreamRecord, log, counters),
                              kTextSuccess, true, log);
}

std::size_t StreamRowBytes(const StreamContext&, const LogDataSet&) { return kStreamRecord.size; }

constexpr LoggerTypeRow kTypes[] = {NumberedErrorStreamType(18, 0, DecodeStream, StreamRowBytes)};

constexpr ModelRow kModels[] = {
    {.code = 22, .loggerType = 18, .channelCount = 1, .units = {4}, .decimals = {kKeepDecimals}},
};

}  // namespace

const RecordLayout& Pv260StreamRecord() { return kStreamRecord; }

const LoggerFamily kPv260Family{
    .id = ConfigFamily::PV260,
    .name = "PV260",
    .types = kTypes,
    .models = kModels,
    .paneClass = "CPropertiesPane_PV260",
    .paneCaption = "Setup (PV260 V1.0)",
    .config = &kPv260Config,
};

}  // namespace datrel
