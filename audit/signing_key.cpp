/*
 * Wraps an Ed25519 key of OpenSSL for signing audit entries and for checking them. Whether a key
 * is generated, read from a PEM file or rebuilt from hex, it passes through Adopt, which takes
 * ownership, checks the type and keeps the public half as hex. Sign needs a key adopted with its
 * private half, while Verifies works with either kind. LoadOrCreate is the one path that writes
 * files, the private key first and the public one after it.
 */
#include "audit/signing_key.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/atomic_file.h"
#include "base/regular_file.h"

namespace datrel {
namespace {

// Sizes in bytes, fixed by Ed25519; the hex texts are twice as long.
constexpr std::size_t kPublicSize = 32;
constexpr std::size_t kSignatureSize = 64;

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Takes lowercase digits only, so that a byte has one spelling, the one Hex writes: "a7" gives 10
// * 16 + 7 = 167, "A7" is refused. An empty text succeeds with no bytes, which is why callers
// check the size too. After a bad digit `out` holds the bytes read so far.
bool FromHex(std::string_view hex, std::vector<std::uint8_t>& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  const auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return true;
}

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

Failure Io(std::string text) { return Failure{FailureKind::Io, std::move(text)}; }

// A PEM text of the key's private or public half.
Result<std::string> Pem(EVP_PKEY* key, bool privateHalf) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio) return Io("No memory for the signing key.");
  // Without a cipher the private half is written as unencrypted PEM; LoadOrCreate gives its file
  // the mode 0600.
  const int written = privateHalf ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                                  : PEM_write_bio_PUBKEY(bio.get(), key);
  if (written != 1) return Io("The signing key cannot be written out.");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // The memory BIO owns the bytes and frees them on return, so they are copied out by length.
  return std::string(data, static_cast<std::size_t>(size));
}

AtomicWriteResult Write(const std::filesystem::path& path, const std::string& text, mode_t mode,
                        bool keepExisting) {
  return WriteFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                             {.mode = mode, .keepExisting = keepExisting});
}

}  // namespace

void SigningKey::Free::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

// Takes over `key` before the first check, so that the failure paths free it too; callers must
// rule out null beforehand and must not free it themselves. `canSign` is the caller's statement of
// which half was loaded and is not tested here.
Result<SigningKey> SigningKey::Adopt(evp_pkey_st* key, bool canSign) {
  SigningKey k;
  // The deleter is given explicitly because an OpenSSL key must go back through EVP_PKEY_free, not
  // delete. Copies of a SigningKey share the one key.
  k.key_.reset(key, Free{});
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_ED25519) {
    return Failure{FailureKind::Format, "The signing key is no Ed25519 key."};
  }
  std::uint8_t raw[kPublicSize];
  // Holds the buffer's size on the way in and the number of bytes written on the way out.
  std::size_t size = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1 || size != kPublicSize) {
    return Failure{FailureKind::Format, "The signing key has no public half."};
  }
  k.publicHex_ = Hex(raw, size);
  k.canSign_ = canSign;
  return k;
}

Result<SigningKey> SigningKey::Generate() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (key == nullptr) return Io("A signing key cannot be made.");
  return Adopt(key, true);
}

Result<SigningKey> SigningKey::LoadOrCreate(const std::filesystem::path& privatePath) {
  const std::string name = privatePath.string();
  std::vector<std::uint8_t> bytes;
  const RegularFile file = ReadRegularFile(privatePath, bytes, 64 * 1024);
  // Only a file that does not exist leads on to making a key. Any other failure ends here, so that
  // a key which cannot be read at the moment is not replaced by a new one.
  if (!file.ok() && file.error != ENOENT) return Io(name + ": " + file.Problem());
  if (file.ok()) {
    struct stat info {};
    // The mask 077 covers all permissions of group and others: 0640 leaves 040 and is refused,
    // 0600 leaves 0 and passes.
    if (::stat(privatePath.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
      return Failure{FailureKind::Format, name + ": others may read the signing key; it is not used."};
    }
    // The BIO reads straight from `bytes` without copying, so the vector must outlive it.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (key == nullptr) return Failure{FailureKind::Format, name + ": no signing key."};
    return Adopt(key, true);
  }
  Result<SigningKey> made = Generate();
  if (!made) return made;
  // Both texts are made before either file is written, so a key that cannot be written out leaves
  // no file behind.
  const Result<std::string> privatePem = Pem(made->key_.get(), true);
  const Result<std::string> publicPem = Pem(made->key_.get(), false);
  if (!privatePem) return privatePem.failure();
  if (!publicPem) return publicPem.failure();
  // Another process may make the key at the same moment: the first one stays, and is read.
  const AtomicWriteResult written = Write(privatePath, *privatePem, 0600, true);
  // The second call finds the other process's file and loads it; the key made here is dropped, so
  // both programs sign with the same one.
  if (written.step == AtomicWriteStep::Rename && written.error == EEXIST) return LoadOrCreate(privatePath);
  if (!written.ok()) return Io(name + ": " + std::strerror(written.error));
  const std::string publicName = name + ".pub";
  // Unlike the private file, an existing ".pub" is replaced, so that one left from an earlier key
  // does not stay beside the new key.
  if (const AtomicWriteResult pub = Write(publicName, *publicPem, 0644, false); !pub.ok()) {
    return Io(publicName + ": " + std::strerror(pub.error));
  }
  return made;
}

Result<SigningKey> SigningKey::LoadPublic(const std::filesystem::path& publicPath) {
  std::vector<std::uint8_t> bytes;
  const RegularFile file = ReadRegularFile(publicPath, bytes, 64 * 1024);
  // A missing file is a failure here; nothing is created.
  if (!file.ok()) return Io(publicPath.string() + ": " + file.Problem());
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (key == nullptr) return Failure{FailureKind::Format, publicPath.string() + ": no public key."};
  return Adopt(key, false);
}

Result<SigningKey> SigningKey::FromPublicHex(std::string_view hex) {
  std::vector<std::uint8_t> raw;
  // The size check is needed besides FromHex, which accepts any even number of digits: 62 digits
  // decode well but give 31 bytes.
  if (!FromHex(hex, raw) || raw.size() != kPublicSize) {
    return Failure{FailureKind::Format, "\"" + std::string(hex) + "\" is no public key."};
  }
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size());
  if (key == nullptr) return Failure{FailureKind::Format, "\"" + std::string(hex) + "\" is no public key."};
  return Adopt(key, false);
}

Result<std::string> SigningKey::Sign(std::string_view message) const {
  // This also stops a default-constructed SigningKey, so no null key reaches OpenSSL.
  if (!canSign_) return Io("This key cannot sign: it is a public key.");
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  std::uint8_t signature[kSignatureSize];
  std::size_t size = sizeof signature;
  // No digest is named because Ed25519 does its own hashing; for the same reason the message goes
  // in whole, in one call.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    return Io("The entry cannot be signed.");
  }
  return Hex(signature, size);
}

// Gives false alike for an absent key, malformed hex, a wrong length and a signature that does not
// match, so a caller cannot tell these apart.
bool SigningKey::Verifies(std::string_view message, std::string_view signatureHex) const {
  std::vector<std::uint8_t> signature;
  if (!key_ || !FromHex(signatureHex, signature) || signature.size() != kSignatureSize) return false;
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  // OpenSSL answers 1 for a match, 0 for a mismatch and may answer a negative number on error, so
  // the result is compared with 1 and not taken as a truth value.
  return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key_.get()) == 1 &&
         EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace datrel
