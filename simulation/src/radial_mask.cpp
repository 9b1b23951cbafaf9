#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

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
  // A plate drawn without pixels has no frame to cut it: its aperture is the whole drawing.
  const double inscribed = optics::FrameInscribedRadius(plate).value_or(INFINITY);
  TDrawnMask drawn;
  drawn.Radius = plate.ApertureRadius ? std::min(*plate.ApertureRadius, inscribed) : inscribed;
  drawn.FrameBeyond = !plate.ApertureRadius || *plate.ApertureRadius > inscribed;
  drawn.Mask.Aperture = drawn.Radius;
  const optics::TPhysicalDesign& design = plate.Design;
  if (design.Levels > 0) {
    drawn.Mask.Annuli = LevelRings(design, drawn.Radius);
    return drawn;
  }
  const optics::TZoneSet zones = optics::BoundaryRadii(design, drawn.Radius);
  double inner = 0;
  bool clear = zones.CentreClear;
  auto ring = [&](double outer) {
    if (clear && outer > inner) drawn.Mask.Annuli.push_back({inner, outer, 1.0});
    inner = outer;
    clear = !clear;
  };
  for (const double radius : zones.Radii) ring(radius);
  ring(drawn.Radius);
  return drawn;
}

std::vector<TAnnulus> LevelRings(const optics::TPhysicalDesign& design, double radius) {
  std::vector<TAnnulus> rings;
  const double stop = design.CentralStop / 2;
  optics::TPhysicalDesign unstopped = optics::StepDesign(design);
  unstopped.CentralStop = 0;
  const optics::TZoneSet steps = optics::BoundaryRadii(unstopped, radius);
  double inner = 0;
  for (std::size_t i = 0; i <= steps.Radii.size(); ++i) {
    const double outer = i < steps.Radii.size() ? steps.Radii[i] : radius;
    const double from = std::max(inner, stop);
    if (outer > from) {
      const double middle = (inner + outer) / 2;
      const auto level = static_cast<double>(optics::PhaseLevelAt(design, middle));
      const double turn = -2 * std::numbers::pi * level / static_cast<double>(design.Levels);
      rings.push_back({from, outer, std::polar(1.0, turn)});
    }
    inner = outer;
  }
  return rings;
}

}  // namespace tessarin::simulation
