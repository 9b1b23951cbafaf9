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

double TBars::Meet() const {
  return HalfWidth / std::sin(std::numbers::pi / static_cast<double>(Count));
}

double TBars::Share(double rho) const {
  if (!(rho > Meet())) return 1;
  return static_cast<double>(Count) * std::asin(HalfWidth / rho) / std::numbers::pi;
}

double TBars::AreaWithin(double r) const {
  return optics::StrutAreaWithin(Count, HalfWidth, r);
}

bool TPlanarMask::Radial() const {
  const double inscribed = std::min({-Frame.Left, Frame.Right, -Frame.Bottom, Frame.Top});
  return !Bars && Rings.OuterRadius() <= inscribed;
}

bool TPlanarMask::HoldsAxis() const {
  return Frame.Left <= 0 && 0 <= Frame.Right && Frame.Bottom <= 0 && 0 <= Frame.Top;
}

std::vector<TAnnulus> TPlanarMask::GapsUnderClearBars() const {
  std::vector<TAnnulus> gaps;
  if (!Bars || !Bars->Clear) return gaps;
  const double end = Rings.ApertureRadius();
  double from = Bars->From;
  for (const TAnnulus& ring : Rings.Annuli) {
    if (ring.Transmission == 0.0) continue;
    if (ring.Inner > from) gaps.push_back({from, std::min(ring.Inner, end), 1.0});
    from = std::max(from, ring.Outer);
  }
  if (end > from) gaps.push_back({from, end, 1.0});
  std::erase_if(gaps, [](const TAnnulus& gap) { return !(gap.Outer > gap.Inner); });
  return gaps;
}

double TPlanarMask::ClearArea() const {
  // The bars' area between two radii: whole where the frame holds the aperture, else within
  // the frame.
  const bool whole = DiscInRectangle(Rings.ApertureRadius(), Frame) >=
                     std::numbers::pi * Rings.ApertureRadius() * Rings.ApertureRadius();
  auto bars = [&](double inner, double outer) {
    if (whole) return Bars->AreaWithin(outer) - Bars->AreaWithin(inner);
    return optics::StrutAreaInRectangle(Bars->Count, Bars->HalfWidth, inner, outer,
                                        {Frame.Left, Frame.Right, Frame.Bottom, Frame.Top});
  };
  const bool opaqueBars = Bars && !Bars->Clear;
  double area = 0;
  for (const TAnnulus& ring : Rings.Annuli) {
    if (ring.Transmission == 0.0) continue;
    area += DiscInRectangle(ring.Outer, Frame) - DiscInRectangle(ring.Inner, Frame);
    if (opaqueBars) area -= bars(ring.Inner, ring.Outer);
  }
  for (const TAnnulus& gap : GapsUnderClearBars()) area += bars(gap.Inner, gap.Outer);
  return area;
}

double TPlanarMask::OutlineArea() const {
  return DiscInRectangle(Rings.ApertureRadius(), Frame);
}

TClipRectangle TPlanarMask::OutlineBox() const {
  const double a = Rings.ApertureRadius();
  return {std::max(Frame.Left, -a), std::min(Frame.Right, a), std::max(Frame.Bottom, -a),
          std::min(Frame.Top, a)};
}

namespace {

// How far from (x, y) along the unit direction (ux, uy) the aperture's circle lies; from the
// axis, its radius.
double CircleExit(double a, double x, double y, double ux, double uy) {
  if (x == 0 && y == 0) return a;
  const double along = x * ux + y * uy;
  const double discriminant = along * along - (x * x + y * y - a * a);
  return discriminant > 0 ? std::max(0.0, -along + std::sqrt(discriminant)) : 0;
}

}  // namespace

double TPlanarMask::ReachAlongSides(double x, double y) const {
  const double a = Rings.ApertureRadius();
  return (std::min(x - Frame.Left, CircleExit(a, x, y, -1, 0)) +
          std::min(Frame.Right - x, CircleExit(a, x, y, 1, 0)) +
          std::min(y - Frame.Bottom, CircleExit(a, x, y, 0, -1)) +
          std::min(Frame.Top - y, CircleExit(a, x, y, 0, 1))) /
         4;
}

double TPlanarMask::ReachAlongDiagonals(double x, double y) const {
  const double a = Rings.ApertureRadius();
  const double root2 = std::numbers::sqrt2;
  const double unit = 1 / root2;
  double sum = 0;
  for (const double sx : {-1.0, 1.0}) {
    for (const double sy : {-1.0, 1.0}) {
      const double dx = sx > 0 ? Frame.Right - x : x - Frame.Left;
      const double dy = sy > 0 ? Frame.Top - y : y - Frame.Bottom;
      sum += std::min(root2 * std::min(dx, dy), CircleExit(a, x, y, sx * unit, sy * unit));
    }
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
  if (plate.Design.Levels > 0) {
    // Phase steps to the edge drawn, as the radial method takes them within a circle.
    mask.Rings.Annuli = LevelRings(plate.Design, reach);
  } else {
    for (const double radius : layout.Radii) ring(radius * Metres);
    ring(reach);
  }
  mask.Rings.Aperture = reach;
  if (layout.Struts) {
    mask.Bars = TBars{layout.Struts->Count, layout.Struts->Width / 2 * Metres,
                      layout.Struts->AcrossOpaque, layout.StopRadius.value_or(0) * Metres};
  }
  return mask;
}

}  // namespace tessarin::simulation
