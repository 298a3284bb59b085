/*
 * Answers questions about a connected logger by linear search through constant tables, so lookups
 * share no changing state and need no call order. A type number leads to its family and row, a
 * model code to its traits, and the capability and download lookups combine the two. Searches by
 * type or id stop at the first match and fall back to a default row or family, while traits gather
 * over every matching model row.
 */
#include "families/registry.h"

#include <array>

#include "families/families.h"

namespace datrel {

namespace {

// The order counts: with a type listed twice the earlier family wins. The size must equal the
// number of entries, as a larger one would leave null pointers that the loops dereference.
constexpr std::array<const LoggerFamily*, 11> kFamilies{
    &kPv608Family, &kKd40Family,  &kPv270Family,  &kGasFamily,    &kKd21Family,  &kKd50Family,
    &kKd10Family,  &kPv9000Family, &kKd22T2Family, &kKd22T8Family, &kPv260Family};

// Types no family lists: their replies are refused, their requests go out as the defaults say.
constexpr LoggerTypeRow kUnknownType{
    .loggerType = 0, .capabilities = kCanRealtime, .receive = ReceiveKind::Unknown};

// Models whose logger type is the one the reply length gives.
constexpr ModelRow kLengthDecided[] = {
    {.code = 13, .channelCount = 3, .units = {0, 1, 7}},
};

}  // namespace

std::span<const LoggerFamily* const> Families() { return kFamilies; }

std::span<const ModelRow> LengthDecidedModels() { return kLengthDecided; }

const LoggerTypeRow& TypeRowOf(int loggerType) {
  if (const LoggerFamily* family = FamilyListing(loggerType)) {
    for (const LoggerTypeRow& row : family->types) {
      if (row.loggerType == loggerType) return row;
    }
  }
  return kUnknownType;
}

const LoggerFamily* FamilyListing(int loggerType) {
  for (const LoggerFamily* family : kFamilies) {
    for (const LoggerTypeRow& row : family->types) {
      if (row.loggerType == loggerType) return family;
    }
  }
  return nullptr;
}

const LoggerFamily& FamilyOfUnknownTypes() { return kPv608Family; }

const LoggerFamily& FamilyOfType(int loggerType) {
  const LoggerFamily* family = FamilyListing(loggerType);
  return family != nullptr ? *family : FamilyOfUnknownTypes();
}

const LoggerFamily& FamilyById(ConfigFamily id) {
  for (const LoggerFamily* family : kFamilies) {
    if (family->id == id) return *family;
  }
  return FamilyOfUnknownTypes();
}

// Bits are joined over all rows of the code, so one row with kNoRealtime is enough to withdraw
// realtime whatever the logger type.
std::uint8_t ModelTraitsOf(int modelCode) {
  std::uint8_t traits = 0;
  ForEachModelRow(modelCode, [&](const ModelRow& row) { traits |= row.traits; });
  return traits;
}

std::uint16_t CapabilitiesOf(int loggerType, int modelCode) {
  std::uint16_t capabilities = TypeRowOf(loggerType).capabilities;
  if (ModelTraitsOf(modelCode) & kNoRealtime) capabilities &= ~kCanRealtime;
  return capabilities;
}

DownloadRequest DownloadRequestOf(int loggerType, int modelCode) {
  const LoggerTypeRow& row = TypeRowOf(loggerType);
  // Both must agree: the trait changes nothing on a type whose row leaves modelMayAnnounce off.
  if (row.modelMayAnnounce && (ModelTraitsOf(modelCode) & kAnnouncesDownload)) {
    return DownloadRequest::Announced;
  }
  return row.downloadRequest;
}

const ReplyRoute* RouteFor(const LoggerTypeRow& row, std::uint8_t command) {
  for (const ReplyRoute& route : row.routes) {
    if (route.command == command) return &route;
  }
  return nullptr;
}

}  // namespace datrel
