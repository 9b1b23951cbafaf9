// How a grey value becomes a level: the one affine map of the pattern's depth, range,
// amplitude and offset, shared by the renderer's every unit.
#include <cmath>

#include "tessarin/synthesis/pattern.h"

namespace tessarin::synthesis {

// At 8 bits and every default, Scale is 127 and Mid 128, the levels 1 to 255 the program has
// always drawn; at 16 bits 32767 and 32768. Each value is computed in the order stated, so the
// renderer and a reader of the rule get the same doubles.
TLevelMap LevelMapOf(const TZonePlatePattern& pattern) {
  if (pattern.PlaneLevels) return *pattern.PlaneLevels;
  const bool greyscale = pattern.OutputFormat == zfGreyscale;
  const int depth = greyscale ? pattern.Depth : 8;
  // 32-bit float samples hold the value itself.
  if (depth == 32) return {1, 0, 0, 0};
  const int32_t unit = int32_t{1} << (depth - 8);
  TLevelMap map;
  if (greyscale && pattern.Range == lrLimited) {
    map.Low = 16 * unit;
    map.Top = 235 * unit;
  } else {
    map.Low = 0;
    map.Top = (int32_t{1} << depth) - 1;
  }
  const double levels = static_cast<double>(map.Top - map.Low) + 1;
  const double amplitude = greyscale ? pattern.Amplitude : 1;
  const double offset = greyscale ? pattern.Offset : 0.5;
  map.Scale = amplitude * (levels / 2 - 1);
  map.Mid = static_cast<double>(map.Low) + offset * levels;
  return map;
}

}  // namespace tessarin::synthesis
