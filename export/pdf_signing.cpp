/*
 * Adds a visible signature to a PDF as an incremental update and replaces the file in one step.
 * SignPdfFile counts the signature widgets on page 1 to place the new block and to refuse a used
 * name, draws the block, and lets PoDoFo write the update into memory with a gap reserved for the
 * signature. DetachedSignature signs all bytes outside the gap, and its DER is then put into the
 * gap. The byte range must be final before those bytes are read, because it is among them. The
 * file on disk is not touched until all this has succeeded.
 */
#include "export/pdf_signing.h"


#include <openssl/cms.h>
#include <openssl/err.h>
#include <podofo/podofo.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <span>

#include "base/atomic_file.h"
#include "base/regular_file.h"
#include "export/openssl_handles.h"
#include "export/pdf_signature_check.h"

namespace datrel {
namespace {

// Room for the CMS structure: the certificate, its chain and the signed attributes.
constexpr std::size_t kSignatureRoom = 16384;
constexpr const char* kBlockFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
// Blocks of 170 × 64 points along the foot of page 1, three to a row.
constexpr double kBlockWidth = 170, kBlockHeight = 64, kBlockGap = 8, kFootMargin = 24, kSideMargin = 36;
constexpr double kFontSize = 8, kLineStep = 11;


Failure Format(const std::filesystem::path& pdf, const std::string& why) {
  return Failure{FailureKind::Format, "Cannot sign \"" + pdf.string() + "\": " + why + "."};
}

// The detached CMS signature of `data` in DER.
Result<std::string> DetachedSignature(const std::string& data, const SigningCertificate& certificate) {
  UniqueBio in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  // CMS_BINARY takes the bytes as they are; without it line ends would be turned into CRLF and the
  // digest would not match the file.
  constexpr unsigned kFlags = CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP;
  UniqueCms cms(
      in ? CMS_sign(nullptr, nullptr, certificate.Chain(), nullptr, kFlags | CMS_PARTIAL) : nullptr);
  // CMS_PARTIAL left the structure open without a signer, so that this call can name SHA-256 as
  // the digest; CMS_final then digests the data and completes the signature.
  if (!cms || CMS_add1_signer(cms.get(), certificate.Certificate(), certificate.Key(), EVP_sha256(), kFlags) == nullptr ||
      CMS_final(cms.get(), in.get(), nullptr, kFlags) != 1) {
    ERR_clear_error();
    return Failure{FailureKind::Io, "the signature cannot be made with this certificate"};
  }
  // Given a null pointer the encoder allocates the output itself, which is why it goes back
  // through OPENSSL_free after the copy.
  unsigned char* der = nullptr;
  const int size = i2d_CMS_ContentInfo(cms.get(), &der);
  if (size <= 0) return Failure{FailureKind::Io, "the signature cannot be written out"};
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return out;
}

// Signature fields already on the page, to place the new block beside them.
std::size_t SignatureWidgets(PoDoFo::PdfPage& page, const std::string& fieldName, bool& nameTaken) {
  std::size_t count = 0;
  for (int i = 0; i < page.GetNumAnnots(); ++i) {
    PoDoFo::PdfAnnotation* annotation = page.GetAnnotation(i);
    if (annotation == nullptr || annotation->GetType() != PoDoFo::ePdfAnnotation_Widget) continue;
    const PoDoFo::PdfDictionary& d = annotation->GetObject()->GetDictionary();
    const PoDoFo::PdfObject* type = d.GetKey(PoDoFo::PdfName("FT"));
    if (type == nullptr || !type->IsName() || type->GetName() != PoDoFo::PdfName("Sig")) continue;
    // Unsigned fields count too, since their widgets take up a place in the row as well.
    ++count;
    const PoDoFo::PdfObject* name = d.GetKey(PoDoFo::PdfName("T"));
    // Only ever set to true, so the caller must pass it in as false. The loop goes on after a
    // match because the count needs the whole page.
    if (name != nullptr && name->IsString() && name->GetString().GetStringUtf8() == fieldName) nameTaken = true;
  }
  return count;
}

PoDoFo::PdfString Utf8(const std::string& text) {
  // The cast picks the constructor that reads UTF-8; a plain char pointer would select another one
  // with a different encoding.
  return PoDoFo::PdfString(reinterpret_cast<const PoDoFo::pdf_utf8*>(text.c_str()));
}

}  // namespace

Status SignPdfFile(const std::filesystem::path& pdf, const SigningCertificate& certificate,
                   const PdfSignatureRequest& request) {
  std::vector<std::uint8_t> original;
  const RegularFile file = ReadRegularFile(pdf, original, 256u << 20);
  if (!file.ok()) return Status::Failed(FailureKind::Io, "Cannot read \"" + pdf.string() + "\": " + file.Problem() + ".");
  PoDoFo::PdfError::EnableLogging(false);
  PoDoFo::PdfError::EnableDebug(false);
  try {
    PoDoFo::PdfMemDocument doc;
    // The last argument loads the document for an incremental update, which WriteUpdate relies on.
    doc.LoadFromBuffer(reinterpret_cast<const char*>(original.data()), static_cast<long>(original.size()), true);
    if (doc.GetPageCount() < 1) return Format(pdf, "it has no page");
    PoDoFo::PdfPage* page = doc.GetPage(0);
    bool nameTaken = false;
    const std::size_t before = SignatureWidgets(*page, request.fieldName, nameTaken);
    if (nameTaken) return Format(pdf, "it holds a signature named \"" + request.fieldName + "\" already");

    // With four widgets present the block goes to the second place of the second row: x = 36 + 1 *
    // 178 = 214, y = 24 + 1 * 72 = 96.
    const double x = kSideMargin + static_cast<double>(before % 3) * (kBlockWidth + kBlockGap);
    const double y = kFootMargin + static_cast<double>(before / 3) * (kBlockHeight + kBlockGap);
    PoDoFo::PdfAnnotation* widget = page->CreateAnnotation(PoDoFo::ePdfAnnotation_Widget,
                                                           PoDoFo::PdfRect(x, y, kBlockWidth, kBlockHeight));
    widget->SetFlags(PoDoFo::ePdfAnnotationFlags_Print);
    PoDoFo::PdfSignatureField field(widget, doc.GetAcroForm(), &doc);

    // The block: a frame and the lines, drawn in the widget's appearance.
    PoDoFo::PdfXObject appearance(PoDoFo::PdfRect(0, 0, kBlockWidth, kBlockHeight), &doc);
    PoDoFo::PdfPainter painter;
    painter.SetPage(&appearance);
    // The font is read from a fixed path, so it must be installed on the machine that signs.
    PoDoFo::PdfFont* font = doc.CreateFontSubset("LiberationSans", false, false, false,
                                                 PoDoFo::PdfEncodingFactory::GlobalIdentityEncodingInstance(), kBlockFont);
    if (font == nullptr) return Status::Failed(FailureKind::Io, "Cannot sign \"" + pdf.string() + "\": the font " + kBlockFont + " is missing.");
    font->SetFontSize(kFontSize);
    painter.SetFont(font);
    painter.SetStrokeWidth(0.5);
    // Half a point inside the edge, so that the 0.5 point stroke is not clipped by the
    // appearance's box.
    painter.Rectangle(0.5, 0.5, kBlockWidth - 1, kBlockHeight - 1);
    painter.Stroke();
    double line = kBlockHeight - 12;
    for (const std::string& text : request.block) {
      // Baselines run 52, 41, 30, 19 and 8, so the block shows five lines; further ones are
      // dropped without an error.
      if (line < 3) break;
      painter.DrawText(5, line, Utf8(text));
      line -= kLineStep;
    }
    // The painter must be finished before its canvas is used as the field's appearance.
    painter.FinishPage();
    field.SetAppearanceStream(&appearance);
    field.SetFieldName(Utf8(request.fieldName));
    field.SetSignatureReason(Utf8(request.reason));
    field.SetSignatureDate(PoDoFo::PdfDate());
    field.SetSignatureCreator(PoDoFo::PdfName("Datrel"));

    // The signer writes through the device into this buffer, so the whole signed file is built in
    // memory.
    PoDoFo::PdfRefCountedBuffer buffer;
    PoDoFo::PdfOutputDevice device(&buffer);
    PoDoFo::PdfSignOutputDevice signer(&device);
    // Must come before the beacon is fetched: the size fixes the length of the placeholder, which
    // the signer later recognises in the output to learn where the signature goes.
    signer.SetSignatureSize(kSignatureRoom);
    field.SetSignature(*signer.GetSignatureBeacon());
    // Appends the changes behind the original bytes, so the ranges of earlier signatures keep
    // their content.
    doc.WriteUpdate(&signer, true);
    if (!signer.HasSignaturePosition()) return Format(pdf, "the signature has no place in the written file");
    // Puts the real offsets into the byte range. It has to happen before the reading below, as the
    // range is part of what is signed.
    signer.AdjustByteRange();
    signer.Seek(0);
    std::string signedBytes;
    std::vector<char> chunk(64 * 1024);
    // ReadForSignature leaves out the gap by itself and returns 0 at the end.
    for (std::size_t got; (got = signer.ReadForSignature(chunk.data(), chunk.size())) > 0;) {
      signedBytes.append(chunk.data(), got);
    }
    Result<std::string> signature = DetachedSignature(signedBytes, certificate);
    if (!signature) return Status::Failed(FailureKind::Io, "Cannot sign \"" + pdf.string() + "\": " + signature.failure().text + ".");
    // The gap cannot grow any more at this point, because its offsets are already in the signed
    // bytes.
    if (signature->size() > kSignatureRoom) return Format(pdf, "the certificate's chain is too long to fit");
    signer.SetSignature(PoDoFo::PdfData(signature->data(), signature->size()));
    signer.Flush();

    // A view into `buffer`, which must stay alive until the write is done.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(buffer.GetBuffer()), buffer.GetSize());
    const AtomicWriteResult written = WriteFileAtomically(pdf, bytes);
    if (!written.ok()) {
      return Status::Failed(FailureKind::Io, "Cannot write \"" + pdf.string() + "\": " + std::strerror(written.error) + ".");
    }
    return Status::Done();
  } catch (const PoDoFo::PdfError& error) {
    return Format(pdf, std::string("it cannot be read as a PDF (") + PoDoFoErrorText(error.GetError()) + ")");
  }
}

}  // namespace datrel
