/*
 * Makes libharu documents whose failures land in a caller's PdfError, turns that record into a
 * text for the operator, and puts a finished document on disk. The handler registered at creation
 * keeps the first failure, so a caller can run many drawing calls and test the record afterwards.
 * Saving serialises into the library's memory stream, copies that in chunks to a staged file and
 * commits it last.
 */
#include "export/pdf_document.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "export/staged_file.h"

namespace datrel {
namespace {

void HPDF_STDCALL OnPdfError(HPDF_STATUS code, HPDF_STATUS detail, void* user) {
  auto* error = static_cast<PdfError*>(user);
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

Status SavePdfDocument(HPDF_Doc doc, PdfError& error, const std::filesystem::path& target) {
  // The recorded error is tested too, so a document with a failed drawing call is refused even
  // when serialising it succeeds.
  if (HPDF_SaveToStream(doc) != HPDF_OK || error.any()) {
    return Status::Failed(FailureKind::Io, WriteFailureText(target, PdfErrorText(error)));
  }
  StagedFile staged;
  if (Status created = StageExport(staged, target, true); !created) return created;
  std::vector<std::uint8_t> chunk(1u << 16);
  // Never asking past the end: the library reports the end of its stream as an error.
  for (HPDF_UINT32 left = HPDF_GetStreamSize(doc); left > 0;) {
    // `size` goes in as the room and comes back as the bytes read: a stream of 70000 bytes takes
    // 65536, then 4464.
    HPDF_UINT32 size = std::min<HPDF_UINT32>(left, static_cast<HPDF_UINT32>(chunk.size()));
    // A read of no bytes would leave `left` as it is and loop for ever, so it counts as a failure.
    if (HPDF_ReadFromStream(doc, chunk.data(), &size) != HPDF_OK || size == 0 || error.any()) {
      return Status::Failed(FailureKind::Io, WriteFailureText(target, PdfErrorText(error)));
    }
    if (Status written = WriteExport(staged, target, {chunk.data(), size}); !written) return written;
    left -= size;
  }
  return CommitExport(staged, target);
}

}  // namespace datrel
