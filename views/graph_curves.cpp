// The curves' pixels: the planned spans cut into bands of rows, and blended into the image with
// their channels' colours, half of them on another thread when there are many.
#include <QImage>
#include <QRect>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "views/graph_curves.h"
#include "views/graph_pixels.h"

namespace datrel::drawing {
namespace {

// About a tenth of a millisecond of blending.
constexpr std::size_t kPixelsWorthAThread = 100000;

}  // namespace

// Cuts the spans of the curves in their order into bands of kCurveBandRows rows, ordered by band
// and in each band as they came (a counting sort, which keeps the curves' order).
CurveSpans CutIntoBands(const CurveSpans& spans, int height) {
  std::vector<std::uint32_t> perBand(static_cast<std::size_t>(height / kCurveBandRows + 2), 0);
  for (const CurveSpan& span : spans) {
    for (int band = span.top / kCurveBandRows; band <= span.bottom / kCurveBandRows; ++band) ++perBand[band + 1];
  }
  for (std::size_t b = 1; b < perBand.size(); ++b) perBand[b] += perBand[b - 1];
  CurveSpans pieces(perBand.back());
  for (const CurveSpan& span : spans) {
    for (int band = span.top / kCurveBandRows; band <= span.bottom / kCurveBandRows; ++band) {
      pieces[perBand[band]++] = {span.column, std::max(span.top, band * kCurveBandRows),
                                 std::min(span.bottom, band * kCurveBandRows + kCurveBandRows - 1), span.curve};
    }
  }
  return pieces;
}

// Fills the curves' pixels with their channels' colours, later curves over earlier ones.
void PaintCurves(Frame& f, const std::vector<CurveAxis>& curves, const CurveSpans& pieces) {
  if (!f.image) {
    for (const CurveSpan& span : pieces) {
      f.p.fillRect(QRect(span.column, span.top, 1, span.bottom - span.top + 1),
                   ChannelColor(curves[span.curve].channel));
    }
    return;
  }
  // Straight into the pixels: thousands of one-pixel-wide fills through the paint engine cost
  // more than the whole picture.
  std::vector<PixelBlend> blends;
  for (const CurveAxis& curve : curves) blends.emplace_back(ChannelColor(curve.channel));
  uchar* bits = f.image->bits();
  const qsizetype stride = f.image->bytesPerLine();
  const auto blendAll = [&blends, bits, stride](std::span<const CurveSpan> part) {
    for (const CurveSpan& piece : part) {
      const PixelBlend blend = blends[piece.curve];  // a copy: the pixels written cannot alias it
      uchar* at = bits + piece.top * stride + static_cast<qsizetype>(piece.column) * 4;
      int rows = piece.bottom - piece.top + 1;
#if defined(__SSE2__)
      // Four rows at a time.
      for (; rows >= 4; rows -= 4, at += 4 * stride) {
        auto* p0 = reinterpret_cast<QRgb*>(at);
        auto* p1 = reinterpret_cast<QRgb*>(at + stride);
        auto* p2 = reinterpret_cast<QRgb*>(at + 2 * stride);
        auto* p3 = reinterpret_cast<QRgb*>(at + 3 * stride);
        const __m128i out = blend.Over(_mm_set_epi32(static_cast<int>(*p3), static_cast<int>(*p2),
                                                     static_cast<int>(*p1), static_cast<int>(*p0)));
        *p0 = static_cast<QRgb>(_mm_cvtsi128_si32(out));
        *p1 = static_cast<QRgb>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 1)));
        *p2 = static_cast<QRgb>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 2)));
        *p3 = static_cast<QRgb>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 3)));
      }
#endif
      for (; rows > 0; --rows, at += stride) {
        QRgb& px = *reinterpret_cast<QRgb*>(at);
        px = blend.Over(px);
      }
    }
  };
  // Bands share no pixels: the later ones, about half the pixels, are blended beside, when
  // there are enough to be worth waking a thread.
  std::size_t total = 0;
  for (const CurveSpan& piece : pieces) total += static_cast<std::size_t>(piece.bottom - piece.top + 1);
  if (total < kPixelsWorthAThread) {
    blendAll(pieces);
    return;
  }
  std::size_t half = 0;
  for (std::size_t sum = 0; half < pieces.size() && 2 * sum < total; ++half) {
    sum += static_cast<std::size_t>(pieces[half].bottom - pieces[half].top + 1);
  }
  while (half < pieces.size() && half > 0 &&
         pieces[half].top / kCurveBandRows == pieces[half - 1].top / kCurveBandRows) {
    ++half;
  }
  const std::span<const CurveSpan> all(pieces);
  WorkAside<bool> later([&] {
    blendAll(all.subspan(half));
    return true;
  });
  blendAll(all.first(half));
  later.Take();
}

}  // namespace datrel::drawing
