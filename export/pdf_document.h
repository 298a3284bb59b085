// The libharu document of the PDF exports: its owner, the first error the library reported
// and that error as a text for the operator.
#pragma once

#include <hpdf.h>

#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

#include "base/result.h"

namespace datrel {

// The first error libharu reported on a document; later ones follow from it.
struct PdfError {
  HPDF_STATUS code = HPDF_OK;
  HPDF_STATUS detail = 0;
  bool any() const { return code != HPDF_OK; }
};

struct PdfDocumentFree {
  void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};
using PdfDocument = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, PdfDocumentFree>;

// A new document whose errors land in `error`, which must outlive it; empty when the library
// cannot make one.
PdfDocument NewPdfDocument(PdfError& error);

// Whether the error is the library's failure to open or write the file.
bool IsPdfFileError(const PdfError& error);

// "the PDF library cannot write the file (error 0x...)" or "PDF library error 0x... (detail n)".
std::string PdfErrorText(const PdfError& error);

// Writes the finished document to `target` through a staged file, renamed over it once
// complete. The bytes go through the staged file's descriptor, not the library's file writer,
// which drops the failure of its last flush (a cut file on a full disk) and keeps no errno.
Status SavePdfDocument(HPDF_Doc doc, PdfError& error, const std::filesystem::path& target);

}  // namespace datrel
