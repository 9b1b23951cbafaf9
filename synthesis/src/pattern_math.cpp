// The mean of exp(i a t^2) over a pixel's unit interval, the factor of a box-filtered pixel.
#include "pattern_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tessarin::synthesis::detail {
namespace {

using TComplex = std::complex<double>;

// Gauss-Legendre nodes and weights on [-1, 1], found by Newton's method on the Legendre
// polynomial. Twelve points integrate exp(i phase) to full double precision on any piece over
// which the phase moves by at most one radian.
struct TGaussLegendre {
  static constexpr size_t Points = 12;
  std::array<double, Points> Node{};
  std::array<double, Points> Weight{};

  TGaussLegendre() {
    for (size_t k = 0; k < Points; ++k) {
      double x = std::cos(std::numbers::pi * (static_cast<double>(k) + 0.75) / (Points + 0.5));
      double derivative = 0;
      for (int iteration = 0; iteration < 100; ++iteration) {
        double p0 = 1, p1 = x;
        for (int n = 2; n <= static_cast<int>(Points); ++n) {
          const double p2 = ((2 * n - 1) * x * p1 - (n - 1) * p0) / n;
          p0 = p1;
          p1 = p2;
        }
        derivative = static_cast<double>(Points) * (x * p1 - p0) / (x * x - 1);
        const double dx = p1 / derivative;
        x -= dx;
        if (std::fabs(dx) < 1e-16) break;
      }
      Node[k] = x;
      Weight[k] = 2 / ((1 - x * x) * derivative * derivative);
    }
  }
};

const TGaussLegendre& Rule() {
  static const TGaussLegendre Twelve;
  return Twelve;
}

// The integral of exp(i alpha t^2) over [p, q] in `pieces` equal pieces.
TComplex Quadrature(double alpha, double p, double q, int64_t pieces) {
  const TGaussLegendre& rule = Rule();
  const double length = (q - p) / static_cast<double>(pieces);
  TComplex sum = 0;
  for (int64_t k = 0; k < pieces; ++k) {
    const double middle = p + (static_cast<double>(k) + 0.5) * length;
    for (size_t j = 0; j < TGaussLegendre::Points; ++j) {
      const double t = middle + 0.5 * length * rule.Node[j];
      const double phase = alpha * t * t;
      sum += rule.Weight[j] * TComplex(std::cos(phase), std::sin(phase));
    }
  }
  return sum * (0.5 * length);
}

// The integral of exp(i alpha t^2) over [0, z], alpha > 0, z >= 0.
TComplex Fresnel(double alpha, double z) {
  const double w = alpha * z * z;
  constexpr double AsymptoticFrom = 40;
  if (w <= AsymptoticFrom) {
    // Pieces of equal phase, one radian at most each.
    const auto pieces = static_cast<int>(std::ceil(w)) + 1;
    TComplex sum = 0;
    double lower = 0;
    for (int k = 1; k <= pieces; ++k) {
      const double upper = z * std::sqrt(static_cast<double>(k) / pieces);
      sum += Quadrature(alpha, lower, upper, 1);
      lower = upper;
    }
    return sum;
  }
  // The whole half line, less its tail from z: the tail is
  // i exp(i w) / (2 alpha z) x sum over k of (2k - 1)!! / (2 i w)^k, an asymptotic series whose
  // smallest term, near k = w, lies below 1e-17 for w above 40.
  const TComplex ratioBase = 1.0 / TComplex(0, 2 * w);
  TComplex term = 1;
  TComplex series = 0;
  double previous = 2;
  for (int k = 0; k < 200; ++k) {
    const double size = std::abs(term);
    if (size > previous || size < 1e-18) break;
    series += term;
    previous = size;
    term *= static_cast<double>(2 * k + 1) * ratioBase;
  }
  const TComplex tail =
      TComplex(0, 1) * TComplex(std::cos(w), std::sin(w)) / (2 * alpha * z) * series;
  const TComplex whole = 0.5 * std::sqrt(std::numbers::pi / alpha) *
                         TComplex(std::numbers::sqrt2 / 2, std::numbers::sqrt2 / 2);
  return whole - tail;
}

TComplex SignedFresnel(double alpha, double z) {
  return z < 0 ? -Fresnel(alpha, -z) : Fresnel(alpha, z);
}

}  // namespace

std::complex<double> UnitIntervalMean(double a, double t0) {
  if (a == 0) return 1;
  const double alpha = std::fabs(a);
  const double p = t0 - 0.5;
  const double q = t0 + 0.5;
  // The phase moves by at most 2 alpha max(|p|, |q|) radians over the unit interval: in pieces
  // of a radian while that is modest, else from the Fresnel integrals at the two ends.
  const double spread = 2 * alpha * std::max(std::fabs(p), std::fabs(q));
  constexpr double MaxPieces = 64;
  const TComplex mean = spread <= MaxPieces
                            ? Quadrature(alpha, p, q, static_cast<int64_t>(std::ceil(spread)) + 1)
                            : SignedFresnel(alpha, q) - SignedFresnel(alpha, p);
  return a < 0 ? std::conj(mean) : mean;
}

namespace {

// exp(i 2 pi (g u + c u^2 / 2)) integrated over [-1/2, 1/2] in `pieces` equal pieces. The phase
// stays within pi (|g| + |c| / 4) radians, so each sample's is found to full precision.
TComplex SlopeQuadrature(double g, double c, int64_t pieces) {
  const TGaussLegendre& rule = Rule();
  const double length = 1.0 / static_cast<double>(pieces);
  TComplex sum = 0;
  for (int64_t k = 0; k < pieces; ++k) {
    const double middle = -0.5 + (static_cast<double>(k) + 0.5) * length;
    for (size_t j = 0; j < TGaussLegendre::Points; ++j) {
      const double u = middle + 0.5 * length * rule.Node[j];
      const double phase = 2 * std::numbers::pi * (g * u + 0.5 * c * u * u);
      sum += rule.Weight[j] * TComplex(std::cos(phase), std::sin(phase));
    }
  }
  return sum * (0.5 * length);
}

// For a steep slope (|w| = 2 pi |g| well above 16) and a slight curvature (|c| <= 1e-2): the
// curvature's factor exp(i pi c u^2) as its series, sum over n of (i pi c)^n / n! u^(2n), each
// term's integral against cos(w u) (the sine's vanish) by parts, upward in the power, which is
// stable while the power stays below w.
TComplex SlightCurvature(double g, double c) {
  constexpr int Terms = 8;
  const double w = 2 * std::numbers::pi * g;
  const double sine = std::sin(w / 2);
  const double cosine = std::cos(w / 2);
  // cosines[k] and sines[k]: the integrals of u^k cos(w u) and u^k sin(w u) over [-1/2, 1/2].
  std::array<double, 2 * Terms + 1> cosines{};
  std::array<double, 2 * Terms + 1> sines{};
  cosines[0] = 2 * sine / w;
  double half = 1;  // (1/2)^k
  for (size_t k = 1; k < cosines.size(); ++k) {
    half *= 0.5;
    const auto kk = static_cast<double>(k);
    if (k % 2 == 0) {
      cosines[k] = 2 * half * sine / w - kk / w * sines[k - 1];
    } else {
      sines[k] = -2 * half * cosine / w + kk / w * cosines[k - 1];
    }
  }
  TComplex sum = 0;
  TComplex term = 1;  // (i pi c)^n / n!
  for (int n = 0; n <= Terms; ++n) {
    sum += term * cosines[static_cast<size_t>(2 * n)];
    term *= TComplex(0, std::numbers::pi * c) / static_cast<double>(n + 1);
  }
  return sum;
}

}  // namespace

// Three ways, each where it keeps its precision: quadrature while the phase moves by at most 64
// radians over the interval; else the curvature's series while it is slight, where completing
// the square would shift the interval by g / c, far out along the Fresnel integrals; else the
// square completed, the mean of exp(i pi c t^2) over the interval shifted by g / c, turned by
// exp(-i pi g^2 / c).
std::complex<double> SweepIntervalMean(double g, double c) {
  const double spread = 2 * std::numbers::pi * (std::fabs(g) + std::fabs(c) / 2);
  constexpr double MaxPieces = 64;
  if (spread <= MaxPieces) {
    return SlopeQuadrature(g, c, static_cast<int64_t>(std::ceil(spread)) + 1);
  }
  if (std::fabs(c) <= 1e-2) return SlightCurvature(g, c);
  // -g^2 / (2c) cycles, its fraction kept in long double.
  using L = long double;
  const L cycles = -(L{g} * L{g}) / (2 * L{c});
  const auto fraction = static_cast<double>(cycles - std::floor(cycles));
  return PhaseTurn(2 * std::numbers::pi * fraction) * UnitIntervalMean(std::numbers::pi * c, g / c);
}

}  // namespace tessarin::synthesis::detail
