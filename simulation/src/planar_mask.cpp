#include "tessarin/simulation/planar_mask.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "gauss_legendre.h"
#include "tessarin/vector/layout.h"

namespace tessarin::simulation {

double DiscInRectangle(double r, const TClipRectangle& rectangle) {
  const double left = std::max(rectangle.Left, -r);
  const double right = std::min(rectangle.Right, r);
  if (!(r > 0) || !(left < right) || !(rectangle.Bottom < rectangle.Top)) return 0;
  // Across x = r sin t the chord is r cos t high and dx = r cos t dt: the integrand of each
  // piece between the angles where the chord's ends meet the rectangle's top or bottom is a
  // polynomial in sin t and cos t, which 16 Gauss–Legendre nodes integrate to rounding.
  std::vector<double> cuts{std::asin(left / r), std::asin(right / r)};
  for (const double edge : {rectangle.Top, rectangle.Bottom}) {
    if (std::fabs(edge) < r) {
      const double t = std::acos(std::fabs(edge) / r);
      for (const double cut : {t, -t}) {
        if (cut > cuts[0] && cut < cuts[1]) cuts.push_back(cut);
      }
    }
  }
  std::sort(cuts.begin(), cuts.end());
  static const detail::TQuadrature Rule = detail::GaussLegendre(16);
  double area = 0;
  for (size_t piece = 0; piece + 1 < cuts.size(); ++piece) {
    const double from = cuts[piece];
    const double width = cuts[piece + 1] - from;
    for (size_t i = 0; i < Rule.Nodes.size(); ++i) {
      const double t = from + width * (Rule.Nodes[i] + 1) / 2;
      const double half = r * std::cos(t);
      const double chord =
          std::max(0.0, std::min(rectangle.Top, half) - std::max(rectangle.Bottom, -half));
      area += Rule.Weights[i] * width / 2 * chord * half;
    }
  }
  return area;
}

bool TPlanarMask::Radial() const {
  const double inscribed = std::min({-Frame.Left, Frame.Right, -Frame.Bottom, Frame.Top});
  return Rings.OuterRadius() <= inscribed;
}

double TPlanarMask::ClearArea() const {
  double area = 0;
  for (const TAnnulus& ring : Rings.Annuli) {
    if (ring.Transmission == 0.0) continue;
    area += DiscInRectangle(ring.Outer, Frame) - DiscInRectangle(ring.Inner, Frame);
  }
  return area;
}

double TPlanarMask::OutlineArea() const {
  return DiscInRectangle(Rings.ApertureRadius(), Frame);
}

double TPlanarMask::ReachAlongSides() const {
  const double a = Rings.ApertureRadius();
  return (std::min(-Frame.Left, a) + std::min(Frame.Right, a) + std::min(-Frame.Bottom, a) +
          std::min(Frame.Top, a)) /
         4;
}

double TPlanarMask::ReachAlongDiagonals() const {
  const double a = Rings.ApertureRadius();
  const double root2 = std::numbers::sqrt2;
  double sum = 0;
  for (const double x : {-Frame.Left, Frame.Right}) {
    for (const double y : {-Frame.Bottom, Frame.Top}) sum += std::min(root2 * std::min(x, y), a);
  }
  return sum / 4;
}

TPlanarMask PlanarMask(const optics::TPlate& plate) {
  // The writers' layout is in millimetres on the page, y downward.
  const vector::TZoneLayout layout = vector::LayoutFromPlate(plate);
  constexpr double Metres = 1e-3;
  TPlanarMask mask;
  mask.Frame = {-layout.CentreX * Metres, (layout.Width - layout.CentreX) * Metres,
                (layout.CentreY - layout.Height) * Metres, layout.CentreY * Metres};
  const double reach = layout.Reach() * Metres;
  double inner = 0;
  bool clear = layout.CentreClear;
  auto ring = [&](double outer) {
    if (clear && outer > inner) mask.Rings.Annuli.push_back({inner, outer, 1.0});
    inner = outer;
    clear = !clear;
  };
  for (const double radius : layout.Radii) ring(radius * Metres);
  ring(reach);
  mask.Rings.Aperture = reach;
  return mask;
}

}  // namespace tessarin::simulation
