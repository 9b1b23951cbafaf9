#pragma once

#include <string>

#include "options.h"
#include "tessarin/synthesis/renderer.h"

namespace tessarin::cli {

// Whether the options ask for a colour plate (--colours) or a chroma plate (--chroma).
bool WritesColour(const TOptions& options);

// Renders and writes a colour or chroma plate where --output says, as WriteRaster writes a grey
// one: each plane of a frame is rendered whole as a greyscale plate with the plane's own level
// map (synthesis/colour.h), then the planes are put together: red, green and blue samples side
// by side in an RGB .png or .tif; Y', Cb and Cr planes in a yuv .y4m stream or raw video, the
// chroma planes rendered at their samples' own places; a two-tone plate's two values become the
// two colours (RGB, or a BMP's palette).
void WriteColour(const TOptions& options, const std::string& software,
                 const synthesis::TProgressHook& onProgress);

}  // namespace tessarin::cli
