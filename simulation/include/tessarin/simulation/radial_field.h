#pragma once

// Scalar diffraction of a unit plane wave, at normal incidence, through a mask with radial
// symmetry, by the first Rayleigh–Sommerfeld integral. Fields are relative to the incident wave
// and leave out the phase e^{ikz} common to a plane, which no intensity shows.
#include <complex>
#include <vector>

#include "tessarin/simulation/radial_mask.h"

namespace tessarin::simulation {

class TRadialField {
 public:
  // Throws ESimulationError for a mask that Validate refuses or a wavelength not above 0.
  TRadialField(const TRadialMask& mask, double wavelength);

  // The field on the axis at distance z > 0 behind the mask, in closed form and exact: a ring
  // from a to b with transmission t gives t z (e^{ikR_a} ÷ R_a − e^{ikR_b} ÷ R_b), R = √(z² + ρ²).
  std::complex<double> OnAxis(double z) const;

  // The field in the plane z near the axis, within `reach` of it. The azimuthal integral is
  // taken with the distance to first order in r (R ≈ R₀ + r² ÷ 2R₀ − r ρ cos φ ÷ R₀, R₀ = √(z² +
  // ρ²)), which leaves a Bessel function J₀(k r ρ ÷ R₀) under the radial integral; the radial
  // integral is taken over the exact radii of each ring, cut into pieces across each of which the
  // integrand's phase turns by at most 1.25 π at its fastest rate, with 8 Gauss–Legendre nodes
  // each (an error below 1e-13 of each piece).
  class TPlane {
   public:
    std::complex<double> At(double r) const;
    // Nodes of the radial integral, for the record of its cost.
    size_t Nodes() const { return Nodes_.size(); }
    // The phase the first-order expansion leaves out at radius r, at most: k r² ρ² ÷ 2R₀³ at
    // its largest over the mask.
    double ExpansionError(double r) const { return r * r * ExpansionScale_; }

   private:
    friend class TRadialField;
    struct TNode {
      std::complex<double> Weight;  // transmission, kernel, e^{ik(R₀ − z)} and the rule's weight
      double Bessel;                // k ρ ÷ R₀
      double Quadratic;             // k ÷ 2R₀
    };
    std::vector<TNode> Nodes_;
    double ExpansionScale_ = 0;
  };
  TPlane Plane(double z, double reach) const;

  double Wavenumber() const { return K_; }

 private:
  TRadialMask Mask_;
  double K_;
  // The edges of the rings, each once: ρ² and the transmission outside the edge less that
  // inside it, in arrays of their own for the vector units.
  std::vector<double> EdgeRho2_;
  std::vector<double> JumpReal_;
  std::vector<double> JumpImag_;
};

}  // namespace tessarin::simulation
