#pragma once

// The parts of a YUV4MPEG2 stream: its header line, and the size of its chroma planes.
#include <cstdint>
#include <string>

#include "tessarin/writers/image_writer.h"

namespace tessarin::writers::detail {

// "YUV4MPEG2 W.. H.. F..:.. I. A1:1 C..." with the tags FFmpeg writes for the same stream, and
// XCOLORRANGE when a range is stated; ends in a newline.
std::string Y4mHeader(const TImageInfo& info);

// Samples a row and rows of each of the two chroma planes (0 for luma only): halves rounded up.
struct TPlaneSize {
  int64_t Width = 0;
  int64_t Height = 0;
};
TPlaneSize ChromaPlane(const TImageInfo& info);

}  // namespace tessarin::writers::detail
