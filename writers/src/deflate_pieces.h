#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tessarin/writers/image_writer.h"

namespace tessarin::writers::detail {

// Raw Deflate data for `size` bytes, appended to `out`: for cmFast ISA-L's level 1, for cmSmall
// libdeflate's level 6, for cmNone stored blocks; a piece that would grow is stored. The data
// ends on a byte boundary with no block marked last, so that pieces compressed apart, on
// several threads, join into one stream when written one after the other; EndDeflate closes
// that stream.
void DeflatePiece(TCompression compression, const uint8_t* data, size_t size,
                  std::vector<uint8_t>& out);

// Appends the empty last block that closes a stream of joined pieces.
void EndDeflate(std::vector<uint8_t>& out);

// One whole zlib stream of `size` bytes (a TIFF strip), appended to `out`.
void ZlibStream(TCompression compression, const uint8_t* data, size_t size,
                std::vector<uint8_t>& out);

// The zlib check sum of `size` bytes, continued from `sum` (1 for none yet).
uint32_t Adler32(uint32_t sum, const uint8_t* data, size_t size);

}  // namespace tessarin::writers::detail
