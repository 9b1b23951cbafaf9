#include <cmath>
#include <limits>

#include "tessarin/simulation/radial_mask.h"

namespace tessarin::simulation {

double TRadialMask::OuterRadius() const {
  for (auto ring = Annuli.rbegin(); ring != Annuli.rend(); ++ring) {
    if (ring->Transmission != 0.0 && ring->Outer > ring->Inner) return ring->Outer;
  }
  return 0;
}

void Validate(const TRadialMask& mask) {
  double previous = 0;
  for (const TAnnulus& ring : mask.Annuli) {
    if (!(ring.Inner >= 0) || !std::isfinite(ring.Outer) || !(ring.Outer >= ring.Inner)) {
      throw ESimulationError("a ring of the mask must have radii from 0 up, inner below outer");
    }
    if (ring.Inner < previous) throw ESimulationError("the rings of the mask overlap");
    if (!std::isfinite(ring.Transmission.real()) || !std::isfinite(ring.Transmission.imag())) {
      throw ESimulationError("a ring of the mask has a transmission that is not a number");
    }
    previous = ring.Outer;
  }
  if (!(mask.Aperture >= 0) || !std::isfinite(mask.Aperture) ||
      (mask.Aperture > 0 && mask.Aperture < mask.OuterRadius())) {
    throw ESimulationError("the aperture of the mask must hold every ring that lets light through");
  }
}

TDrawnMask DrawnMask(const optics::TPlate& plate) {
  optics::TPlate frameOnly = plate;
  frameOnly.ApertureRadius.reset();
  const double inscribed = optics::PlateExtent(frameOnly);
  TDrawnMask drawn;
  drawn.Radius = plate.ApertureRadius ? std::min(*plate.ApertureRadius, inscribed) : inscribed;
  drawn.FrameBeyond = !plate.ApertureRadius || *plate.ApertureRadius > inscribed;
  const optics::TZoneSet zones = optics::BoundaryRadii(plate.Design, drawn.Radius);
  double inner = 0;
  bool clear = zones.CentreClear;
  auto ring = [&](double outer) {
    if (clear && outer > inner) drawn.Mask.Annuli.push_back({inner, outer, 1.0});
    inner = outer;
    clear = !clear;
  };
  for (const double radius : zones.Radii) ring(radius);
  ring(drawn.Radius);
  drawn.Mask.Aperture = drawn.Radius;
  return drawn;
}

}  // namespace tessarin::simulation
