#include "simulate_core.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>

#include "gauss_legendre.h"
#include "parallel.h"

namespace tessarin::simulation::detail {
namespace {

constexpr double AxialTo = 2.0;
constexpr int HighestOrder = 5;
constexpr size_t FocalSamples = 601;
constexpr double ReachTimesNaOverLambda = 3;

// The strongest sample of the axial curve whose 1 ÷ z lies in [low, high], refined between its
// neighbours on the field itself. With `inside`, none when that sample is at an end of the
// range: the slope of a neighbouring peak, not a peak of its own.
TSample AxialPeak(const TOnAxis& onAxis, const std::vector<TSample>& axial, double low, double high,
                  double tolerance, bool inside) {
  size_t best = axial.size();
  size_t first = axial.size();
  size_t last = 0;
  for (size_t i = 0; i < axial.size(); ++i) {
    const double u = 1 / axial[i].Position;
    if (u < low || u > high) continue;
    first = std::min(first, i);
    last = i;
    if (best == axial.size() || axial[i].Intensity > axial[best].Intensity) best = i;
  }
  if (best == axial.size() || (inside && (best == first || best == last))) return {0, 0};
  const double from = axial[best > 0 ? best - 1 : best].Position;
  const double to = axial[std::min(best + 1, axial.size() - 1)].Position;
  const double z =
      GoldenSection([&](double x) { return std::norm(onAxis(x)); }, from, to, tolerance);
  return {z, std::norm(onAxis(z))};
}

}  // namespace

void TProgressShare::Report(int percent) {
  percent = std::min(percent, 99);
  if (!Progress_ || percent <= Reported_.load()) return;
  const std::lock_guard<std::mutex> lock(Reporting_);
  if (percent <= Reported_.load()) return;
  Reported_.store(percent);
  Progress_(percent);
}

TSimulationProgress TProgressShare::Within(int from, int to) {
  if (!Progress_) return {};
  return [this, from, to](int percent) { Report(from, to, static_cast<size_t>(percent), 100); };
}

double GoldenSection(const std::function<double(double)>& f, double low, double high,
                     double tolerance, bool least) {
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  auto value = [&](double x) { return least ? -f(x) : f(x); };
  double x1 = high - ratio * (high - low);
  double x2 = low + ratio * (high - low);
  double f1 = value(x1);
  double f2 = value(x2);
  while (high - low > tolerance) {
    if (f1 < f2) {
      low = x1;
      x1 = x2;
      f1 = f2;
      x2 = low + ratio * (high - low);
      f2 = value(x2);
    } else {
      high = x2;
      x2 = x1;
      f2 = f1;
      x1 = high - ratio * (high - low);
      f1 = value(x1);
    }
  }
  return (low + high) / 2;
}

double Encircled(const TProfile& intensity, double r, double step, double aperture) {
  static const TQuadrature Rule8 = GaussLegendre(8);
  const TQuadrature& rule = Rule8;
  const auto pieces = static_cast<int>(std::max(1.0, std::ceil(r / step)));
  const double width = r / pieces;
  double power = 0;
  for (int piece = 0; piece < pieces; ++piece) {
    for (size_t i = 0; i < rule.Nodes.size(); ++i) {
      const double x = width * (piece + (rule.Nodes[i] + 1) / 2);
      power += rule.Weights[i] * width / 2 * intensity(x) * 2 * std::numbers::pi * x;
    }
  }
  return power / (std::numbers::pi * aperture * aperture);
}

void SimulateAxis(TSimulation& s, const TOnAxis& onAxis, double aperture, int threads,
                  const TSimulationProgress& progress) {
  const double wavelength = s.Wavelength;
  const double a = aperture;
  const double f = s.FocalLength;
  s.ApertureRadius = a;
  s.NumericalAperture = a / std::hypot(a, f);

  // Axial: a peak's central lobe is 4 λ ÷ a² wide in 1 ÷ z whatever its order; 12 samples
  // across it. Bounded at a million samples, a plate of some 35000 zones.
  const double lobe = 4 * wavelength / (a * a);
  const double uHigh = 1 / (AxialFrom * f);
  const double uLow = 1 / (AxialTo * f);
  const double wanted = std::ceil((uHigh - uLow) / (lobe / 12)) + 1;
  const auto count = static_cast<size_t>(std::clamp(wanted, 2001.0, 1e6));
  s.Axial.resize(count);
  // The axial curve is nearly all of the work of a large plate: progress counts its samples.
  std::atomic<size_t> done = 0;
  std::atomic<int> reported = -1;
  std::mutex reporting;
  ParallelFor(count, threads, [&](size_t i) {
    const double u =
        uHigh - (uHigh - uLow) * static_cast<double>(i) / static_cast<double>(count - 1);
    const double z = 1 / u;
    s.Axial[i] = {z, std::norm(onAxis(z))};
    if (!progress) return;
    const int percent = static_cast<int>(std::min<size_t>(99, ++done * 100 / count));
    int last = reported.load();
    if (percent > last && reported.compare_exchange_strong(last, percent)) {
      const std::lock_guard<std::mutex> lock(reporting);
      progress(percent);
    }
  });

  // Orders: the first beyond 2 f ÷ 3 (halfway to the second in 1 ÷ z), the m-th within half an
  // order's spacing of m ÷ f in 1 ÷ z, where an aberrated order's peak still lies.
  const double tolerance = 1e-9 * f;
  const TSample best = AxialPeak(onAxis, s.Axial, uLow, 1.5 / f, tolerance, false);
  s.BestFocus = best.Position;
  s.PeakIntensity = best.Intensity;
  s.IdealPeak = IdealLensPeak(a, wavelength, f);
  s.Orders.push_back({1, best.Position, best.Intensity, best.Intensity / s.IdealPeak});
  for (int m = 2; m <= HighestOrder; ++m) {
    const double centre = m / f;
    const double half = 0.5 / f;
    const TSample peak =
        AxialPeak(onAxis, s.Axial, centre - half, centre + half, tolerance / m, true);
    if (peak.Position <= 0) continue;
    s.Orders.push_back(
        {m, peak.Position, peak.Intensity, peak.Intensity / IdealLensPeak(a, wavelength, f / m)});
  }

  const double na = s.NumericalAperture;
  s.Reach = ReachTimesNaOverLambda * wavelength / na;
  s.IdealFwhm = 0.5145 * wavelength / na;
  s.IdealFirstZero = 1.22 * wavelength / (2 * na);
}

TSpot SpotOf(const TProfile& intensity, double reach, double precision, int threads,
             std::vector<TSample>* samples) {
  std::vector<TSample> profile(FocalSamples);
  ParallelFor(FocalSamples, threads, [&](size_t i) {
    const double r = reach * static_cast<double>(i) / static_cast<double>(FocalSamples - 1);
    profile[i] = {r, intensity(r)};
  });
  TSpot spot;
  const double centre = profile[0].Intensity;
  for (size_t i = 1; i < FocalSamples; ++i) {
    if (profile[i].Intensity >= centre / 2) continue;
    double low = profile[i - 1].Position;
    double high = profile[i].Position;
    while (high - low > precision) {
      const double mid = (low + high) / 2;
      (intensity(mid) >= centre / 2 ? low : high) = mid;
    }
    spot.Fwhm = low + high;
    break;
  }
  for (size_t i = 1; i + 1 < FocalSamples; ++i) {
    if (profile[i].Intensity <= profile[i - 1].Intensity &&
        profile[i].Intensity < profile[i + 1].Intensity) {
      spot.FirstZero = GoldenSection(intensity, profile[i - 1].Position, profile[i + 1].Position,
                                     precision, true);
      break;
    }
  }
  if (samples) *samples = std::move(profile);
  return spot;
}

void SimulateFocalPlane(TSimulation& s, const TProfile& intensity, int threads) {
  const double precision = 1e-6 * s.IdealFirstZero;
  const TSpot spot = SpotOf(intensity, s.Reach, precision, threads, &s.Focal);
  s.Fwhm = spot.Fwhm;
  s.FirstZero = spot.FirstZero;

  // Encircled power, in pieces of a 48th of the reach.
  const double wavelength = s.Wavelength;
  const double na = s.NumericalAperture;
  const double a = s.ApertureRadius;
  const double zero = s.FirstZero.value_or(s.IdealFirstZero);
  const double step = s.Reach / 48;
  s.EncircledFirstZero = Encircled(intensity, zero, step, a);
  s.IdealEncircledFirstZero = AiryEncircled(na, wavelength, zero);
  s.EncircledReach = Encircled(intensity, s.Reach, step, a);
  s.IdealEncircledReach = AiryEncircled(na, wavelength, s.Reach);
  s.FirstOrderEfficiency = s.EncircledFirstZero / s.IdealEncircledFirstZero;
}

}  // namespace tessarin::simulation::detail
