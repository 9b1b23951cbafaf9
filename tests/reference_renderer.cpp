#include "reference_renderer.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "pattern_math.h"
#include "tessarin/optics/design.h"

namespace tessarin::reference {

using namespace synthesis;
using synthesis::detail::BoxMean;
using synthesis::detail::BoxScale;
using synthesis::detail::PhaseTurn;
using synthesis::detail::UnitIntervalMean;
namespace {

double Divisor(const TZonePlatePattern& p) {
  return (static_cast<double>(p.ReferenceLength()) * static_cast<double>(p.CyclePeriod)) * 0.5;
}

double SquaredDistance(const TZonePlatePattern& p, double u, double v) {
  return (u - p.CentreX) * (u - p.CentreX) + (v - p.CentreY) * (v - p.CentreY);
}

// A physical plate's phase comes from the optics library's own statement of the formula.
optics::TPhysicalDesign DesignOf(const TPhysicalScale& s) {
  optics::TPhysicalDesign design;
  design.Wavelength = s.Wavelength;
  design.FocalLength = s.FocalLength;
  design.Pitch = s.Pitch;
  design.Formula = s.Paraxial ? optics::fmParaxial : optics::fmExact;
  return design;
}

double Phase(const TZonePlatePattern& p, double u, double v) {
  if (p.Physical) {
    return optics::PhaseAtSquaredPixels(DesignOf(*p.Physical), SquaredDistance(p, u, v)) +
           p.Phase * std::numbers::pi;
  }
  return (SquaredDistance(p, u, v) * std::numbers::pi) / Divisor(p) + p.Phase * std::numbers::pi;
}

// True where the sample lies beyond a physical plate's aperture.
bool Outside(const TZonePlatePattern& p, double u, double v) {
  return p.Physical && p.Physical->ApertureRadius &&
         std::sqrt(SquaredDistance(p, u, v)) * p.Physical->Pitch > *p.Physical->ApertureRadius;
}

// How far a sample lies from the aperture's edge, in pixels (infinite without an aperture).
double FromEdge(const TZonePlatePattern& p, double u, double v) {
  if (!p.Physical || !p.Physical->ApertureRadius) return INFINITY;
  return std::fabs(std::sqrt(SquaredDistance(p, u, v)) -
                   *p.Physical->ApertureRadius / p.Physical->Pitch);
}

// The fade's gain at pixel (x, y), 1 without a fade. A negative period fades as its magnitude.
double Gain(const TZonePlatePattern& p, int x, int y) {
  if (p.Fade == 0) return 1;
  const double radius = p.Fade * p.ReferenceLength() * std::fabs(double{p.CyclePeriod}) / 2;
  const double r = std::sqrt(SquaredDistance(p, x, y));
  return 0.5 * std::tanh((radius - r) / (radius / 10)) + 0.5;
}

// The value a greyscale or half-tone level is taken from: the cosine at the whole-pixel
// sample, or the mean of the cosine over the pixel's unit square, times the fade's gain.
double Value(const TZonePlatePattern& p, int x, int y) {
  double value;
  if (p.Filter == ftBox) {
    const double a = BoxScale(Divisor(p));
    const std::complex<double> column =
        PhaseTurn(p.Phase * std::numbers::pi) * UnitIntervalMean(a, x - p.CentreX);
    const std::complex<double> row = UnitIntervalMean(a, y - p.CentreY);
    value = BoxMean(column.real(), column.imag(), row.real(), row.imag());
  } else {
    // Outside the aperture: mid-grey.
    value = Outside(p, x, y) ? 0 : std::cos(Phase(p, x, y));
  }
  return value * Gain(p, x, y);
}

// The level rule as documented: the range's N levels from `low` (0 and 2^bits, or 16 x 2^(bits
// - 8) and 219 x 2^(bits - 8) + 1 for limited), level = trunc(v x A x (N / 2 - 1) + low + O x N).
// The half-tone's levels are always those of 8-bit full range.
struct TAffine {
  double Scale;
  double Mid;
};
TAffine AffineOf(const TZonePlatePattern& p) {
  if (p.OutputFormat != zfGreyscale) return {127, 128};
  const double unit = std::ldexp(1.0, p.Depth - 8);
  const bool limited = p.Range == lrLimited;
  const double low = limited ? 16 * unit : 0;
  const double n = limited ? 219 * unit + 1 : 256 * unit;
  return {p.Amplitude * (n / 2 - 1), low + p.Offset * n};
}

int Level(const TZonePlatePattern& p, double value) {
  const TAffine affine = AffineOf(p);
  return static_cast<int>(value * affine.Scale + affine.Mid);
}

constexpr double SubSamples[4][2] = {{0, 0}, {0.5, 0}, {0, 0.5}, {0.5, 0.5}};

}  // namespace

void Render(const TZonePlatePattern& p, TIndexedBitmap& bitmap, TRandomSource& random,
            int32_t firstRow, int32_t lastRow) {
  if (lastRow < 0) lastRow = p.Height;
  for (int y = firstRow; y < lastRow; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    if (bitmap.PixelFormat() == pf1bit) {
      for (int i = 0; i < (p.Width + 7) / 8; ++i) row[i] = 0;
    }
    for (int x = 0; x < p.Width; ++x) {
      if (bitmap.PixelFormat() == pf32float) {
        const auto value = static_cast<float>(Value(p, x, y));
        std::memcpy(row + 4 * x, &value, 4);
        continue;
      }
      if (bitmap.PixelFormat() == pf16bit) {
        const auto level = static_cast<uint16_t>(Level(p, Value(p, x, y)));
        std::memcpy(row + 2 * x, &level, 2);
        continue;
      }
      if (bitmap.PixelFormat() == pf8bit) {
        row[x] = static_cast<uint8_t>(Level(p, Value(p, x, y)));
        continue;
      }
      bool on = false;
      switch (p.OutputFormat) {
        case zfRandomHalfTone:
          // One draw for every pixel, opaque ones outside the aperture included.
          on = Level(p, Value(p, x, y)) >= random.Next() % 256 && !Outside(p, x, y);
          break;
        case zfTwoTonePure:
          on = std::sin(Phase(p, x, y)) >= 0 && !Outside(p, x, y);
          break;
        case zfTwoToneAntiAliased: {
          int sum = 0;
          for (const auto& offset : SubSamples) {
            // A sample outside the aperture counts as a negative sine.
            const double sine = Outside(p, x + offset[0], y + offset[1])
                                    ? -1
                                    : std::sin(Phase(p, x + offset[0], y + offset[1]));
            sum = static_cast<int>((sine + 1) + sum);
          }
          on = sum + random.Next() % 2 > 2;
          break;
        }
        case zfGreyscale:
          break;
      }
      if (on) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
}

void Render(const TZonePlateSettings& settings, TIndexedBitmap& bitmap, TRandomSource& random) {
  TZonePlatePattern p = PatternOf(settings);
  if (bitmap.PixelFormat() == pf8bit) p.OutputFormat = zfGreyscale;
  Render(p, bitmap, random);
}

bool PatternNearBoundary(const TZonePlatePattern& p, int x, int y) {
  // A physical phase is formed in more steps than the cycle period's, and its rounding grows
  // with its size; the aperture's edge is a boundary too.
  const double tolerance = p.Physical ? 1e-12 + 1e-14 * std::fabs(Phase(p, x + 1, y + 1)) : 1e-12;
  if (p.Physical) {
    for (const auto& offset : SubSamples) {
      if (FromEdge(p, x + offset[0], y + offset[1]) < 1e-9) return true;
    }
  }
  if (p.OutputFormat == zfGreyscale || p.OutputFormat == zfRandomHalfTone) {
    if (Outside(p, x, y)) return false;  // mid-grey or opaque, whatever the phase
    const TAffine affine = AffineOf(p);
    const double value = Value(p, x, y) * affine.Scale + affine.Mid;
    return std::fabs(value - std::round(value)) < tolerance * 2 * affine.Scale;
  }
  if (p.OutputFormat == zfTwoTonePure) return std::fabs(std::sin(Phase(p, x, y))) < tolerance;
  for (const auto& offset : SubSamples) {
    const double sine = std::sin(Phase(p, x + offset[0], y + offset[1]));
    if (std::fabs(sine) < tolerance || std::fabs(sine - 1) < tolerance) return true;
  }
  return false;
}

bool NearBoundary(const TZonePlateSettings& settings, int x, int y) {
  return PatternNearBoundary(PatternOf(settings), x, y);
}

TIndexedBitmap PatternBitmap(const TZonePlatePattern& p) {
  TIndexedBitmap bitmap;
  PrepareBitmap(bitmap, p);
  return bitmap;
}

TIndexedBitmap PreparedBitmap(const TZonePlateSettings& settings) {
  TIndexedBitmap bitmap;
  PrepareBitmap(bitmap, settings);
  return bitmap;
}

}  // namespace tessarin::reference
