/*
 * Creates libharu documents whose error handler records into the caller's PdfError instead of
 * aborting, and words that record for the operator.
 */
#include "export/pdf_document.h"

#include <cstdio>

namespace datrel {
namespace {

void HPDF_STDCALL OnPdfError(HPDF_STATUS code, HPDF_STATUS detail, void* user) {
  auto* error = static_cast<PdfError*>(user);
  // Later reports are dropped so that the cause survives. The handler returns, so callers must
  // test the error after their libharu calls.
  if (error->code == HPDF_OK) {
    error->code = code;
    error->detail = detail;
  }
}

}  // namespace

PdfDocument NewPdfDocument(PdfError& error) { return PdfDocument(HPDF_New(&OnPdfError, &error)); }

bool IsPdfFileError(const PdfError& error) {
  return error.code == HPDF_FILE_IO_ERROR || error.code == HPDF_FILE_OPEN_ERROR;
}

std::string PdfErrorText(const PdfError& error) {
  char text[96];
  if (IsPdfFileError(error)) {
    std::snprintf(text, sizeof text, "the PDF library cannot write the file (error 0x%04X)",
                  static_cast<unsigned>(error.code));
  } else {
    std::snprintf(text, sizeof text, "PDF library error 0x%04X (detail %u)",
                  static_cast<unsigned>(error.code), static_cast<unsigned>(error.detail));
  }
  return text;
}

}  // namespace datrel
