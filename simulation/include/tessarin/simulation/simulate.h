#pragma once

// Where a mask with radial symmetry focuses a plane wave, how sharp its spot is and how much
// light goes into it, beside the ideal lens of the same aperture.
#include <functional>
#include <optional>
#include <vector>

#include "tessarin/simulation/grid.h"
#include "tessarin/simulation/planar_mask.h"
#include "tessarin/simulation/radial_mask.h"

namespace tessarin::simulation {

struct TSample {
  double Position;   // metres: z behind the mask on the axis, r from the axis in a plane
  double Intensity;  // relative to the incident plane wave
};

// A focus of order m, the strongest on-axis intensity near f ÷ m.
struct TOrder {
  int Order;
  double Position;
  double Intensity;
  // Its peak over that of the ideal lens focusing at f ÷ m with the same aperture: the order's
  // share of the incident power when its spot has the lens's shape (an unaberrated order; the
  // higher orders of a plate drawn for f are aberrated beyond a small NA, and show less).
  double PeakRatio;
};

// What the grid gives of a mask without radial symmetry: the grid, the error of its sampling,
// and the spot along the frame's sides (x and y) and along its diagonals, where the outline
// reaches to different radii and so has different numerical apertures.
struct TGridFigures {
  TGridPlan Plan;
  // The sampled clear area against the exact one, and the grid's intensity on the axis at the
  // best focus against the exact one of the axial curve: (grid − exact) ÷ exact each.
  double AreaError = 0;
  double AxisError = 0;
  double ReachAlongSides = 0;
  double ReachAlongDiagonals = 0;
  double NaAlongSides = 0;
  double NaAlongDiagonals = 0;
  std::optional<double> FwhmAlongSides;
  std::optional<double> FwhmAlongDiagonals;
  std::optional<double> FirstZeroAlongSides;
  std::optional<double> FirstZeroAlongDiagonals;
};

struct TSimulation {
  double Wavelength = 0;
  double FocalLength = 0;
  // The mask's aperture a (TRadialMask::ApertureRadius), and the numerical aperture a ÷ √(a² + f²)
  // of the ideal lens with that aperture focusing at f.
  double ApertureRadius = 0;
  double NumericalAperture = 0;
  // On the axis from 0.1 f to 2 f, evenly in 1 ÷ z (where every order's peak has the same
  // width), at least 8 samples across each peak's central lobe.
  std::vector<TSample> Axial;
  // The strongest on-axis intensity beyond 2 f ÷ 3 (halfway to the second order in 1 ÷ z),
  // found to within a part in 10⁹ of f.
  double BestFocus = 0;
  double PeakIntensity = 0;
  // The ideal lens's on-axis intensity at its focus f, in closed form.
  double IdealPeak = 0;
  // In the plane of best focus, out to Reach = 3 λ ÷ NA (the fifth dark ring of the ideal lens
  // lies at 2.62 λ ÷ NA).
  double Reach = 0;
  std::vector<TSample> Focal;
  // The full width at half the central peak, and the first dark ring (the first minimum of
  // the profile), each to a part in 10⁶; none when the profile does not show one.
  std::optional<double> Fwhm;
  std::optional<double> FirstZero;
  // The ideal lens's: 0.5145 λ ÷ NA and 1.22 λ ÷ (2 NA).
  double IdealFwhm = 0;
  double IdealFirstZero = 0;
  // Shares of the power incident on the aperture π a² within the first zero and within Reach,
  // and the ideal lens's within the same radii (1 − J₀² − J₁² of k NA r).
  double EncircledFirstZero = 0;
  double IdealEncircledFirstZero = 0;
  double EncircledReach = 0;
  double IdealEncircledReach = 0;
  // The share of the incident power in the first-order spot: the power within the first zero
  // over the ideal lens's within the same radius.
  double FirstOrderEfficiency = 0;
  // Orders 1 to 5; orders 2 to 5 each when the axial curve has a peak of its own within half
  // an order's spacing of m ÷ f in 1 ÷ z (none where that range only holds its neighbours'
  // slopes).
  std::vector<TOrder> Orders;
  // The cost and the error of the focal plane's integral: nodes of the radial integral, and
  // the phase its expansion in r leaves out at the first zero and at Reach.
  size_t QuadratureNodes = 0;
  double ExpansionErrorFirstZero = 0;
  double ExpansionErrorReach = 0;
  // Set by SimulateGrid alone.
  std::optional<TGridFigures> Grid;
};

// Called with the share done, 0 to 99 percent, each value once at most, from one thread at a
// time (not always the caller's).
using TSimulationProgress = std::function<void(int percent)>;

// Simulates a unit plane wave of this wavelength through the mask, around the design focal
// length f. `threads` 0: one per processor core. Throws ESimulationError for a mask that lets
// no light through or a wavelength or focal length not above 0.
TSimulation Simulate(const TRadialMask& mask, double wavelength, double focalLength,
                     int threads = 0, const TSimulationProgress& progress = {});

// Simulates the mask on a grid (PlanGrid) by its angular spectrum: the focal plane from the
// grid; the axial curve and its orders exactly, from the mask's mean over each circle about the
// axis (all the axis sees), in closed form within the frame's inscribed circle and by
// quadrature beyond it. The ideal lens is the round lens of the outline's area (whose
// peak, paraxially, is that of a lens of the outline's own shape), and the focal profile is the
// mean of four lines through the axis, x, y and the two diagonals, each summed exactly from the
// spectrum (see TGridFigures for each pair alone). Throws as PlanGrid and Simulate do.
TSimulation SimulateGrid(const TPlanarMask& mask, double wavelength, double focalLength,
                         const TGridPlan& plan, int threads = 0,
                         const TSimulationProgress& progress = {});

// The ideal lens of aperture a focusing at z: on-axis intensity at its focus, exactly by the
// same integral, |1 − z ÷ A − i k z ln(A ÷ z)|², A = √(a² + z²).
double IdealLensPeak(double apertureRadius, double wavelength, double z);
// The Airy profile of a lens of numerical aperture na, relative to its peak: (2 J₁(v) ÷ v)²,
// v = k na r; and the share of its power within r: 1 − J₀(v)² − J₁(v)².
double AiryProfile(double na, double wavelength, double r);
double AiryEncircled(double na, double wavelength, double r);

}  // namespace tessarin::simulation
