#include <cmath>
#include <numbers>

#include "grid_field.h"
#include "planar_axis.h"
#include "simulate_core.h"
#include "tessarin/simulation/simulate.h"

namespace tessarin::simulation {

TSimulation SimulateGrid(const TPlanarMask& mask, double wavelength, double focalLength,
                         const TGridPlan& plan, int threads, const TSimulationProgress& progress) {
  if (!(focalLength > 0) || !std::isfinite(focalLength)) {
    throw ESimulationError("the focal length must be above 0");
  }
  // Progress through the stages, in rough shares of a large grid's time: the sampling and the
  // transform, the axial curve, the sums of the spectrum at the best focus, the focal plane.
  // The share is called from the stages' threads.
  detail::TProgressShare share(progress);
  auto span = [&](int from, int to) {
    return share.Shown() ? detail::TSteps([&share, from, to](size_t done, size_t count) {
      share.Report(from, to, done, count);
    })
                         : detail::TSteps{};
  };
  // The rows sampled to 10 %; the transform, one step that takes longer, to 45 %.
  const detail::TSteps sampling =
      share.Shown() ? detail::TSteps([&share](size_t done, size_t count) {
        share.Report(done < count ? 10 * static_cast<int>(done) / static_cast<int>(count) : 45);
      })
                    : detail::TSteps{};
  const detail::TGridField field(mask, wavelength, plan, threads, sampling);
  const detail::TPlanarAxis axis(mask, wavelength, detail::AxialFrom * focalLength);
  TSimulation s;
  s.Wavelength = wavelength;
  s.FocalLength = focalLength;
  const double equalArea = std::sqrt(mask.OutlineArea() / std::numbers::pi);
  detail::SimulateAxis(
      s, [&](double z) { return axis.OnAxis(z); }, equalArea, threads, share.Within(45, 60));

  const detail::TGridField::TPlane plane = field.Plane(s.BestFocus, threads, span(60, 90));
  detail::SimulateFocalPlane(
      s, [&](double r) { return plane.Intensity(r); }, threads);
  share.Report(95);

  TGridFigures grid;
  grid.Plan = plan;
  grid.AreaError = field.AreaError();
  grid.AxisError = (plane.OnAxis() - s.PeakIntensity) / s.PeakIntensity;
  // From the grid's middle: the axis, or the middle of a part that does not hold it, whose
  // spot's width follows the part's own extent.
  grid.ReachAlongSides = mask.ReachAlongSides(plan.CentreX, plan.CentreY);
  grid.ReachAlongDiagonals = mask.ReachAlongDiagonals(plan.CentreX, plan.CentreY);
  grid.NaAlongSides = grid.ReachAlongSides / std::hypot(grid.ReachAlongSides, focalLength);
  grid.NaAlongDiagonals =
      grid.ReachAlongDiagonals / std::hypot(grid.ReachAlongDiagonals, focalLength);
  const double precision = 1e-6 * s.IdealFirstZero;
  const detail::TSpot sides =
      detail::SpotOf([&](double r) { return plane.AlongSides(r); }, s.Reach, precision, threads);
  const detail::TSpot diagonals = detail::SpotOf([&](double r) { return plane.AlongDiagonals(r); },
                                                 s.Reach, precision, threads);
  grid.FwhmAlongSides = sides.Fwhm;
  grid.FirstZeroAlongSides = sides.FirstZero;
  grid.FwhmAlongDiagonals = diagonals.Fwhm;
  grid.FirstZeroAlongDiagonals = diagonals.FirstZero;
  s.Grid = grid;
  return s;
}

}  // namespace tessarin::simulation
