#pragma once

// A sweep's line of samples (kernels.h, TSweepJob), written once for a vector unit's Rule and
// Math (kernel_rule.h). The phase phi is in cycles, so its whole cycles are dropped exactly and
// the cosine is a short polynomial of the fraction left, with no range reduction of its own.
// The value is made to follow the double cosine of the double 2 pi phi, as a plain
// double-precision loop gives it, rather than the exact cos(2 pi phi): the two differ by
// sin x (2 pi phi rounded - 2 pi phi), which decides the level where the cosine is 0 (a
// quarter cycle) and the last bits of large phases, and is added back.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "kernels.h"
#include "pattern_math.h"

namespace tessarin::synthesis::detail {

template <typename Rule, typename Math>
struct TSweepRule {
  using D = typename Rule::D;

  // a x b + c rounded once, on every unit alike, so that every unit gives the same values.
  static D Fma(D a, D b, D c) {
    if constexpr (Math::HasFma) {
      return Math::Fma(a, b, c);
    } else {
      D out;
      for (int j = 0; j < static_cast<int>(sizeof(D) / sizeof(double)); ++j) {
        out[j] = std::fma(a[j], b[j], c[j]);
      }
      return out;
    }
  }

  // 2 pi as the double 2 x pi is, and what it lacks of the true 2 pi.
  static constexpr double TwoPi = 2 * std::numbers::pi;
  static constexpr double TwoPiShortfall = -2.4492935982947064e-16;

  // sin x for |x| <= pi / 2 by its Taylor series to x^17 (the next term is below 5e-14, a
  // ten-thousandth of a 16-bit level), exactly 0 at x = 0; and cos x there to within 1e-3,
  // enough for the rounding term below, which is itself below 1e-6.
  static D Sin(D x, D x2) {
    D s = Rule::Splat(1.0 / 355687428096000);
    for (const double k : {-1.0 / 1307674368000, 1.0 / 6227020800, -1.0 / 39916800, 1.0 / 362880,
                           -1.0 / 5040, 1.0 / 120, -1.0 / 6}) {
      s = Fma(s, x2, Rule::Splat(k));
    }
    return Fma(s * x2, x, x);
  }
  static D RoughCos(D x2) {
    D c = Rule::Splat(-1.0 / 720);
    for (const double k : {1.0 / 24, -1.0 / 2, 1.0}) c = Fma(c, x2, Rule::Splat(k));
    return c;
  }

  // The phase folded onto its quarter cycle: f = phi - nearest whole (exact, -1/2 <= f < 1/2)
  // and cos(2 pi phi) = sin(2 pi w), w = 1/4 - |f|, with x = 2 pi w.
  struct TFolded {
    D F;
    D G;  // |f|
    D X;
  };
  static TFolded Fold(D phi) {
    const D f = phi - Math::Floor(phi + 0.5);
    const D g = Rule::Abs(f);
    return {f, g, (0.25 - g) * TwoPi};
  }

  // e = (2 pi phi rounded) - (true 2 pi) phi, from the rounding error of the product, so that
  // cos(2 pi phi + e) = cos(2 pi phi) - sin(2 pi phi) e.
  static D AngleError(D phi) {
    const D theta = phi * TwoPi;
    return phi * TwoPiShortfall - Fma(Rule::Splat(TwoPi), phi, -theta);
  }

  // The rounding term e matters where the cosine is within e of a level's edge. Below
  // LargePhase cycles |e| < 2e-11 (|2 pi phi| < 2^19, so half an ulp of it and (2 pi - 2 pi
  // rounded) phi stay below that), so it is added only to vectors with a lane near a zero of
  // the cosine, where whole quarter cycles put samples on the edge between the two middle
  // levels, or with a phase beyond LargePhase; elsewhere it moves a level in fewer than one
  // sample in 10^6.
  static constexpr double LargePhase = 65536, NearZero = 1e-6;
  static auto Corrected(D phi, D nearZero) {
    return Math::Any((Rule::Abs(nearZero) < NearZero) | (Rule::Abs(phi) > LargePhase));
  }

  // cos(2 pi phi) as the double cosine of 2 pi phi rounded gives it, |phi| < 2^50. Within
  // PeakReach cycles of a whole or half cycle the polynomial's last bit would decide between 1
  // and the double below it (level 255 or 254), so there the cosine is 1 - a^2 / 2 of the
  // angle a from the peak, whose next term lies far below the last bit.
  static constexpr double PeakReach = 2e-8;
  static D CosOfCycles(D phi) {
    const TFolded p = Fold(phi);
    const D x2 = p.X * p.X;
    const D cosine = Sin(p.X, x2);
    const auto near = (p.G < PeakReach) | (p.G > 0.5 - PeakReach);
    const bool corrected = Corrected(phi, cosine);
    if (!corrected && !Math::Any(near)) return cosine;
    const D magnitude = RoughCos(x2);  // |sin(2 pi phi)|
    const D sine = p.F < 0.0 ? -magnitude : magnitude;
    const D e = AngleError(phi);
    const D value = Fma(-sine, e, cosine);
    if (!Math::Any(near)) return value;
    const auto trough = p.G > 0.25;
    const D fromPeak = trough ? p.F - (p.F < 0.0 ? Rule::Splat(-0.5) : Rule::Splat(0.5)) : p.F;
    const D angle = Fma(fromPeak, Rule::Splat(TwoPi), e);
    const D peak = Fma(angle * angle, Rule::Splat(-0.5), Rule::Splat(1.0));
    const D nearPeak = trough ? -peak : peak;
    return near ? nearPeak : value;
  }

  // A value with the sign of that cosine, for the pure format: near the zeros, where only the
  // sign matters, cos(2 pi phi) is x to first order and sin(2 pi phi) is +-1.
  static D SignOfCycles(D phi) {
    const TFolded p = Fold(phi);
    if (!Corrected(phi, p.X)) return p.X;
    const D sine = p.F < 0.0 ? Rule::Splat(-1.0) : Rule::Splat(1.0);
    return Fma(-sine, AngleError(phi), p.X);
  }

  // The phase of the samples at u, summed in the order the polynomial is written and each
  // product rounded as it is written there (x^2 whole), so that the phase is the one a plain
  // double-precision loop over the polynomial finds. Where a quarter cycle falls on a sample
  // exactly, the last bit of the phase decides its level.
  template <TValueKind Kind>
  static void LineOf(const TSweepJob& job) {
    const TSweepRow& row = job.Row;
    const D kxy = Rule::Splat(row.Kxy);
    const D c = Rule::Splat(row.C);
    const D lanes = Rule::Iota();
    const D step = Rule::Splat(job.Step);
    const D scale = Rule::Splat(job.Levels.Scale);
    const D mid = Rule::Splat(job.Levels.Mid);
    const double first = job.First - job.Centre;
    constexpr int Lanes = static_cast<int>(sizeof(D) / sizeof(double));
    for (int64_t i = 0; i < job.Count; i += Lanes) {
      D linear, crossY, crossT, square;
      std::memcpy(&linear, job.Linear + i, sizeof linear);
      std::memcpy(&crossY, job.CrossY + i, sizeof crossY);
      std::memcpy(&crossT, job.CrossT + i, sizeof crossT);
      std::memcpy(&square, job.Square + i, sizeof square);
      const D phi = (((((linear + row.Ry) + row.Rt) + crossY * row.Dv) + crossT) + row.Ryt) +
                    ((square + row.Qy) + row.Qt);
      D value;
      if constexpr (Kind == TValueKind::SignBit) {
        value = SignOfCycles(phi);
      } else {
        value = CosOfCycles(phi);
        if (row.Gain != 1) value = value * row.Gain;
        if (job.Fade) {
          const D u = (Rule::Splat(static_cast<double>(i)) + lanes) * step + first;
          const D gx = (c * u) * 2.0 + row.Gx;
          const D gy = kxy * u + row.Gy;
          const D frequency = Math::Sqrt(gx * gx + gy * gy);
          value = value * FadeGain(frequency, Rule::Splat(job.FadeFrequency),
                                   Rule::Splat(job.FadeTenth), Math::Tanh);
        }
      }
      Rule::Store(Kind, value, scale, mid, job.Out, i);
    }
  }

  static void Line(const TSweepJob& job) {
    switch (job.Kind) {
      case TValueKind::Level8:
        return LineOf<TValueKind::Level8>(job);
      case TValueKind::Level16:
        return LineOf<TValueKind::Level16>(job);
      case TValueKind::Float32:
        return LineOf<TValueKind::Float32>(job);
      case TValueKind::SignBit:
        return LineOf<TValueKind::SignBit>(job);
      case TValueKind::SineCode:
        return LineOf<TValueKind::SineCode>(job);
    }
  }
};

}  // namespace tessarin::synthesis::detail
