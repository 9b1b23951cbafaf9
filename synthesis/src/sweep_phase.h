#pragma once

// A sweep's phase along a row: with y and t fixed the polynomial of sweep.h is a quadratic in
// x, so each row needs three numbers, and the checks that refuse a frame whose phases no
// sample can take.
#include <cstdint>

#include "kernels.h"
#include "tessarin/synthesis/pattern.h"

namespace tessarin::synthesis::detail {

// The phase in cycles along row v (v - CentreY = dy) of frame t = sweep.Time, as a function
// of u = x - CentreX (kernels.h), and the parts of its gradient that the row fixes, for the fade.
TSweepRow SweepRowOf(const TSweep& sweep, double dy);

// The row's phase in fixed point (kernels.h, TSweepCycles) at the `count` samples u = i x step
// + first - centre of row dy, or Fixed false where a sample of the row (with the kernels'
// slack) may reach SweepLargePhase cycles.
TSweepCycles SweepCyclesOf(const TSweep& sweep, double dy, double first, double step, double centre,
                           int64_t count);

// Raises EInvalidOp when a sample of the frame could take a phase of 2^50 cycles or more, or
// no number: the phase's fraction of a cycle would be lost.
void CheckSweepPhases(const TZonePlatePattern& p);

// The largest phase, in cycles, that a sample may take.
constexpr double MaxSweepCycles = 1125899906842624.0;  // 2^50

}  // namespace tessarin::synthesis::detail
