#include "planar_axis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "gauss_legendre.h"
#include "sincos.h"

namespace tessarin::simulation::detail {
namespace {

constexpr double PieceSpan = 1.25 * std::numbers::pi;  // as the focal plane's quadrature

double Inscribed(const TClipRectangle& r) {
  return std::min({-r.Left, r.Right, -r.Bottom, r.Top});
}

TRadialMask Within(const TRadialMask& mask, double radius) {
  TRadialMask inside;
  for (const TAnnulus& ring : mask.Annuli) {
    if (ring.Inner >= radius) break;
    inside.Annuli.push_back({ring.Inner, std::min(ring.Outer, radius), ring.Transmission});
  }
  return inside;
}

}  // namespace

namespace {

// The angles at which the circle of radius ρ lies within a band of the plane, low ≤ ρ cos θ ≤
// high (or, for `sine`, low ≤ ρ sin θ ≤ high): two arcs, or none.
std::vector<std::pair<double, double>> ArcsWithin(double rho, double low, double high, bool sine) {
  const double from = low / rho;
  const double to = high / rho;
  if (from >= 1 || to <= -1 || !(to > from)) return {};
  const double lo = std::max(from, -1.0);
  const double hi = std::min(to, 1.0);
  if (sine) {
    const double a = std::asin(lo);
    const double b = std::asin(hi);
    return {{a, b}, {std::numbers::pi - b, std::numbers::pi - a}};
  }
  const double a = std::acos(hi);
  const double b = std::acos(lo);
  return {{a, b}, {-b, -a}};
}

// The share of the circle within a rectangle that need not hold the centre: the arcs within
// its columns met with the arcs within its rows, on the circle.
double CircleShareAnywhere(double rho, const TClipRectangle& rectangle) {
  const auto columns = ArcsWithin(rho, rectangle.Left, rectangle.Right, false);
  const auto rows = ArcsWithin(rho, rectangle.Bottom, rectangle.Top, true);
  constexpr double Turn = 2 * std::numbers::pi;
  double angle = 0;
  for (const auto& [a0, a1] : columns) {
    for (const auto& [b0, b1] : rows) {
      for (const double shift : {-Turn, 0.0, Turn}) {
        angle += std::max(0.0, std::min(a1, b1 + shift) - std::max(a0, b0 + shift));
      }
    }
  }
  return std::clamp(angle / Turn, 0.0, 1.0);
}

// The share of the circle of radius ρ that the bars cover within the rectangle: the bars' arcs
// (2 asin(h ÷ ρ) about each ray beyond where they meet, the whole circle within) met with the
// rectangle's, where the rectangle cuts the circle.
double BarsShareIn(double rho, const TBars& bars, const TClipRectangle& rectangle) {
  const double frame = CircleShareIn(rho, rectangle);
  if (frame == 0 || !(rho > bars.Meet())) return frame;
  if (frame == 1) return bars.Share(rho);
  constexpr double Turn = 2 * std::numbers::pi;
  std::vector<std::pair<double, double>> within;
  for (const auto& [a0, a1] : ArcsWithin(rho, rectangle.Left, rectangle.Right, false)) {
    for (const auto& [b0, b1] : ArcsWithin(rho, rectangle.Bottom, rectangle.Top, true)) {
      for (const double shift : {-Turn, 0.0, Turn}) {
        const double from = std::max(a0, b0 + shift);
        const double to = std::min(a1, b1 + shift);
        if (to > from) within.emplace_back(from, to);
      }
    }
  }
  const double half = std::asin(bars.HalfWidth / rho);
  const double share = std::numbers::pi / static_cast<double>(bars.Count);
  double angle = 0;
  for (std::int64_t k = 0; k < bars.Count; ++k) {
    const double ray = 2 * share * static_cast<double>(k);
    for (const auto& [from, to] : within) {
      for (const double shift : {-Turn, 0.0, Turn}) {
        angle +=
            std::max(0.0, std::min(to, ray + half + shift) - std::max(from, ray - half + shift));
      }
    }
  }
  return std::clamp(angle / Turn, 0.0, 1.0);
}

// Where a bar's edge crosses a side of the rectangle, from the centre: the share of the
// circles the bars cover within it has a kink there.
std::vector<double> BarEdgesOnSides(const TBars& bars, const TClipRectangle& r) {
  std::vector<double> radii;
  const double share = std::numbers::pi / static_cast<double>(bars.Count);
  for (std::int64_t k = 0; k < bars.Count; ++k) {
    const double ray = 2 * share * static_cast<double>(k);
    const double c = std::cos(ray);
    const double s = std::sin(ray);
    for (const double edge : {-bars.HalfWidth, bars.HalfWidth}) {
      // The edge: −x s + y c = edge, x c + y s ≥ 0.
      auto keep = [&](double x, double y) {
        if (x * c + y * s >= 0 && x >= r.Left && x <= r.Right && y >= r.Bottom && y <= r.Top) {
          radii.push_back(std::hypot(x, y));
        }
      };
      if (std::fabs(c) > 1e-12) {
        for (const double x : {r.Left, r.Right}) keep(x, (edge + x * s) / c);
      }
      if (std::fabs(s) > 1e-12) {
        for (const double y : {r.Bottom, r.Top}) keep((y * c - edge) / s, y);
      }
    }
  }
  return radii;
}

}  // namespace

double CircleShareIn(double rho, const TClipRectangle& rectangle) {
  if (!(rectangle.Left <= 0 && 0 <= rectangle.Right && rectangle.Bottom <= 0 &&
        0 <= rectangle.Top)) {
    return rho > 0 ? CircleShareAnywhere(rho, rectangle) : 0;
  }
  // Beyond each side at distance d the circle has an arc of half-angle acos(d ÷ ρ); the arcs
  // beyond two neighbouring sides overlap by α + β − π/2 once ρ passes their corner. Opposite
  // sides' arcs never meet.
  const double sides[4] = {rectangle.Right, rectangle.Top, -rectangle.Left, -rectangle.Bottom};
  double half[4];
  for (int i = 0; i < 4; ++i) half[i] = rho > sides[i] ? std::acos(sides[i] / rho) : 0;
  double outside = 0;
  for (int i = 0; i < 4; ++i) {
    outside += 2 * half[i] - std::max(0.0, half[i] + half[(i + 1) % 4] - std::numbers::pi / 2);
  }
  return std::clamp(1 - outside / (2 * std::numbers::pi), 0.0, 1.0);
}

TPlanarAxis::TPlanarAxis(const TPlanarMask& mask, double wavelength, double zMin)
    : Inside_(Within(mask.Rings, Inscribed(mask.Frame)), wavelength),
      K_(2 * std::numbers::pi / wavelength) {
  const TClipRectangle& frame = mask.Frame;
  const double inscribed = Inscribed(frame);
  // Where the frame's share has a square-root edge or a kink: each side's distance and each
  // corner's; where the bars' share has one: where they meet.
  std::vector<double> kinks{std::fabs(frame.Right), std::fabs(frame.Top), std::fabs(frame.Left),
                            std::fabs(frame.Bottom)};
  for (const double x : {frame.Right, frame.Left}) {
    for (const double y : {frame.Top, frame.Bottom}) {
      kinks.push_back(std::hypot(std::fabs(x), std::fabs(y)));
    }
  }
  if (mask.Bars) {
    kinks.push_back(mask.Bars->Meet());
    const std::vector<double> crossings = BarEdgesOnSides(*mask.Bars, frame);
    kinks.insert(kinks.end(), crossings.begin(), crossings.end());
  }
  static const TQuadrature Rule = GaussLegendre(8);
  // Nodes from a to b with the weight share(ρ) × t, cut at the kinks.
  auto integrate = [&](double from, double to, std::complex<double> t, const auto& share) {
    std::vector<double> cuts{from, to};
    for (const double kink : kinks) {
      if (kink > from && kink < to) cuts.push_back(kink);
    }
    std::sort(cuts.begin(), cuts.end());
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
      const double a = cuts[c];
      const double b = cuts[c + 1];
      // ρ = a + (b − a) u², which takes the square-root edge at a out of the integrand; the
      // phase k R turns at k ρ ÷ R at most, fastest at zMin.
      const double rate = K_ * b / std::hypot(zMin, b);
      const auto pieces =
          static_cast<int>(std::max(1.0, std::ceil(rate * (b - a) / PieceSpan * 2)));
      for (int piece = 0; piece < pieces; ++piece) {
        for (size_t i = 0; i < Rule.Nodes.size(); ++i) {
          const double u = (piece + (Rule.Nodes[i] + 1) / 2) / pieces;
          const double du = Rule.Weights[i] / 2 / pieces;
          const double rho = a + (b - a) * u * u;
          const double drho = 2 * (b - a) * u * du;
          Rho_.push_back(rho);
          Weight_.push_back(t * (share(rho) * rho * drho));
        }
      }
    }
  };
  auto frameShare = [&](double rho) { return CircleShareIn(rho, frame); };
  for (const TAnnulus& ring : mask.Rings.Annuli) {
    if (ring.Transmission == 0.0 || !(ring.Outer > inscribed)) continue;
    integrate(std::max(ring.Inner, inscribed), ring.Outer, ring.Transmission, frameShare);
  }
  if (!mask.Bars) return;
  // The bars take their share of each circle from the rings that the closed forms and the
  // frame's nodes above count whole, or give it to the gaps between them.
  const TBars& bars = *mask.Bars;
  auto barShare = [&](double rho) { return BarsShareIn(rho, bars, frame); };
  if (!bars.Clear) {
    for (const TAnnulus& ring : mask.Rings.Annuli) {
      if (ring.Transmission == 0.0 || !(ring.Outer > ring.Inner)) continue;
      integrate(ring.Inner, ring.Outer, -ring.Transmission, barShare);
    }
  }
  for (const TAnnulus& gap : mask.GapsUnderClearBars()) {
    integrate(gap.Inner, gap.Outer, gap.Transmission, barShare);
  }
}

std::complex<double> TPlanarAxis::OnAxis(double z) const {
  // (z ÷ R²)(1 ÷ R − ik) e^{ik(R − z)} ρ dρ over the nodes: the integrand whose integral over a
  // ring is the closed form's difference of edges.
  constexpr size_t Block = 256;
  double phase[Block];
  double sine[Block];
  double cosine[Block];
  std::complex<double> sum = Inside_.OnAxis(z);
  for (size_t from = 0; from < Rho_.size(); from += Block) {
    const size_t n = std::min(Block, Rho_.size() - from);
    for (size_t i = 0; i < n; ++i) {
      const double rho = Rho_[from + i];
      const double r = std::sqrt(z * z + rho * rho);
      phase[i] = K_ * rho * rho / (r + z);
    }
    SinCos(phase, sine, cosine, n);
    for (size_t i = 0; i < n; ++i) {
      const double rho = Rho_[from + i];
      const double r2 = z * z + rho * rho;
      const double r = std::sqrt(r2);
      sum += Weight_[from + i] * (z / r2) * std::complex<double>(1 / r, -K_) *
             std::complex<double>(cosine[i], sine[i]);
    }
  }
  return sum;
}

}  // namespace tessarin::simulation::detail
