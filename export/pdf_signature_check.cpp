/*
 * Finds the signature fields of a PDF with PoDoFo and verifies each one's CMS structure with
 * OpenSSL over the byte range it names. CheckPdfSignatures loads the file and
 * CheckPdfSignatureBytes walks the document's objects, passing each signature dictionary to Check
 * along with the raw file bytes. The results are then ordered by where the signed bytes end. A
 * signature that does not hold gets a `problem` in its own entry and the others are still checked,
 * while a file that cannot be read or an error thrown by PoDoFo fails the whole call.
 */
#include "export/pdf_signature_check.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <podofo/podofo.h>

#include <algorithm>
#include <memory>

#include "base/regular_file.h"
#include "export/openssl_handles.h"
#include "export/signing_certificate.h"

namespace datrel {
namespace {

// Frees the stack alone: CMS_get0_signers lends the certificates in it, which stay the property of
// the CMS structure.
struct CertStackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};

// "D:20270105030000+01'00'" as "2027-01-05 03:00:00 +01:00"; other texts as they are.
std::string PdfDateText(const std::string& date) {
  const std::string d = date.rfind("D:", 0) == 0 ? date.substr(2) : date;
  // When all characters are digits the search gives npos, which is not below 14 and so passes.
  // "D:2027" is too short and comes back unchanged.
  if (d.size() < 14 || d.find_first_not_of("0123456789") < 14) return date;
  std::string text = d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + d.substr(8, 2) + ":" +
                     d.substr(10, 2) + ":" + d.substr(12, 2);
  const std::string zone = d.substr(14);
  if (zone.rfind("Z", 0) == 0) return text + " UTC";
  // Skips the apostrophe at index 3: "+01'00'" gives "+01" and "00".
  if (zone.size() >= 6 && (zone[0] == '+' || zone[0] == '-')) return text + " " + zone.substr(0, 3) + ":" + zone.substr(4, 2);
  return text;
}

std::string TextOf(const PoDoFo::PdfDictionary& d, const char* key) {
  // A key that is missing or holds something other than a string gives an empty text, so an absent
  // reason or date is no error.
  const PoDoFo::PdfObject* o = d.GetKey(PoDoFo::PdfName(key));
  return o != nullptr && (o->IsString() || o->IsHexString()) ? o->GetString().GetStringUtf8() : std::string();
}

struct Found {
  PdfSignatureCheck check;
  std::int64_t end = 0;  // where its signed bytes end, to order the signatures
};

void Check(std::span<const std::uint8_t> file, const PoDoFo::PdfDictionary& sig, Found& out) {
  // Filled step by step with early returns: `valid` stays false until the verification, and `end`
  // stays 0 until the byte range is accepted, so entries with an unusable range sort first.
  PdfSignatureCheck& c = out.check;
  c.reason = TextOf(sig, "Reason");
  c.time = PdfDateText(TextOf(sig, "M"));
  const PoDoFo::PdfObject* range = sig.GetKey(PoDoFo::PdfName("ByteRange"));
  const PoDoFo::PdfObject* contents = sig.GetKey(PoDoFo::PdfName("Contents"));
  if (range == nullptr || !range->IsArray() || range->GetArray().size() != 4 || contents == nullptr ||
      !(contents->IsString() || contents->IsHexString())) {
    c.problem = "it has no signed byte range";
    return;
  }
  std::int64_t r[4];
  for (int i = 0; i < 4; ++i) {
    const PoDoFo::PdfObject& v = range->GetArray()[i];
    // -1 marks an entry that is no number; the range test below refuses it in each of the four
    // places.
    r[i] = v.IsNumber() ? v.GetNumber() : -1;
  }
  const auto size = static_cast<std::int64_t>(file.size());
  // The signed parts are [0, r[1]) and [r[2], r[2] + r[3]), with the signature in the gap between.
  // Comparing r[3] with size - r[2] avoids a sum that could overflow.
  if (r[0] != 0 || r[1] < 0 || r[2] < r[1] || r[3] < 0 || r[2] > size || r[3] > size - r[2]) {
    c.problem = "its byte range lies outside the file";
    return;
  }
  out.end = r[2] + r[3];
  // In a file of 1000 bytes the range 0 400 600 400 ends at 1000 and covers it all. An update
  // appended later makes the file longer, and the same signature then covers an earlier state.
  c.wholeDocument = out.end == size;
  std::string data(reinterpret_cast<const char*>(file.data()), static_cast<std::size_t>(r[1]));
  data.append(reinterpret_cast<const char*>(file.data() + r[2]), static_cast<std::size_t>(r[3]));

  const PoDoFo::PdfString& der = contents->GetString();
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.GetString());
  // The decoder moves `bytes` forward and stops at the end of the structure, so padding behind it
  // in the reserved room does no harm.
  UniqueCms cms(d2i_CMS_ContentInfo(nullptr, &bytes, static_cast<long>(der.GetLength())));
  if (!cms) {
    c.problem = "its signature is no CMS structure";
    // OpenSSL queues its errors per thread; left there, they could be taken for those of a later
    // call.
    ERR_clear_error();
    return;
  }
  // The memory BIO reads `data` in place, so `data` must live until the verification is over.
  UniqueBio in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  // Whether the certificate is trusted is not this check's: a reader weighs it on its own.
  c.valid = in && CMS_verify(cms.get(), nullptr, nullptr, in.get(), nullptr,
                              CMS_DETACHED | CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
  ERR_clear_error();
  if (!c.valid) c.problem = "the signed bytes do not match the signature";
  // The verification finds the signer's certificate among those the signature carries.
  std::unique_ptr<STACK_OF(X509), CertStackFree> signers(CMS_get0_signers(cms.get()));
  if (signers && sk_X509_num(signers.get()) > 0) c.signer = CertificateCommonName(sk_X509_value(signers.get(), 0));
}

}  // namespace

std::string PoDoFoErrorText(int code) {
  // Many of the library's codes have no text of their own.
  const char* text = PoDoFo::PdfError::ErrorMessage(static_cast<PoDoFo::EPdfError>(code));
  return text != nullptr && *text != '\0' ? std::string(text) : "PDF error " + std::to_string(code);
}

Result<std::vector<PdfSignatureCheck>> CheckPdfSignatures(const std::filesystem::path& pdf) {
  std::vector<std::uint8_t> file;
  const RegularFile opened = ReadRegularFile(pdf, file, 256u << 20);
  if (!opened.ok()) return Failure{FailureKind::Io, "Cannot read \"" + pdf.string() + "\": " + opened.Problem() + "."};
  return CheckPdfSignatureBytes(file, pdf.string());
}

Result<std::vector<PdfSignatureCheck>> CheckPdfSignatureBytes(std::span<const std::uint8_t> file,
                                                              const std::string& name) {
  PoDoFo::PdfError::EnableLogging(false);
  PoDoFo::PdfError::EnableDebug(false);
  std::vector<Found> found;
  try {
    PoDoFo::PdfMemDocument doc;
    doc.LoadFromBuffer(reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()));
    // Signature fields, wherever the form keeps them: their /V is the signature dictionary.
    for (PoDoFo::PdfObject* object : doc.GetObjects()) {
      if (object == nullptr || !object->IsDictionary()) continue;
      const PoDoFo::PdfDictionary& d = object->GetDictionary();
      const PoDoFo::PdfObject* type = d.GetKey(PoDoFo::PdfName("FT"));
      if (type == nullptr || !type->IsName() || type->GetName() != PoDoFo::PdfName("Sig")) continue;
      const PoDoFo::PdfObject* value = d.GetKey(PoDoFo::PdfName("V"));
      // /V is often a reference, which GetKey returns unresolved. A field without a value is not
      // signed yet and is left out.
      if (value != nullptr && value->IsReference()) value = doc.GetObjects().GetObject(value->GetReference());
      if (value == nullptr || !value->IsDictionary()) continue;
      Found f;
      f.check.field = TextOf(d, "T");
      Check(file, value->GetDictionary(), f);
      found.push_back(std::move(f));
    }
  } catch (const PoDoFo::PdfError& error) {
    return Failure{FailureKind::Format, "Cannot read \"" + name + "\" as a PDF: " +
                                            PoDoFoErrorText(error.GetError()) + "."};
  }
  // Each incremental signature covers a longer stretch of the file than the one before, so the end
  // offset gives the signing order.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.end < b.end; });
  std::vector<PdfSignatureCheck> checks;
  for (Found& f : found) checks.push_back(std::move(f.check));
  return checks;
}

}  // namespace datrel
