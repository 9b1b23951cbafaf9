#pragma once

// Polygons laid clear over a physical plate's rows once they are rendered (alignment crosses and
// a label's strokes): every pixel whose sample lies inside one takes the clear state, 1 (white),
// whatever the zones, the stop or the struts gave it.
#include <array>
#include <cstdint>
#include <vector>

#include "kernels.h"
#include "tessarin/synthesis/indexed_bitmap.h"
#include "tessarin/synthesis/pattern.h"

namespace tessarin::synthesis::detail {

// Sets pixel x of a row of the format to a level (a value in float).
void SetPixel(uint8_t* row, int64_t x, TPixelFormat format, bool clear, double level);

class TClearPolygons {
 public:
  TClearPolygons(const TZonePlatePattern& p, TPixelFormat format, TLevelRule levels);
  // Row y of the frame, laid out as the renderer's rows of the format.
  void Apply(int64_t y, uint8_t* row) const;

 private:
  struct TPolygon {
    std::vector<std::array<double, 2>> Points;
    double Top = 0, Bottom = 0;
  };
  std::vector<TPolygon> Polygons_;
  int64_t Width_ = 0;
  TPixelFormat Format_ = pf8bit;
  double Level_ = 0;
};

}  // namespace tessarin::synthesis::detail
