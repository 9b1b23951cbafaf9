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
  const detail::TGridField field(mask, wavelength, plan, threads);
  const detail::TPlanarAxis axis(mask, wavelength, detail::AxialFrom * focalLength);
  TSimulation s;
  s.Wavelength = wavelength;
  s.FocalLength = focalLength;
  const double equalArea = std::sqrt(mask.OutlineArea() / std::numbers::pi);
  detail::SimulateAxis(
      s, [&](double z) { return axis.OnAxis(z); }, equalArea, threads, progress);

  const detail::TGridField::TPlane plane = field.Plane(s.BestFocus, threads);
  detail::SimulateFocalPlane(s, [&](double r) { return plane.Intensity(r); }, threads);

  TGridFigures grid;
  grid.Plan = plan;
  grid.AreaError = field.AreaError();
  grid.AxisError = (plane.OnAxis() - s.PeakIntensity) / s.PeakIntensity;
  grid.ReachAlongSides = mask.ReachAlongSides();
  grid.ReachAlongDiagonals = mask.ReachAlongDiagonals();
  grid.NaAlongSides = grid.ReachAlongSides / std::hypot(grid.ReachAlongSides, focalLength);
  grid.NaAlongDiagonals =
      grid.ReachAlongDiagonals / std::hypot(grid.ReachAlongDiagonals, focalLength);
  const double precision = 1e-6 * s.IdealFirstZero;
  const detail::TSpot sides =
      detail::SpotOf([&](double r) { return plane.AlongSides(r); }, s.Reach, precision, threads);
  const detail::TSpot diagonals = detail::SpotOf(
      [&](double r) { return plane.AlongDiagonals(r); }, s.Reach, precision, threads);
  grid.FwhmAlongSides = sides.Fwhm;
  grid.FirstZeroAlongSides = sides.FirstZero;
  grid.FwhmAlongDiagonals = diagonals.Fwhm;
  grid.FirstZeroAlongDiagonals = diagonals.FirstZero;
  s.Grid = grid;
  return s;
}

}  // namespace tessarin::simulation
