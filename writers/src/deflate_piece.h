#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessarin::writers::detail {

// Raw Deflate data for `size` bytes, appended to `out`. Unless `last`, the data ends on a byte
// boundary without closing the stream, so that pieces compressed apart, on several threads,
// join into one valid stream when written one after the other.
void DeflatePiece(const uint8_t* data, size_t size, bool last, std::vector<uint8_t>& out);

}  // namespace tessarin::writers::detail
