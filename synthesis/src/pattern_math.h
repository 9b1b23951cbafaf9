#pragma once

// The arithmetic of a sample's value that every unit computing one shares: the renderer, its
// vector kernels and the tests' plain loop. Each step is written once here, so that they all
// round alike.
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>

namespace tessarin::synthesis::detail {

// The rule of a sample's phase, shared by every unit that computes one: the squared distance
// r2 times pi, divided by (ReferenceLength x CyclePeriod) x 0.5, plus the pattern's phase
// offset (Phase x pi). Written for doubles and for vectors of doubles alike; `divide` must
// give the correctly rounded quotient.
template <typename T, typename Divide = std::divides<>>
inline T ZonePlatePhase(T r2, T divisor, T offset, Divide divide = {}) {
  return divide(r2 * std::numbers::pi, divisor) + offset;
}

// The phase of a sample of a physical plate at squared pixel distance r2, without the offset:
// rho^2 = r2 x pitch2, then (k x rho^2) / (Sqrt(rho^2 + f2) + f) with k = 2 pi / wavelength.
// Written for doubles and vectors alike; `sqrt` takes the square root of either.
template <typename T, typename Sqrt>
inline T ExactPhase(T r2, T pitch2, T k, T f, T f2, Sqrt sqrt) {
  const T rho2 = r2 * pitch2;
  return (k * rho2) / (sqrt(rho2 + f2) + f);
}

// The fade's gain at distance r from the centre: 1/2 tanh((R - r) / (R / 10)) + 1/2, with
// tenth = R / 10. Exactly 1/2 at r = R.
template <typename T, typename Tanh>
inline T FadeGain(T r, T radius, T tenth, Tanh tanh) {
  return 0.5 * tanh((radius - r) / tenth) + 0.5;
}

// The mean of exp(i a t^2) over t in [t0 - 1/2, t0 + 1/2], to within about 1e-13: one factor
// of a box-filtered pixel, from one-dimensional Fresnel integrals.
std::complex<double> UnitIntervalMean(double a, double t0);

// The mean of exp(i 2 pi (g u + c u^2 / 2)) over u in [-1/2, 1/2], to within about 1e-13: a
// sweep's box factor about a pixel's centre, where g is the phase's slope in cycles a pixel and
// c its curvature.
std::complex<double> SweepIntervalMean(double g, double c);

// The box filter's a: the phase of a sample is a r2 + Phase pi, as a continuous function.
inline double BoxScale(double divisor) {
  return std::numbers::pi / divisor;
}

// exp(i offset), the phase offset's factor.
inline std::complex<double> PhaseTurn(double offset) {
  return {std::cos(offset), std::sin(offset)};
}

// The box-filtered value of a pixel: the real part of column x row, where `column` is
// PhaseTurn(Phase pi) * UnitIntervalMean(BoxScale(divisor), x - CentreX) and `row` is
// UnitIntervalMean(BoxScale(divisor), y - CentreY).
template <typename T>
inline T BoxMean(T columnRe, T columnIm, T rowRe, T rowIm) {
  return columnRe * rowRe - columnIm * rowIm;
}

}  // namespace tessarin::synthesis::detail
