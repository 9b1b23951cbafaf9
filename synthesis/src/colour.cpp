// The colours of a colour plate and the level maps of its planes.
#include "tessarin/synthesis/colour.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace tessarin::synthesis {
namespace {

struct TNamedColour {
  const char* Name;
  TColour Colour;
};

constexpr std::array<TNamedColour, 10> Named = {{
    {"black", {0, 0, 0}},
    {"white", {1, 1, 1}},
    {"red", {1, 0, 0}},
    {"green", {0, 1, 0}},
    {"blue", {0, 0, 1}},
    {"cyan", {0, 1, 1}},
    {"magenta", {1, 0, 1}},
    {"yellow", {1, 1, 0}},
    {"grey", {0.5, 0.5, 0.5}},
    {"gray", {0.5, 0.5, 0.5}},
}};

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  const int lower = std::tolower(static_cast<unsigned char>(ch));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

struct TKs {
  double Kr;
  double Kb;
};

TKs KsOf(TColourMatrix matrix) {
  switch (matrix) {
    case mxBt601:
      return {0.299, 0.114};
    case mxBt2020:
      return {0.2627, 0.0593};
    case mxBt709:
      break;
  }
  return {0.2126, 0.0722};
}

double Component(const TColour& colour, TColourPlane plane) {
  return plane == cpRed ? colour.Red : plane == cpGreen ? colour.Green : colour.Blue;
}

// A plane's value of a colour, unrounded, and the plane's range.
struct TPlaneValue {
  double Value;
  int32_t Low;
  int32_t Top;
};

TPlaneValue PlaneValue(const TLevelMap& grey, int depth, const TColour& colour, TColourPlane plane,
                       TColourMatrix matrix, bool limited) {
  const double span = static_cast<double>(grey.Top - grey.Low);
  if (plane == cpRed || plane == cpGreen || plane == cpBlue) {
    return {grey.Low + Component(colour, plane) * span, grey.Low, grey.Top};
  }
  const TLumaChroma yc = LumaChromaOf(colour, matrix);
  if (plane == cpLuma) return {grey.Low + yc.Luma * span, grey.Low, grey.Top};
  const int32_t unit = int32_t{1} << (depth - 8);
  const int32_t low = limited ? 16 * unit : 0;
  const int32_t top = limited ? 240 * unit : (int32_t{1} << depth) - 1;
  const double mid = static_cast<double>(int32_t{1} << (depth - 1));
  const double chroma = plane == cpCb ? yc.Cb : yc.Cr;
  return {mid + chroma * static_cast<double>(top - low), low, top};
}

}  // namespace

std::optional<TColour> ParseColour(std::string_view text) {
  for (const TNamedColour& named : Named) {
    if (SameWord(text, named.Name)) return named.Colour;
  }
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 12) return std::nullopt;
  const size_t digits = text.size() / 3;
  double components[3] = {};
  for (size_t c = 0; c < 3; ++c) {
    uint32_t value = 0;
    for (size_t i = 0; i < digits; ++i) {
      const int digit = HexDigit(text[c * digits + i]);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    components[c] = value / (digits == 2 ? 255.0 : 65535.0);
  }
  return TColour{components[0], components[1], components[2]};
}

const char* ColourNames() {
  return "black, white, red, green, blue, cyan, magenta, yellow, grey, gray";
}

TLumaChroma LumaChromaOf(const TColour& colour, TColourMatrix matrix) {
  const TKs k = KsOf(matrix);
  const double luma =
      colour.Green + k.Kr * (colour.Red - colour.Green) + k.Kb * (colour.Blue - colour.Green);
  return {luma, (colour.Blue - luma) / (2 * (1 - k.Kb)), (colour.Red - luma) / (2 * (1 - k.Kr))};
}

TLevelMap ColourPlaneLevels(const TZonePlatePattern& grey, const TColour& foreground,
                            const TColour& background, TColourPlane plane, TColourMatrix matrix) {
  const TLevelMap map = LevelMapOf(grey);
  const bool limited = grey.Range == lrLimited;
  const TPlaneValue fg = PlaneValue(map, grey.Depth, foreground, plane, matrix, limited);
  const TPlaneValue bg = PlaneValue(map, grey.Depth, background, plane, matrix, limited);
  // Greyscale's level of cos = -1 is Low + 1. A plane that rises from the background like
  // greyscale's counts its fraction from Low, so that white on black is greyscale's own map; a
  // falling plane, and chroma (whose span is 224/219 of luma's in the limited range), count it
  // from Low + 1, or the truncation would carry them more than a level past the background.
  const bool chroma = plane == cpCb || plane == cpCr;
  const int32_t from = chroma || fg.Value < bg.Value ? map.Low + 1 : map.Low;
  const double k = (fg.Value - bg.Value) / static_cast<double>(map.Top - from);
  TLevelMap out;
  out.Scale = map.Scale * k;
  out.Mid = map.Mid * k + (bg.Value - from * k);
  // A colour's level that is a whole number may come out a hair below it, which truncation
  // would take a level down, and out of the range at its ends: a billionth of a level more
  // keeps it whole. Greyscale's own map is kept as it is.
  if (!(out.Scale == map.Scale && out.Mid == map.Mid)) out.Mid += 1e-9;
  out.Low = fg.Low;
  out.Top = fg.Top;
  return out;
}

TLevelMap ChromaPlateLevels(const TZonePlatePattern& grey, TColourPlane plane,
                            TColourPlane platePlane) {
  const TLevelMap map = LevelMapOf(grey);
  if (plane == cpLuma) return {0, map.Mid, map.Low, map.Top};
  const int32_t unit = int32_t{1} << (grey.Depth - 8);
  const bool limited = grey.Range == lrLimited;
  TLevelMap out;
  out.Low = limited ? 16 * unit : 0;
  out.Top = limited ? 240 * unit : (int32_t{1} << grey.Depth) - 1;
  if (plane != platePlane) {
    out.Scale = 0;
    out.Mid = static_cast<double>(int32_t{1} << (grey.Depth - 1));
    return out;
  }
  const double levels = static_cast<double>(out.Top - out.Low) + 1;
  out.Scale = grey.Amplitude * (levels / 2 - 1);
  out.Mid = static_cast<double>(out.Low) + grey.Offset * levels;
  return out;
}

}  // namespace tessarin::synthesis
