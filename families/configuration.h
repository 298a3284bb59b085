// The configuration of a connected logger through its family: the reply decode, the write
// frame, the checks and ranges of a Write, and the property pane. Each picks the family of a
// logger type or pane and runs what the family's config.cpp holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/config_decode.h"
#include "config/config_fields.h"
#include "config/config_write.h"
#include "config/field_ranges.h"
#include "config/panes.h"
#include "config/validation.h"
#include "logdata/log_data_set.h"

namespace datrel {

// ---- replies ----

// Decodes `reply` (the whole frame) by the layout of its logger type and length. Reads only
// bytes inside `reply`: fields that a short reply does not reach keep their values. Where a
// layout carries the temperature unit, channel units of `data` follow it. Types whose
// deliveries are dropped, and types no family lists, decode nothing.
ConfigDecodeResult ParseConfigReply(std::span<const std::uint8_t> reply,
                                    const ConfigDecodeInput& input, LoggerConfig& config,
                                    LogDataSet& data);

// ---- the Write ----

// What BuildConfigWrite would send of the record, field by field, in frame order; a field sent
// twice appears once, with the values both places hold.
std::vector<CarriedNumber> CarriedNumbers(ConfigFamily family, const LoggerConfig& config,
                                          const WriteContext& context);

// Builds the family's configuration write (command 0x55) in `tx`. The KD50, KD22-T8 and KD10
// layouts depend on ModelCode or DownloadVariant. The PV260 write sets TemperatureUnit to 1 in
// the record. False when the frame cannot be built.
bool BuildConfigWrite(ConfigFamily family, LoggerConfig& config, const WriteContext& context,
                      const LocalTime& now, FrameBuffer& tx);

// The range of field[index] for the family's Write (config/field_ranges.h); the logging
// interval starts at 1 on the PV608 and KD40, whose Write accepts 1, and at 10 on a KD10 that
// answered without a sampling interval. The pane's Logging Interval hint names this range.
FieldRange RangeOf(ConfigFamily family, const LoggerConfig& config, const WriteContext& context,
                   NumberField field, std::size_t index = 0);

// How much of the Name the family's Write carries: its 24 bytes, or 12 characters where the
// logger keeps its name as UTF-16LE.
TextLimit NameLimitOf(ConfigFamily family, const LoggerConfig& config, const WriteContext& context);

// The target of datrel-cli's edits: the ranges and the name limit of the family's Write,
// offsets in the unit its pane shows.
EditTarget EditTargetFor(ConfigFamily family, const WriteContext& context);

// The plan of a family's Write.
SyncPlan SyncPlanFor(ConfigFamily family, const LoggerConfig& config);

// Runs the family's checks in order, then checks every number the write frame carries
// against its range. Refused with the text for the message dialog; done when every check
// passed and the frame may be sent.
Status ValidateConfig(ConfigFamily family, const LoggerConfig& config,
                                          const ValidationContext& context);

// ---- the property pane ----

// Creates the pane of a family: buttons, categories and items, no values. The PV270 and
// KD22-T2 panes decide here, once, whether the SN is editable.
PaneModel BuildPane(ConfigFamily family, const PaneContext& context);

// The alarm limits of the record, in whole channel units, for the channels whose limit items
// the family's pane shows; the others have none.
std::array<AlarmLimits, kMaxChannels> ConfiguredAlarmLimits(ConfigFamily family, const LoggerConfig& config,
                                                            const PaneContext& context);

// Copies the record into the items and applies the read-only and visibility rules.
void RefreshPane(PaneModel& pane, const LoggerConfig& config, const PaneContext& context);

// Stores an edited item's text into the record. The edited item's value becomes what the
// record now holds; a refused edit (FailureKind::Refused) leaves the item and the record as
// they were. Items that are missing, read-only or hidden refuse every edit without a text. A number outside the range of the
// logger's Write (the family of its type; a KD10 shown in the PV260 pane writes as a KD10) is
// refused with the range's text as the message; texts go into the record in GBK, cut between
// characters to what the logger holds (the item's note then says so), and items show UTF-8.
Result<PaneEdit> ApplyEdit(PaneModel& pane, int itemId, const std::string& text, LoggerConfig& config,
                     const PaneContext& context);

}  // namespace datrel
