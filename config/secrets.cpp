/*
 * Keeps the secret settings in a small text file of Name=value lines, with the passwords listed in
 * kPasswords held as salted SHA-256 digests. LoadSecrets hands each line to SetSecret, which
 * accepts a stored digest or a plain password; SaveSecrets writes the same names back with digests
 * in place of passwords. PasswordSetting compares a typed password by digesting it with the stored
 * salt. MakeConfigFolder prepares the folder and is a separate step that SaveSecrets does not
 * call.
 */
#include "config/secrets.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "base/atomic_file.h"
#include "base/regular_file.h"
#include "config/settings.h"
#include "config/sha256.h"

namespace datrel {

namespace {

// Marks a stored digest, as opposed to a plain password; the salt, a colon and the digest in
// hexadecimal follow it.
constexpr std::string_view kPrefix = "sha256:";

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

bool FromHex(std::string_view text, std::uint8_t* out, std::size_t size) {
  // The exact length is required before any indexing: a 32-byte digest needs 64 digits.
  if (text.size() != 2 * size) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < size; ++i) {
    const int hi = nibble(text[2 * i]);
    const int lo = nibble(text[2 * i + 1]);
    // Bytes before the bad digit are already in `out`, so a caller may use it only when the result
    // is true.
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

// The salt goes in as its hexadecimal text, not as decoded bytes. Any change to this layout would
// make the digests already stored stop matching.
std::array<std::uint8_t, 32> Digest(std::string_view salt, std::string_view password) {
  std::string salted(salt);
  salted.push_back(':');
  salted.append(password);
  return Sha256(salted);
}

struct PasswordField {
  const char* name;
  PasswordSetting Settings::*member;
};
// SetSecret and SaveSecrets both walk this table, so a password added here is both read and
// written.
constexpr PasswordField kPasswords[] = {
    {"ExpectedManagementPassword", &Settings::ExpectedManagementPassword},
    {"CalibrationSyncPassword", &Settings::CalibrationSyncPassword},
    {"AdjustPassword", &Settings::AdjustPassword},
};

}  // namespace

// A new salt on each call means the same password gives different stored strings; compare with
// Matches, never by the text from Stored.
PasswordSetting PasswordSetting::FromPassword(std::string_view password) {
  std::random_device random;
  std::uint8_t salt[16];
  for (auto& b : salt) b = static_cast<std::uint8_t>(random());
  PasswordSetting setting;
  setting.salt_ = Hex(salt, sizeof salt);
  setting.digest_ = Digest(setting.salt_, password);
  return setting;
}

std::optional<PasswordSetting> PasswordSetting::Parse(std::string_view stored) {
  // substr on a shorter text returns what there is, so a short value fails the comparison instead
  // of throwing.
  if (stored.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  stored.remove_prefix(kPrefix.size());
  const std::size_t colon = stored.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  PasswordSetting setting;
  setting.salt_ = std::string(stored.substr(0, colon));
  // Everything after the first colon must be the digest, so a second colon or a missing digit
  // makes the whole text unacceptable.
  if (!FromHex(stored.substr(colon + 1), setting.digest_.data(), setting.digest_.size())) {
    return std::nullopt;
  }
  return setting;
}

std::string PasswordSetting::Stored() const {
  return std::string(kPrefix) + salt_ + ":" + Hex(digest_.data(), digest_.size());
}

bool PasswordSetting::Matches(std::string_view text) const {
  const auto digest = Digest(salt_, text);
  std::uint8_t difference = 0;  // no early exit: the time taken says nothing about the digest
  // Differing bits gather by OR, so the result is zero only when all the bytes agree.
  for (std::size_t i = 0; i < digest.size(); ++i) difference |= digest[i] ^ digest_[i];
  return difference == 0;
}

// Each setting is made on first request and kept until the program ends, so the reference stays
// valid and the salt is fixed within one run but new in the next.
const PasswordSetting& FactoryPasswordSetting(FactoryPassword which) {
  switch (which) {
    case FactoryPassword::Management: {
      static const PasswordSetting setting = PasswordSetting::FromPassword("KIRTH");
      return setting;
    }
    case FactoryPassword::CalibrationSync: {
      static const PasswordSetting setting = PasswordSetting::FromPassword("pellun");
      return setting;
    }
    case FactoryPassword::Adjust:
      break;
  }
  static const PasswordSetting setting = PasswordSetting::FromPassword("BQ27VX");
  return setting;
}

std::string SecretsPath(const std::string& configDir) { return configDir + "/secrets"; }

Status SetSecret(Settings& settings, std::string_view name, std::string_view value) {
  for (const PasswordField& field : kPasswords) {
    if (name != field.name) continue;
    if (auto parsed = PasswordSetting::Parse(value)) {
      settings.*field.member = *parsed;
    } else {
      // Text that Parse does not accept is taken as the password itself and digested at once.
      settings.*field.member = PasswordSetting::FromPassword(value);
    }
    return Status::Done();
  }
  if (name == "DatabasePassword") {
    settings.DatabasePassword = std::string(value);
    return Status::Done();
  }
  if (name == "DeleteCode") {
    // FromHex can fail after the first byte, so the digits go to a local copy and DeleteCode
    // changes only when both bytes are good.
    std::uint8_t code[2];
    if (!FromHex(value, code, 2)) {
      return Status::Failed(FailureKind::Usage, "DeleteCode takes four hexadecimal digits");
    }
    settings.DeleteCode[0] = code[0];
    settings.DeleteCode[1] = code[1];
    return Status::Done();
  }
  return Status::Failed(FailureKind::Usage, "no secret setting is called " + std::string(name));
}

Status LoadSecrets(const std::string& configDir, Settings& settings) {
  const std::string path = SecretsPath(configDir);
  // Secrets files are a few lines; anything much longer is no secrets file.
  constexpr std::size_t kMaxBytes = 64 * 1024;
  std::vector<std::uint8_t> bytes;
  const RegularFile file = ReadRegularFile(path, bytes, kMaxBytes);
  if (!file.ok()) {
    // A missing file is no failure: the settings keep the values they came with.
    if (file.error == ENOENT) return Status::Done();
    return Status::Failed(FailureKind::Io, path + (file.notRegular ? " " : ": ") + file.Problem());
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  std::string problems;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in a message matches the line in the file.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    // Only the first equals sign divides the line, so a value may contain more of them.
    const std::size_t equals = line.find('=');
    const Status taken =
        equals == std::string::npos
            ? Status::Failed(FailureKind::Format, "not a Name=value line")
            : SetSecret(settings, std::string_view(line).substr(0, equals),
                        std::string_view(line).substr(equals + 1));
    // A bad line does not stop the reading. Good lines before and after it still take effect, so
    // the settings may have changed even when the result is a failure.
    if (!taken) {
      problems += (problems.empty() ? "" : "\n") + path + ":" + std::to_string(number) + ": " + taken.text();
    }
  }
  if (problems.empty()) return Status::Done();
  return Status::Failed(FailureKind::Format, problems);
}

Status MakeConfigFolder(const std::string& configDir) {
  std::filesystem::path made;
  // Parents are made first: "/a/b" is tried as "/a" and then "/a/b". The root, and the empty part
  // a trailing slash leaves, are skipped.
  for (const std::filesystem::path& part : std::filesystem::path(configDir)) {
    made /= part;
    if (part.empty() || part == "/") continue;
    // The owner-only mode applies to folders made here; those already present keep their rights.
    if (::mkdir(made.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return Status::Failed(FailureKind::Io, made.string() + ": " + std::strerror(errno));
  }
  struct stat info {};
  // EEXIST is also given when the name belongs to a file, so the end result is checked. stat
  // follows links, so a link to a folder is accepted.
  if (::stat(configDir.c_str(), &info) != 0) {
    return Status::Failed(FailureKind::Io, configDir + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) return Status::Failed(FailureKind::Io, configDir + ": " + std::strerror(ENOTDIR));
  return Status::Done();
}

Status SaveSecrets(const std::string& configDir, const Settings& settings) {
  std::ostringstream text;
  for (const PasswordField& field : kPasswords) {
    text << field.name << '=' << (settings.*field.member).Stored() << '\n';
  }
  text << "DatabasePassword=" << settings.DatabasePassword << '\n';
  text << "DeleteCode=" << Hex(settings.DeleteCode, 2) << '\n';
  // Needs a name of its own because the span passed to the write refers to its bytes.
  const std::string body = text.str();

  const std::string path = SecretsPath(configDir);
  // Readable by the owner only, also when an older file had wider rights.
  const AtomicWriteResult written = WriteFileAtomically(
      path, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
      {.mode = 0600});
  // When the temporary file could not be created, the message names that file; later failures name
  // the target.
  if (written.step == AtomicWriteStep::Create) {
    return Status::Failed(FailureKind::Io, written.tempPath.string() + ": " + std::strerror(written.error));
  }
  if (!written.ok()) return Status::Failed(FailureKind::Io, path + ": " + std::strerror(written.error));
  return Status::Done();
}

}  // namespace datrel
