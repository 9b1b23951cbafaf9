#pragma once

// The grid on which a mask without radial symmetry is propagated: its size, spacing and band,
// chosen from the mask's narrowest zone and its extent, within a limit of memory.
#include <cstddef>

#include "tessarin/simulation/planar_mask.h"

namespace tessarin::simulation {

// A grid the limit of memory refuses: one line naming its size and the limit.
class EGridTooLarge : public ESimulationError {
 public:
  using ESimulationError::ESimulationError;
};

constexpr double DefaultSamplesPerZone = 3;
constexpr size_t DefaultGridMemory = size_t{2} << 30;

struct TGridPlan {
  size_t Samples = 0;         // N: the grid is N × N
  double Spacing = 0;         // metres between samples
  double ZoneWidth = 0;       // the narrowest zone drawn, which the spacing resolves
  double SamplesPerZone = 0;  // ZoneWidth ÷ Spacing
  double Window = 0;          // N × Spacing
  // The largest sin θ of a plane wave the grid holds, λ ÷ (2 Spacing), within a circle of
  // spatial frequencies (beyond 1, the evanescent waves, are dropped).
  double Band = 0;
  size_t Bytes = 0;  // the memory the grid and its sums take
  // The grid's middle sample, in metres from the plate's axis: the axis itself when the frame
  // holds it, else the middle of the part drawn, whose focus on the axis lies off the grid's
  // middle by (−CentreX, −CentreY).
  double CentreX = 0;
  double CentreY = 0;
};

// The grid for this mask focusing at f: a spacing of ZoneWidth ÷ samplesPerZone (3: a band of
// three times the first order's widest angle), and a window at least twice the extent of the
// light-passing area each way and wide enough that the band's waves from the periodic copies
// that a discrete transform implies do not reach the focal spot on the axis, however far from
// the grid's middle, rounded up to a size with no prime factor above 7. Throws EGridTooLarge when
// the grid needs more than memoryLimit bytes, ESimulationError for a mask that lets no light
// through.
TGridPlan PlanGrid(const TPlanarMask& mask, double wavelength, double focalLength,
                   double samplesPerZone = DefaultSamplesPerZone,
                   size_t memoryLimit = DefaultGridMemory);

}  // namespace tessarin::simulation
