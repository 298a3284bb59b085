// The structured input of the workbook fuzz target: the XML parts of a workbook separated by
// NUL bytes (which XML never holds), packed as an archive of stored entries with correct
// checksums, so mutations of the XML reach the parser instead of failing the archive's checks.
#pragma once

#include <zip.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace datrel::fuzz {

inline constexpr std::array<std::string_view, 4> kWorkbookParts = {
    "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
    "xl/worksheets/sheet1.xml"};

// The parts of `input` in the order of kWorkbookParts; missing ones are empty.
inline std::array<std::span<const std::uint8_t>, kWorkbookParts.size()> SplitWorkbookParts(
    std::span<const std::uint8_t> input) {
  std::array<std::span<const std::uint8_t>, kWorkbookParts.size()> parts{};
  std::size_t start = 0;
  for (std::size_t p = 0; p < parts.size() && start <= input.size(); ++p) {
    std::size_t end = start;
    while (end < input.size() && input[end] != 0) ++end;
    // The last part takes the rest, NUL bytes included.
    if (p + 1 == parts.size()) end = input.size();
    parts[p] = input.subspan(start, end - start);
    start = end + 1;
  }
  return parts;
}

struct ZipSourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// An archive of the non-empty parts, stored uncompressed. The parts must outlive the call.
// Empty when libzip fails (out of memory).
inline std::vector<std::uint8_t> StoredWorkbook(
    std::span<const std::span<const std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, ZipSourceFree> buffer(
      zip_source_buffer_create(nullptr, 0, 0, &error));
  zip_error_fini(&error);
  if (!buffer) return out;
  zip_source_keep(buffer.get());  // the archive's close drops one reference
  std::unique_ptr<zip_t, ZipDiscard> archive(
      zip_open_from_source(buffer.get(), ZIP_TRUNCATE, nullptr));
  if (!archive) {
    zip_source_free(buffer.get());  // the reference the archive did not take
    return out;
  }
  for (std::size_t p = 0; p < parts.size() && p < kWorkbookParts.size(); ++p) {
    if (parts[p].empty()) continue;
    zip_source_t* entry = zip_source_buffer(archive.get(), parts[p].data(), parts[p].size(), 0);
    if (!entry) return out;
    const zip_int64_t index =
        zip_file_add(archive.get(), std::string(kWorkbookParts[p]).c_str(), entry, 0);
    if (index < 0) {
      zip_source_free(entry);
      return out;
    }
    zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(archive.get()) != 0) return out;
  archive.release();
  if (zip_source_open(buffer.get()) != 0) return out;
  zip_stat_t stat;
  if (zip_source_stat(buffer.get(), &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
    out.resize(stat.size);
    const zip_int64_t got = zip_source_read(buffer.get(), out.data(), out.size());
    if (got != static_cast<zip_int64_t>(out.size())) out.clear();
  }
  zip_source_close(buffer.get());
  return out;
}

}  // namespace datrel::fuzz
