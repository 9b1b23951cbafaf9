#pragma once

// A strut piece cut by the frame of an off-axis part: its outline as circular arcs about the
// plate's centre and straight edges, clipped to the frame exactly (the arcs keep their circles,
// the frame adds straight edges along its sides), for the formats that draw exact arcs.
//
// The piece is cut quadrant by quadrant about the centre first: a ring sector whose sides are
// straight lines meets every line across it in one stretch within a quadrant, so each clipped
// part is one outline, never two joined by a bridge along the frame.
#include <array>
#include <vector>

#include "struts.h"

namespace tessarin::vector::detail {

// An arc about the centre from angle From to To (counter-clockwise where To > From), or a
// straight edge; A and B its ends.
struct TOutlineEdge {
  bool Arc = false;
  double R = 0;
  double From = 0, To = 0;
  std::array<double, 2> A{}, B{};
};
using TOutline = std::vector<TOutlineEdge>;

// A rectangle about the centre, y up.
struct TClipRect {
  double X0, X1, Y0, Y1;
};

// Whether the rectangle holds the disc of radius r about the centre.
inline bool HoldsDisc(const TClipRect& rect, double r) {
  return rect.X0 <= -r && r <= rect.X1 && rect.Y0 <= -r && r <= rect.Y1;
}

// The parts of the piece within the rectangle, each a closed outline.
std::vector<TOutline> ClipPiece(const TPiece& piece, const TClipRect& rect);

}  // namespace tessarin::vector::detail
