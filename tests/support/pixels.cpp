#include "pixels.h"

#include <cstring>

#include "reference_renderer.h"

namespace tessarin::test {

int Pixel(const TIndexedBitmap& bitmap, int64_t x, int64_t y) {
  const uint8_t* row = bitmap.ScanLine(static_cast<int32_t>(y));
  return bitmap.PixelFormat() == pf8bit ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
}

TPixelDifferences CountDifferences(const TZonePlateSettings& settings, const TIndexedBitmap& got,
                                   const TIndexedBitmap& expected) {
  TPixelDifferences differences;
  const auto rowBytes = static_cast<size_t>(got.SignificantBytes());
  for (int32_t y = 0; y < got.Height(); ++y) {
    // Whole rows first: a large picture usually has no differing row at all.
    if (std::memcmp(got.ScanLine(y), expected.ScanLine(y), rowBytes) == 0) continue;
    for (int32_t x = 0; x < got.Width(); ++x) {
      if (Pixel(got, x, y) == Pixel(expected, x, y)) continue;
      ++differences.All;
      if (!reference::NearBoundary(settings, x, y)) ++differences.OffBoundary;
    }
  }
  return differences;
}

}  // namespace tessarin::test
