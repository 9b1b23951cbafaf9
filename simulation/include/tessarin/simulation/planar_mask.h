#pragma once

// A mask as drawn in the plane: rings of complex transmission, as a mask with radial symmetry
// has them, cut by the rectangle of the frame. A square frame that cuts the zones, or zones
// that fill a frame to its corners, break the symmetry and are simulated on a grid.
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

struct TPlanarMask {
  // The rings out to the drawing's reach: the aperture, or the frame's farthest corner.
  TRadialMask Rings;
  TClipRectangle Frame;

  // Whether the frame holds every ring that lets light through: the mask is then the rings
  // alone, with radial symmetry.
  bool Radial() const;
  // The area of the rings that let light through (a transmission other than 0) within the
  // frame, exactly.
  double ClearArea() const;
  // The area of the plate's outline: the frame within the aperture's circle.
  double OutlineArea() const;
  // How far the outline reaches from the centre along the frame's sides and along its
  // diagonals, each the mean over its four directions.
  double ReachAlongSides() const;
  double ReachAlongDiagonals() const;
};

// The two-tone plate as the vector writers draw it: the same boundaries, frame and aperture.
TPlanarMask PlanarMask(const optics::TPlate& plate);

// The area of a disc of radius r about the origin within the rectangle, to about 1e-13 of the
// rectangle's area.
double DiscInRectangle(double r, const TClipRectangle& rectangle);

}  // namespace tessarin::simulation
