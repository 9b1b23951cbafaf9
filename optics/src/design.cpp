#include "tessarin/optics/design.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace tessarin::optics {
namespace {

void RequirePositive(double value, const char* message) {
  if (!(value > 0) || !std::isfinite(value)) throw EOpticsError(message);
}

// Boundary numbers, the phase offset among them, are counted in doubles and 64-bit integers.
// Beyond a billion half-turns n − F loses the digits that tell neighbouring boundaries apart,
// and loops over the boundaries would run for ever, so counting stops there.
constexpr double MaxCountedHalfTurns = 1e9;

std::string Rounded(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

void CheckCountablePhase(double phase) {
  if (!(std::fabs(phase) <= MaxCountedHalfTurns)) {
    throw EOpticsError("zone boundaries are counted for a phase offset of at most 1e9 π, not " +
                       Rounded(phase) + " π");
  }
}

void CheckCountableHalfTurns(double halfTurns) {
  if (!(halfTurns <= MaxCountedHalfTurns)) {
    throw EOpticsError("the plate would have about " + Rounded(halfTurns) +
                       " zone boundaries, more than the 1e9 that can be counted");
  }
}

// Squared radius where the phase function reaches m π (m = n − F > 0).
double SquaredRadiusAtHalfTurns(const TPhysicalDesign& design, double m) {
  if (design.Formula == fmParaxial) return m * design.Wavelength * design.FocalLength;
  const double k = m * design.Wavelength / 2;
  return k * (2 * design.FocalLength + k);
}

}  // namespace

void Validate(const TPhysicalDesign& design) {
  RequirePositive(design.Wavelength, "the wavelength must be above 0");
  RequirePositive(design.FocalLength, "the focal length must be above 0");
  // A pitch of 0 is a plate drawn only as geometry, whose frame is the square its extent fills.
  if (!(design.Pitch >= 0) || !std::isfinite(design.Pitch)) {
    throw EOpticsError("the pixel pitch must be above 0");
  }
  if (!std::isfinite(design.Phase)) throw EOpticsError("the phase must be a finite number");
  if (design.Zones && design.Diameter) {
    throw EOpticsError("give the number of zones or the diameter, not both");
  }
  if (design.Zones && *design.Zones < 1) {
    throw EOpticsError("the number of zones must be 1 or more (got " +
                       std::to_string(*design.Zones) + ")");
  }
  if (design.Diameter) RequirePositive(*design.Diameter, "the diameter must be above 0");
}

double PhaseAt(const TPhysicalDesign& design, double rho) {
  const double rho2 = rho * rho;
  const double f = design.FocalLength;
  if (design.Formula == fmParaxial) return std::numbers::pi * rho2 / (design.Wavelength * f);
  return (2 * std::numbers::pi / design.Wavelength) * rho2 / (std::sqrt(rho2 + f * f) + f);
}

double PhaseAtSquaredPixels(const TPhysicalDesign& design, double r2) {
  return PhaseAt(design, std::sqrt(r2) * design.Pitch);
}

double RadiusAtHalfTurns(const TPhysicalDesign& design, double m) {
  if (!(m > 0)) return 0;
  return std::sqrt(SquaredRadiusAtHalfTurns(design, m));
}

double BoundaryRadius(const TPhysicalDesign& design, std::int64_t n) {
  return RadiusAtHalfTurns(design, static_cast<double>(n) - design.Phase);
}

std::int64_t FirstBoundary(const TPhysicalDesign& design) {
  CheckCountablePhase(design.Phase);
  return static_cast<std::int64_t>(std::floor(design.Phase)) + 1;
}

std::int64_t LastBoundaryWithin(const TPhysicalDesign& design, double radius) {
  const std::int64_t first = FirstBoundary(design);
  // The phase at the radius gives the count within a step either way; the radii decide.
  const double reached = PhaseAt(design, radius) / std::numbers::pi;
  CheckCountableHalfTurns(reached);
  const double halfTurns = reached + design.Phase;
  std::int64_t n = std::max(first - 1, static_cast<std::int64_t>(std::floor(halfTurns)));
  while (BoundaryRadius(design, n + 1) <= radius) ++n;
  while (n >= first && BoundaryRadius(design, n) > radius) --n;
  return n;
}

std::optional<double> PlateRadius(const TPhysicalDesign& design) {
  if (design.Zones) {
    TPhysicalDesign atZeroPhase = design;
    atZeroPhase.Phase = 0;
    return BoundaryRadius(atZeroPhase, *design.Zones);
  }
  if (design.Diameter) return *design.Diameter / 2;
  return std::nullopt;
}

std::int64_t FrameSize(double radius, double pitch) {
  const double halfSide = std::ceil(radius / pitch);
  if (!(halfSide < 1e15)) throw EOpticsError("the plate is too large for this pixel pitch");
  return 2 * static_cast<std::int64_t>(halfSide) + 1;
}

TPlate MakePlate(const TPhysicalDesign& design, std::optional<std::int64_t> width,
                 std::optional<std::int64_t> height) {
  Validate(design);
  TPlate plate;
  plate.Design = design;
  plate.ApertureRadius = PlateRadius(design);
  if (!width && !height && !plate.ApertureRadius) {
    throw EOpticsError("give the frame size, the number of zones or the diameter");
  }
  if (design.Pitch == 0) {
    if (!plate.ApertureRadius || width || height) {
      throw EOpticsError("a plate without a pixel pitch needs the number of zones or the diameter");
    }
    return plate;  // no frame of pixels
  }
  const std::int64_t side =
      plate.ApertureRadius ? FrameSize(*plate.ApertureRadius, design.Pitch) : 0;
  plate.Width = width.value_or(height.value_or(side));
  plate.Height = height.value_or(width.value_or(side));
  if (plate.Width < 1 || plate.Height < 1) throw EOpticsError("the frame must be 1 pixel or more");
  return plate;
}

TPlate MakePlateInWindow(const TPhysicalDesign& design, double width, double height) {
  Validate(design);
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
    throw EOpticsError("the window's sides must be above 0");
  }
  TPlate plate;
  plate.Design = design;
  plate.Design.Pitch = 0;
  plate.ApertureRadius = PlateRadius(design);
  plate.Window = std::array{width, height};
  return plate;
}

std::optional<double> FrameInscribedRadius(const TPlate& plate) {
  if (plate.Design.Pitch == 0) return std::nullopt;
  // Pixel x covers [x, x + 1) pitches and the centre sample sits in the middle of its pixel.
  const double cx = static_cast<double>(plate.Width / 2) + 0.5;
  const double cy = static_cast<double>(plate.Height / 2) + 0.5;
  const double w = static_cast<double>(plate.Width);
  const double h = static_cast<double>(plate.Height);
  return std::min({cx, w - cx, cy, h - cy}) * plate.Design.Pitch;
}

bool IsCropped(const TPlate& plate) {
  const std::optional<double> inscribed = FrameInscribedRadius(plate);
  return plate.ApertureRadius && inscribed && *inscribed < *plate.ApertureRadius;
}

double PlateExtent(const TPlate& plate) {
  if (DrawsPart(plate)) return DrawnPart(plate).Farthest;
  const std::optional<double> inscribed = FrameInscribedRadius(plate);
  if (!plate.ApertureRadius) return *inscribed;
  return inscribed ? std::min(*plate.ApertureRadius, *inscribed) : *plate.ApertureRadius;
}

std::optional<TRectangle> FrameAboutAxis(const TPlate& plate) {
  const std::array<double, 2> axis = plate.Axis.value_or(std::array{0.0, 0.0});
  TRectangle frame;
  if (plate.Design.Pitch > 0) {
    // Pixel x covers [x, x + 1) pitches; the frame's centre is the middle of pixel W div 2, and
    // rows count downward.
    const double pitch = plate.Design.Pitch;
    const double cx = static_cast<double>(plate.Width / 2) + 0.5;
    const double cy = static_cast<double>(plate.Height / 2) + 0.5;
    frame = {-cx * pitch, (static_cast<double>(plate.Width) - cx) * pitch,
             -(static_cast<double>(plate.Height) - cy) * pitch, cy * pitch};
  } else if (plate.Window) {
    const auto [w, h] = *plate.Window;
    frame = {-w / 2, w / 2, -h / 2, h / 2};
  } else {
    return std::nullopt;
  }
  return TRectangle{frame.X0 - axis[0], frame.X1 - axis[0], frame.Y0 - axis[1], frame.Y1 - axis[1]};
}

namespace {

// Of the values in [lo, hi], the one nearest 0 and the one farthest from it.
std::array<double, 2> NearestAndFarthest(double lo, double hi) {
  const double nearest = lo > 0 ? lo : hi < 0 ? -hi : 0.0;
  return {nearest, std::max(std::fabs(lo), std::fabs(hi))};
}

// ∫ √(r² − t²) dt from −r to y, for |y| ≤ r.
double ChordIntegral(double r, double y) {
  const double t = std::clamp(y, -r, r);
  return 0.5 * (t * std::sqrt(std::max(0.0, r * r - t * t)) + r * r * std::asin(t / r)) +
         r * r * std::numbers::pi / 4;
}

// The area of the disc of radius r about the origin where x ≥ a and y ≥ b.
double DiscQuadrantArea(double r, double a, double b) {
  if (!(a < r) || !(b < r)) return 0;
  a = std::max(a, -r);
  b = std::max(b, -r);
  // Rows with |y| < h cross x = a inside the disc: their length is √(r² − y²) − a. Outside that
  // band a row is wholly right of x = a (a < 0: length 2√(r² − y²)) or wholly left (none).
  const double h = std::sqrt(r * r - a * a);
  double area = 0;
  const double lo = std::max(b, -h);
  if (lo < h) area += ChordIntegral(r, h) - ChordIntegral(r, lo) - a * (h - lo);
  if (a < 0) {
    area += 2 * (ChordIntegral(r, r) - ChordIntegral(r, std::max(b, h)));
    if (b < -h) area += 2 * (ChordIntegral(r, -h) - ChordIntegral(r, b));
  }
  return area;
}

}  // namespace

double DiscInRectangleArea(double r, const TRectangle& rect) {
  if (!(r > 0)) return 0;
  const double area = DiscQuadrantArea(r, rect.X0, rect.Y0) -
                      DiscQuadrantArea(r, rect.X1, rect.Y0) -
                      DiscQuadrantArea(r, rect.X0, rect.Y1) + DiscQuadrantArea(r, rect.X1, rect.Y1);
  return std::max(0.0, area);
}

TDrawnPart DrawnPart(const TPlate& plate) {
  const std::optional<TRectangle> frame = FrameAboutAxis(plate);
  TDrawnPart part;
  if (!frame) return part;
  const auto [nearX, farX] = NearestAndFarthest(frame->X0, frame->X1);
  const auto [nearY, farY] = NearestAndFarthest(frame->Y0, frame->Y1);
  const double radius = plate.ApertureRadius.value_or(INFINITY);
  part.Nearest = std::hypot(nearX, nearY);
  if (!(part.Nearest < radius)) return part;
  // The frame is connected: from its nearest point to its farthest corner it passes every
  // distance between, so the aperture, when nearer, is reached.
  part.Farthest = std::min(radius, std::hypot(farX, farY));
  part.Box = *frame;
  part.Area = (frame->X1 - frame->X0) * (frame->Y1 - frame->Y0);
  if (plate.ApertureRadius) {
    // The disc's extent along x over the rows the frame holds, and along y likewise.
    const auto within = [&](double lo, double hi, double across) {
      const double half = std::sqrt(radius * radius - across * across);
      return std::array{std::max(lo, -half), std::min(hi, half)};
    };
    const auto [x0, x1] = within(frame->X0, frame->X1, nearY);
    const auto [y0, y1] = within(frame->Y0, frame->Y1, nearX);
    part.Box = {x0, x1, y0, y1};
    part.Area = DiscInRectangleArea(radius, *frame);
  }
  return part;
}

TZoneSet BoundaryRadii(const TPhysicalDesign& design, double reach) {
  TZoneSet set;
  CheckCountablePhase(design.Phase);
  CheckCountableHalfTurns(std::isinf(reach) ? reach : PhaseAt(design, reach) / std::numbers::pi);
  // The annulus just inside boundary n runs from (n − 1) π to n π: clear for odd n, and stays
  // so when a bias or a duty moves its edges.
  const std::int64_t first = FirstDrawnBoundary(design);
  set.CentreClear = first % 2 != 0;
  // A boundary moves with the clear zone beside it (inside it for odd n), which is drawn only
  // where it starts inside the reach: a zone beyond the plate's edge does not widen into it.
  for (std::int64_t n = first;; ++n) {
    const bool clearInside = n % 2 != 0;
    if (!(BoundaryRadius(design, clearInside ? n - 1 : n) < reach)) break;
    const double r = DrawnBoundaryRadius(design, n);
    if (!(r < reach)) break;
    if (r > 0) set.Radii.push_back(r);
  }
  const double stop = design.CentralStop / 2;
  // A stop that fills the reach leaves nothing clear.
  if (stop > 0 && !(stop < reach)) return {{}, false};
  return WithCentralStop(set, stop);
}

double StrutAreaWithin(std::int64_t bars, double halfWidth, double r) {
  if (bars <= 0 || !(halfWidth > 0) || !(r > 0)) return 0;
  const double n = static_cast<double>(bars);
  const double share = std::numbers::pi / n;
  // A single bar has no neighbour to meet: it covers its half of the disc up to h.
  const double c = bars == 1 ? halfWidth : halfWidth / std::sin(share);
  const double half = bars == 1 ? std::numbers::pi / 2 : share;
  if (r <= c) return n * half * r * r;
  auto primitive = [&](double rho) {
    return rho * rho * std::asin(std::min(1.0, halfWidth / rho)) +
           halfWidth * std::sqrt(std::max(0.0, rho * rho - halfWidth * halfWidth));
  };
  return n * (half * c * c + primitive(r) - primitive(c));
}

TZoneSet WithCentralStop(const TZoneSet& zones, double stopRadius) {
  if (!(stopRadius > 0)) return zones;
  // The boundaries the stop covers, and the state of the zone its edge lies in.
  const auto covered = std::upper_bound(zones.Radii.begin(), zones.Radii.end(), stopRadius);
  const auto under = covered - zones.Radii.begin();
  const bool cutClear = (under % 2 == 0) == zones.CentreClear;
  TZoneSet set;
  set.CentreClear = false;
  // A boundary exactly at the stop's edge is covered: the edge is drawn once.
  if (cutClear) set.Radii.push_back(stopRadius);
  set.Radii.insert(set.Radii.end(), covered, zones.Radii.end());
  return set;
}

double PixelBoundaryRadius(std::int64_t n, std::int64_t referenceLength, float period,
                           double phase) {
  const double r2 = (static_cast<double>(n) - phase) * static_cast<double>(referenceLength) *
                    static_cast<double>(period) / 2;
  return r2 > 0 ? std::sqrt(r2) : 0;
}

TZoneSet PixelBoundaryRadii(std::int64_t referenceLength, float period, double phase,
                            double reach) {
  TZoneSet set;
  if (period == 0 || std::isnan(period)) throw EOpticsError("the cycle period must not be 0");
  CheckCountablePhase(phase);
  if (std::isinf(period) || referenceLength < 1) {
    // Every phase is F π: one state everywhere, as the renderer decides it.
    set.CentreClear = std::sin(phase * std::numbers::pi) >= 0;
    return set;
  }
  CheckCountableHalfTurns(
      reach * reach /
      (static_cast<double>(referenceLength) * std::fabs(static_cast<double>(period)) / 2));
  if (period > 0) {
    const auto first = static_cast<std::int64_t>(std::floor(phase)) + 1;
    set.CentreClear = first % 2 != 0;
    for (std::int64_t n = first;; ++n) {
      const double r = PixelBoundaryRadius(n, referenceLength, period, phase);
      if (!(r < reach)) break;
      if (r > 0) set.Radii.push_back(r);
    }
  } else {
    // The phase falls outward from F π: boundary n has the annulus from n π to (n + 1) π just
    // inside it, clear for even n.
    const auto first = static_cast<std::int64_t>(std::ceil(phase)) - 1;
    set.CentreClear = first % 2 == 0;
    for (std::int64_t n = first;; --n) {
      const double r = PixelBoundaryRadius(n, referenceLength, period, phase);
      if (!(r < reach)) break;
      if (r > 0) set.Radii.push_back(r);
    }
  }
  return set;
}

double EquivalentLambdaF(std::int64_t referenceLength, float period, double pitch) {
  return static_cast<double>(referenceLength) * static_cast<double>(period) * pitch * pitch / 2;
}

}  // namespace tessarin::optics
