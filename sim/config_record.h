// The configuration the emulated logger keeps: the PC side's record type with an identity of
// its own, so settings holding it stay copyable and comparable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/logger_config.h"
#include "logdata/log_data_set.h"
#include "sim/profiles.h"

namespace datrel::sim {

class ConfigRecord {
 public:
  ConfigRecord() = default;
  ConfigRecord(const ConfigRecord& other);
  ConfigRecord& operator=(const ConfigRecord& other);
  ~ConfigRecord() = default;

  LoggerIdentity& Identity() { return identity_; }
  const LoggerIdentity& Identity() const { return identity_; }
  LoggerConfig& Config() { return config_; }
  const LoggerConfig& Config() const { return config_; }

  bool operator==(const ConfigRecord& other) const;

 private:
  LoggerIdentity identity_;
  LoggerConfig config_{identity_};  // refers to identity_ of this object, never another's
};

// What a logger of the profile's family holds when nothing was set.
ConfigRecord DefaultRecord(const Profile& profile);

// "Field=Value" or "Field[i]=Value" with the record's member names. Empty on success, else
// the reason. Texts take \xNN for any byte and \\ for a backslash.
std::string SetConfigField(ConfigRecord& record, std::string_view assignment);

// The names SetConfigField takes, arrays with their index range, for the usage text.
std::vector<std::string> ConfigFieldNames();

// A text with \xNN escapes as bytes; nullopt on a broken escape.
std::optional<std::string> Unescape(std::string_view text);

}  // namespace datrel::sim
