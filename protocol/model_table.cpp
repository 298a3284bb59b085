/*
 * Turns a model code and the length of the identification reply into a logger type, a channel
 * count and per-channel units and decimals. The length alone gives a provisional type and a mask
 * bit; the code then picks a row of a constant table, and the first variant of that row that
 * accepts the mask and the dew point option supplies the result. When no variant is found, the
 * provisional type stays, with one channel. Nothing is kept between calls except the table, which
 * is built on first use.
 */
#include "protocol/model_table.h"

#include <algorithm>
#include <vector>

namespace datrel {

// 0 doubles as "not an identification reply", which IsIdentificationLength relies on, so no length
// may map to type 0 here. A length added here also needs a bit in MaskOf, or no table variant will
// fit it.
int LoggerTypeForReplyLength(int replyLength) {
  switch (replyLength) {
    case 22: return 19;
    case 23: return 7;
    case 47: return 5;
    case 51: return 2;
    default: return 0;
  }
}

bool IsIdentificationLength(int replyLength) { return LoggerTypeForReplyLength(replyLength) != 0; }

namespace {

// An unlisted length gives an empty mask, which no variant can match, not even one marked
// kAnyReply.
std::uint8_t MaskOf(int replyLength) {
  switch (replyLength) {
    case 22: return kReply22;
    case 23: return kReply23;
    case 47: return kReply47;
    case 51: return kReply51;
    default: return 0;
  }
}

struct ModelRow {
  std::vector<int> codes;
  // Order matters only where two variants accept the same length and option; the present rows keep
  // theirs apart by length or by dew point rule.
  std::vector<ModelVariant> variants;  // the first that fits the reply length and option wins
};

using U = std::array<std::int8_t, 8>;
constexpr std::int8_t K = kKeepDecimals;

// Units and decimals shorter than eight entries are padded with zeros by the array initialisation.
// IdentifyModel therefore uses the channel count to tell a real 0 decimals from padding.
ModelVariant V(std::uint8_t lengths, int type, int count, U units, U decimals,
               DewPointRule dew = DewPointRule::Any) {
  ModelVariant v;
  v.replyLengths = lengths;
  v.dewPoint = dew;
  v.loggerType = type;
  v.channelCount = count;
  v.units = units;
  v.decimals = decimals;
  return v;
}

const U kOnes{1, 1, 1, 1, 1, 1, 1, 1};
const U kTwos{2, 2, 2, 2, 2, 2, 2, 2};

// A code appears in one row at most, because the search ends at the first row that lists it.
const std::vector<ModelRow>& Table() {
  static const std::vector<ModelRow> table = {
      {{1},
       {V(kReply22, 1, 1, {0}, kOnes), V(kReply23, 7, 3, {0, 1, 7}, kOnes),
        V(kReply47, 5, 3, {0, 1, 7}, kOnes), V(kReply51, kKeepType, 1, {0}, kOnes)}},
      {{2},
       {V(kReply22, 1, 2, {0, 0}, kOnes), V(kReply23, 7, 1, {0}, kOnes),
        V(kReply47, 5, 1, {0}, kOnes), V(kReply51, 2, 1, {0}, kOnes)}},
      {{3}, {V(kAnyReply, 7, 2, {0, 0}, kOnes)}},
      {{4, 67}, {V(kAnyReply, 1, 4, {0, 0, 0, 0}, kOnes)}},
      {{5}, {V(kAnyReply, 1, 3, {0, 1, 7}, kOnes)}},
      {{6},
       {V(kAnyReply, 1, 6, {0, 1, 7, 0, 1, 7}, kOnes, DewPointRule::On),
        V(kAnyReply, 1, 4, {0, 1, 0, 1}, kOnes, DewPointRule::Off)}},
      {{8}, {V(kAnyReply, 7, 3, {3, 0, 1}, kOnes)}},
      {{10}, {V(kAnyReply, 7, 1, {11}, kOnes)}},
      {{13}, {V(kAnyReply, kKeepType, 3, {0, 1, 7}, kOnes)}},
      {{21}, {V(kAnyReply, 21, 3, {17, 18, 19}, {1, 1, 0})}},
      {{22}, {V(kAnyReply, 18, 1, {4}, {K})}},
      {{23}, {V(kAnyReply, 4, 1, {0}, kOnes)}},
      {{25}, {V(kAnyReply, 6, 1, {0}, kOnes)}},
      {{32}, {V(kAnyReply, 6, 3, {0, 1, 7}, kOnes)}},
      {{37}, {V(kAnyReply, 3, 3, {0, 1, 7}, kOnes)}},
      {{38}, {V(kAnyReply, 3, 1, {0}, kOnes)}},
      {{39}, {V(kAnyReply, 16, 2, {0, 0}, kOnes)}},
      {{40}, {V(kAnyReply, 10, 4, {0, 0, 0, 10}, kTwos)}},
      {{41}, {V(kAnyReply, 9, 4, {0, 0, 0, 0}, kTwos)}},
      {{50, 80, 81}, {V(kAnyReply, 17, 8, {0, 0, 0, 0, 0, 0, 0, 0}, kOnes)}},
      {{51, 53}, {V(kAnyReply, 12, 4, {8, 8, 8, 8}, kOnes)}},
      {{54}, {V(kAnyReply, 12, 4, {8, 8, 8, 8}, {3, 3, 3, 3})}},
      {{57}, {V(kAnyReply, 19, 4, {4, 9, 0, 1}, kOnes)}},
      {{64}, {V(kAnyReply, 19, 3, {2, 0, 1}, {0, 1, 1})}},
      {{65}, {V(kAnyReply, 19, 3, {2, 0, 1}, {2, 1, 1})}},
      {{66},
       {V(kReply22, 19, 3, {2, 0, 1}, {3, 1, 1}),
        V(kReply23 | kReply47 | kReply51, 7, 3, {0, 0, 0}, kOnes)}},
      {{69}, {V(kAnyReply, 7, 4, {0, 1, 0, 1}, kOnes)}},
      {{70}, {V(kAnyReply, 19, 3, {14, 14, 14}, {0, 0, 0})}},
      {{71}, {V(kAnyReply, 19, 3, {15, 0, 1}, {3, 1, 1})}},
      {{72}, {V(kAnyReply, 19, 3, {16, 0, 1}, {3, 1, 1})}},
      {{73, 77, 99}, {V(kAnyReply, 7, 1, {0}, kOnes)}},
      {{74}, {V(kAnyReply, 7, 2, {0, 1}, {1, K})}},
      {{75}, {V(kAnyReply, 7, 2, {0, 0}, {1, K})}},
      {{76, 100}, {V(kAnyReply, 7, 2, {0, 1}, kOnes)}},
      {{96}, {V(kAnyReply, 7, 4, {0, 1, 12, 12}, kOnes)}},
      {{97}, {V(kAnyReply, 7, 8, {0, 1, 0, 1, 0, 1, 0, 1}, kOnes)}},
      {{98}, {V(kAnyReply, 19, 4, {0, 1, 0, 1}, kOnes)}},
      {{128}, {V(kAnyReply, 19, 1, {12}, {2})}},
      {{129}, {V(kAnyReply, 19, 4, {13, 13, 0, 1}, {0, 0, 1, 1})}},
  };
  return table;
}

// Both tests must pass: a shared length bit and, unless the rule is Any, the matching option. Code
// 6 thus gets six channels with the dew point shown and four without.
bool Fits(const ModelVariant& v, std::uint8_t lengthMask, bool showDewPoint) {
  if ((v.replyLengths & lengthMask) == 0) return false;
  if (v.dewPoint == DewPointRule::On) return showDewPoint;
  if (v.dewPoint == DewPointRule::Off) return !showDewPoint;
  return true;
}

}  // namespace

// Example: code 66 with a 22-byte reply gives type 19, three channels, units 2, 0, 1 and decimals
// 3, 1, 1; with 47 bytes the second variant gives type 7 and units 0, 0, 0.
ModelIdentification IdentifyModel(int modelCode, int replyLength, bool showDewPoint) {
  const int typeByLength = LoggerTypeForReplyLength(replyLength);
  ModelIdentification out;
  out.loggerType = typeByLength;
  out.channelCount = 1;
  out.units.fill(0);
  out.decimals.fill(kKeepDecimals);

  const std::uint8_t mask = MaskOf(replyLength);
  for (const ModelRow& row : Table()) {
    if (std::find(row.codes.begin(), row.codes.end(), modelCode) == row.codes.end()) continue;
    for (const ModelVariant& v : row.variants) {
      if (!Fits(v, mask, showDewPoint)) continue;
      // Code 13 keeps the type of its length: 47 bytes gives 5, 23 bytes gives 7.
      out.loggerType = v.loggerType == kKeepType ? typeByLength : v.loggerType;
      out.channelCount = v.channelCount;
      for (std::size_t i = 0; i < out.units.size(); ++i) {
        out.units[i] = static_cast<std::uint8_t>(v.units[i]);
        // Past the last channel the decimals are set to kKeepDecimals, as the padding zeros would
        // otherwise read as "no decimals".
        out.decimals[i] = i < static_cast<std::size_t>(v.channelCount) ? v.decimals[i] : kKeepDecimals;
      }
      return out;
    }
    // The code was found but nothing fitted, as with an unlisted length; the defaults set above
    // are returned.
    break;
  }
  return out;
}

}  // namespace datrel
