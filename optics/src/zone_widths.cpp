// The widths of the zones as drawn: a bias or a duty moves every boundary, which may close a
// zone, and changes the share of light the first order takes.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tessarin/optics/design.h"

namespace tessarin::optics {
namespace {

bool ClearInside(std::int64_t n) {
  return n % 2 != 0;
}

}  // namespace

double DrawnBoundaryRadius(const TPhysicalDesign& design, std::int64_t n) {
  // The clear zone beside the boundary lies inside it for odd n, outside it for even n.
  const double away = ClearInside(n) ? 1.0 : -1.0;
  if (design.Duty) {
    const double shift = away * (*design.Duty - 0.5);
    return RadiusAtHalfTurns(design, static_cast<double>(n) + shift - design.Phase);
  }
  const double radius = BoundaryRadius(design, n);
  if (design.Bias == 0 || radius == 0) return radius;
  return std::max(0.0, radius + away * design.Bias / 2);
}

std::int64_t FirstDrawnBoundary(const TPhysicalDesign& design) {
  std::int64_t n = FirstBoundary(design);
  if (!design.Duty) return n;
  // A duty moves a boundary by less than half a zone, so the first drawn is one of three.
  for (n -= 1; DrawnBoundaryRadius(design, n) <= 0;) ++n;
  return n;
}

double DrawingReach(const TPlate& plate) {
  if (DrawsPart(plate)) return DrawnPart(plate).Farthest;
  if (plate.Design.Pitch == 0) return *plate.ApertureRadius;
  const double cx = static_cast<double>(plate.Width / 2) + 0.5;
  const double cy = static_cast<double>(plate.Height / 2) + 0.5;
  const double corner = std::hypot(std::max(cx, static_cast<double>(plate.Width) - cx),
                                   std::max(cy, static_cast<double>(plate.Height) - cy)) *
                        plate.Design.Pitch;
  return plate.ApertureRadius ? std::min(*plate.ApertureRadius, corner) : corner;
}

std::optional<TZoneRow> FirstClosedZone(const TPlate& plate) {
  const TPhysicalDesign& design = plate.Design;
  const double bias = design.Bias;
  if (bias == 0) return std::nullopt;
  const std::int64_t first = FirstBoundary(design);
  const std::int64_t last = LastBoundaryWithin(design, DrawingReach(plate));
  if (last < first) return std::nullopt;
  const auto row = [&](std::int64_t n, double width) {
    return TZoneRow{n - first + 1, BoundaryRadius(design, n), width, ClearInside(n)};
  };
  // A positive bias narrows the opaque zones, a negative one the clear zones.
  const bool narrowedClear = bias < 0;
  // A part drawn off the axis holds only the zones beyond its nearest point.
  const double stop =
      std::max(design.CentralStop / 2, DrawsPart(plate) ? DrawnPart(plate).Nearest : 0.0);
  const double centre = BoundaryRadius(design, first);
  if (ClearInside(first) == narrowedClear && centre > stop && 2 * centre <= std::fabs(bias)) {
    return row(first, centre);
  }
  // The narrowed zones after the central one, from the first beyond the stop: zone n lies
  // inside boundary n. Their widths fall outward, so the first closed is found by halving.
  std::int64_t start = first + 1;
  while (start <= last && BoundaryRadius(design, start) <= stop) ++start;
  if (ClearInside(start) != narrowedClear) ++start;
  if (start > last) return std::nullopt;
  const auto width = [&](std::int64_t n) {
    return BoundaryRadius(design, n) - BoundaryRadius(design, n - 1);
  };
  const auto closed = [&](std::int64_t k) { return width(start + 2 * k) <= std::fabs(bias); };
  std::int64_t low = 0;
  std::int64_t high = (last - start) / 2 + 1;  // zones start + 2k for k in [0, high)
  while (low < high) {
    const std::int64_t mid = low + (high - low) / 2;
    if (closed(mid)) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  if (low > (last - start) / 2) return std::nullopt;
  const std::int64_t n = start + 2 * low;
  return row(n, width(n));
}

namespace {

// The first order of an off-axis part under a bias: the zone pairs that cross the part send
// their waves of sin(π F_k)/π to the focus in proportion to their area within it (the pairs of
// a whole plate have equal areas, so there the mean is plain). Pair k is the clear zone inside
// boundary n and the opaque one outside it.
TFirstOrder PartFirstOrder(const TPlate& plate, std::int64_t n, std::int64_t last) {
  constexpr double Pi2 = std::numbers::pi * std::numbers::pi;
  const TPhysicalDesign& design = plate.Design;
  const std::int64_t first = FirstBoundary(design);
  const TDrawnPart part = DrawnPart(plate);
  const TRectangle frame = *FrameAboutAxis(plate);
  const double edge = plate.ApertureRadius.value_or(INFINITY);
  const auto within = [&](double r) { return DiscInRectangleArea(std::min(r, edge), frame); };
  // The pairs wholly inside the part's nearest point hold none of it.
  while (n + 1 <= last && !(BoundaryRadius(design, n + 1) > part.Nearest)) n += 2;
  if (n > last) return {1 / Pi2, 1 / Pi2};
  // At most a million pairs are summed: a larger part's are taken evenly spread.
  const std::int64_t pairs = (last - n) / 2 + 1;
  const std::int64_t stride = std::max<std::int64_t>(1, pairs / 1000000);
  double sum = 0, squares = 0, weights = 0;
  for (; n <= last; n += 2 * stride) {
    const double inner = n == first ? 0.0 : BoundaryRadius(design, n - 1);
    const double outer = BoundaryRadius(design, n);
    const double drawnInner = n == first ? 0 : DrawnBoundaryRadius(design, n - 1);
    const double drawnOuter = DrawnBoundaryRadius(design, n);
    const double share =
        (drawnOuter * drawnOuter - drawnInner * drawnInner) / (2 * (outer * outer - inner * inner));
    const double a = std::sin(std::numbers::pi * std::clamp(share, 0.0, 1.0));
    const double weight = within(BoundaryRadius(design, n + 1)) - within(inner);
    sum += weight * a;
    squares += weight * a * a;
    weights += weight;
  }
  if (!(weights > 0)) return {1 / Pi2, 1 / Pi2};
  const double amplitude = sum / weights / std::numbers::pi;
  return {amplitude * amplitude, squares / weights / Pi2};
}

}  // namespace

TFirstOrder AmplitudeFirstOrder(const TPlate& plate) {
  const TPhysicalDesign& design = plate.Design;
  constexpr double Pi2 = std::numbers::pi * std::numbers::pi;
  if (design.Duty) {
    const double s = std::sin(std::numbers::pi * *design.Duty);
    return {s * s / Pi2, s * s / Pi2};
  }
  if (design.Bias == 0) return {1 / Pi2, 1 / Pi2};
  // The first-order wave's amplitude over zone pair k is sin(π F_k)/π when the pair's clear
  // zone is centred where it was, the pairs of equal area in ρ²; the focus sums them, so its
  // amplitude is their mean. F_k is the clear zone's drawn area over twice its designed area.
  const std::int64_t first = FirstBoundary(design);
  const std::int64_t last = LastBoundaryWithin(design, PlateExtent(plate));
  std::int64_t n = ClearInside(first) ? first : first + 1;
  if (DrawsPart(plate)) return PartFirstOrder(plate, n, last);
  if (n > last) return {1 / Pi2, 1 / Pi2};
  // At most a million pairs are summed: a larger plate's are taken evenly spread.
  const std::int64_t pairs = (last - n) / 2 + 1;
  const std::int64_t stride = std::max<std::int64_t>(1, pairs / 1000000);
  double sum = 0;
  double squares = 0;
  std::int64_t counted = 0;
  for (; n <= last; n += 2 * stride, ++counted) {
    const double inner = BoundaryRadius(design, n - 1);
    const double outer = BoundaryRadius(design, n);
    const double drawnInner = n == first ? 0 : DrawnBoundaryRadius(design, n - 1);
    const double drawnOuter = DrawnBoundaryRadius(design, n);
    const double share =
        (drawnOuter * drawnOuter - drawnInner * drawnInner) / (2 * (outer * outer - inner * inner));
    const double a = std::sin(std::numbers::pi * std::clamp(share, 0.0, 1.0));
    sum += a;
    squares += a * a;
  }
  const double count = static_cast<double>(counted);
  const double amplitude = sum / count / std::numbers::pi;
  return {amplitude * amplitude, squares / count / Pi2};
}

}  // namespace tessarin::optics
