#include "sweep_phase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tessarin/synthesis/errors.h"

namespace tessarin::synthesis::detail {

TSweepRow SweepRowOf(const TSweep& s, double dy) {
  const double t = s.Time;
  TSweepRow row;
  row.K0 = s.K0;
  row.Kx = s.Kx;
  row.Ry = s.Ky * dy;
  row.Rt = s.Kt * t;
  row.Kxy = s.Kxy;
  row.Dv = dy;
  row.Kxt = s.Kxt;
  row.T = t;
  row.Ryt = s.Kyt * dy * t;
  row.C = s.Kx2 / 2;
  row.Qy = s.Ky2 / 2 * (dy * dy);
  row.Qt = s.Kt2 / 2 * (t * t);
  row.Gx = s.Kx + s.Kxy * dy + s.Kxt * t;
  row.Gy = s.Ky + s.Kyt * t + s.Ky2 * dy;
  row.Gain = s.GainY2 > 0 ? s.GainY2 * dy * dy : 1;
  return row;
}

namespace {

// x's fraction of a cycle, 2^-64 cycles a unit, rounded down.
uint64_t FixedCycles(long double x) {
  const long double fraction = x - std::floor(x);  // exact, in [0, 1)
  return static_cast<uint64_t>(std::ldexp(fraction, 64));
}

}  // namespace

// The row's polynomial A + B u + C u^2 in long double, whose 64-bit significand (on x86) keeps
// the fraction of phases up to SweepLargePhase cycles to about 1e-14 cycles, and then in the
// sample offset k from the origin, u = um + k step.
TSweepCycles SweepCyclesOf(const TSweep& s, double dy, double first, double step, double centre,
                           int64_t count) {
  using L = long double;
  const L y = dy;
  const L t = s.Time;
  const L a = L{s.K0} + L{s.Ky} * y + L{s.Kt} * t + L{s.Kyt} * y * t + L{s.Ky2} / 2 * (y * y) +
              L{s.Kt2} / 2 * (t * t);
  const L b = L{s.Kx} + L{s.Kxy} * y + L{s.Kxt} * t;
  const L c = L{s.Kx2} / 2;
  const L lowest = L{first} - centre;
  const L highest = lowest + static_cast<L>(count + KernelSlack) * step;
  const L reach = std::max(std::fabs(lowest), std::fabs(highest));
  TSweepCycles cycles;
  if (!(std::fabs(a) + std::fabs(b) * reach + std::fabs(c) * reach * reach < SweepLargePhase)) {
    return cycles;
  }
  cycles.Fixed = true;
  cycles.Origin =
      std::llround(std::clamp((centre - first) / step, 0.0, static_cast<double>(count)));
  const L um = lowest + static_cast<L>(cycles.Origin) * step;
  cycles.P0 = FixedCycles(a + b * um + c * (um * um));
  cycles.P1 = FixedCycles((b + 2 * c * um) * step);
  cycles.P2 = FixedCycles(c * step * step);
  return cycles;
}

// The sum of every term's magnitude at the farthest sample bounds every phase of the frame.
void CheckSweepPhases(const TZonePlatePattern& p) {
  const TSweep& s = *p.Sweep;
  const double sub = p.OutputFormat == zfTwoToneAntiAliased ? 0.5 : 0.0;
  const double x = std::max(std::fabs(p.CentreX), std::fabs(p.Width - 1 + sub - p.CentreX));
  const double y = std::max(std::fabs(p.CentreY), std::fabs(p.Height - 1 + sub - p.CentreY));
  const double t = std::fabs(s.Time);
  const double bound =
      std::fabs(s.K0) + std::fabs(s.Kx) * x + std::fabs(s.Ky) * y + std::fabs(s.Kt) * t +
      std::fabs(s.Kxy) * x * y + std::fabs(s.Kxt) * x * t + std::fabs(s.Kyt) * y * t +
      (std::fabs(s.Kx2) * x * x + std::fabs(s.Ky2) * y * y + std::fabs(s.Kt2) * t * t) / 2;
  if (!(bound < MaxSweepCycles)) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3g", bound);
    throw EInvalidOp(std::string("Invalid floating point operation: the sweep gives a sample a ") +
                     "phase of up to " + text + " cycles, beyond the 2^50 whose fraction is kept");
  }
}

}  // namespace tessarin::synthesis::detail
