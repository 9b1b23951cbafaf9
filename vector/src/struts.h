#pragma once

// The pieces that radial bars cut from a band of the plate (the ring between two boundaries):
// the band less the bars, and the band within them. Each piece is a ring sector whose sides
// may be the bars' straight edges, traced counter-clockwise (y up, about the plate's centre):
// the outer arc from OuterFrom to OuterTo, the left side's points, the inner end (an arc from
// InnerTo back to InnerFrom, or one point), the right side's points, and back.
//
// With N bars of half-width h the bars overlap within c = h ÷ sin(π/N) of the centre, where
// they cover everything: there a band between bars ends in the point where the edges of its
// two bars meet, and the band within the bars is cut along the lines halfway between them, so
// that pieces never overlap.
#include <array>
#include <optional>
#include <vector>

#include "tessarin/vector/layout.h"

namespace tessarin::vector::detail {

struct TPiece {
  double Outer = 0, Inner = 0;
  double OuterFrom = 0, OuterTo = 0;
  double InnerFrom = 0, InnerTo = 0;
  std::optional<std::array<double, 2>> InnerPoint;  // set: no inner arc
  std::vector<std::array<double, 2>> LeftSide;      // from the outer arc's end inward
  std::vector<std::array<double, 2>> RightSide;     // from the inner end outward
};

// What a band between radii inner and outer becomes: drawn whole as a clear ring, or not, and
// the pieces drawn clear and the pieces of the struts' own layer.
struct TBandPieces {
  bool Whole = false;
  std::vector<TPiece> Clear;
  std::vector<TPiece> Struts;
};
TBandPieces BandPieces(const TZoneLayout& layout, double inner, double outer, bool clear);

// Calls visit(inner, outer, clear) for every band of the layout from the centre out, the last
// ending at the aperture or, without one, at `beyond`.
template <typename F>
void ForEachBand(const TZoneLayout& layout, double beyond, F&& visit) {
  const std::size_t count = layout.Radii.size();
  for (std::size_t i = 0; i <= count; ++i) {
    const bool clear = (i % 2 == 0) == layout.CentreClear;
    const double inner = i == 0 ? 0.0 : layout.Radii[i - 1];
    const double outer =
        i < count ? layout.Radii[i] : (layout.ApertureRadius ? *layout.ApertureRadius : beyond);
    if (outer > inner) visit(inner, outer, clear);
  }
}

}  // namespace tessarin::vector::detail
