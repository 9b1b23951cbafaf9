#include "tessarin/synthesis/pattern.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "tessarin/optics/design.h"

namespace tessarin::synthesis {
namespace {

std::string Text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

TZonePlatePattern PatternOf(const TZonePlateSettings& settings) {
  return PatternOf(settings.Size, settings.Size, settings.CyclePeriod, settings.OutputFormat);
}

TZonePlatePattern PatternOf(int32_t width, int32_t height, float cyclePeriod,
                            TOutputFormat format) {
  TZonePlatePattern pattern;
  pattern.Width = width;
  pattern.Height = height;
  pattern.CentreX = width / 2;
  pattern.CentreY = height / 2;
  pattern.CyclePeriod = cyclePeriod;
  pattern.OutputFormat = format;
  return pattern;
}

TZonePlatePattern PatternOf(const optics::TPlate& plate, TOutputFormat format) {
  for (const auto& [name, side] :
       {std::pair{"width", plate.Width}, std::pair{"height", plate.Height}}) {
    if (side < 1 || side > MaxSide) {
      throw EPatternError(std::string("The ") + name + " must be 1 to " + std::to_string(MaxSide) +
                          " pixels, not " + std::to_string(side));
    }
  }
  TZonePlatePattern pattern = PatternOf(static_cast<int32_t>(plate.Width),
                                        static_cast<int32_t>(plate.Height), 0.0f, format);
  pattern.Phase = plate.Design.Phase;
  pattern.Physical =
      TPhysicalScale{plate.Design.Wavelength, plate.Design.FocalLength, plate.Design.Pitch,
                     plate.Design.Formula == optics::fmParaxial, plate.ApertureRadius};
  return pattern;
}

TPixelFormat PixelFormatOf(const TZonePlatePattern& pattern) {
  if (pattern.OutputFormat != zfGreyscale) return pf1bit;
  return pattern.Depth == 16 ? pf16bit : pf8bit;
}

void PrepareBitmap(TIndexedBitmap& bitmap, const TZonePlatePattern& pattern) {
  bitmap.SetPixelFormat(PixelFormatOf(pattern));
  bitmap.SetWidth(pattern.Width);
  bitmap.SetHeight(pattern.Height);
  AssignPalette(bitmap);
}

TZonePlatePattern FramePattern(const TZonePlatePattern& pattern, int64_t frame) {
  TZonePlatePattern framed = pattern;
  framed.Phase = pattern.Phase + static_cast<double>(frame) * pattern.PhaseStep;
  return framed;
}

void ValidatePattern(const TZonePlatePattern& p) {
  auto refuse = [](const std::string& why) { throw EPatternError(why); };
  CheckOutputFormat(p.OutputFormat);
  for (const auto& [name, side] : {std::pair{"width", p.Width}, std::pair{"height", p.Height}}) {
    if (side < 1 || side > MaxSide) {
      refuse(std::string("The ") + name + " must be 1 to " + std::to_string(MaxSide) +
             " pixels, not " + std::to_string(side));
    }
  }
  const bool centreInRange = std::fabs(p.CentreX - p.Width / 2.0) <= MaxCentreOffset &&
                             std::fabs(p.CentreY - p.Height / 2.0) <= MaxCentreOffset;
  if (!centreInRange) {  // also refuses a centre that is not a number
    refuse("The centre (" + Text(p.CentreX) + ", " + Text(p.CentreY) +
           ") lies too far from the frame: at most " + Text(MaxCentreOffset) +
           " pixels from its middle");
  }
  if (!std::isfinite(p.Phase) || !std::isfinite(p.PhaseStep)) {
    refuse("The phase and the phase step must be finite numbers");
  }
  if (p.Depth != 8 && p.Depth != 16) {
    refuse("The depth must be 8 or 16 bits, not " + std::to_string(p.Depth));
  }
  if (p.Depth == 16 && p.OutputFormat != zfGreyscale) {
    refuse(std::string("16 bits a pixel is for greyscale only, not ") +
           OutputFormatName(p.OutputFormat));
  }
  if (p.Filter != ftPoint && p.Filter != ftBox) {
    refuse("Unknown filter " + std::to_string(static_cast<int>(p.Filter)));
  }
  if (p.Filter == ftBox && p.OutputFormat != zfGreyscale) {
    refuse(std::string("The box filter is for greyscale only, not ") +
           OutputFormatName(p.OutputFormat));
  }
  if (!(p.Fade == 0 || (p.Fade > 0 && p.Fade <= 1))) {
    refuse("The fade must be above 0 and at most 1 cycle a pixel, not " + Text(p.Fade));
  }
  if (p.Fade != 0 && p.OutputFormat != zfGreyscale && p.OutputFormat != zfRandomHalfTone) {
    refuse(std::string("The fade is for greyscale and random half-tone only, not ") +
           OutputFormatName(p.OutputFormat));
  }
  if (p.Physical) {
    const TPhysicalScale& s = *p.Physical;
    for (const auto& [name, value] :
         {std::pair{"wavelength", s.Wavelength}, std::pair{"focal length", s.FocalLength},
          std::pair{"pixel pitch", s.Pitch}}) {
      if (!(value > 0 && std::isfinite(value))) {
        refuse(std::string("The ") + name + " must be a finite length above 0, not " + Text(value));
      }
    }
    if (s.ApertureRadius && !(*s.ApertureRadius > 0 && std::isfinite(*s.ApertureRadius))) {
      refuse("The aperture radius must be a finite length above 0, not " + Text(*s.ApertureRadius));
    }
    // Both rest on the cycle period's quadratic phase, which a physical plate does not have.
    if (p.Filter == ftBox) refuse("The box filter does not go with a plate at physical scale");
    if (p.Fade != 0) refuse("The fade does not go with a plate at physical scale");
  }
}

}  // namespace tessarin::synthesis
