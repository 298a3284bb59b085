// Every download decoder over arbitrary download buffer contents and lengths. The log is set
// up as the identification of the chosen model leaves it, so the model-specific record
// layouts are reached.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "families/download.h"
#include "families/identification.h"

namespace datrel::fuzz {
namespace {

struct DecoderRow {
  const char* name;
  DecodeResult (*decode)(std::span<const std::uint8_t>, LogDataSet&, PackageCounters&, int,
                         bool);
};

// make_seeds.cpp stores positions in this table (0 to 11) in its seeds, so moving or inserting a
// row sends existing seeds to other decoders.
const DecoderRow kDecoders[] = {
    {"packets", [](auto s, auto& log, auto& c, int, bool dew) { return DecodePackets(s, log, c, dew); }},
    {"clamped", [](auto s, auto& log, auto& c, int, bool) { return DecodeClampedPackets(s, log, c); }},
    {"manual", [](auto s, auto& log, auto& c, int, bool dew) { return DecodeManualLogs(s, log, c, dew); }},
    {"stream2", [](auto s, auto& log, auto& c, int, bool) { return DecodeStreamFrames(s, StreamRecords::Type2, log, c); }},
    {"stream56", [](auto s, auto& log, auto& c, int, bool) { return DecodeStreamFrames(s, StreamRecords::Type56, log, c); }},
    {"stream7", [](auto s, auto& log, auto& c, int, bool) { return DecodeStreamFrames(s, StreamRecords::Type7, log, c); }},
    {"stream18", [](auto s, auto& log, auto& c, int, bool) { return DecodeStreamFrames(s, StreamRecords::Type18, log, c); }},
    {"stream21", [](auto s, auto& log, auto& c, int, bool) { return DecodeStreamFrames(s, StreamRecords::Type21, log, c); }},
    {"blocks2", [](auto s, auto& log, auto&, int, bool) { return DecodeBlocks(s, 2, log); }},
    {"blocks4", [](auto s, auto& log, auto&, int, bool) { return DecodeBlocks(s, 4, log); }},
    {"type16", [](auto s, auto& log, auto&, int, bool) { return DecodeType16Frame(s, log); }},
    {"captured", [](auto s, auto& log, auto& c, int variant, bool) {
       // One byte carries both choices: 60 gives type 60 % 22 = 16 and variant (60 / 22) % 5 * 10
       // = 20. make_seeds.cpp packs it the opposite way, as type + 22 * (variant / 10).
       StreamContext ctx;
       ctx.loggerType = variant % 22;
       ctx.downloadVariant = (variant / 22) % 5 * 10;
       return DecodeCapturedStream(s, ctx, log, c);
     }},
};

}  // namespace
}  // namespace datrel::fuzz

// Six choice bytes come first, in this order: decoder, model, flags, variant, last package, total
// packages. Everything after them is the download buffer. The seed writer builds the same header,
// so a byte added here must be added there too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace datrel;
  using namespace datrel::fuzz;
  constexpr int kIdentificationLengths[] = {22, 23, 47, 51};
  InputReader in(data, size);
  const DecoderRow& decoder = kDecoders[in.Byte() % std::size(kDecoders)];
  const std::uint8_t model = in.Byte();
  const std::uint8_t flags = in.Byte();
  const int variant = in.Byte();
  PackageCounters counters;
  counters.LastPackage = in.Byte();
  counters.TotalPackages = in.Byte();
  // Bit 2 is free because flags % 4 uses only bits 0 and 1: flags 6 means length index 2 (47
  // bytes) with dew point on.
  const bool showDewPoint = (flags & 4) != 0;

  LogDataSet& log = FreshLog();
  // This runs before decoding since units and channel count steer the choice of record layout.
  const ModelIdentification id =
      IdentifyModel(model, kIdentificationLengths[flags % 4], showDewPoint);
  log.identity.ModelCode = model;
  log.ChannelCount = static_cast<std::uint32_t>(id.channelCount);
  for (std::size_t ch = 0; ch < log.ChannelCount && ch < kMaxChannels; ++ch) {
    log.SetChannelUnit(id.units[ch], ch);
  }
  const auto stream = in.Rest();
  const std::uint32_t before = log.SampleCount();
  const DecodeResult result = decoder.decode(stream, log, counters, variant, showDewPoint);
  // Two rules hold for every decoder: the log never exceeds kMaxRows, and rowsAdded equals the
  // real growth of the log. A decoder that drops or clamps rows must therefore count only those it
  // stored.
  if (log.SampleCount() > kMaxRows || log.SampleCount() - before != result.rowsAdded) {
    __builtin_trap();
  }
  return 0;
}
