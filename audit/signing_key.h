// The installation's key that signs each audit entry (Ed25519 through OpenSSL), so that a trail
// rewritten whole, chain and all, is still found out: the private key is readable by its owner
// only, the public key beside it by anyone who checks the trail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

struct evp_pkey_st;

namespace datrel {

class SigningKey {
 public:
  SigningKey() = default;

  // The key in `privatePath` (PEM), made there at first use with its public half in
  // `privatePath` + ".pub". Fails as I/O when it cannot be read or made, and as format for a
  // file that holds no Ed25519 key or one that others may read.
  static Result<SigningKey> LoadOrCreate(const std::filesystem::path& privatePath);
  // A public key alone, for checking: the ".pub" file, or hex text as entries carry it.
  static Result<SigningKey> LoadPublic(const std::filesystem::path& publicPath);
  static Result<SigningKey> FromPublicHex(std::string_view hex);
  // A new key that lives in memory only, for tests and for checking what another key did.
  static Result<SigningKey> Generate();

  bool CanSign() const { return canSign_; }
  // The 32-byte public key as 64 hex digits.
  const std::string& PublicHex() const { return publicHex_; }
  // The signature of `message` as 128 hex digits; fails as I/O when there is no private key.
  Result<std::string> Sign(std::string_view message) const;
  bool Verifies(std::string_view message, std::string_view signatureHex) const;

 private:
  struct Free {
    void operator()(evp_pkey_st* key) const;
  };
  static Result<SigningKey> Adopt(evp_pkey_st* key, bool canSign);

  std::shared_ptr<evp_pkey_st> key_;
  bool canSign_ = false;
  std::string publicHex_;
};

}  // namespace datrel
