#include "frame_checks.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "output_name.h"
#include "settings_line.h"
#include "tessarin/numbers/number_text.h"
#include "tessarin/synthesis/renderer.h"
#include "usage_error.h"
#include "vector_options.h"

namespace tessarin::cli {
namespace {

using synthesis::TZonePlatePattern;

std::string Number(double value) {
  return numbers::Significant(value, 9);
}

// The option given for the pixel pitch, with its text: "--dpi 2400".
std::string SamplingOption(const TPhysicalOptions& p) {
  return p.Pitch ? "--pitch " + Printable(*p.Pitch) : "--dpi " + Printable(p.Dpi.value_or(""));
}

constexpr const char* BeyondSine = "phases beyond the range of sine and cosine (2^53 radians)";

// Whether the renderer takes frame `frame` of `pattern`; a phase that fails raises the
// renderer's EMathError, which the callers name by its cause.
bool PhasesFit(const TZonePlatePattern& pattern, int64_t frame) {
  try {
    synthesis::CheckPattern(pattern, frame);
  } catch (const synthesis::EMathError&) {
    return false;
  }
  return true;
}

// The phases of the first and the last frame, checked before any work, so that a value the
// sine cannot take is a mistake in the arguments, named by the option at fault, rather than
// a failed render.
void CheckPhases(const TOptions& options, const TZonePlatePattern& pattern) {
  if (pattern.Sweep) {
    for (const int64_t frame : {int64_t{0}, options.Frames - 1}) {
      if (!PhasesFit(pattern, frame)) {
        throw EUsageError(std::string(options.Given("--sweep") ? "--sweep" : "--preset") +
                          " gives the samples of frame " + std::to_string(frame) +
                          " phases of 2^50 cycles or more, whose fraction is lost");
      }
    }
  }
  if (!PhasesFit(pattern, 0)) {
    TZonePlatePattern unshifted = pattern;
    unshifted.Phase = 0;
    if (PhasesFit(unshifted, 0)) {
      throw EUsageError("--phase " + Number(options.Phase) + " takes the samples' " + BeyondSine);
    }
    if (options.PhysicalMode()) {
      throw EUsageError(SamplingOption(options.Physical) +
                        " gives the plate's samples no phase or " + BeyondSine);
    }
    throw EUsageError("--period " + Number(static_cast<double>(pattern.CyclePeriod)) +
                      " gives the samples of the " + std::to_string(pattern.Width) + " x " +
                      std::to_string(pattern.Height) + " frame " + BeyondSine);
  }
  if (options.FieldOrder != writers::foProgressive &&
      !PhasesFit(SecondFieldOf(pattern), options.Frames - 1)) {
    throw EUsageError("--phase-step " + Number(options.PhaseStep) +
                      " takes the samples of the second field of frame " +
                      std::to_string(options.Frames - 1) + " to " + BeyondSine);
  }
  if (options.Frames > 1 && !PhasesFit(pattern, options.Frames - 1)) {
    throw EUsageError("--phase-step " + Number(options.PhaseStep) + " takes the samples of frame " +
                      std::to_string(options.Frames - 1) + " to " + BeyondSine);
  }
  // What else the renderer refuses (a fade it cannot draw) is told in its own words.
  AsUsageError([&] { synthesis::CheckPattern(pattern, options.Frames - 1); });
}

// The resolution recorded in the file, named by the option that set it.
void CheckResolution(const TOptions& options, writers::TImageFormat format,
                     writers::TImageInfo info) {
  try {
    writers::CheckImageInfo(format, info);
  } catch (const writers::EFormatError& e) {
    info.PixelsPerMetre = 0;
    writers::CheckImageInfo(format, info);  // the same mistake without it is the format's
    std::string why = e.what();
    why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    throw EUsageError(SamplingOption(options.Physical) + ": " + why);
  }
}

}  // namespace

std::optional<TPhysicalOptions::TRasterArray> RasterArrayOf(const TOptions& options) {
  const TPhysicalOptions& p = options.Physical;
  if (!p.Array || !p.Plate || options.VectorOutput() || !options.WritesPicture()) return {};
  for (const char* colour : {"--colours", "--chroma"}) {
    if (options.Given(colour)) {
      throw EUsageError("--array cannot be used with " + std::string(colour) +
                        ": an array is tiled from one plane");
    }
  }
  const vector::TZoneLayout::TArray grid = ArrayGrid(p);
  TPhysicalOptions::TRasterArray array;
  array.Columns = grid.Columns;
  array.Rows = grid.Rows;
  array.PlateWidth = p.Plate->Width;
  array.PlateHeight = p.Plate->Height;
  // The plate is rendered once and copied to every place: the spacing is a whole number of its
  // pixels, or the copies would not be the plate sampled where they lie.
  const double pitch = p.Plate->Design.Pitch;
  for (const auto& [millimetres, step, side] :
       {std::tuple{grid.PitchX, &array.StepX, array.PlateWidth},
        std::tuple{grid.PitchY, &array.StepY, array.PlateHeight}}) {
    const double pixels = millimetres * 1e-3 / pitch;
    const double whole = std::round(pixels);
    if (!(std::fabs(pixels - whole) <= 1e-6 * whole) || !(whole < 4e9)) {
      throw EUsageError("--array-pitch " + Printable(*p.ArrayPitch) + " is " + Number(pixels) +
                        " pixels of " + SamplingOption(p) +
                        ": a raster array takes a whole number of pixels");
    }
    *step = static_cast<int64_t>(whole);
    if (*step < side) {
      throw EUsageError("--array-pitch " + Printable(*p.ArrayPitch) + " is less than the plate's " +
                        std::to_string(array.PlateWidth) + " x " +
                        std::to_string(array.PlateHeight) + " pixels: the plates would overlap");
    }
  }
  using synthesis::MaxSide;
  if (array.Width() > MaxSide || array.Height() > MaxSide) {
    throw EUsageError("--array makes a picture of " + std::to_string(array.Width()) + " x " +
                      std::to_string(array.Height()) + " pixels, more than the " +
                      std::to_string(MaxSide) + " a side that a picture can have");
  }
  // The plate is held whole while it is copied.
  const int64_t plateBytes = synthesis::TIndexedBitmap::SignificantBytes(
                                 synthesis::PixelFormatOf(PatternOf(options)), array.PlateWidth) *
                             array.PlateHeight;
  if (plateBytes > (int64_t{512} << 20)) {
    throw EUsageError("--array tiles a plate held whole: its " + std::to_string(array.PlateWidth) +
                      " x " + std::to_string(array.PlateHeight) + " pixels take more than 512 MiB");
  }
  return array;
}

void CheckRasterFrame(const TOptions& options) {
  using synthesis::MaxSide;
  if (const auto& plate = options.Physical.Plate;
      plate && (plate->Width > MaxSide || plate->Height > MaxSide)) {
    throw EUsageError("the plate needs a frame of " + std::to_string(plate->Width) + " x " +
                      std::to_string(plate->Height) + " pixels, more than the " +
                      std::to_string(MaxSide) + " a side that a picture can have");
  }
  const TZonePlatePattern pattern = PatternOf(options);
  writers::TImageInfo info;
  // An array's picture holds every plate.
  const auto& array = options.Physical.RasterArray;
  info.Width = array ? array->Width() : pattern.Width;
  info.Height = array ? array->Height() : pattern.Height;
  const synthesis::TPixelFormat format = synthesis::PixelFormatOf(pattern);
  info.BitsPerPixel = format == synthesis::pf32float ? 32
                      : format == synthesis::pf16bit ? 16
                      : format == synthesis::pf8bit  ? 8
                                                     : 1;
  info.Compression = options.Compression;
  SetStreamFormat(options, info);
  const writers::TImageFormat file =
      FileFormatOf(options, ParseOutputName(options.Output)->Frame(0));
  AsUsageError([&] { writers::CheckImageInfo(file, info); });
  info.PixelsPerMetre = options.Physical.PixelsPerMetre();
  AsUsageError([&] { CheckResolution(options, file, info); });
  AsUsageError([&] { synthesis::ValidatePattern(pattern); });
  CheckPhases(options, pattern);
}

}  // namespace tessarin::cli
