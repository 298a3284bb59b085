// The logger families and the lookups that the engine, the enabling rules, the window and
// datrel-cli share: a logger type's row, a model's traits, what a connected logger can do.
#pragma once

#include <cstdint>
#include <span>

#include "families/logger_family.h"

namespace datrel {

std::span<const LoggerFamily* const> Families();

// The row of a logger type; types that no family lists get the row of an unknown logger.
const LoggerTypeRow& TypeRowOf(int loggerType);

// The family that lists a logger type; nullptr for types no family lists.
const LoggerFamily* FamilyListing(int loggerType);

// The family whose pane shows a logger type and whose Write it sends; types no family lists
// get FamilyOfUnknownTypes.
const LoggerFamily& FamilyOfType(int loggerType);

// The family whose pane shows loggers of unknown types, and no logger at all: the PV608.
const LoggerFamily& FamilyOfUnknownTypes();

// The family of an id.
const LoggerFamily& FamilyById(ConfigFamily id);

// The ModelTrait bits of a model code; 0 for codes no row lists.
std::uint8_t ModelTraitsOf(int modelCode);

// The Capability bits of a connected logger: its type's, less what its model cannot do.
std::uint16_t CapabilitiesOf(int loggerType, int modelCode);

// How a connected logger's download is requested: Announced for models that announce their
// logs on a type that allows it, otherwise the type's own request.
DownloadRequest DownloadRequestOf(int loggerType, int modelCode);

// The route of a reply command in a type's row, or nullptr when the type ignores it.
const ReplyRoute* RouteFor(const LoggerTypeRow& row, std::uint8_t command);

// Model rows whose logger type is the one the reply length gives; no family lists them.
std::span<const ModelRow> LengthDecidedModels();

// Every row of every family that lists `modelCode`, in registry order.
template <typename Visit>
void ForEachModelRow(int modelCode, Visit&& visit) {
  for (const LoggerFamily* family : Families()) {
    for (const ModelRow& row : family->models) {
      if (row.code == modelCode) visit(row);
    }
  }
  for (const ModelRow& row : LengthDecidedModels()) {
    if (row.code == modelCode) visit(row);
  }
}

}  // namespace datrel
