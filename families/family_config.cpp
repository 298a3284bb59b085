/*
 * Copies the identity fields at fixed offsets of a configuration reply into the logger's record.
 */
#include "families/family_config.h"

#include "base/codepage.h"

namespace datrel {

namespace {
constexpr std::size_t kIdOffset = 4;
constexpr std::size_t kNameOffset = 16;
constexpr std::size_t kModelTextOffset = 41;
}  // namespace

void DecodeHead(const ReplyReader& r, std::size_t modelChars, LoggerConfig& c, NameCoding coding) {
  LoggerIdentity& id = c.identity;
  r.Bytes(kIdOffset, id.LoggerId);
  // A reply too short for the whole name field leaves the earlier name uncleared.
  if (r.Has(kNameOffset, kNameSize)) {
    id.Name.fill(0);
    if (coding == NameCoding::Utf16ToGbk) {
      Utf16LeToGbk(r.Sub(kNameOffset, kNameSize), std::span(id.Name.data(), kNameSize));
    } else {
      r.Bytes(kNameOffset, id.Name.data(), kNameSize);
    }
  }
  std::uint8_t model = 0;
  if (r.U8(kModelOffset, model)) id.ModelCode = model;
  // From 41, 6 characters end before 47 and 8 before 49, where the family's decoder reads on.
  r.Bytes(kModelTextOffset, c.ModelText.data(), modelChars);
}

}  // namespace datrel
