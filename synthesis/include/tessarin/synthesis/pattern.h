#pragma once

// Everything that decides a zone plate picture beyond the dialog's three settings: the frame,
// the centre, a phase offset, the depth of grey, a box filter, a fade and the frames of a
// moving plate. Every field at its default, and the frame and centre that PatternOf gives,
// reproduce a TZonePlateSettings picture bit for bit.
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>

#include "tessarin/optics/design.h"
#include "tessarin/synthesis/errors.h"
#include "tessarin/synthesis/indexed_bitmap.h"
#include "tessarin/synthesis/settings.h"

namespace tessarin::synthesis {

// A pattern that cannot be rendered: a value out of range or options that do not go together.
class EPatternError : public ESettingsError {
 public:
  using ESettingsError::ESettingsError;
};

// How a pixel's value is taken: at its whole-pixel sample, or as the mean over the unit square
// centred on it.
enum TFilter : int32_t { ftPoint, ftBox };

// A plate at physical scale: the phase of a sample follows the path difference to a focus
// instead of the cycle period. Lengths in metres. A sample with squared pixel distance r2 from
// the centre lies rho = sqrt(r2) x Pitch from it, and its phase is
// (2 pi / Wavelength) x rho^2 / (sqrt(rho^2 + FocalLength^2) + FocalLength), or with Paraxial
// pi rho^2 / (Wavelength x FocalLength), plus the pattern's Phase x pi. Samples further than
// ApertureRadius from the centre are opaque: 0 in the 1-bit formats, mid-grey in greyscale.
struct TPhysicalScale {
  double Wavelength = 0;
  double FocalLength = 0;
  double Pitch = 0;  // distance between pixel centres
  bool Paraxial = false;
  std::optional<double> ApertureRadius;
};

struct TZonePlatePattern {
  // Declared so that a brace list meant for TZonePlateSettings never makes a pattern.
  TZonePlatePattern() = default;

  int32_t Width = 512;   // pixels a row
  int32_t Height = 512;  // rows
  double CentreX = 256;  // the rings' centre in pixels; any finite place, inside or outside
  double CentreY = 256;
  float CyclePeriod = 4.0f;  // ring period at distance min(Width, Height) / 2 from the centre
  TOutputFormat OutputFormat = zfGreyscale;
  double Phase = 0;         // added to every sample's phase, in units of pi
  double PhaseStep = 0.25;  // added to Phase for each frame of a moving plate, in units of pi
  int Depth = 8;            // greyscale bits a pixel: 8 or 16
  TFilter Filter = ftPoint;
  double Fade = 0;  // 0: none; else the local frequency (cycles a pixel) where values halve
  // Set: the phase follows the physical plate and CyclePeriod is not used.
  std::optional<TPhysicalScale> Physical;

  // min(Width, Height): the length that the cycle period is measured against.
  int32_t ReferenceLength() const { return Width < Height ? Width : Height; }
};

// The pattern of the dialog's settings: a Size x Size frame centred on (Size div 2, Size div 2).
TZonePlatePattern PatternOf(const TZonePlateSettings& settings);

// A width x height frame with the default centre (width div 2, height div 2), every further
// option at its default.
TZonePlatePattern PatternOf(int32_t width, int32_t height, float cyclePeriod, TOutputFormat format);

// The pattern of a plate placed in its frame (optics::MakePlate): its size, the centre pixel
// (Width div 2, Height div 2), its phase offset, its scale and aperture; every further option
// at its default.
TZonePlatePattern PatternOf(const optics::TPlate& plate, TOutputFormat format);

// pf16bit for 16-bit greyscale, pf8bit for 8-bit greyscale, pf1bit for the other formats.
TPixelFormat PixelFormatOf(const TZonePlatePattern& pattern);

// Gives `bitmap` the pattern's pixel format, size and palette.
void PrepareBitmap(TIndexedBitmap& bitmap, const TZonePlatePattern& pattern);

// The pattern of frame `frame` of a moving plate: phase Phase + frame x PhaseStep.
TZonePlatePattern FramePattern(const TZonePlatePattern& pattern, int64_t frame);

// Raises ESettingsError for an unknown OutputFormat, else EPatternError naming the field,
// unless the pattern can be rendered: sides of 1 to MaxSide, a finite centre within
// MaxCentreOffset of the frame, a finite phase, 16 bits and the box filter with greyscale only,
// a fade of 0 or in (0, 1] with greyscale or random half-tone; a physical scale with a
// wavelength, focal length, pitch and aperture radius above 0 and finite, and neither the box
// filter nor a fade.
void ValidatePattern(const TZonePlatePattern& pattern);
constexpr int32_t MaxSide = 1 << 20;
constexpr double MaxCentreOffset = 1 << 24;

// The rule of a sample's phase, shared by every unit that computes one: the squared distance
// r2 times pi, divided by (ReferenceLength x CyclePeriod) x 0.5, plus the pattern's phase
// offset (Phase x pi). Written for doubles and for vectors of doubles alike; `divide` must
// give the correctly rounded quotient.
template <typename T, typename Divide = std::divides<>>
inline T ZonePlatePhase(T r2, T divisor, T offset, Divide divide = {}) {
  return divide(r2 * std::numbers::pi, divisor) + offset;
}

// The phase of a sample of a physical plate at squared pixel distance r2, without the offset:
// rho^2 = r2 x pitch2, then (k x rho^2) / (Sqrt(rho^2 + f2) + f) with k = 2 pi / wavelength.
// Written for doubles and vectors alike; `sqrt` takes the square root of either.
template <typename T, typename Sqrt>
inline T ExactPhase(T r2, T pitch2, T k, T f, T f2, Sqrt sqrt) {
  const T rho2 = r2 * pitch2;
  return (k * rho2) / (sqrt(rho2 + f2) + f);
}

// The fade's gain at distance r from the centre: 1/2 tanh((R - r) / (R / 10)) + 1/2, with
// tenth = R / 10. Exactly 1/2 at r = R.
template <typename T, typename Tanh>
inline T FadeGain(T r, T radius, T tenth, Tanh tanh) {
  return 0.5 * tanh((radius - r) / tenth) + 0.5;
}

// The mean of exp(i a t^2) over t in [t0 - 1/2, t0 + 1/2], to within about 1e-13: one factor
// of a box-filtered pixel, from one-dimensional Fresnel integrals.
std::complex<double> UnitIntervalMean(double a, double t0);

// The box filter's a: the phase of a sample is a r2 + Phase pi, as a continuous function.
inline double BoxScale(double divisor) {
  return std::numbers::pi / divisor;
}

// exp(i offset), the phase offset's factor.
inline std::complex<double> PhaseTurn(double offset) {
  return {std::cos(offset), std::sin(offset)};
}

// The box-filtered value of a pixel: the real part of column x row, where `column` is
// PhaseTurn(Phase pi) * UnitIntervalMean(BoxScale(divisor), x - CentreX) and `row` is
// UnitIntervalMean(BoxScale(divisor), y - CentreY).
template <typename T>
inline T BoxMean(T columnRe, T columnIm, T rowRe, T rowIm) {
  return columnRe * rowRe - columnIm * rowIm;
}

}  // namespace tessarin::synthesis
