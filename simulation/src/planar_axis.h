#pragma once

// The field on the axis behind a planar mask, exactly: on the axis the first Rayleigh–Sommerfeld
// integral weighs every point at radius ρ alike, so it needs only the mask's mean over each
// circle about the axis. Within the frame's inscribed circle that mean is the rings' own and the
// closed form per edge holds; beyond it, each ring's share of its circle that the frame keeps is
// a function of ρ in closed form, integrated by Gauss–Legendre quadrature, as is the share of
// each circle that radial bars cover.
#include <complex>
#include <vector>

#include "tessarin/simulation/planar_mask.h"
#include "tessarin/simulation/radial_field.h"

namespace tessarin::simulation::detail {

// The share of the circle of radius ρ about the centre that lies within the rectangle, which
// need not hold the centre (a part of a plate drawn off its axis).
double CircleShareIn(double rho, const TClipRectangle& rectangle);

class TPlanarAxis {
 public:
  // Quadrature fine enough for every z from zMin on (the phase turns fastest nearest the mask).
  TPlanarAxis(const TPlanarMask& mask, double wavelength, double zMin);
  std::complex<double> OnAxis(double z) const;

 private:
  TRadialField Inside_;
  double K_;
  // Nodes beyond the inscribed circle: ρ, and the transmission times the frame's share of the
  // circle times the rule's weight.
  std::vector<double> Rho_;
  std::vector<std::complex<double>> Weight_;
};

}  // namespace tessarin::simulation::detail
