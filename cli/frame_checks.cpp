#include "frame_checks.h"

#include <cctype>
#include <cstdio>

#include "output_name.h"
#include "settings_line.h"
#include "tessarin/numbers/number_text.h"
#include "tessarin/synthesis/renderer.h"
#include "usage_error.h"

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
  info.Width = pattern.Width;
  info.Height = pattern.Height;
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
