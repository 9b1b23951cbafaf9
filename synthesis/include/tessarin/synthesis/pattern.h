#pragma once

// Everything that decides a zone plate picture beyond the dialog's three settings: the frame,
// the centre, a phase offset, the depth of grey, a box filter, a fade and the frames of a
// moving plate. Every field at its default, and the frame and centre that PatternOf gives,
// reproduce a TZonePlateSettings picture bit for bit.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tessarin/synthesis/errors.h"
#include "tessarin/synthesis/indexed_bitmap.h"
#include "tessarin/synthesis/settings.h"
#include "tessarin/synthesis/sweep.h"

// PatternOf's plate; a caller that makes one includes tessarin/optics/design.h.
namespace tessarin::optics {
struct TPlate;
}

namespace tessarin::synthesis {

// A pattern that cannot be rendered: a value out of range or options that do not go together.
class EPatternError : public ESettingsError {
 public:
  using ESettingsError::ESettingsError;
};

// How a pixel's value is taken: at its whole-pixel sample, or as the mean over the unit square
// centred on it.
enum TFilter : int32_t { ftPoint, ftBox };

// The levels a grey value may take: every level of the depth (full), or video's levels
// (limited): 16 to 235 at 8 bits, times 2^(Depth - 8) above.
enum TLevelRange : int32_t { lrFull, lrLimited };

// A plate at physical scale: the phase of a sample follows the path difference to a focus
// instead of the cycle period. Lengths in metres. A sample with squared pixel distance r2 from
// the centre lies rho = sqrt(r2) x Pitch from it, and its phase is
// (2 pi / Wavelength) x rho^2 / (sqrt(rho^2 + FocalLength^2) + FocalLength), or with Paraxial
// pi rho^2 / (Wavelength x FocalLength), plus the pattern's Phase x pi. Samples further than
// ApertureRadius from the centre are opaque: 0 in the 1-bit formats, mid-grey in greyscale.
// So are samples nearer than StopRadius (a central stop; 0 for none). Samples between the two
// in one of Struts radial bars of StrutWidth (centred on the rays at 2 pi k / Struts from +x,
// counter-clockwise with y up) are opaque too, or clear (1, white) with StrutsClear.
// The pure two-tone format may draw the zones at other widths (optics::TPhysicalDesign): Bias
// metres wider each clear zone, half on each side (a sample is clear when a clear zone lies
// within Bias / 2 of it; for a negative bias, when no opaque one does), or clear over the share
// Duty of each period of the phase, where the sine of the phase is at least cos(pi Duty).
struct TPhysicalScale {
  double Wavelength = 0;
  double FocalLength = 0;
  double Pitch = 0;  // distance between pixel centres
  bool Paraxial = false;
  std::optional<double> ApertureRadius;
  double StopRadius = 0;
  int64_t Struts = 0;
  double StrutWidth = 0;
  bool StrutsClear = false;
  double Bias = 0;
  std::optional<double> Duty = std::nullopt;
  // Polygons drawn clear over everything else (alignment crosses, a label's strokes), in sample
  // positions: x across, y down the rows, pixel (x, y) sampled at (x, y). A pixel whose sample
  // lies inside one is clear (1, white).
  std::vector<std::vector<std::array<double, 2>>> Clear = {};
  // Set (2, 4, 8 or 16): a phase plate of that many levels, each sample the grey of its level
  // (optics::PhaseLevelAt), level k the k-th of evenly spaced greys from the range's lowest to
  // its highest; greyscale of 8 to 16 bits only.
  int64_t Levels = 0;
};

// The affine map of a grey value to its level, before truncation: level = trunc(v x Scale +
// Mid). Low and Top are the first and the last level of the range.
struct TLevelMap {
  double Scale = 127;
  double Mid = 128;
  int32_t Low = 0;
  int32_t Top = 255;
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
  // Greyscale bits a pixel: 8, 10, 12 or 16 (above 8 in a uint16), or 32: a float of the value
  // itself, the cosine (faded or box-filtered) unrounded.
  int Depth = 8;
  // How a grey value v (the cosine, faded or box-filtered, in [-1, 1]) becomes a level:
  // trunc(v x Amplitude x (N / 2 - 1) + Low + Offset x N), where the range's levels are Low to
  // Low + N - 1 (LevelMapOf). The defaults give trunc(v x 127 + 128) at 8 bits.
  TLevelRange Range = lrFull;
  double Amplitude = 1;  // 0 to 1
  double Offset = 0.5;   // 0 to 1
  // Set: one plane of a colour picture (colour.h), whose levels follow this map in place of
  // the range, amplitude and offset; Low and Top bound the plane's levels.
  std::optional<TLevelMap> PlaneLevels;
  TFilter Filter = ftPoint;
  double Fade = 0;  // 0: none; else the local frequency (cycles a pixel) where values halve
  // Set: the phase follows the physical plate and CyclePeriod is not used.
  std::optional<TPhysicalScale> Physical;
  // Set: the phase is the sweep's polynomial (sweep.h) in cycles, and CyclePeriod, Phase and
  // PhaseStep are not used; the two-tone formats follow the sign of its cosine.
  std::optional<TSweep> Sweep;

  // min(Width, Height): the length that the cycle period is measured against.
  int32_t ReferenceLength() const { return Width < Height ? Width : Height; }
};

// The pattern of the dialog's settings: a Size x Size frame centred on (Size div 2, Size div 2).
TZonePlatePattern PatternOf(const TZonePlateSettings& settings);

// A width x height frame with the default centre (width div 2, height div 2), every further
// option at its default.
TZonePlatePattern PatternOf(int32_t width, int32_t height, float cyclePeriod, TOutputFormat format);

// The pattern of a plate placed in its frame (optics::MakePlate): its size, the centre pixel
// (Width div 2, Height div 2), or that pixel's place moved by an off-axis plate's axis, its phase
// offset, its scale and aperture; every further option at its default.
TZonePlatePattern PatternOf(const optics::TPlate& plate, TOutputFormat format);

// The pattern's map: PlaneLevels when set, else the one of its depth, range, amplitude and offset.
TLevelMap LevelMapOf(const TZonePlatePattern& pattern);

// pf32float for 32-bit greyscale, pf16bit for greyscale above 8 bits, pf8bit for 8-bit greyscale,
// pf1bit for the other formats.
TPixelFormat PixelFormatOf(const TZonePlatePattern& pattern);

// Gives `bitmap` the pattern's pixel format, size and palette.
void PrepareBitmap(TIndexedBitmap& bitmap, const TZonePlatePattern& pattern);

// The pattern of frame `frame` of a moving plate: phase Phase + frame x PhaseStep, or for a
// sweep its time advanced by `frame`.
TZonePlatePattern FramePattern(const TZonePlatePattern& pattern, int64_t frame);

// Raises ESettingsError for an unknown OutputFormat, else EPatternError naming the field,
// unless the pattern can be rendered: sides of 1 to MaxSide, a finite centre within
// MaxCentreOffset of the frame, a finite phase, 16 bits and the box filter with greyscale only,
// a fade of 0 or in (0, 1] with greyscale or random half-tone; a physical scale with a
// wavelength, focal length, pitch and aperture radius above 0 and finite, and neither the box
// filter nor a fade; a sweep with finite coefficients, a gain of 0 or above, neither a physical
// scale nor the box filter.
void ValidatePattern(const TZonePlatePattern& pattern);
constexpr int32_t MaxSide = 1 << 20;
constexpr double MaxCentreOffset = 1 << 24;

}  // namespace tessarin::synthesis
