#pragma once

// A sweep's line of samples (kernels.h, TSweepJob), written once for a vector unit's Rule and
// Math (kernel_rule.h). The phase phi is in cycles, so its whole cycles are dropped exactly and
// the cosine is a short polynomial of the fraction left, with no range reduction of its own.
// The value is made to follow the double cosine of the double 2 pi phi, as a plain
// double-precision loop gives it, rather than the exact cos(2 pi phi): the two differ by
// sin x (2 pi phi rounded - 2 pi phi), which decides the level where the cosine is 0 (a
// quarter cycle) and the last bits of large phases, and is added back.
//
// Along a row the phase is a quadratic in the sample's index, so the samples take it in
// fixed point (TSweepCycles): two integer additions a vector, exact, the fraction of a cycle
// read off its bits with no rounding to a whole. Only vectors with a lane where the double
// phase's last bits matter (near a zero of the cosine, near a peak, or on rows of large
// phases) take the double polynomial and its corrections.
#include <bit>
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
  using U = typename Rule::U;
  using Q = typename Rule::Q;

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
  static D DoublePhase(const TSweepRow& row, D u) {
    const D linear = row.K0 + row.Kx * u;
    const D crossY = row.Kxy * u;
    const D crossT = (row.Kxt * u) * row.T;
    const D square = row.C * (u * u);
    return (((((linear + row.Ry) + row.Rt) + crossY * row.Dv) + crossT) + row.Ryt) +
           ((square + row.Qy) + row.Qt);
  }

  // The value of a vector of samples from their double phase, as the kind needs it.
  template <TValueKind Kind>
  static D FromDoublePhase(const TSweepRow& row, D u) {
    const D phi = DoublePhase(row, u);
    if constexpr (Kind == TValueKind::SignBit) return SignOfCycles(phi);
    return CosOfCycles(phi);
  }

  // Fixed-point phases (kernels.h, TSweepCycles): a lane's phase steps by its difference, and
  // the difference by the constant second difference, in exact wrapping arithmetic.
  static constexpr uint64_t Half = uint64_t{1} << 63, Quarter = uint64_t{1} << 62;
  static U SplatU(uint64_t value) { return U{} + value; }
  static uint64_t PhaseAt(const TSweepCycles& c, int64_t i) {
    const auto k = static_cast<uint64_t>(i - c.Origin);
    return c.P0 + c.P1 * k + c.P2 * (k * k);
  }

  // A phase's fraction f from its nearest whole, in [-1/2, 1/2), as f 2^52 rounded down: its
  // top 52 bits, offset by one half so that they count up from -1/2, placed in the significand
  // of 2^52 and the offset taken off again, all exactly.
  static D Fraction52(U phase) {
    const U bits = ((phase ^ Half) >> 12) | SplatU(0x4330000000000000);
    return std::bit_cast<D>(bits) - (0x1p52 + 0x1p51);
  }

  // Lanes whose phase lies within `reach` units of a multiple of half a cycle: Quarter + phase
  // for the cosine's zeros, phase for its peaks and troughs.
  static auto NearHalves(U phase, uint64_t reach) {
    const U offset = (phase + reach) & (Half - 1);
    return std::bit_cast<Q>(offset) < static_cast<int64_t>(2 * reach);
  }
  // NearZero radians and PeakReach cycles in the fixed-point units.
  static constexpr uint64_t ZeroReach = static_cast<uint64_t>(NearZero / TwoPi * 0x1p64);
  static constexpr uint64_t PeakUnits = static_cast<uint64_t>(PeakReach * 0x1p64);

  // Lanes whose fixed-point phase lies where the double phase's last bits decide what the kind
  // needs of the cosine's sign: near its zeros, and for the codes near its peaks (where it
  // may be exactly 1) and troughs.
  template <TValueKind Kind>
  static auto NearSignBoundary(U phase) {
    auto near = NearHalves(phase + Quarter, ZeroReach);
    if constexpr (Kind == TValueKind::SineCode) near |= NearHalves(phase, PeakUnits);
    return near;
  }

  // The cosine from a fixed-point phase, or false where a lane lies near a zero of the cosine
  // or near a peak or trough: there the double phase's last bits decide, and the caller takes
  // the vector from it.
  static bool CosOfFixedPhase(U phase, D& value) {
    // x = 2 pi (1/4 - |f|), as Fold gives it.
    const D x =
        Fma(Rule::Abs(Fraction52(phase)), Rule::Splat(-TwoPi * 0x1p-52), Rule::Splat(TwoPi / 4));
    const D reach = Rule::Abs(x);
    if (Math::Any((reach < NearZero) | (reach > TwoPi / 4 - TwoPi * PeakReach))) return false;
    value = Sin(x, x * x);
    return true;
  }

  // `job` is a copy, so that the stores through its Out, which may alias anything, leave its
  // fields in registers.
  template <TValueKind Kind, bool SignOnly>
  static void LineOf(const TSweepJob job) {
    const TSweepRow& row = job.Row;
    const TSweepCycles& cycles = job.Cycles;
    const D kxy = Rule::Splat(row.Kxy);
    const D c = Rule::Splat(row.C);
    const D lanes = Rule::Iota();
    const D step = Rule::Splat(job.Step);
    const D scale = Rule::Splat(job.Levels.Scale);
    const D mid = Rule::Splat(job.Levels.Mid);
    const double first = job.First - job.Centre;
    const auto at = [&](int64_t i) {
      return (Rule::Splat(static_cast<double>(i)) + lanes) * step + first;
    };
    constexpr int Lanes = static_cast<int>(sizeof(D) / sizeof(double));
    U phase{}, difference{};
    for (int j = 0; j < Lanes; ++j) {
      phase[j] = PhaseAt(cycles, j);
      difference[j] = PhaseAt(cycles, j + Lanes) - phase[j];
    }
    const U second = SplatU(cycles.P2 * (2 * Lanes * Lanes));
    for (int64_t i = 0; i < job.Count; i += Lanes) {
      const U now = phase;
      phase += difference;
      difference += second;
      if constexpr (SignOnly) {
        // Away from the boundaries a sample is 1 where the cosine is at least 0, where the
        // phase plus a quarter lies in the first half of a cycle, and 0 elsewhere; for both
        // kinds.
        if (cycles.Fixed && !Math::Any(NearSignBoundary<Kind>(now))) {
          Rule::StoreBytes(((now + Quarter) >> 63) ^ 1, job.Out, i);
        } else {
          Rule::Store(Kind, FromDoublePhase<Kind>(row, at(i)), scale, mid, job.Out, i);
        }
      } else {
        D value;
        if (!cycles.Fixed || !CosOfFixedPhase(now, value)) {
          value = FromDoublePhase<Kind>(row, at(i));
        }
        if (row.Gain != 1) value = value * row.Gain;
        if (job.Fade) {
          const D u = at(i);
          const D gx = (c * u) * 2.0 + row.Gx;
          const D gy = kxy * u + row.Gy;
          const D frequency = Math::Sqrt(gx * gx + gy * gy);
          value = value * FadeGain(frequency, Rule::Splat(job.FadeFrequency),
                                   Rule::Splat(job.FadeTenth), Math::Tanh);
        }
        Rule::Store(Kind, value, scale, mid, job.Out, i);
      }
    }
  }

  static void Line(const TSweepJob& job) {
    switch (job.Kind) {
      case TValueKind::Level8:
        return LineOf<TValueKind::Level8, false>(job);
      case TValueKind::Level16:
        return LineOf<TValueKind::Level16, false>(job);
      case TValueKind::Float32:
        return LineOf<TValueKind::Float32, false>(job);
      case TValueKind::SignBit:
        return LineOf<TValueKind::SignBit, true>(job);
      case TValueKind::SineCode:
        // A gain or a fade moves the peaks off 1, so the codes take the whole value.
        if (job.Row.Gain == 1 && !job.Fade) return LineOf<TValueKind::SineCode, true>(job);
        return LineOf<TValueKind::SineCode, false>(job);
    }
  }
};

}  // namespace tessarin::synthesis::detail
