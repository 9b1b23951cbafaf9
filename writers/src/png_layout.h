#pragma once

// What every PNG file of ours shares, whether its rows are streamed (png_writer.cpp) or put in
// place (png_row_file.cpp): the chunks before the image data, and how the rows are cut into
// pieces, each piece one IDAT chunk.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tessarin/writers/image_writer.h"

namespace tessarin::writers::detail {

// Raw bytes of rows a thread filters and compresses at a time: large enough that the joins
// cost nothing, small enough that every core gets several.
inline constexpr int64_t PieceBytes = int64_t{1} << 21;

// Rows a piece holds, of `rowBytes` bytes each (without the filter byte).
inline int64_t PieceRows(int64_t rowBytes) {
  return rowBytes >= PieceBytes ? 1 : PieceBytes / rowBytes;
}

void PutU32(uint8_t* out, uint32_t v);

// Appends a chunk: length, type, data and CRC.
void AppendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size);

// The signature and the chunks before the image data: IHDR, pHYs when the resolution is known,
// and the text.
std::vector<uint8_t> PngHead(const TImageInfo& info);

}  // namespace tessarin::writers::detail
