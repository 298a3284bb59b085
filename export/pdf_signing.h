// PDF digital signatures on reports (adbe.pkcs7.detached, SHA-256) through PoDoFo and OpenSSL:
// each signature is an incremental update over the whole document as it stands, with a
// visible block on page 1 that is part of the signed bytes, so a second signature leaves the
// first one valid.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "export/signing_certificate.h"

namespace datrel {

struct PdfSignatureRequest {
  std::string fieldName;           // unique in the document: "Reviewed 1"
  std::string reason;              // the signature's meaning and reason, as readers show it
  std::vector<std::string> block;  // the lines of the visible block, UTF-8
};

// Signs the PDF in place: the signed file replaces it whole or not at all. Fails as format
// for a file that is no PDF or holds a field of that name, and as I/O when it cannot be read
// or written.
Status SignPdfFile(const std::filesystem::path& pdf, const SigningCertificate& certificate,
                   const PdfSignatureRequest& request);

}  // namespace datrel
