#pragma once

// What every method of propagation shares: the axial curve and its orders, the plane of best
// focus and its spot, beside the ideal lens. A method gives the field on the axis and the
// intensity across a plane.
#include <atomic>
#include <complex>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "tessarin/simulation/simulate.h"

namespace tessarin::simulation::detail {

// The axial curve's first z, a share of f.
constexpr double AxialFrom = 0.1;

using TOnAxis = std::function<std::complex<double>(double z)>;

// A run's progress shared by its stages, each reporting its own share done from any of its
// threads: every percent reported once at most, in increasing order, one call at a time.
class TProgressShare {
 public:
  explicit TProgressShare(TSimulationProgress progress) : Progress_(std::move(progress)) {}
  void Report(int percent);
  // Within the span from `from` to `to` percent of the whole, `done` of `count` steps.
  void Report(int from, int to, size_t done, size_t count) {
    if (count > 0)
      Report(from + static_cast<int>(static_cast<double>(to - from) * static_cast<double>(done) /
                                     static_cast<double>(count)));
  }
  // A stage's own progress from 0 to 99 put within the span from `from` to `to`.
  TSimulationProgress Within(int from, int to);
  bool Shown() const { return static_cast<bool>(Progress_); }

 private:
  TSimulationProgress Progress_;
  std::atomic<int> Reported_{-1};
  std::mutex Reporting_;
};
using TProfile = std::function<double(double r)>;

// The x in [low, high] where f is largest (or smallest, for `least`), by golden sections until
// the bracket is below `tolerance`; f is taken as having one extremum there.
double GoldenSection(const std::function<double(double)>& f, double low, double high,
                     double tolerance, bool least = false);

// The power through the circle of radius r in a plane whose intensity has radial symmetry (or
// is its mean over directions), over the power on an aperture of this radius.
double Encircled(const TProfile& intensity, double r, double step, double aperture);

// The curve on the axis, its orders and the ideal lens's peak, for a mask of aperture radius
// `aperture` (to which the ideal lens and the shares of power refer).
void SimulateAxis(TSimulation& s, const TOnAxis& onAxis, double aperture, int threads,
                  const TSimulationProgress& progress);

// The profile across the plane of best focus, its FWHM and first zero, and the encircled
// power, from a profile of that plane out to s.Reach.
void SimulateFocalPlane(TSimulation& s, const TProfile& intensity, int threads);

// The FWHM and first zero of a profile sampled at 601 points out to `reach`, each to
// `precision`.
struct TSpot {
  std::optional<double> Fwhm;
  std::optional<double> FirstZero;
};
// The samples of the profile go to `samples` when given.
TSpot SpotOf(const TProfile& intensity, double reach, double precision, int threads,
             std::vector<TSample>* samples = nullptr);

}  // namespace tessarin::simulation::detail
