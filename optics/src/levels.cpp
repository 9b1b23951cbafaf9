// Multi-level phase plates: the levels of a kinoform and the binary layers that etch them.
#include <cmath>
#include <numbers>

#include "tessarin/optics/design.h"

namespace tessarin::optics {

std::int64_t PhaseLevelAt(const TPhysicalDesign& design, double rho) {
  const double turns = (PhaseAt(design, rho) / std::numbers::pi + design.Phase) / 2;
  const double fraction = turns - std::floor(turns);
  const auto level =
      static_cast<std::int64_t>(std::floor(static_cast<double>(design.Levels) * fraction));
  // A fraction that rounds up to 1 belongs to the next period's first level.
  return level >= design.Levels ? 0 : level;
}

int EtchLayers(const TPhysicalDesign& design) {
  int layers = 0;
  while ((std::int64_t{1} << layers) < design.Levels) ++layers;
  return layers;
}

namespace {

// A two-tone design whose boundaries lie where the path is a multiple of `step` wavelengths and
// whose offset keeps the levels' own.
TPhysicalDesign AtPathStep(const TPhysicalDesign& design, double step) {
  TPhysicalDesign fine = design;
  fine.Levels = 0;
  fine.Index.reset();
  fine.Bias = 0;
  fine.Duty.reset();
  // Boundaries at path m (step λ) are those of the wavelength 2 step λ; the offset F π of the
  // design's phase is F/2 of a wavelength, F ÷ (2 step) half-turns of the finer one.
  fine.Wavelength = 2 * step * design.Wavelength;
  fine.Phase = design.Phase / (2 * step);
  return fine;
}

}  // namespace

TPhysicalDesign StepDesign(const TPhysicalDesign& design) {
  return AtPathStep(design, 1.0 / static_cast<double>(design.Levels));
}

TZoneSet EtchLayerRadii(const TPhysicalDesign& design, int layer, double reach) {
  // Bit b of the level flips every 2^b steps: boundaries at multiples of 2^b λ ÷ L. Between
  // them the bit is set over the second half of every 2^(b + 1) steps, so the layer is the
  // two-tone plate of that period inverted (clear, the etched part, outside its odd boundaries).
  TPhysicalDesign layerDesign = AtPathStep(
      design, static_cast<double>(std::int64_t{1} << layer) / static_cast<double>(design.Levels));
  layerDesign.Phase += 1;
  return BoundaryRadii(layerDesign, reach);
}

double LevelsFirstOrder(std::int64_t levels) {
  const double x = std::numbers::pi / static_cast<double>(levels);
  const double sinc = std::sin(x) / x;
  return sinc * sinc;
}

double StepDepth(const TPhysicalDesign& design) {
  return design.Wavelength / (static_cast<double>(design.Levels) * (*design.Index - 1));
}

}  // namespace tessarin::optics
