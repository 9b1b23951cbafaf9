#pragma once

#include "options.h"

namespace tessarin::cli {

// A raster picture's frame against the renderer and the file format, for the pixel rules and a
// physical plate alike: a frame a picture can have, a pattern the renderer takes, a size,
// depth and resolution the format holds. Raises EUsageError before anything is rendered.
void CheckRasterFrame(const TOptions& options);

}  // namespace tessarin::cli
