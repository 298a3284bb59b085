/*
 * Draws the graph into memory and hands an image's pixels to the BMP writer, two separate steps
 * that share only the QImage.
 */
#include "views/graph_image.h"

#include <QPainter>

namespace datrel {

QImage RenderGraphImage(const LogView& log, const LogStatistics& stats, QSize size,
                        const GraphDrawOptions& options, PlotRect* plot) {
  QImage image(size, QImage::Format_RGB32);
  // A new QImage starts with uninitialised pixels, so the ground comes before DrawGraph.
  image.fill(Qt::white);
  QPainter painter(&image);
  const PlotRect drawn = DrawGraph(painter, QRect(QPoint(0, 0), size), log, stats, options);
  if (plot) *plot = drawn;
  return image;
}

BmpWriteResult SaveImageAsBmp(const std::string& path, const QImage& image) {
  const QImage rgb = image.format() == QImage::Format_RGB32
                         ? image
                         : image.convertToFormat(QImage::Format_RGB32);
  PixelsRgb32 picture;
  picture.width = static_cast<std::uint32_t>(rgb.width());
  picture.height = static_cast<std::uint32_t>(rgb.height());
  // Counted in pixels, at 4 bytes each.
  picture.stride = static_cast<std::size_t>(rgb.bytesPerLine()) / 4;
  const auto* bits = reinterpret_cast<const std::uint32_t*>(rgb.constBits());
  // The span only views the memory of rgb, which has to outlive the write.
  picture.pixels = std::span<const std::uint32_t>(
      bits, static_cast<std::size_t>(rgb.sizeInBytes()) / 4);
  return WriteBmp555File(path, picture);
}

}  // namespace datrel
