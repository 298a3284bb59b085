// Checking the signatures of a PDF as any reader does: each signature's bytes against its
// CMS, who signed (the certificate's name), when, its meaning, and whether it covers the whole
// file or an earlier state of it. The trust in the certificate is the reader's to decide.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace datrel {

struct PdfSignatureCheck {
  std::string field;       // the signature field's name
  bool valid = false;      // the signed bytes match the signature
  std::string signer;      // the certificate's common name
  std::string time;        // as the signature dictionary gives it, "2027-01-05 03:00:00 +01:00"
  std::string reason;      // its meaning and reason
  bool wholeDocument = false;  // the signed bytes reach the end of the file
  std::string problem;     // why it is not valid, for the operator
};

// The signatures in the order they were made; none for an unsigned PDF. Fails as I/O when the
// file cannot be read and as format when it is no PDF.
Result<std::vector<PdfSignatureCheck>> CheckPdfSignatures(const std::filesystem::path& pdf);

// What PoDoFo's error says, for a message: its text, or its number where it has none.
std::string PoDoFoErrorText(int code);

// The same for a file's bytes; `name` names it in the failure.
Result<std::vector<PdfSignatureCheck>> CheckPdfSignatureBytes(std::span<const std::uint8_t> file,
                                                              const std::string& name);

}  // namespace datrel
