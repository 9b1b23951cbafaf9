#pragma once

// A mask as drawn in the plane: rings of complex transmission, as a mask with radial symmetry
// has them, cut by the rectangle of the frame, and crossed by radial bars. A square frame that
// cuts the zones, zones that fill a frame to its corners, a part of a plate drawn off its axis
// and bars break the symmetry and are simulated on a grid.
#include <cstdint>
#include <optional>
#include <vector>

#include "tessarin/optics/design.h"
#include "tessarin/simulation/radial_mask.h"

namespace tessarin::simulation {

// An axis-aligned rectangle in metres about the plate's centre, y upward.
struct TClipRectangle {
  double Left = 0;
  double Right = 0;
  double Bottom = 0;
  double Top = 0;
};

// Radial bars as the vector writers draw them: Count bars of half-width HalfWidth centred on
// the rays at 2πk/Count from +x (y up), each the half-strip |p·n| ≤ h, p·d ≥ 0 about its ray
// (d along it, n across it). Within Meet() = h ÷ sin(π/Count) of the centre neighbouring bars
// overlap and cover everything. Opaque bars (Clear false) cover the rings whatever they
// transmit; clear bars make the opaque gaps between the rings clear, from From (the central
// stop's edge) out to the aperture.
struct TBars {
  std::int64_t Count = 0;
  double HalfWidth = 0;
  bool Clear = false;
  double From = 0;

  double Meet() const;
  // The share of the circle of radius ρ about the centre that the bars cover.
  double Share(double rho) const;
  // Their area within the disc of radius r.
  double AreaWithin(double r) const;
};

struct TPlanarMask {
  // The rings out to the drawing's reach: the aperture, or the frame's farthest corner.
  TRadialMask Rings;
  // The frame about the plate's axis; a part of a plate drawn off its axis may not hold it.
  TClipRectangle Frame;
  // Bars over the plate, about its axis; a part's frame cuts them as it cuts the rings.
  std::optional<TBars> Bars;

  // Whether the mask is the rings alone, with radial symmetry: no bars, and a frame that holds
  // every ring that lets light through.
  bool Radial() const;
  // Whether the frame holds the plate's axis (a part drawn off the axis may not).
  bool HoldsAxis() const;
  // The area that lets light through (a transmission other than 0) within the frame, exactly:
  // the rings less the opaque bars, or with the clear bars' share of the gaps.
  double ClearArea() const;
  // The gaps between the rings that let light through which clear bars open, from the bars'
  // From to the aperture, each with transmission 1; none without clear bars.
  std::vector<TAnnulus> GapsUnderClearBars() const;
  // The area of the plate's outline: the frame within the aperture's circle.
  double OutlineArea() const;
  // The bounding box of the outline: the frame within the aperture's square.
  TClipRectangle OutlineBox() const;
  // How far the outline reaches from the point (x, y) along the frame's sides and along its
  // diagonals, each the mean over its four directions: from the axis, or from the middle of a
  // part that does not hold it.
  double ReachAlongSides(double x = 0, double y = 0) const;
  double ReachAlongDiagonals(double x = 0, double y = 0) const;
};

// The two-tone plate as the vector writers draw it: the same boundaries, frame, aperture and
// struts; a part drawn off its axis (--off-axis, a window) as its frame about the axis.
TPlanarMask PlanarMask(const optics::TPlate& plate);

// The area of a disc of radius r about the origin within the rectangle, to about 1e-13 of the
// rectangle's area.
double DiscInRectangle(double r, const TClipRectangle& rectangle);

}  // namespace tessarin::simulation
