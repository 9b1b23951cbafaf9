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

// The range, amplitude and offset: greyscale only, and every level inside the range. The
// extremes of the map are the levels of v = -1 and v = 1, formed as the renderer forms them.
void CheckLevels(const TZonePlatePattern& p) {
  if (p.PlaneLevels) {
    // A colour plane's map may fall from the background to the foreground: both ends inside.
    const TLevelMap& map = *p.PlaneLevels;
    const double a = -1.0 * map.Scale + map.Mid;
    const double b = 1.0 * map.Scale + map.Mid;
    if (p.OutputFormat != zfGreyscale || p.Depth == 32 || std::fmin(a, b) < map.Low ||
        !(std::fmax(a, b) < static_cast<double>(map.Top) + 1)) {
      throw EPatternError("A colour plane takes the levels " + Text(a) + " to " + Text(b) +
                          ", out of the range " + std::to_string(map.Low) + " to " +
                          std::to_string(map.Top));
    }
    return;
  }
  const bool levelsAsAlways = p.Range == lrFull && p.Amplitude == 1 && p.Offset == 0.5;
  if (p.Range != lrFull && p.Range != lrLimited) {
    throw EPatternError("Unknown range " + std::to_string(static_cast<int>(p.Range)));
  }
  if (!levelsAsAlways && p.OutputFormat != zfGreyscale) {
    throw EPatternError(
        std::string("The range, amplitude and offset are for greyscale only, not ") +
        OutputFormatName(p.OutputFormat));
  }
  if (!levelsAsAlways && p.Depth == 32) {
    throw EPatternError("The range, amplitude and offset are for levels, not 32-bit float values");
  }
  if (p.Depth == 32) return;
  if (!(p.Amplitude >= 0 && p.Amplitude <= 1) || !(p.Offset >= 0 && p.Offset <= 1)) {
    throw EPatternError("The amplitude and the offset must be 0 to 1, not " + Text(p.Amplitude) +
                        " and " + Text(p.Offset));
  }
  const TLevelMap map = LevelMapOf(p);
  const double lowest = -1.0 * map.Scale + map.Mid;
  const double highest = 1.0 * map.Scale + map.Mid;
  if (lowest < map.Low || highest >= static_cast<double>(map.Top) + 1) {
    throw EPatternError("The amplitude " + Text(p.Amplitude) + " about the offset " +
                        Text(p.Offset) + " takes the levels " +
                        (lowest < map.Low ? "below " + std::to_string(map.Low)
                                          : "above " + std::to_string(map.Top)) +
                        ", out of the range " + std::to_string(map.Low) + " to " +
                        std::to_string(map.Top));
  }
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
  pattern.Physical = TPhysicalScale{plate.Design.Wavelength,
                                    plate.Design.FocalLength,
                                    plate.Design.Pitch,
                                    plate.Design.Formula == optics::fmParaxial,
                                    plate.ApertureRadius,
                                    plate.Design.CentralStop / 2,
                                    plate.Design.Struts,
                                    plate.Design.StrutWidth,
                                    plate.Design.StrutsAcrossOpaque,
                                    plate.Design.Bias,
                                    plate.Design.Duty};
  pattern.Physical->Levels = plate.Design.Levels;
  if (plate.Axis) {
    // The axis off the frame's centre, in pixels; rows count downward.
    pattern.CentreX += (*plate.Axis)[0] / plate.Design.Pitch;
    pattern.CentreY -= (*plate.Axis)[1] / plate.Design.Pitch;
  }
  // Metres about the axis, y up, to sample positions, y down.
  for (const auto* outlines : {&plate.Marks.Marks, &plate.Marks.Label}) {
    for (const optics::TOutline& outline : *outlines) {
      std::vector<std::array<double, 2>> polygon;
      for (const auto& [x, y] : outline) {
        polygon.push_back(
            {pattern.CentreX + x / plate.Design.Pitch, pattern.CentreY - y / plate.Design.Pitch});
      }
      pattern.Physical->Clear.push_back(std::move(polygon));
    }
  }
  return pattern;
}

TPixelFormat PixelFormatOf(const TZonePlatePattern& pattern) {
  if (pattern.OutputFormat != zfGreyscale) return pf1bit;
  if (pattern.Depth == 32) return pf32float;
  return pattern.Depth > 8 ? pf16bit : pf8bit;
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
  if (framed.Sweep) framed.Sweep->Time = pattern.Sweep->Time + static_cast<double>(frame);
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
  if (p.Depth != 8 && p.Depth != 10 && p.Depth != 12 && p.Depth != 16 && p.Depth != 32) {
    refuse("The depth must be 8, 10, 12, 16 or 32 bits, not " + std::to_string(p.Depth));
  }
  if (p.Depth != 8 && p.OutputFormat != zfGreyscale) {
    refuse(std::to_string(p.Depth) + " bits a pixel is for greyscale only, not " +
           OutputFormatName(p.OutputFormat));
  }
  CheckLevels(p);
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
    if (p.Sweep) refuse("A sweep does not go with a plate at physical scale");
    if ((s.Bias != 0 || s.Duty) && p.OutputFormat != zfTwoTonePure) {
      refuse(std::string("A bias or a duty of the zone widths is for the pure two-tone format, "
                         "not ") +
             OutputFormatName(p.OutputFormat));
    }
    if (!std::isfinite(s.Bias)) refuse("The zone-width bias must be finite, not " + Text(s.Bias));
    if (s.Duty && !(*s.Duty > 0 && *s.Duty < 1)) {
      refuse("The duty must lie between 0 and 1, not " + Text(*s.Duty));
    }
    if (s.Duty && s.Bias != 0) refuse("Give a bias or a duty of the zone widths, not both");
    if (s.Levels != 0) {
      if (s.Levels != 2 && s.Levels != 4 && s.Levels != 8 && s.Levels != 16) {
        refuse("The phase levels must be 2, 4, 8 or 16, not " + std::to_string(s.Levels));
      }
      if (p.OutputFormat != zfGreyscale || p.Depth == 32) {
        refuse("Phase levels are drawn as grey levels: greyscale of 8 to 16 bits only");
      }
      if (s.Bias != 0 || s.Duty || s.Struts > 0) {
        refuse("Phase levels do not go with a bias, a duty or struts");
      }
    }
  }
  if (p.Sweep) {
    for (const TSweepTerm& term : SweepTerms) {
      if (!std::isfinite((*p.Sweep).*term.Field)) {
        refuse(std::string("The sweep's ") + term.Name + " must be a finite number, not " +
               Text((*p.Sweep).*term.Field));
      }
    }
    if (!(p.Sweep->GainY2 >= 0 && std::isfinite(p.Sweep->GainY2)) ||
        !std::isfinite(p.Sweep->Time)) {
      refuse("The sweep's gain must be a finite number of 0 or above and its time finite");
    }
    // The box filter's means are products of a column's and a row's one-dimensional means,
    // which a cross term does not part into; its fade is radial, and a gain varies across a
    // pixel's square.
    if (p.Filter == ftBox && p.Sweep->Kxy != 0) {
      refuse("The box filter does not go with a sweep whose kxy is not 0");
    }
    if (p.Filter == ftBox && p.Sweep->GainY2 != 0) {
      refuse("The box filter does not go with a sweep's gain");
    }
    if (p.Filter == ftBox && p.Fade != 0) refuse("The box filter's fade does not go with a sweep");
  }
}

}  // namespace tessarin::synthesis
