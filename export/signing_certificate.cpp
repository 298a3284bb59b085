/*
 * Makes, loads and stores a signing certificate through OpenSSL. CreateSelfSigned and LoadPkcs12
 * each fill the key and certificate handles and return an object only when both are set;
 * SaveOwnerOnly and the text methods rely on that. The handles are shared pointers, so copies of
 * one object refer to the same OpenSSL data. CommonName, NotAfter and Sha256Fingerprint return an
 * empty string when OpenSSL cannot deliver the value.
 */
#include "export/signing_certificate.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/atomic_file.h"
#include "base/regular_file.h"
#include "export/openssl_handles.h"

namespace datrel {
namespace {

// The deleters are handed over at reset(), so the header gets by with forward declarations of the
// OpenSSL types.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
// Frees the stack and the certificates in it; freeing the stack alone would leak them.
struct ChainFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct Pkcs12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};

Failure Io(std::string text) { return Failure{FailureKind::Io, std::move(text)}; }

}  // namespace

Result<SigningCertificate> SigningCertificate::CreateSelfSigned(std::string_view commonName, std::string_view login) {
  SigningCertificate c;
  c.key_.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)), KeyFree{});
  c.certificate_.reset(X509_new(), CertFree{});
  // Checked before anything is built, as the calls below use both pointers.
  if (!c.key_ || !c.certificate_) return Io("A signing certificate cannot be made.");
  X509* x = c.certificate_.get();
  // A random serial number, as certificates of one name made twice must differ.
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
  if (!serial || BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x)) == nullptr) {
    return Io("A signing certificate cannot be made.");
  }
  // This name belongs to the certificate and is edited in place, so it is not freed here.
  X509_NAME* name = X509_get_subject_name(x);
  // The length is passed along because a string_view need not end in a zero. A failed entry, such
  // as a common name above OpenSSL's limit of 64 characters, fails the whole creation.
  const auto add = [&](const char* field, std::string_view value) {
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.data()),
                                      static_cast<int>(value.size()), -1, 0) == 1;
  };
  // The order matters: the subject must be complete before it is copied as the issuer, which makes
  // the certificate self-signed, and the signature comes last because it covers all other fields.
  // Version 2 means X.509 v3, as the count starts at zero. The validity is 3650 days of 86400
  // seconds, 315360000 in all, so it ends a few days short of ten calendar years. An empty
  // commonName falls back to the login.
  if (X509_set_version(x, 2) != 1 || X509_gmtime_adj(X509_getm_notBefore(x), 0) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(x), 3650L * 86400) == nullptr || X509_set_pubkey(x, c.key_.get()) != 1 ||
      !add("CN", commonName.empty() ? login : commonName) || (!login.empty() && !add("UID", login)) ||
      X509_set_issuer_name(x, name) != 1 || X509_sign(x, c.key_.get(), EVP_sha256()) == 0) {
    return Io("A signing certificate cannot be made.");
  }
  return c;
}

Result<SigningCertificate> SigningCertificate::LoadPkcs12(const std::filesystem::path& path, std::string_view password) {
  std::vector<std::uint8_t> bytes;
  // The limit of 1 << 20 (1048576 bytes) also keeps the size within the int that the BIO takes.
  const RegularFile file = ReadRegularFile(path, bytes, 1 << 20);
  if (!file.ok()) return Io(path.string() + ": " + file.Problem());
  // The BIO reads from `bytes` without copying, so the vector must outlive it.
  UniqueBio bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  std::unique_ptr<PKCS12, Pkcs12Free> p12(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
  if (!p12) return Failure{FailureKind::Format, path.string() + ": no PKCS#12 file."};
  // OpenSSL wants a zero-terminated password, which a string_view does not promise.
  const std::string pass(password);
  // Checking the MAC before parsing tells a wrong password (Refused) from a file without a usable
  // key (Format). PKCS#12 writers encode an empty password in two ways, so an empty one is tried
  // both as "" and as null.
  if (PKCS12_verify_mac(p12.get(), pass.c_str(), static_cast<int>(pass.size())) != 1 &&
      !(pass.empty() && PKCS12_verify_mac(p12.get(), nullptr, 0) == 1)) {
    return Failure{FailureKind::Refused, path.string() + ": the password is wrong."};
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* chain = nullptr;
  const int parsed = PKCS12_parse(p12.get(), pass.c_str(), &key, &cert, &chain);
  // Ownership is taken before the result is looked at, so whatever the parse returned is freed on
  // the failure path too. The deleters accept null.
  SigningCertificate c;
  c.key_.reset(key, KeyFree{});
  c.certificate_.reset(cert, CertFree{});
  c.chain_.reset(chain, ChainFree{});
  // Empties this thread's OpenSSL error queue, so that a later call does not report leftovers of
  // this parse.
  ERR_clear_error();
  if (parsed != 1 || !c.key_ || !c.certificate_) {
    return Failure{FailureKind::Format, path.string() + ": no key with its certificate."};
  }
  return c;
}

Status SigningCertificate::SaveOwnerOnly(const std::filesystem::path& path) const {
  // The zeros select the library's default algorithms, iteration counts and key type.
  std::unique_ptr<PKCS12, Pkcs12Free> p12(PKCS12_create(nullptr, nullptr, key_.get(), certificate_.get(), chain_.get(),
                                                       0, 0, 0, 0, 0));
  unsigned char* der = nullptr;
  // With a null pointer in `der`, i2d_PKCS12 allocates the buffer itself; it is copied into the
  // vector and must then be released with OPENSSL_free.
  const int size = p12 ? i2d_PKCS12(p12.get(), &der) : -1;
  if (size <= 0) return Status::Failed(FailureKind::Io, "The signing certificate cannot be written out.");
  const std::vector<std::uint8_t> bytes(der, der + size);
  OPENSSL_free(der);
  const AtomicWriteResult written = WriteFileAtomically(path, bytes, {.mode = 0600, .keepExisting = true});
  if (!written.ok()) {
    // With keepExisting, a file already at `path` shows up as EEXIST in the rename step, and only
    // that pair gets the special text.
    const bool there = written.step == AtomicWriteStep::Rename && written.error == EEXIST;
    return Status::Failed(FailureKind::Io, path.string() + ": " +
                                               (there ? std::string("there is a certificate already") : std::strerror(written.error)));
  }
  return Status::Done();
}

std::string CertificateCommonName(X509* certificate) {
  X509_NAME* name = X509_get_subject_name(certificate);
  // Searching from -1 starts before the first entry, so the first common name wins when there are
  // several.
  const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (at < 0) return {};
  unsigned char* utf8 = nullptr;
  const int size = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
  if (size < 0) return {};
  // Built from the returned length, not up to the first zero byte.
  std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(size));
  OPENSSL_free(utf8);
  return text;
}

std::string SigningCertificate::CommonName() const { return CertificateCommonName(certificate_.get()); }

std::string SigningCertificate::NotAfter() const {
  // ASN1_TIME_to_tm yields UTC, hence the fixed suffix; the text takes 23 characters plus the
  // ending zero.
  std::tm when{};
  if (ASN1_TIME_to_tm(X509_get0_notAfter(certificate_.get()), &when) != 1) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &when);
  return text;
}

std::string SigningCertificate::Sha256Fingerprint() const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (X509_digest(certificate_.get(), EVP_sha256(), digest, &size) != 1) return {};
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Each byte gives two digits, high half first: 0xAB gives 10 and 11, so "AB". The 32 bytes of
  // SHA-256 make 95 characters with their 31 colons.
  for (unsigned int i = 0; i < size; ++i) {
    if (i > 0) text += ':';
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

}  // namespace datrel
