// Passwords the program compares with, kept as salted hashes, and the codes it must send,
// kept in a per-user file readable by its owner only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace datrel {

struct Settings;

class PasswordSetting {
 public:
  // A salted hash of `password`, with a fresh random salt.
  static PasswordSetting FromPassword(std::string_view password);
  // The stored form "sha256:<salt hex>:<digest hex>"; nullopt when it is not one.
  static std::optional<PasswordSetting> Parse(std::string_view stored);

  std::string Stored() const;
  bool Matches(std::string_view text) const;

 private:
  std::string salt_;
  std::array<std::uint8_t, 32> digest_{};
};

// The factory values of the compared passwords ("KIRTH", "pellun", "BQ27VX"), each hashed once
// per run with a random salt: every Settings starts from them, and a fresh salt from the
// system's random source for each made settings costly to create.
enum class FactoryPassword { Management, CalibrationSync, Adjust };
const PasswordSetting& FactoryPasswordSetting(FactoryPassword which);

// The file that holds them: "<config dir>/secrets", lines "Name=value".
std::string SecretsPath(const std::string& configDir);

// Reads the file into `settings`; a missing file leaves the defaults. Fails as I/O for a file
// that cannot be read, as format for lines it does not understand (the rest is read).
Status LoadSecrets(const std::string& configDir, Settings& settings);

// Creates the configuration folder and any missing folder above it (a user who never ran the
// program has no ~/.config), each new one for its owner only. Fails as I/O with
// "<folder>: <reason>" for the folder that could not be made.
Status MakeConfigFolder(const std::string& configDir);

// Writes every secret setting, the file readable and writable by its owner only.
Status SaveSecrets(const std::string& configDir, const Settings& settings);

// Sets one secret by name ("ExpectedManagementPassword", "CalibrationSyncPassword",
// "AdjustPassword", "DatabasePassword", "DeleteCode" as four hex digits); an unknown name or
// a bad code is wrong usage.
Status SetSecret(Settings& settings, std::string_view name, std::string_view value);

}  // namespace datrel
