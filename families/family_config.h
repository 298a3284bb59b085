// What a logger family is on the configuration side: how its configuration replies decode,
// what its Write sends and checks first, and what its property pane shows. Each family's
// config.cpp fills one FamilyConfig; families/configuration.h picks it by logger type or family.
#pragma once

#include <cstddef>

#include "config/config_decode.h"
#include "config/config_write.h"
#include "config/pane_traits.h"
#include "config/validation.h"

namespace datrel {

// What a family's Write sends, what it checks first, and how it asks and waits.
struct WriteRules {
  WriteLayout (*layout)(const LoggerConfig& config, const WriteContext& context);
  double lowestLogInterval = 2;  // that the Write accepts
  // Where the lowest interval depends on the form the logger answered with; else the above.
  double (*lowestLogIntervalOf)(const LoggerConfig& config) = nullptr;
  // The checks run before the ranges of what the frame carries.
  CheckPlan (*checks)(const LoggerConfig& config);
  SyncPlan sync;
};

struct FamilyConfig {
  // Decodes a configuration reply of one of the family's types into the record. `result`
  // comes with the logger type; the decoder may change it or name another family's pane.
  ConfigReplyStatus (*decode)(const ReplyReader& reply, const ConfigDecodeInput& input,
                              LoggerConfig& config, LogDataSet& data, ConfigDecodeResult& result);
  const WriteRules* write;
  const PaneTraits* pane;
};

// The row of `code` in a table of rows that each name a code (a model, a logger type), or
// `other` where no row names it.
template <typename Row, std::size_t N>
constexpr const Row& RowOf(const Row (&rows)[N], int code, const Row& other) {
  for (const Row& row : rows) {
    if (row.code == code) return row;
  }
  return other;
}

}  // namespace datrel
