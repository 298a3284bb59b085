// One logger family's dialect as the emulator speaks it: the logger types it answers as and
// every reply that differs from family to family, chosen by type, model code and
// identification length. Each family is written from its byte layouts in a file of its own,
// apart from the PC side's decoders, so that the two sides check each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sim/config_forms.h"
#include "sim/log_memory.h"

namespace datrel::sim {

// What the identification tells the PC side about the logger.
struct LoggerCodes {
  int loggerType = 0;
  std::uint8_t model = 0;
  std::size_t identLength = 0;  // the identification reply, whole frame
};

// The replies to the delete requests that the family's PC side accepts.
struct DeleteReplies {
  std::uint8_t toDelete = 0x5A;        // to 0x59
  std::uint8_t toDeleteByCode = 0x73;  // to 0x72
};

// The k-th realtime request reads what the first two channels of record k of the log memory
// hold: temperature 20.0 + 0.1 k and humidity 50 + (k mod 10).
enum class Reading : std::uint8_t { Temperature, Humidity };

// One value of the realtime reply: the reading in tenths × scale + plus, little-endian.
struct RealtimeValue {
  std::size_t offset = 0;  // from the frame start
  std::size_t width = 2;
  Reading reading = Reading::Temperature;
  int scale = 1;
  int plus = 0;
};

struct RealtimeReply {
  std::size_t length = 0;  // whole frame; values that reach the check code are left out
  std::vector<RealtimeValue> values;
};

inline std::vector<ConfigForm> NoConfigForms(const LoggerCodes&) { return {}; }
inline std::optional<WriteForm> NoWriteForm(const LoggerCodes&, std::size_t) { return std::nullopt; }
template <Dialect kDialect>
Dialect Always(const LoggerCodes&, int) {
  return kDialect;
}
inline RecordLayout NoRecords(const LoggerCodes&) { return {}; }
inline std::optional<RecordLayout> NoManualLogs(const LoggerCodes&) { return std::nullopt; }
inline std::optional<RealtimeReply> NoRealtime(const LoggerCodes&) { return std::nullopt; }

// A member left out answers as a logger of no family does.
struct LoggerFamily {
  std::string_view name{};
  std::span<const int> loggerTypes{};  // all the family's types on the PC side
  // Those of them whose deliveries the PC side drops: they answer identification only.
  std::span<const int> ignoredTypes{};
  // The configuration reply forms, the usual one first; none: no configuration read.
  std::vector<ConfigForm> (*configForms)(const LoggerCodes&) = NoConfigForms;
  // What a configuration write of this length carries of what the replies read back;
  // nullopt: the logger keeps its configuration as it was.
  std::optional<WriteForm> (*writeForm)(const LoggerCodes&, std::size_t frameLength) = NoWriteForm;
  // How the log memory goes out; `downloadVariant` is the configuration's DownloadVariant.
  Dialect (*download)(const LoggerCodes&, int downloadVariant) = Always<Dialect::None>;
  // The records of the download frames.
  RecordLayout (*records)(const LoggerCodes&) = NoRecords;
  // The MANU records, sent on 0x5B without data; nullopt: the logger keeps none.
  std::optional<RecordLayout> (*manualRecords)(const LoggerCodes&) = NoManualLogs;
  // Where 0x5A announces the logs, deletes are confirmed with 0x73 whatever this says.
  DeleteReplies deleteReplies{};
  // nullopt: the realtime request stays unanswered.
  std::optional<RealtimeReply> (*realtime)(const LoggerCodes&) = NoRealtime;
  // The configuration carries whole-number offsets: a default with fractions would not come
  // back from a read.
  bool rawOffsets = false;
};

// Each defined in its own file; the registry lists them.
extern const LoggerFamily kPv608Family;
extern const LoggerFamily kKd40Family;
extern const LoggerFamily kPv270Family;
extern const LoggerFamily kGasFamily;
extern const LoggerFamily kKd21Family;
extern const LoggerFamily kKd50Family;
extern const LoggerFamily kKd10Family;
extern const LoggerFamily kPv9000Family;
extern const LoggerFamily kKd22t2Family;
extern const LoggerFamily kKd22t8Family;
extern const LoggerFamily kPv260Family;

}  // namespace datrel::sim
