/*
 * Computes SHA-256 digests of memory and of files, and writes them as hex. Text in memory is
 * hashed in one call, while a file is fed to a digest context chunk by chunk, so its size does not
 * affect memory use. File problems come back as failures that carry the path.
 */
#include "config/sha256.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/regular_file.h"

namespace datrel {
namespace {

// Lets unique_ptr release the context on every return path of Sha256OfFile.
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

}  // namespace

Sha256Digest Sha256(std::string_view data) {
  Sha256Digest digest{};
  unsigned int size = 0;
  // Fails only when the library cannot allocate, which nothing here could go on from.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) std::abort();
  return digest;
}

Result<Sha256Digest> Sha256OfFile(const std::filesystem::path& path) {
  const auto failed = [&](const std::string& why) {
    return Failure{FailureKind::Io, "Cannot read \"" + path.string() + "\": " + why + "."};
  };
  RegularFile file = OpenRegularFile(path);
  if (!file.ok()) return failed(file.Problem());
  DigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return failed("no memory for its digest");
  std::vector<std::uint8_t> chunk(64 * 1024);
  for (;;) {
    const ssize_t got = ::read(file.fd.Get(), chunk.data(), chunk.size());
    // A signal interrupted the read before any bytes arrived, so the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed(std::strerror(errno));
    // Zero bytes means end of file; an empty file gets here at once and yields the digest of no
    // data.
    if (got == 0) break;
    if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got)) != 1) return failed("its digest failed");
  }
  Sha256Digest digest{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1) return failed("its digest failed");
  return digest;
}

std::string HexText(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (const std::uint8_t b : digest) {
    // The high half comes first and each byte gives two digits, so 0x0A becomes "0a".
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace datrel
