// SHA-256 through OpenSSL: salted hashes of compared passwords, and the fingerprints of files
// that reports, the audit trail and signatures name.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace datrel {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::string_view data);

// The digest of a regular file's bytes, read in pieces; fails as I/O naming the file.
Result<Sha256Digest> Sha256OfFile(const std::filesystem::path& path);

// 64 lower-case hex digits.
std::string HexText(const Sha256Digest& digest);

}  // namespace datrel
