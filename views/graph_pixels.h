// Inside the graph drawing: colours blended into the image's pixels as the paint engine would,
// for fills and straight lines, without going through the painter. Hot: everything is inline.
#pragma once

#include <QColor>
#include <QImage>
#include <QPen>
#include <QPointF>
#include <QRectF>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "views/graph_drawing_frame.h"

namespace datrel::drawing {

// A colour of alpha `alpha` over a pixel with the paint engine's rounding: the colour
// premultiplied once, plus the pixel times the rest of the alpha, red and blue side by side in
// one word, alpha and green in another.
struct PixelBlend {
  explicit PixelBlend(const QColor& color)
      : keep(static_cast<std::uint64_t>(255 - color.alpha())), premultiplied(qPremultiply(color.rgba())) {}
  // The four channels in 16-bit lanes of one word: one multiplication for all.
  QRgb Over(QRgb px) const {
    std::uint64_t lanes = (px & 0x00FF00FFull) | (static_cast<std::uint64_t>(px & 0xFF00FF00u) << 24);
    lanes *= keep;
    lanes = ((lanes + ((lanes >> 8) & 0x00FF00FF00FF00FFull) + 0x0080008000800080ull) >> 8) &
            0x00FF00FF00FF00FFull;
    return premultiplied + (static_cast<QRgb>(lanes & 0x00FF00FFu) | static_cast<QRgb>((lanes >> 24) & 0xFF00FF00u));
  }
#if defined(__SSE2__)
  // Four pixels at once, their channels in 16-bit lanes.
  __m128i Over(__m128i px) const {
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i zero = _mm_setzero_si128();
    const auto scaled = [&](__m128i lanes) {
      lanes = _mm_mullo_epi16(lanes, keepLanes);
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lanes, _mm_srli_epi16(lanes, 8)), half), 8);
    };
    const __m128i low = scaled(_mm_unpacklo_epi8(px, zero));
    const __m128i high = scaled(_mm_unpackhi_epi8(px, zero));
    return _mm_add_epi32(_mm_packus_epi16(low, high), premultipliedLanes);
  }
#endif
  std::uint64_t keep;
  QRgb premultiplied;
#if defined(__SSE2__)
  __m128i keepLanes = _mm_set1_epi16(static_cast<short>(keep));
  __m128i premultipliedLanes = _mm_set1_epi32(static_cast<int>(premultiplied));
#endif
};

// The pixels a rectangle covers, as the paint engine rounds its edges.
struct PixelRect {
  int left, right, top, bottom;  // right and bottom excluded
};
inline PixelRect PixelsOf(const Frame& f, const QRectF& rect) {
  return {std::max(0, static_cast<int>(std::lround(rect.left()))),
          std::min(f.image->width(), static_cast<int>(std::lround(rect.right()))),
          std::max(0, static_cast<int>(std::lround(rect.top()))),
          std::min(f.image->height(), static_cast<int>(std::lround(rect.bottom())))};
}

// Lays the white ground on the image's rows down to `to`: each row once, just before the first
// drawing reaches it, so that the plot's shading can be laid in the same pass.
inline void ClearRowsTo(Frame& f, int to) {
  if (!f.image) return;
  to = std::min(to, f.image->height());
  for (int y = f.clearedRows; y < to; ++y) {
    auto* row = reinterpret_cast<QRgb*>(f.image->scanLine(y));
    std::fill(row, row + f.image->width(), 0xFFFFFFFFu);
  }
  f.clearedRows = std::max(f.clearedRows, to);
}

// Pixels [from, to) of a row under a translucent colour, four at a time in vector registers.
inline void BlendRow(QRgb* row, int from, int to, const PixelBlend blend) {
  int x = from;
#if defined(__SSE2__)
  for (; x + 4 <= to; x += 4) {
    auto* four = reinterpret_cast<__m128i*>(row + x);
    _mm_storeu_si128(four, blend.Over(_mm_loadu_si128(four)));
  }
#endif
  for (; x < to; ++x) row[x] = blend.Over(row[x]);
}

// A rectangle in a colour (blended by its alpha), into the pixels when the surface allows.
inline void Fill(Frame& f, const QRectF& rect, const QColor& color) {
  if (!f.image) {
    f.p.fillRect(rect, color);
    return;
  }
  // As the paint engine does, a rectangle of negative size covers the pixels of its mirror.
  const auto [left, right, top, bottom] = PixelsOf(f, rect.normalized());
  const int alpha = color.alpha();
  if (alpha == 255) {
    for (int y = top; y < bottom; ++y) {
      auto* row = reinterpret_cast<QRgb*>(f.image->scanLine(y));
      std::fill(row + left, row + std::max(left, right), color.rgb());
    }
    // Whole rows in one opaque colour need no white ground first.
    if (left == 0 && right == f.image->width() && top <= f.clearedRows && bottom > f.clearedRows) {
      f.clearedRows = bottom;
    }
    return;
  }
  const PixelBlend blend(color);
  for (int y = top; y < bottom; ++y) BlendRow(reinterpret_cast<QRgb*>(f.image->scanLine(y)), left, right, blend);
}

// A line of the pen's width. Straight one-pixel lines go into the pixels as the paint engine
// draws them without antialiasing (from the pixel of one end to the pixel of the other): it
// hands a long vertical line to a thread pool whose start costs more than the line.
inline void Line(Frame& f, QPointF a, QPointF b, const QColor& color) {
  const bool straight = a.x() == b.x() || a.y() == b.y();
  if (!f.image || !straight || f.sx > 1 || f.sy > 1) {
    f.p.setPen(QPen(color, f.sx));
    f.p.drawLine(a, b);
    return;
  }
  const int left = std::max(0, static_cast<int>(std::floor(std::min(a.x(), b.x()))));
  const int right = std::min(f.image->width() - 1, static_cast<int>(std::floor(std::max(a.x(), b.x()))));
  const int top = std::max(0, static_cast<int>(std::floor(std::min(a.y(), b.y()))));
  const int bottom = std::min(f.image->height() - 1, static_cast<int>(std::floor(std::max(a.y(), b.y()))));
  const PixelBlend blend(color);
  for (int y = top; y <= bottom; ++y) BlendRow(reinterpret_cast<QRgb*>(f.image->scanLine(y)), left, right + 1, blend);
}

// A translucent colour as it shows over white.
inline QColor OverWhite(const QColor& color) { return QColor(PixelBlend(color).Over(0xFFFFFFFFu)); }

}  // namespace datrel::drawing
