// The graph as a picture: rendering into an image and saving it as a 16-bit BMP.
#pragma once

#include <QImage>
#include <QSize>

#include <string>

#include "views/bmp_file.h"
#include "views/graph_drawing.h"

namespace datrel {

// The graph drawn as on screen into an image of `size` (white where nothing is drawn).
QImage RenderGraphImage(const LogView& log, const LogStatistics& stats, QSize size,
                        const GraphDrawOptions& options = {}, PlotRect* plot = nullptr);

// Writes the image as a 16-bit 5-5-5 bottom-up BMP to `path` as given (the caller applies the
// ".bmp" ending rule).
BmpWriteResult SaveImageAsBmp(const std::string& path, const QImage& image);

}  // namespace datrel
