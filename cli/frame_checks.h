#pragma once

#include "options.h"

namespace tessarin::cli {

// A raster picture's frame against the renderer and the file format, for the pixel rules and a
// physical plate alike: a frame a picture can have, a pattern the renderer takes, a size,
// depth and resolution the format holds. Raises EUsageError before anything is rendered.
void CheckRasterFrame(const TOptions& options);

// --array with a raster output: the grid in pixels, its spacing a whole number of pixels no
// less than the plate's frame, the picture within the sides a picture can have. None without
// --array or for a vector output. Raises EUsageError.
std::optional<TPhysicalOptions::TRasterArray> RasterArrayOf(const TOptions& options);

}  // namespace tessarin::cli
