#include "pixels.h"

#include <cstring>

#include "reference_renderer.h"

namespace tessarin::test {

using namespace synthesis;

int Pixel(const TIndexedBitmap& bitmap, int64_t x, int64_t y) {
  const uint8_t* row = bitmap.ScanLine(static_cast<int32_t>(y));
  if (bitmap.PixelFormat() == pf16bit) {
    uint16_t level;
    std::memcpy(&level, row + 2 * x, sizeof level);
    return level;
  }
  return bitmap.PixelFormat() == pf8bit ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
}

TPixelDifferences CountDifferences(const TZonePlateSettings& settings, const TIndexedBitmap& got,
                                   const TIndexedBitmap& expected) {
  TZonePlatePattern pattern = PatternOf(settings);
  if (got.PixelFormat() == pf8bit) pattern.OutputFormat = zfGreyscale;
  return CountDifferences(pattern, got, expected);
}

TPixelDifferences CountDifferences(const TZonePlatePattern& pattern, const TIndexedBitmap& got,
                                   const TIndexedBitmap& expected, int32_t step) {
  TPixelDifferences differences;
  const auto rowBytes = static_cast<size_t>(got.SignificantBytes());
  for (int32_t y = 0; y < got.Height(); y += step) {
    // Whole rows first: a large picture usually has no differing row at all.
    if (std::memcmp(got.ScanLine(y), expected.ScanLine(y), rowBytes) == 0) continue;
    for (int32_t x = 0; x < got.Width(); ++x) {
      if (Pixel(got, x, y) == Pixel(expected, x, y)) continue;
      ++differences.All;
      if (!reference::PatternNearBoundary(pattern, x, y)) ++differences.OffBoundary;
    }
  }
  return differences;
}

}  // namespace tessarin::test
