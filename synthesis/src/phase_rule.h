#pragma once

// The phase rule of a frame, which every sample shares, and the checks that refuse a frame
// before anything is written: they depend only on the rule and on the frame's extreme squared
// distances, so no sample need be computed to find a failure.
#include "kernels.h"
#include "tessarin/synthesis/pattern.h"

namespace tessarin::synthesis::detail {

// Everything a frame's samples share.
struct TPhaseRule {
  double Divisor = 0;  // (ReferenceLength x CyclePeriod) x 0.5
  double Offset = 0;   // Phase x pi
  TFadeRule Fade;
  TPhysicalRule Physical;
};

TPhaseRule PhaseRuleOf(const TZonePlatePattern& p);

// Raises EZeroDivide for a divisor of 0 and EInvalidOp for a phase that is no number or 2^53
// or more in magnitude at any sample of the frame.
void CheckPhases(const TZonePlatePattern& p, const TPhaseRule& rule);

// Raises EPatternError for a fade whose radius is no finite length with a tenth above 0.
void CheckFade(const TZonePlatePattern& p, const TPhaseRule& rule);

}  // namespace tessarin::synthesis::detail
