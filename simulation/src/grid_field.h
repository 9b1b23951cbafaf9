#pragma once

// A mask sampled on a grid and propagated by its angular spectrum: the field behind it is
// U(x, y, z) = ΣΣ A(fx, fy) e^{i 2π z (√(1/λ² − fx² − fy²) − 1/λ)} e^{i 2π (fx x + fy y)}, exact
// (the first Rayleigh–Sommerfeld integral) for the sampled mask within the grid's band, with the
// evanescent waves dropped and the phase e^{ikz} common to a plane left out.
#include <complex>
#include <cstddef>
#include <functional>
#include <vector>

#include "tessarin/simulation/grid.h"
#include "tessarin/simulation/planar_mask.h"

namespace tessarin::simulation::detail {

// Called with the steps of a stage done so far and their count, from any of its threads.
using TSteps = std::function<void(size_t done, size_t count)>;

class TGridField {
 public:
  // Samples the mask, each sample the mask's mean over its cell (exact across x, at 8 rows
  // across y), and takes its spectrum with FFTW on `threads` threads (0: every core). `steps`
  // counts the rows sampled, then the transform as one more step.
  TGridField(const TPlanarMask& mask, double wavelength, const TGridPlan& plan, int threads,
             const TSteps& steps = {});

  // The field in a plane along four lines through the axis: x, y and the two diagonals. The
  // spectrum times the transfer function, summed across each line's direction, is a 1-D
  // spectrum whose sum is exact at any point of the line, however fine. For a grid whose
  // middle is off the axis (a part of a plate) the spectrum is first shifted to put the axis
  // at the lines' crossing: the field sampled about the axis, not about the grid's middle.
  class TPlane {
   public:
    // The intensity at distance r from the axis along the frame's sides (x and y) or along
    // its diagonals, each the mean of its two lines, and the mean of all four.
    double AlongSides(double r) const;
    double AlongDiagonals(double r) const;
    double Intensity(double r) const { return (AlongSides(r) + AlongDiagonals(r)) / 2; }
    // The grid's own intensity on the axis.
    double OnAxis() const { return AlongSides(0); }

   private:
    friend class TGridField;
    double Along(const std::vector<std::complex<double>>& line, double first, double step) const;
    // Sums of the propagated spectrum over the lines fx = const, fy = const, fx + fy = const
    // and fx − fy = const, from their lowest index; the frequency step of each.
    std::vector<std::complex<double>> X_, Y_, Diagonal_, Antidiagonal_;
    double Step_ = 0;
    double Half_ = 0;  // N ÷ 2
  };
  // `steps` counts the rows of the spectrum summed.
  TPlane Plane(double z, int threads, const TSteps& steps = {}) const;

  // The sampled clear area against the exact one, (sampled − exact) ÷ exact.
  double AreaError() const { return AreaError_; }

 private:
  TGridPlan Plan_;
  double Wavelength_;
  // The spectrum of the sampled mask, N × N, already divided by N², in FFTW's order.
  std::vector<std::complex<double>> Spectrum_;
  double AreaError_ = 0;
};

}  // namespace tessarin::simulation::detail
