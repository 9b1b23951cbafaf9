#pragma once

// A mask with radial symmetry as the simulation takes it: rings of complex transmission. The
// two-tone plate is one such mask; a central stop, a bias of the zone widths or phase levels are
// others, made of other rings or other transmissions.
#include <complex>
#include <stdexcept>
#include <vector>

#include "tessarin/optics/design.h"

namespace tessarin::simulation {

// A mask or a simulation that cannot be made: no light through the mask, rings out of order, a
// wavelength or distance that is not above 0. One line meant for the user.
class ESimulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One ring, from Inner (included) to Outer (excluded) in metres, with its complex amplitude
// transmission: 1 clear, 0 opaque, e^{iφ} a phase step of φ, anything between for a partly
// absorbing level.
struct TAnnulus {
  double Inner = 0;
  double Outer = 0;
  std::complex<double> Transmission{1, 0};
};

// Rings in increasing order of radius that do not overlap; between and beyond them the mask is
// opaque.
struct TRadialMask {
  std::vector<TAnnulus> Annuli;
  // The radius of the plate that the rings lie on, to which the shares of incident power and
  // the ideal lens refer (a plate whose outermost zone is opaque still has that zone); 0: the
  // outer edge of the last ring that lets light through.
  double Aperture = 0;

  // The outer edge of the last ring that lets light through; 0 when none does.
  double OuterRadius() const;
  // Aperture when set, else OuterRadius().
  double ApertureRadius() const { return Aperture > 0 ? Aperture : OuterRadius(); }
};

// Throws ESimulationError for a ring whose radii are negative, not finite or not increasing, for
// rings that overlap or are out of order, for a transmission that is not finite and for an
// aperture inside the last ring that lets light through.
void Validate(const TRadialMask& mask);

// The two-tone plate as it is drawn, within the largest circle about its centre that the
// drawing holds as a whole: the plate's aperture when the frame holds it, else the frame's
// inscribed circle. FrameBeyond says that the drawing reaches beyond that circle (a frame
// filled with zones to its corners, or an aperture that the frame crops), which a mask with
// radial symmetry leaves out.
struct TDrawnMask {
  TRadialMask Mask;
  double Radius = 0;
  bool FrameBeyond = false;
};
TDrawnMask DrawnMask(const optics::TPlate& plate);

// The phase steps of a multi-level plate (design.Levels > 0) out to `radius`, from the central
// stop's edge: level k advances the wave by k/L of a period, e^{−2πik/L} with the field's
// e^{ikR} (the etch removes material, so the wave through it leads). Its first order is the
// kinoform's e^{−ik path}, which focuses at f.
std::vector<TAnnulus> LevelRings(const optics::TPhysicalDesign& design, double radius);

}  // namespace tessarin::simulation
