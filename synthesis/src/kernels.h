#pragma once

// The renderer's inner loops, built once for each vector unit and chosen at run time
// (kernels.cpp). Every unit evaluates the same rule (kernel_rule.h); they differ only in how
// many samples they take at once and in their sine, cosine and tanh. The vector units use
// SLEEF's functions of 3.5 ulps: their results differ from the standard library's only at
// values within a few ulps of a decision boundary, and they are nearly three times as fast as
// those of 1 ulp.
#include <cmath>
#include <cstdint>

#include "tessarin/synthesis/renderer.h"

namespace tessarin::synthesis::detail {

// What a line of samples turns into.
enum class TValueKind {
  Level8,    // trunc(value x Scale + Mid) (TLevelRule), one byte
  Level16,   // the same, one uint16
  Float32,   // the value itself, rounded to a float
  SignBit,   // 1 where the sine is at least 0, one byte
  SineCode,  // trunc(sine + 1): 0, 1, or 2 where the sine is exactly 1, one byte
};
// value: the cosine times the fade's gain, or the box mean times it.

// The affine map of a value to its level (LevelMapOf): 127 and 128 at 8 bits by default,
// 32767 and 32768 at 16.
struct TLevelRule {
  double Scale = 127;
  double Mid = 128;
};

struct TFadeRule {
  bool On = false;
  double Radius = 0;  // R
  double Tenth = 0;   // R / 10
};

// The phase of a plate at physical scale, in the pixel units of the line. Paraxial plates use
// the line's Divisor (wavelength x focal length / pitch^2) in the cycle period's rule.
struct TPhysicalRule {
  bool Exact = false;  // the exact formula: ExactPhase(r2, Pitch2, K, F, F2)
  double Pitch2 = 0;
  double K = 0;  // 2 pi / wavelength
  double F = 0;
  double F2 = 0;
  bool Clipped = false;  // samples with r2 above Aperture2 or below Stop2 take the value Outside
  double Aperture2 = 0;  // (aperture radius / pitch)^2, infinite without an aperture
  double Stop2 = 0;      // (central stop radius / pitch)^2, 0 without a stop
  double Outside = 0;    // before it is stored as the line's kind
  // Zone widths other than the phase's, for SignBit lines only (TPhysicalScale): a sample is
  // clear where its sine is at least DutyCos, or with a bias of BiasHalf pixels on each side
  // of the clear zones, by the zones found BiasHalf either side of it.
  bool Duty = false;
  double DutyCos = 0;
  double BiasHalf = 0;
  // The half-turn count of the zone that the aperture lies in (infinite without one): zones
  // beyond it are not drawn, so they widen nothing.
  double LastZone = INFINITY;
  bool Zoned() const { return Duty || BiasHalf != 0; }
};

// A line of samples along a row: sample i lies at column position First + i x Step, its squared
// distance from the centre is (position - Centre)^2 + RowTerm.
struct TLineJob {
  TValueKind Kind;
  TLevelRule Levels;
  double Divisor;  // (ReferenceLength x CyclePeriod) x 0.5
  double Inverse;  // 1 / Divisor where the quotient may be found from it (Reciprocal), else 0
  double Offset;   // the phase offset, Phase x pi
  TFadeRule Fade;
  TPhysicalRule Physical;
  double RowTerm;  // (v - CentreY)^2
  double First;
  double Step;  // 1, or 0.5 for the anti-aliassed samples
  double Centre;
  int64_t Count;
  void* Out;  // room for Count rounded up to 16 values
};

// A row of box-filtered pixels: pixel i takes BoxMean(ColumnRe[i], ColumnIm[i], RowRe, RowIm),
// faded by its whole-pixel sample's distance, as Level8, Level16 or Float32.
struct TBoxJob {
  TValueKind Kind;
  TLevelRule Levels;
  TFadeRule Fade;
  const double* ColumnRe;  // room for Count rounded up to 16
  const double* ColumnIm;
  double RowRe;
  double RowIm;
  double RowTerm;
  double Centre;
  int64_t Count;
  void* Out;
};

// A sweep's row (sweep_phase.h): the phase in cycles at u = x - CentreX is
// (((((K0 + Kx u) + Ry) + Rt) + (Kxy u) Dv) + (Kxt u) T) + Ryt + ((C (u u) + Qy) + Qt),
// the polynomial's terms in its order with y and t fixed, each product rounded as written: the
// phase a plain double-precision loop over the polynomial finds.
struct TSweepRow {
  double K0 = 0;
  double Kx = 0;
  double Ry = 0;  // Ky dy
  double Rt = 0;  // Kt t
  double Kxy = 0;
  double Dv = 0;  // dy = y - CentreY
  double Kxt = 0;
  double T = 0;     // t, the frame number
  double Ryt = 0;   // (Kyt dy) t
  double C = 0;     // Kx2 / 2
  double Qy = 0;    // (Ky2 / 2) (dy dy)
  double Qt = 0;    // (Kt2 / 2) (t t)
  double Gx = 0;    // the phase's derivative across the frame at u = 0, for the fade
  double Gy = 0;    // and down the frame
  double Gain = 1;  // the eye's gain of the row, 1 without one
};

// A sweep's row as a fixed-point fraction of a cycle, 2^-64 cycles a unit with the whole cycles
// dropped: sample i's phase is P0 + P1 k + P2 k^2 with k = i - Origin, in the wrapping
// arithmetic of uint64_t, which is exact and the same on every unit. Origin is the sample
// nearest the centre, so that the rounding of P2 to a unit, times k^2, stays below 1e-11
// cycles on rows of 32768 samples. Off (Fixed false) on a row whose phase may reach
// SweepLargePhase cycles: there the last bit of the double phase moves the cosine, and every
// sample follows the double polynomial.
struct TSweepCycles {
  bool Fixed = false;
  uint64_t P0 = 0;
  uint64_t P1 = 0;
  uint64_t P2 = 0;
  int64_t Origin = 0;
};
constexpr double SweepLargePhase = 65536;

// A line of a sweep's samples along a row: sample i lies at column position First + i x Step.
// The value is cos(2 pi phi) as the double-precision cosine of the double 2 pi phi gives it,
// times the row's gain and the fade's, 1/2 tanh((F - |grad phi|) / (F / 10)) + 1/2 with F in
// cycles a pixel when Fade is on; SignBit and SineCode are taken from that value.
struct TSweepJob {
  TValueKind Kind;
  TLevelRule Levels;
  TSweepRow Row;
  TSweepCycles Cycles;
  bool Fade;
  double FadeFrequency;  // F
  double FadeTenth;      // F / 10
  double First;
  double Step;  // 1, or 0.5 for the anti-aliassed samples
  double Centre;
  int64_t Count;
  void* Out;  // room for Count rounded up to 16 values
};

// The reciprocal that lets a unit with a fused multiply-add find a quotient by divisor without
// dividing, or 0 where that could overflow or underflow. Given the correctly rounded 1 / b and
// q = a x (1 / b), r = a - b q is exact and q + r / b rounded is the correctly rounded a / b
// (Markstein's theorem), so the phases are the same as by division.
inline double Reciprocal(double divisor) {
  const double magnitude = divisor < 0 ? -divisor : divisor;
  return magnitude > 0x1p-500 && magnitude < 0x1p500 ? 1 / divisor : 0;
}

// Kernels read and write whole vectors: a buffer they use has room for this many values beyond
// its last.
constexpr int64_t KernelSlack = 32;

using TLineFn = void (*)(const TLineJob& job);
using TBoxFn = void (*)(const TBoxJob& job);
using TSweepFn = void (*)(const TSweepJob& job);

// Writes out[x] = bits 32 to 39 of the generator state after x + 1 steps from `state`, for
// x = 0 .. n - 1: the low byte of each draw. `out` must have room for n rounded up to 32.
using TDrawRowFn = void (*)(uint64_t state, int64_t n, uint8_t* out);

// Writes out[i] = last[-i] for i = 0 .. n - 1: a mirror image; the ranges do not overlap.
using TReverseBytesFn = void (*)(const uint8_t* last, int64_t n, uint8_t* out);
using TReverseWordsFn = void (*)(const uint16_t* last, int64_t n, uint16_t* out);

// The 1-bit rows. Each writes the (n + 7) / 8 bytes of a row: pixel x is bit 0x80 >> (x % 8)
// of byte x / 8, and the bits beyond the last pixel are 0. The inputs hold n bytes.
// Pure: pixel x is pixels[x], 0 or 1.
using TPureRowFn = void (*)(const uint8_t* pixels, int64_t n, uint8_t* row);
// Half-tone: pixel x is 1 where levels[x] is not 0 (outside a plate's aperture) and reaches the
// draw's low byte, draws[x].
using THalfToneRowFn = void (*)(const uint8_t* levels, const uint8_t* draws, int64_t n,
                                uint8_t* row);
// Anti-aliassed: pixel x is 1 where upper[x] + lower[x] + (d & 1) exceeds 2, d the low byte of
// the x-th draw from `state` (as DrawRow gives it); upper and lower are the sums of the two
// sample codes of the pixel's upper and lower samples. `draws` is room for DrawRow's n draws,
// for the units that take them apart from the decisions. Adding codes differs from truncating
// the running double sum of the rule only when a sine lies within a few ulps of 0 or 1,
// decision boundaries of the format anyway.
using TAntiAliasedRowFn = void (*)(const uint8_t* upper, const uint8_t* lower, uint64_t state,
                                   int64_t n, uint8_t* draws, uint8_t* row);
// out[x] = codes[2x] + codes[2x + 1] for x < n: a pixel's two samples along a row.
using TPairSumsFn = void (*)(const uint8_t* codes, int64_t n, uint8_t* out);

struct TKernels {
  TLineFn Line;
  TBoxFn Box;
  TDrawRowFn DrawRow;
  TReverseBytesFn ReverseBytes;
  TReverseWordsFn ReverseWords;
  TPureRowFn PureRow;
  THalfToneRowFn HalfToneRow;
  TAntiAliasedRowFn AntiAliasedRow;
  TPairSumsFn PairSums;
  TSweepFn Sweep;
};

// The kernels for the requested vector unit, falling back to what the processor has.
TKernels SelectKernels(TTrigIsa isa);

TKernels ScalarKernels();
// The portable unit's DrawRow, which the AVX2 unit shares.
void DrawRowPortable(uint64_t state, int64_t n, uint8_t* out);
#if TESSARIN_X86
TKernels Avx2Kernels();
TKernels Avx512Kernels();
#endif

}  // namespace tessarin::synthesis::detail
