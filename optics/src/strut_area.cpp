// The area that radial bars cover within a rectangle: the part of a plate that an off-axis
// frame or a window draws holds pieces of the bars, which the report counts.
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "tessarin/optics/design.h"

namespace tessarin::optics {
namespace {

using TPoint = std::array<double, 2>;

double Cross(const TPoint& a, const TPoint& b) {
  return a[0] * b[1] - a[1] * b[0];
}

// The part of a convex polygon where n·p ≤ c.
std::vector<TPoint> Within(const std::vector<TPoint>& polygon, const TPoint& n, double c) {
  std::vector<TPoint> result;
  const auto side = [&](const TPoint& p) { return n[0] * p[0] + n[1] * p[1] - c; };
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const TPoint& a = polygon[(i + polygon.size() - 1) % polygon.size()];
    const TPoint& b = polygon[i];
    const double sa = side(a), sb = side(b);
    if ((sa <= 0) != (sb <= 0)) {
      const double t = sa / (sa - sb);
      result.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
    }
    if (sb <= 0) result.push_back(b);
  }
  return result;
}

// The signed area of the triangle (origin, a, b) within the disc of radius r about the origin:
// the chord's part inside the circle as a triangle, the rest as sectors.
double TriangleInDisc(const TPoint& a, const TPoint& b, double r) {
  // A sector from or to the centre itself (a corner of a bar's piece) has no angle: atan2 of
  // two signed zeros would give ±π.
  const auto sector = [&](const TPoint& p, const TPoint& q) {
    const double dot = p[0] * q[0] + p[1] * q[1], cross = Cross(p, q);
    if (cross == 0 && dot == 0) return 0.0;
    return r * r * std::atan2(cross, dot) / 2;
  };
  const TPoint d{b[0] - a[0], b[1] - a[1]};
  const double qa = d[0] * d[0] + d[1] * d[1];
  if (!(qa > 0)) return 0;
  const double qb = 2 * (a[0] * d[0] + a[1] * d[1]);
  const double qc = a[0] * a[0] + a[1] * a[1] - r * r;
  const double discriminant = qb * qb - 4 * qa * qc;
  if (discriminant <= 0) return sector(a, b);
  const double root = std::sqrt(discriminant);
  const double t1 = std::max(0.0, (-qb - root) / (2 * qa));
  const double t2 = std::min(1.0, (-qb + root) / (2 * qa));
  if (!(t1 < t2)) return sector(a, b);
  // An end inside the disc is itself: worked out again from the other end it could land a
  // rounding step away, and a sector between two points that near the centre has any angle.
  const TPoint p = t1 == 0 ? a : TPoint{a[0] + t1 * d[0], a[1] + t1 * d[1]};
  const TPoint q = t2 == 1 ? b : TPoint{a[0] + t2 * d[0], a[1] + t2 * d[1]};
  return sector(a, p) + Cross(p, q) / 2 + sector(q, b);
}

double PolygonInDisc(const std::vector<TPoint>& polygon, double r) {
  if (!(r > 0) || polygon.size() < 3) return 0;
  double area = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    area += TriangleInDisc(polygon[i], polygon[(i + 1) % polygon.size()], r);
  }
  return std::fabs(area);
}

}  // namespace

double StrutAreaInRectangle(std::int64_t bars, double halfWidth, double inner, double outer,
                            const TRectangle& rect) {
  if (bars < 2 || !(halfWidth > 0) || !(outer > inner)) return 0;
  const double share = std::numbers::pi / static_cast<double>(bars);
  double area = 0;
  for (std::int64_t k = 0; k < bars; ++k) {
    // Bar k is the half-strip p·u ≥ 0, |p·v| ≤ h within its own sector of 2π/N about its ray,
    // a convex set (the sector's angle is at most π): its part of the rectangle is a convex
    // polygon.
    const double ray = 2 * share * static_cast<double>(k);
    const TPoint u{std::cos(ray), std::sin(ray)};
    const TPoint v{-u[1], u[0]};
    std::vector<TPoint> piece{
        {rect.X0, rect.Y0}, {rect.X1, rect.Y0}, {rect.X1, rect.Y1}, {rect.X0, rect.Y1}};
    piece = Within(piece, {-u[0], -u[1]}, 0);
    piece = Within(piece, v, halfWidth);
    piece = Within(piece, {-v[0], -v[1]}, halfWidth);
    // The sector's sides: the rays at ray ± π/N, the piece on their inner sides.
    for (const double side : {-share, share}) {
      const TPoint w{std::cos(ray + side), std::sin(ray + side)};
      const TPoint normal = side < 0 ? TPoint{w[1], -w[0]} : TPoint{-w[1], w[0]};
      piece = Within(piece, normal, 0);
    }
    area += PolygonInDisc(piece, outer) - PolygonInDisc(piece, inner);
  }
  return area;
}

}  // namespace tessarin::optics
