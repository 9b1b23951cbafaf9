#include "tessarin/simulation/simulate.h"

#include <math.h>  // j0, j1

#include <cmath>
#include <numbers>

#include "simulate_core.h"
#include "tessarin/simulation/radial_field.h"

namespace tessarin::simulation {

double IdealLensPeak(double apertureRadius, double wavelength, double z) {
  const double k = 2 * std::numbers::pi / wavelength;
  const double a2z2 = apertureRadius * apertureRadius / (z * z);
  // 1 − z ÷ A and ln(A ÷ z) without cancellation for a small aperture.
  const double real = a2z2 / (std::sqrt(1 + a2z2) * (1 + std::sqrt(1 + a2z2)));
  const double imag = k * z * std::log1p(a2z2) / 2;
  return real * real + imag * imag;
}

double AiryProfile(double na, double wavelength, double r) {
  const double v = 2 * std::numbers::pi / wavelength * na * r;
  if (v == 0) return 1;
  const double amplitude = 2 * ::j1(v) / v;
  return amplitude * amplitude;
}

double AiryEncircled(double na, double wavelength, double r) {
  const double v = 2 * std::numbers::pi / wavelength * na * r;
  const double a = ::j0(v);
  const double b = ::j1(v);
  return 1 - a * a - b * b;
}

TSimulation Simulate(const TRadialMask& mask, double wavelength, double focalLength, int threads,
                     const TSimulationProgress& progress) {
  if (!(focalLength > 0) || !std::isfinite(focalLength)) {
    throw ESimulationError("the focal length must be above 0");
  }
  const TRadialField field(mask, wavelength);
  TSimulation s;
  s.Wavelength = wavelength;
  s.FocalLength = focalLength;
  if (!(mask.OuterRadius() > 0)) throw ESimulationError("the mask lets no light through");
  detail::SimulateAxis(
      s, [&](double z) { return field.OnAxis(z); }, mask.ApertureRadius(), threads, progress);

  // The plane of best focus.
  const TRadialField::TPlane plane = field.Plane(s.BestFocus, s.Reach);
  s.QuadratureNodes = plane.Nodes();
  detail::SimulateFocalPlane(s, [&](double r) { return std::norm(plane.At(r)); }, threads);
  const double zero = s.FirstZero.value_or(s.IdealFirstZero);
  s.ExpansionErrorFirstZero = plane.ExpansionError(zero);
  s.ExpansionErrorReach = plane.ExpansionError(s.Reach);
  return s;
}

}  // namespace tessarin::simulation
