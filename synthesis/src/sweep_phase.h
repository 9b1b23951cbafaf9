#pragma once

// A sweep's phase along a row: with y and t fixed the polynomial of sweep.h is a quadratic in
// x, so each row needs three numbers, and the checks that refuse a frame whose phases no
// sample can take.
#include <cstdint>
#include <vector>

#include "kernels.h"
#include "tessarin/synthesis/pattern.h"

namespace tessarin::synthesis::detail {

// The phase in cycles along row v (v - CentreY = dy) of frame t = sweep.Time, as a function
// of u = x - CentreX (kernels.h), and the parts of its gradient that the row fixes, for the fade.
TSweepRow SweepRowOf(const TSweep& sweep, double dy);

// The terms of u alone at the samples u = i x step + (first - centre), i < count, which every
// row of a frame shares (TSweepJob), with the kernels' slack.
struct TSweepColumns {
  std::vector<double> Linear;  // K0 + Kx u
  std::vector<double> CrossY;  // Kxy u
  std::vector<double> CrossT;  // (Kxt u) t
  std::vector<double> Square;  // (Kx2 / 2) (u u)
};
TSweepColumns SweepColumnsOf(const TSweep& sweep, double first, double step, double centre,
                             int64_t count);

// Raises EInvalidOp when a sample of the frame could take a phase of 2^50 cycles or more, or
// no number: the phase's fraction of a cycle would be lost.
void CheckSweepPhases(const TZonePlatePattern& p);

// The largest phase, in cycles, that a sample may take.
constexpr double MaxSweepCycles = 1125899906842624.0;  // 2^50

}  // namespace tessarin::synthesis::detail
