// Parts of one family's dialect that other families answer with too. Each is defined in the
// file of the family it belongs to.
#pragma once

#include <cstdint>

#include "sim/families/family.h"

namespace datrel::sim {

// The write of the KD21 and KD50 families after their time-stamped head: the settings, then the
// limits and offsets by model.
WriteForm KdSettingsWrite(std::uint8_t model, bool kd50);

// The KD40's 100-byte configuration form, which GAS and KD21 loggers also answer with.
ConfigForm Kd40ConfigForm(std::uint8_t model);

// The PV608's packet records, which KD40 and KD22-T8 loggers also send.
RecordLayout Pv608PacketRecords(const LoggerCodes& codes);
// The PV608's MANU records, which GAS and KD21 loggers also keep.
std::optional<RecordLayout> Pv608ManualRecords(const LoggerCodes& codes);

// The PV608's realtime values: temperature and humidity twice, in tenths; KD40 and KD50
// loggers send them too, in frames of their own lengths.
std::vector<RealtimeValue> Pv608Readings();
// The same in 1/10000 units, as type-12 PV608 and GAS loggers send them.
std::vector<RealtimeValue> Pv608FineReadings();

// The KD50's records, which GAS loggers that announce their logs with 0x5A also send.
RecordLayout Kd50Records(const LoggerCodes& codes);

}  // namespace datrel::sim
