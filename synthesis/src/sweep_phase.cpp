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

TSweepColumns SweepColumnsOf(const TSweep& s, double first, double step, double centre,
                             int64_t count) {
  const auto room = static_cast<size_t>(count + KernelSlack);
  TSweepColumns c{std::vector<double>(room), std::vector<double>(room), std::vector<double>(room),
                  std::vector<double>(room)};
  const double start = first - centre;
  const double half = s.Kx2 / 2;
  for (int64_t i = 0; i < count; ++i) {
    // As the kernels place a sample.
    const double u = static_cast<double>(i) * step + start;
    const auto k = static_cast<size_t>(i);
    c.Linear[k] = s.K0 + s.Kx * u;
    c.CrossY[k] = s.Kxy * u;
    c.CrossT[k] = s.Kxt * u * s.Time;
    c.Square[k] = half * (u * u);
  }
  return c;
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
