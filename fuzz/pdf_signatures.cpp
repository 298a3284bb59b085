// The signature check over any bytes a report file may hold: it reads what it can and says
// what does not hold, and never goes past the file, whatever its byte ranges claim.
#include <cstddef>
#include <cstdint>
#include <span>

#include "export/pdf_signature_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace datrel;
  const Result<std::vector<PdfSignatureCheck>> checks = CheckPdfSignatureBytes({data, size}, "fuzz.pdf");
  if (checks) {
    for (const PdfSignatureCheck& c : *checks) {
      if (c.valid && !c.problem.empty()) __builtin_trap();
    }
  }
  return 0;
}
