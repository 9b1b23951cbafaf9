#pragma once

// Radial bars laid over a physical plate's rows once they are rendered: every pixel whose sample
// lies in a bar, between the central stop and the aperture, takes the bars' state (opaque or
// clear) whatever the zones gave it. The rows of a plate without struts are not touched.
#include <cstdint>
#include <vector>

#include "kernels.h"
#include "tessarin/synthesis/indexed_bitmap.h"
#include "tessarin/synthesis/pattern.h"

namespace tessarin::synthesis::detail {

class TStrutMask {
 public:
  TStrutMask(const TZonePlatePattern& p, TPixelFormat format, TLevelRule levels);
  bool Empty() const { return Bars_.empty(); }
  // Row y of the frame, laid out as the renderer's rows of the format.
  void Apply(int64_t y, uint8_t* row) const;

 private:
  struct TBar {
    double Cos, Sin;
  };
  bool Inside(double du, double dv) const;
  void Set(uint8_t* row, int64_t x) const;

  std::vector<TBar> Bars_;
  double Half_ = 0;   // half the bars' width, pixels
  double Stop2_ = 0;  // squared radii in pixels² between which the bars lie
  double Aperture2_ = 0;
  double CentreX_ = 0, CentreY_ = 0;
  int64_t Width_ = 0;
  TPixelFormat Format_ = pf8bit;
  bool Clear_ = false;
  double Level_ = 0;  // the bars' level in the 8- and 16-bit formats, their value in float
};

}  // namespace tessarin::synthesis::detail
