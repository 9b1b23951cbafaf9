#pragma once

// A multi-level phase plate's grey levels laid over its rows once they are rendered: every
// pixel whose sample lies between the central stop and the aperture takes the grey of its
// level, level k of L the k-th of L evenly spaced greys from the range's lowest to its
// highest (0, 85, 170, 255 for 4 levels at 8 bits). Outside, the kernels' mid-grey stays. The
// rows of a plate without levels are not touched.
#include <cstdint>
#include <vector>

#include "tessarin/optics/design.h"
#include "tessarin/synthesis/indexed_bitmap.h"
#include "tessarin/synthesis/pattern.h"

namespace tessarin::synthesis::detail {

class TPhaseLevels {
 public:
  TPhaseLevels(const TZonePlatePattern& p, TPixelFormat format);
  // Row y of the frame, laid out as the renderer's rows of the format.
  void Apply(int64_t y, uint8_t* row) const;

 private:
  optics::TPhysicalDesign Design_;
  std::vector<uint16_t> Greys_;  // of each level; empty: no levels
  double Stop2_ = 0;             // squared radii in pixels² between which the levels lie
  double Aperture2_ = 0;
  double CentreX_ = 0, CentreY_ = 0;
  int64_t Width_ = 0;
  TPixelFormat Format_ = pf8bit;
};

}  // namespace tessarin::synthesis::detail
