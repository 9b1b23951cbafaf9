#pragma once

// The per-sample rule, written once for a vector of Lanes doubles and included by each vector
// unit's file, which supplies its Math: Cos, Sin, Tanh and Sqrt of a whole vector. The scalar
// unit uses vectors of one lane, so it runs the very same expressions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "kernels.h"
#include "pattern_math.h"
#include "sweep_rule.h"

namespace tessarin::synthesis::detail {

template <int Lanes>
struct TVectors;
template <>
struct TVectors<1> {
  typedef double D __attribute__((vector_size(8)));
  typedef uint64_t U __attribute__((vector_size(8)));
  typedef int64_t Q __attribute__((vector_size(8)));
  typedef int32_t I __attribute__((vector_size(4)));
  typedef uint8_t B __attribute__((vector_size(1)));
  typedef uint16_t W __attribute__((vector_size(2)));
  typedef float F __attribute__((vector_size(4)));
};
template <>
struct TVectors<4> {
  typedef double D __attribute__((vector_size(32)));
  typedef uint64_t U __attribute__((vector_size(32)));
  typedef int64_t Q __attribute__((vector_size(32)));
  typedef int32_t I __attribute__((vector_size(16)));
  typedef uint8_t B __attribute__((vector_size(4)));
  typedef uint16_t W __attribute__((vector_size(8)));
  typedef float F __attribute__((vector_size(16)));
};
template <>
struct TVectors<8> {
  typedef double D __attribute__((vector_size(64)));
  typedef uint64_t U __attribute__((vector_size(64)));
  typedef int64_t Q __attribute__((vector_size(64)));
  typedef int32_t I __attribute__((vector_size(32)));
  typedef uint8_t B __attribute__((vector_size(8)));
  typedef uint16_t W __attribute__((vector_size(16)));
  typedef float F __attribute__((vector_size(32)));
};

template <int Lanes, typename Math>
struct TRule {
  using D = typename TVectors<Lanes>::D;
  using U = typename TVectors<Lanes>::U;
  using Q = typename TVectors<Lanes>::Q;
  using I = typename TVectors<Lanes>::I;
  using B = typename TVectors<Lanes>::B;
  using W = typename TVectors<Lanes>::W;
  using F = typename TVectors<Lanes>::F;
  using L = decltype(D{} < D{});  // a lane mask: all ones or all zeros

  // Writes out[i] = last[-i] for i < n. A member, so that each unit has its own copy, compiled
  // with its own vector shuffles (a plain template would be merged across the units).
  template <typename T>
  static void Reverse(const T* __restrict last, int64_t n, T* __restrict out) {
    for (int64_t i = 0; i < n; ++i) out[i] = last[-i];
  }

  static D Splat(double value) { return D{} + value; }

  // The 1-bit rows (kernels.h), 64 pixels at a time: their decisions as bytes, then eight
  // bytes into one by a multiply that moves byte j's low bit to bit 63 - j without carries
  // between the terms.
  template <typename TDecide>
  static void PackRow(int64_t n, uint8_t* __restrict row, TDecide decide) {
    for (int64_t first = 0; first < n; first += 64) {
      const int64_t count = n - first < 64 ? n - first : 64;
      uint8_t pixels[64] = {};
      decide(first, count, pixels);
      for (int64_t b = 0; b < (count + 7) / 8; ++b) {
        uint64_t eight;
        std::memcpy(&eight, pixels + 8 * b, 8);
        row[first / 8 + b] = static_cast<uint8_t>((eight * 0x8040201008040201ull) >> 56);
      }
    }
  }

  static void PureRow(const uint8_t* __restrict pixels, int64_t n, uint8_t* __restrict row) {
    PackRow(n, row, [&](int64_t first, int64_t count, uint8_t* __restrict out) {
      for (int64_t j = 0; j < count; ++j) out[j] = pixels[first + j];
    });
  }

  static void HalfToneRow(const uint8_t* __restrict levels, const uint8_t* __restrict draws,
                          int64_t n, uint8_t* __restrict row) {
    PackRow(n, row, [&](int64_t first, int64_t count, uint8_t* __restrict out) {
      const uint8_t* __restrict level = levels + first;
      const uint8_t* __restrict draw = draws + first;
      for (int64_t j = 0; j < count; ++j) out[j] = level[j] != 0 && level[j] >= draw[j];
    });
  }

  static void AntiAliasedRow(const uint8_t* __restrict upper, const uint8_t* __restrict lower,
                             const uint8_t* __restrict draws, int64_t n, uint8_t* __restrict row) {
    PackRow(n, row, [&](int64_t first, int64_t count, uint8_t* __restrict out) {
      const uint8_t* __restrict up = upper + first;
      const uint8_t* __restrict low = lower + first;
      const uint8_t* __restrict draw = draws + first;
      for (int64_t j = 0; j < count; ++j) {
        out[j] = static_cast<uint8_t>(up[j] + low[j] + (draw[j] & 1)) > 2;
      }
    });
  }

  // The anti-aliassed row of kernels.h: the draws by `Draw` first.
  template <TDrawRowFn Draw>
  static void AntiAliasedDrawnRow(const uint8_t* upper, const uint8_t* lower, uint64_t state,
                                  int64_t n, uint8_t* draws, uint8_t* row) {
    Draw(state, n, draws);
    AntiAliasedRow(upper, lower, draws, n, row);
  }

  // The unit's kernels, drawing by `Draw`.
  template <TDrawRowFn Draw>
  static TKernels Kernels() {
    return {Line,
            Box,
            Draw,
            Reverse<uint8_t>,
            Reverse<uint16_t>,
            PureRow,
            HalfToneRow,
            AntiAliasedDrawnRow<Draw>,
            PairSums,
            TSweepRule<TRule, Math>::Line};
  }

  static void PairSums(const uint8_t* __restrict codes, int64_t n, uint8_t* __restrict out) {
    for (int64_t x = 0; x < n; ++x) {
      out[x] = static_cast<uint8_t>(codes[2 * x] + codes[2 * x + 1]);
    }
  }

  static D Iota() {
    D v{};
    for (int j = 0; j < Lanes; ++j) v[j] = j;
    return v;
  }

  // The two-tone formats need only where the sine is negative, and for the anti-aliassed codes
  // where it is exactly 1. In turns u = theta / (2 pi), the sine is negative where the
  // fraction f of u is 1/2 or more, so no sine is needed away from its zeros (f near 0 or 1/2)
  // and its peak (f near 1/4). A vector with a lane near one takes its sines, and so does a
  // line whose u may exceed LargestTurns, where the margins would not hold; so every value is
  // the one the sine gives. u's rounding error is below |u| x 2.3e-16, inside the margins for
  // |u| <= LargestTurns; the sine is still 3e-9 at NearZero from a zero, and even a sine a few
  // ulps off reaches 1 only within 5e-9 of its peak.
  static constexpr double LargestTurns = 5e5, NearZero = 5e-10, NearPeak = 5e-8;

  static D Abs(D v) { return v < 0.0 ? -v : v; }

  // Returns true when it set `value`: +-1 for the sign, 0 or -1 for the codes.
  template <TValueKind Kind>
  static bool SignFromTurns(D theta, D& value) {
    const D u = theta * (0.5 * std::numbers::inv_pi);
    const D f = u - Math::Floor(u);  // 0 <= f < 1
    // The distance from a zero is 1/4 - |(|f - 1/2|) - 1/4|.
    L bad = Abs(Abs(f - 0.5) - 0.25) > 0.25 - NearZero;
    if constexpr (Kind == TValueKind::SineCode) bad |= Abs(f - 0.25) < NearPeak;
    if (Math::Any(bad)) return false;
    const D positive = Splat(Kind == TValueKind::SignBit ? 1.0 : 0.0);
    value = f < 0.5 ? positive : Splat(-1.0);
    return true;
  }

  static D Faded(D value, D r2, const TFadeRule& fade) {
    if (!fade.On) return value;
    return value * FadeGain(Math::Sqrt(r2), Splat(fade.Radius), Splat(fade.Tenth), Math::Tanh);
  }

  // Stores one vector of codes, each below 256, as bytes at out + i.
  static void StoreBytes(U codes, void* out, int64_t i) {
    const B bytes = __builtin_convertvector(codes, B);
    std::memcpy(static_cast<uint8_t*>(out) + i, &bytes, sizeof bytes);
  }

  // Stores one vector of values as the job's kind at out + i; levels as value x scale + mid,
  // truncated.
  static void Store(TValueKind kind, D value, D scale, D mid, void* out, int64_t i) {
    I code{};
    switch (kind) {
      case TValueKind::Level8:
        code = __builtin_convertvector(value * scale + mid, I);
        break;
      case TValueKind::Level16: {
        const W levels =
            __builtin_convertvector(__builtin_convertvector(value * scale + mid, I), W);
        std::memcpy(static_cast<uint16_t*>(out) + i, &levels, sizeof levels);
        return;
      }
      case TValueKind::Float32: {
        const F values = __builtin_convertvector(value, F);
        std::memcpy(static_cast<float*>(out) + i, &values, sizeof values);
        return;
      }
      case TValueKind::SignBit:
        code = __builtin_convertvector(value >= 0.0, I) & 1;
        break;
      case TValueKind::SineCode:
        code = __builtin_convertvector(value + 1.0, I);
        break;
    }
    const B bytes = __builtin_convertvector(code, B);
    std::memcpy(static_cast<uint8_t*>(out) + i, &bytes, sizeof bytes);
  }

  template <TValueKind Kind, bool Exact, bool Clipped>
  static void LineOf(const TLineJob& job) {
    const D step = Splat(job.Step);
    const D centre = Splat(job.Centre);
    const D rowTerm = Splat(job.RowTerm);
    const D divisor = Splat(job.Divisor);
    const D inverse = Splat(job.Inverse);
    const bool byInverse = Math::HasFma && job.Inverse != 0;
    // The correctly rounded quotient, from the reciprocal where the unit can (kernels.h).
    auto divide = [&](D a, D b) {
      if (!byInverse) return a / b;
      const D q = a * inverse;
      return Math::Fma(Math::Fma(-q, b, a), inverse, q);
    };
    const D offset = Splat(job.Offset);
    const TPhysicalRule& physical = job.Physical;
    const D pitch2 = Splat(physical.Pitch2);
    const D k = Splat(physical.K);
    const D f = Splat(physical.F);
    const D f2 = Splat(physical.F2);
    const D aperture2 = Splat(physical.Aperture2);
    const D stop2 = Splat(physical.Stop2);
    const D outside = Splat(physical.Outside);
    const D lanes = Iota();
    const D scale = Splat(job.Levels.Scale);
    const D mid = Splat(job.Levels.Mid);
    bool byTurns = false;
    if constexpr (Kind == TValueKind::SignBit || Kind == TValueKind::SineCode) {
      // The largest phase of the line lies at one of its ends (the last vector's end).
      const double first = job.First - job.Centre;
      const double last = job.First +
                          static_cast<double>((job.Count + Lanes - 1) / Lanes * Lanes) * job.Step -
                          job.Centre;
      const double r2 = std::max(first * first, last * last) + job.RowTerm;
      const double phase = Exact ? ExactPhase(r2, physical.Pitch2, physical.K, physical.F,
                                              physical.F2, [](double v) { return std::sqrt(v); })
                                 : r2 * std::numbers::pi / std::fabs(job.Divisor);
      byTurns = (phase + std::fabs(job.Offset)) * (0.5 * std::numbers::inv_pi) <= LargestTurns;
    }
    for (int64_t i = 0; i < job.Count; i += Lanes) {
      const D position = (Splat(static_cast<double>(i)) + lanes) * step + job.First;
      const D du = position - centre;
      const D r2 = du * du + rowTerm;
      D theta;
      if constexpr (Exact) {
        theta = ExactPhase(r2, pitch2, k, f, f2, Math::Sqrt) + offset;
      } else {
        theta = ZonePlatePhase(r2, divisor, offset, divide);
      }
      D value;
      if constexpr (Kind == TValueKind::SignBit || Kind == TValueKind::SineCode) {
        if (!byTurns || !SignFromTurns<Kind>(theta, value)) value = Math::Sin(theta);
      } else {
        value = Faded(Math::Cos(theta), r2, job.Fade);
      }
      if constexpr (Clipped) {
        value = r2 > aperture2 ? outside : value;
        value = r2 < stop2 ? outside : value;
      }
      Store(Kind, value, scale, mid, job.Out, i);
    }
  }

  // A pure two-tone line whose zones have other widths than the phase gives (kernels.h). A duty
  // compares the sine with cos(pi Duty). With
  // a bias, the zones at the two ends of the stretch [rho - a, rho + a] about the sample (a =
  // |BiasHalf|, the centre where the stretch reaches past it) decide: the phase's half-turns
  // floor(theta / pi), even where clear. Widened zones: clear unless both ends lie in one opaque
  // zone; narrowed: clear only when both lie in one clear zone. The opaque zones a widening
  // leaves are wider than the stretch, and so are the clear ones a narrowing leaves, so no zone
  // lies wholly inside it.
  template <bool Exact, bool Clipped>
  static void ZonedLineOf(const TLineJob& job) {
    const D step = Splat(job.Step);
    const D centre = Splat(job.Centre);
    const D rowTerm = Splat(job.RowTerm);
    const D divisor = Splat(job.Divisor);
    const D offset = Splat(job.Offset);
    const TPhysicalRule& physical = job.Physical;
    const D pitch2 = Splat(physical.Pitch2);
    const D k = Splat(physical.K);
    const D f = Splat(physical.F);
    const D f2 = Splat(physical.F2);
    const D aperture2 = Splat(physical.Aperture2);
    const D stop2 = Splat(physical.Stop2);
    const D outside = Splat(physical.Outside);
    const D dutyCos = Splat(physical.DutyCos);
    const D lastZone = Splat(physical.LastZone);
    const double reach = std::fabs(physical.BiasHalf);
    const bool widened = physical.BiasHalf > 0;
    const D lanes = Iota();
    const D clear = Splat(1.0);
    const D opaque = Splat(-1.0);
    auto phase = [&](D r2) {
      if constexpr (Exact) return ExactPhase(r2, pitch2, k, f, f2, Math::Sqrt) + offset;
      return ZonePlatePhase(r2, divisor, offset);
    };
    auto halfTurns = [&](D rho) { return Math::Floor(phase(rho * rho) * std::numbers::inv_pi); };
    for (int64_t i = 0; i < job.Count; i += Lanes) {
      const D position = (Splat(static_cast<double>(i)) + lanes) * step + job.First;
      const D du = position - centre;
      const D r2 = du * du + rowTerm;
      D value;
      if (physical.Duty) {
        const D theta = phase(r2);
        value = Math::Sin(theta) - dutyCos;
        // A clear window wider than its zone reaches into the zones beside it; one whose zone
        // lies beyond the aperture's is not drawn. Its zone is the even half-turn nearest.
        const D zone = 2.0 * Math::Floor(theta * (0.5 * std::numbers::inv_pi) + 0.25);
        value = dutyCos < 0.0 && zone > lastZone ? opaque : value;
      } else {
        const D rho = Math::Sqrt(r2);
        const D inner = rho - reach;
        const D low = halfTurns(inner < 0.0 ? Splat(0.0) : inner);
        // A widened zone beyond the aperture's is not drawn, so it reaches nothing inside.
        const D beyond = halfTurns(rho + reach);
        const D high = widened && beyond > lastZone ? lastZone : beyond;
        const L lowClear = low - 2.0 * Math::Floor(low * 0.5) == 0.0;
        const L highClear = high - 2.0 * Math::Floor(high * 0.5) == 0.0;
        const L same = low == high;
        const L isClear = widened ? (lowClear | highClear | ~same) : (same & lowClear);
        value = isClear ? clear : opaque;
      }
      if constexpr (Clipped) {
        value = r2 > aperture2 ? outside : value;
        value = r2 < stop2 ? outside : value;
      }
      Store(TValueKind::SignBit, value, Splat(0.0), Splat(0.0), job.Out, i);
    }
  }

  template <TValueKind Kind>
  static void LineOfKind(const TLineJob& job) {
    if constexpr (Kind == TValueKind::SignBit) {
      if (job.Physical.Zoned()) {
        if (job.Physical.Exact) {
          return job.Physical.Clipped ? ZonedLineOf<true, true>(job)
                                      : ZonedLineOf<true, false>(job);
        }
        return job.Physical.Clipped ? ZonedLineOf<false, true>(job)
                                    : ZonedLineOf<false, false>(job);
      }
    }
    if (job.Physical.Exact) {
      return job.Physical.Clipped ? LineOf<Kind, true, true>(job) : LineOf<Kind, true, false>(job);
    }
    return job.Physical.Clipped ? LineOf<Kind, false, true>(job) : LineOf<Kind, false, false>(job);
  }

  static void Line(const TLineJob& job) {
    switch (job.Kind) {
      case TValueKind::Level8:
        return LineOfKind<TValueKind::Level8>(job);
      case TValueKind::Level16:
        return LineOfKind<TValueKind::Level16>(job);
      case TValueKind::Float32:
        return LineOfKind<TValueKind::Float32>(job);
      case TValueKind::SignBit:
        return LineOfKind<TValueKind::SignBit>(job);
      case TValueKind::SineCode:
        return LineOfKind<TValueKind::SineCode>(job);
    }
  }

  static void Box(const TBoxJob& job) {
    const D rowRe = Splat(job.RowRe);
    const D rowIm = Splat(job.RowIm);
    const D rowTerm = Splat(job.RowTerm);
    const D centre = Splat(job.Centre);
    const D lanes = Iota();
    const D scale = Splat(job.Levels.Scale);
    const D mid = Splat(job.Levels.Mid);
    for (int64_t i = 0; i < job.Count; i += Lanes) {
      D re, im;
      std::memcpy(&re, job.ColumnRe + i, sizeof re);
      std::memcpy(&im, job.ColumnIm + i, sizeof im);
      const D mean = BoxMean(re, im, rowRe, rowIm);
      const D du = Splat(static_cast<double>(i)) + lanes - centre;
      Store(job.Kind, Faded(mean, du * du + rowTerm, job.Fade), scale, mid, job.Out, i);
    }
  }
};

}  // namespace tessarin::synthesis::detail
