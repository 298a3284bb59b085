// A person's signing certificate for reports: a PKCS#12 file the site issued, or one made here
// on first use (self-signed, in the person's full name). Kept as a PKCS#12 file readable by
// its owner only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

struct evp_pkey_st;
struct x509_st;
struct stack_st_X509;

namespace datrel {

// The subject's common name of a certificate, UTF-8; empty when it has none.
std::string CertificateCommonName(x509_st* certificate);

class SigningCertificate {
 public:
  // A self-signed certificate for `commonName` (RSA 2048, SHA-256, ten years), the login in
  // its subject's UID.
  static Result<SigningCertificate> CreateSelfSigned(std::string_view commonName, std::string_view login);
  // A PKCS#12 file with its password; fails as refused for a wrong password and as format for
  // a file that holds no key with its certificate.
  static Result<SigningCertificate> LoadPkcs12(const std::filesystem::path& path, std::string_view password);

  // Writes the key and certificate as PKCS#12 without a password, readable by its owner only;
  // never replaces a file (fails as I/O when there is one).
  Status SaveOwnerOnly(const std::filesystem::path& path) const;

  std::string CommonName() const;
  std::string NotAfter() const;           // "2037-01-05 02:30:00 UTC"
  std::string Sha256Fingerprint() const;  // "AB:CD:..."

  evp_pkey_st* Key() const { return key_.get(); }
  x509_st* Certificate() const { return certificate_.get(); }
  stack_st_X509* Chain() const { return chain_.get(); }

 private:
  std::shared_ptr<evp_pkey_st> key_;
  std::shared_ptr<x509_st> certificate_;
  std::shared_ptr<stack_st_X509> chain_;  // the issuers that came with an imported file
};

}  // namespace datrel
