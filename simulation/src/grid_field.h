#pragma once

// A mask sampled on a grid and propagated by its angular spectrum: the field behind it is
// U(x, y, z) = ΣΣ A(fx, fy) e^{i 2π z (√(1/λ² − fx² − fy²) − 1/λ)} e^{i 2π (fx x + fy y)}, exact
// (the first Rayleigh–Sommerfeld integral) for the sampled mask within the grid's band, with the
// evanescent waves dropped and the phase e^{ikz} common to a plane left out.
#include <complex>
#include <vector>

#include "tessarin/simulation/grid.h"
#include "tessarin/simulation/planar_mask.h"

namespace tessarin::simulation::detail {

class TGridField {
 public:
  // Samples the mask, each sample the mask's mean over its cell (exact across x, at 8 rows
  // across y), and takes its spectrum with FFTW on `threads` threads (0: every core).
  TGridField(const TPlanarMask& mask, double wavelength, const TGridPlan& plan, int threads);

  // The field in a plane along four lines through the axis: x, y and the two diagonals. The
  // spectrum times the transfer function, summed across each line's direction, is a 1-D
  // spectrum whose sum is exact at any point of the line, however fine.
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
  TPlane Plane(double z, int threads) const;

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
