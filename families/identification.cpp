/*
 * Turns the length of an identification reply, a model code and the dew-point option into a logger
 * type and channel table. kLengths gives each known length a fallback type and a mask bit;
 * IdentifyModel then walks the families' model rows and lets the first one that Fits replace the
 * defaults. Nothing is stored between calls, so the functions can be called in any order.
 */
#include "families/identification.h"

#include <algorithm>

#include "families/registry.h"

namespace datrel {

namespace {

struct LengthRow {
  int length;
  std::uint8_t mask;
  int loggerType;
};

constexpr LengthRow kLengths[] = {
    {22, kReply22, 19}, {23, kReply23, 7}, {47, kReply47, 5}, {51, kReply51, 2}};

const LengthRow* LengthRowOf(int replyLength) {
  for (const LengthRow& row : kLengths) {
    if (row.length == replyLength) return &row;
  }
  return nullptr;
}

bool Fits(const ModelRow& row, std::uint8_t lengthMask, bool showDewPoint) {
  if ((row.replyLengths & lengthMask) == 0) return false;
  if (row.dewPoint == DewPointRule::On) return showDewPoint;
  if (row.dewPoint == DewPointRule::Off) return !showDewPoint;
  return true;
}

}  // namespace

int LoggerTypeForReplyLength(int replyLength) {
  const LengthRow* row = LengthRowOf(replyLength);
  return row ? row->loggerType : 0;
}

bool IsIdentificationLength(int replyLength) { return LengthRowOf(replyLength) != nullptr; }

int LongestIdentificationLength() {
  int longest = 0;
  for (const LengthRow& row : kLengths) longest = std::max(longest, row.length);
  return longest;
}

ModelIdentification IdentifyModel(int modelCode, int replyLength, bool showDewPoint) {
  const LengthRow* length = LengthRowOf(replyLength);
  const int typeByLength = length ? length->loggerType : 0;
  ModelIdentification out;
  out.loggerType = typeByLength;
  out.channelCount = 1;
  out.units.fill(0);
  out.decimals.fill(kKeepDecimals);

  const ModelRow* found = nullptr;
  ForEachModelRow(modelCode, [&](const ModelRow& row) {
    // The walk goes on after a hit, so the null test is what makes the first fitting row win. An
    // unlisted length passes mask 0, which fits no row and leaves the defaults.
    if (found == nullptr && Fits(row, length ? length->mask : 0, showDewPoint)) found = &row;
  });
  if (found == nullptr) return out;
  out.loggerType = found->loggerType == kKeepType ? typeByLength : found->loggerType;
  out.channelCount = found->channelCount;
  for (std::size_t i = 0; i < out.units.size(); ++i) {
    out.units[i] = static_cast<std::uint8_t>(found->units[i]);
    // Model 64 has three channels, so it gets decimals 0, 1 and 1, then kKeepDecimals for the
    // other five.
    out.decimals[i] =
        i < static_cast<std::size_t>(found->channelCount) ? found->decimals[i] : kKeepDecimals;
  }
  return out;
}

}  // namespace datrel
