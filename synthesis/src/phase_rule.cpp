#include "phase_rule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>

#include "pattern_math.h"
#include "sweep_phase.h"
#include "tessarin/optics/design.h"
#include "tessarin/synthesis/errors.h"

namespace tessarin::synthesis::detail {
namespace {

constexpr double MaxUsablePhase = 9007199254740992.0;  // 2^53

std::string Describe(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// A physical plate in the pixel units of the samples. The paraxial phase pi rho^2 / (lambda f)
// is the cycle period's rule with the divisor lambda f / pitch^2.
void SetPhysical(const TZonePlatePattern& p, TPhaseRule& rule) {
  const TPhysicalScale& s = *p.Physical;
  if (s.Paraxial) {
    rule.Divisor = (s.Wavelength * s.FocalLength) / (s.Pitch * s.Pitch);
  } else {
    rule.Physical.Exact = true;
    rule.Physical.Pitch2 = s.Pitch * s.Pitch;
    rule.Physical.K = 2 * std::numbers::pi / s.Wavelength;
    rule.Physical.F = s.FocalLength;
    rule.Physical.F2 = s.FocalLength * s.FocalLength;
  }
  // A duty of one half is the plain plate, drawn by its plain rule.
  if (s.Duty && *s.Duty != 0.5) {
    rule.Physical.Duty = true;
    rule.Physical.DutyCos = std::cos(std::numbers::pi * *s.Duty);
  }
  rule.Physical.BiasHalf = s.Bias / 2 / s.Pitch;
  if (s.ApertureRadius || s.StopRadius > 0) {
    rule.Physical.Clipped = true;
    const double radius = s.ApertureRadius ? *s.ApertureRadius / s.Pitch : INFINITY;
    rule.Physical.Aperture2 = radius * radius;
    if (s.ApertureRadius && rule.Physical.Zoned()) {
      // The zone the aperture lies in, counted as the vector masks count it: after the last
      // boundary that the phase puts inside the aperture.
      optics::TPhysicalDesign design;
      design.Wavelength = s.Wavelength;
      design.FocalLength = s.FocalLength;
      design.Formula = s.Paraxial ? optics::fmParaxial : optics::fmExact;
      design.Phase = p.Phase;
      std::int64_t n = optics::LastBoundaryWithin(design, *s.ApertureRadius);
      while (n >= optics::FirstBoundary(design) &&
             !(optics::BoundaryRadius(design, n) < *s.ApertureRadius)) {
        --n;
      }
      rule.Physical.LastZone = static_cast<double>(n);
    }
    const double stop = s.StopRadius / s.Pitch;
    rule.Physical.Stop2 = stop * stop;
    // Opaque outside: a negative sine gives 0 in the two-tone formats; a value of 0 gives
    // mid-grey; -128/127 gives level 0, which the half-tone never sets (its levels are 1 to 255).
    switch (p.OutputFormat) {
      case zfGreyscale:
        rule.Physical.Outside = 0;
        break;
      case zfRandomHalfTone:
        rule.Physical.Outside = -128.0 / 127.0;
        break;
      default:
        rule.Physical.Outside = -1;
        break;
    }
  }
}

// The phase of a sample at squared distance r2, as the kernels form it.
double SamplePhase(const TPhaseRule& rule, double r2) {
  if (rule.Physical.Exact) {
    return ExactPhase(r2, rule.Physical.Pitch2, rule.Physical.K, rule.Physical.F, rule.Physical.F2,
                      [](double v) { return std::sqrt(v); }) +
           rule.Offset;
  }
  return ZonePlatePhase(r2, rule.Divisor, rule.Offset);
}

// Where a frame's samples lie along one axis: at i + offset for pixel column (or row) i < Count
// and each sub-sample offset.
struct TAxisSamples {
  double Centre;
  int64_t Count;
  double LastOffset;  // the sub-samples lie at offsets 0 .. LastOffset in steps of 0.5
  double Reach;       // how far around a sample the value looks: 0.5 for the box filter
};

// The least and greatest squared distance from the centre of any sample along an axis, each
// difference rounded and squared as the kernels do.
std::pair<double, double> SquaredRange(const TAxisSamples& a) {
  const double lo = -a.Reach;
  const double hi = static_cast<double>(a.Count - 1) + a.LastOffset + a.Reach;
  const double far = std::max((lo - a.Centre) * (lo - a.Centre), (hi - a.Centre) * (hi - a.Centre));
  // Positions lie on a grid of half pixels (whole pixels without sub-samples or reach).
  const double step = a.LastOffset > 0 || a.Reach > 0 ? 0.5 : 1.0;
  const double nearest = std::clamp(std::round((a.Centre - lo) / step), 0.0, (hi - lo) / step);
  double near = far;
  for (const double k : {nearest - 1, nearest, nearest + 1}) {
    if (k < 0 || k > (hi - lo) / step) continue;
    const double d = lo + k * step - a.Centre;
    near = std::min(near, d * d);
  }
  return {near, far};
}

}  // namespace

TPhaseRule PhaseRuleOf(const TZonePlatePattern& p) {
  TPhaseRule rule;
  rule.Divisor =
      (static_cast<double>(p.ReferenceLength()) * static_cast<double>(p.CyclePeriod)) * 0.5;
  rule.Offset = p.Phase * std::numbers::pi;
  if (p.Fade != 0) {
    // The radius where the local frequency 2r / (S x |P|) reaches Fade cycles a pixel; a
    // negative period draws the same rings as its magnitude, so it fades alike.
    rule.Fade.On = true;
    rule.Fade.Radius = p.Fade * static_cast<double>(p.ReferenceLength()) *
                       std::fabs(static_cast<double>(p.CyclePeriod)) / 2;
    rule.Fade.Tenth = rule.Fade.Radius / 10;
  }
  if (p.Physical) SetPhysical(p, rule);
  return rule;
}

// The phases that matter lie at the extreme squared distances.
void CheckPhases(const TZonePlatePattern& p, const TPhaseRule& rule) {
  if (p.Sweep) {
    CheckSweepPhases(p);
    return;
  }
  const double offset = p.OutputFormat == zfTwoToneAntiAliased ? 0.5 : 0.0;
  const double reach = p.Filter == ftBox ? 0.5 : 0.0;
  const auto [nearU, farU] = SquaredRange({p.CentreX, p.Width, offset, reach});
  const auto [nearV, farV] = SquaredRange({p.CentreY, p.Height, offset, reach});
  double farthest = farU + farV;
  if (p.Physical) {
    // Samples beyond the aperture take no phase.
    if (rule.Physical.Clipped) farthest = std::min(farthest, rule.Physical.Aperture2);
    for (const double r2 : {farthest, nearU + nearV}) {
      const double phase = SamplePhase(rule, r2);
      if (std::isnan(phase)) {
        throw EInvalidOp("Invalid floating point operation: the plate gives no phase");
      }
      if (std::fabs(phase) >= MaxUsablePhase) {
        throw EInvalidOp("Invalid floating point operation: the plate gives a sample a phase of " +
                         Describe(phase, 3) + ", beyond the range of sine and cosine");
      }
    }
    return;
  }
  if (rule.Divisor == 0.0) {
    // The error of the first sample, that of pixel (0, 0): 0 / 0 where it is the centre.
    if (p.CentreX * p.CentreX + p.CentreY * p.CentreY == 0.0) {
      throw EInvalidOp(std::string("Invalid floating point operation: the phase of ") +
                       (p.Width == 1 && p.Height == 1 ? "the only pixel" : "the centre pixel") +
                       " is 0 / 0 because the cycle period is 0");
    }
    throw EZeroDivide("Floating point division by zero: the cycle period is 0");
  }
  const std::string period = Describe(static_cast<double>(p.CyclePeriod), 9);
  for (const double r2 : {farthest, nearU + nearV}) {
    const double phase = ZonePlatePhase(r2, rule.Divisor, rule.Offset);
    if (std::isnan(phase)) {
      throw EInvalidOp("Invalid floating point operation: the cycle period " + period +
                       " gives no phase");
    }
    if (std::fabs(phase) >= MaxUsablePhase) {
      throw EInvalidOp("Invalid floating point operation: the cycle period " + period +
                       " gives a sample a phase of " + Describe(phase, 3) +
                       ", beyond the range of sine and cosine");
    }
  }
}

// A fade's radius whose tenth is 0 or not finite would make its gain no number.
void CheckFade(const TZonePlatePattern& p, const TPhaseRule& rule) {
  if (p.Sweep) return;  // a sweep fades by its local frequency, in (0, 1] as validated
  if (rule.Fade.On && !(std::isfinite(rule.Fade.Radius) && rule.Fade.Tenth > 0)) {
    throw EPatternError("The fade needs a finite cycle period: with " +
                        Describe(static_cast<double>(p.CyclePeriod), 9) + " its radius is " +
                        Describe(rule.Fade.Radius, 3) + " pixels");
  }
}

}  // namespace tessarin::synthesis::detail
