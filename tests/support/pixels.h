#pragma once

// Reading pixels back and comparing pictures: shared by the tests and the benchmark.
#include <cstdint>

#include "tessarin/synthesis/indexed_bitmap.h"
#include "tessarin/synthesis/pattern.h"
#include "tessarin/synthesis/settings.h"

namespace tessarin::test {

// The value of pixel (x, y): the byte in pf8bit, the bit in pf1bit, the uint16 in pf16bit.
int Pixel(const synthesis::TIndexedBitmap& bitmap, int64_t x, int64_t y);

struct TPixelDifferences {
  int64_t All = 0;
  int64_t OffBoundary = 0;  // those whose exact value is not within a few ulps of a boundary
};

// The pixels in which two renders of the same settings differ. Only OffBoundary counts against
// a renderer: at a decision boundary two correct sines or cosines may disagree.
TPixelDifferences CountDifferences(const synthesis::TZonePlateSettings& settings,
                                   const synthesis::TIndexedBitmap& got,
                                   const synthesis::TIndexedBitmap& expected);
// The same for a pattern, over the rows first, first + step, ...
TPixelDifferences CountDifferences(const synthesis::TZonePlatePattern& pattern,
                                   const synthesis::TIndexedBitmap& got,
                                   const synthesis::TIndexedBitmap& expected, int32_t step = 1);

}  // namespace tessarin::test
