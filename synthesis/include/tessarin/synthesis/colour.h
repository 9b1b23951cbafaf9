#pragma once

// Colour plates. Two colours are blended by the plate, the foreground at cos(phase) = 1 and the
// background at cos(phase) = -1, each plane of the picture (red, green and blue, or Y', Cb and
// Cr) its own affine map of cos(phase), truncated as greyscale's levels are: a plane is
// rendered as a greyscale pattern whose PlaneLevels is the map given here.
#include <optional>
#include <string_view>

#include "tessarin/synthesis/pattern.h"

namespace tessarin::synthesis {

// An R'G'B' colour, each component a fraction of full scale from 0 to 1.
struct TColour {
  double Red = 0;
  double Green = 0;
  double Blue = 0;
  friend bool operator==(const TColour&, const TColour&) = default;
};

// "#RRGGBB" or "#RRRRGGGGBBBB" in hexadecimal digits of either case, the # optional, or one of
// the names of ColourNames() in any case; nothing for anything else.
std::optional<TColour> ParseColour(std::string_view text);
// The names ParseColour takes: "black, white, red, ...".
const char* ColourNames();

// The matrix from R'G'B' to Y'CbCr, non-constant luminance, by its Kr and Kb: ITU-R BT.601
// (0.299, 0.114), BT.709 (0.2126, 0.0722) and BT.2020 (0.2627, 0.0593).
enum TColourMatrix { mxBt601, mxBt709, mxBt2020 };

// E'Y from 0 to 1 and E'Cb, E'Cr from -1/2 to 1/2: E'Y = Kr R + (1 - Kr - Kb) G + Kb B, formed
// as G + Kr (R - G) + Kb (B - G) so that a grey's E'Y is its own value and its chroma exactly 0;
// E'Cb = (B - E'Y) / (2 (1 - Kb)), E'Cr = (R - E'Y) / (2 (1 - Kr)).
struct TLumaChroma {
  double Luma = 0;
  double Cb = 0;
  double Cr = 0;
};
TLumaChroma LumaChromaOf(const TColour& colour, TColourMatrix matrix);

// The planes of a colour picture.
enum TColourPlane { cpRed, cpGreen, cpBlue, cpLuma, cpCb, cpCr };

// The map of one plane of `grey` (a greyscale pattern, its depth, range, amplitude and offset)
// blended from `background` to `foreground`. A plane's value of a colour, unrounded, is
// Low + c (Top - Low) for an R'G'B' component c, within greyscale's levels Low to Top; Y' is
// Low + E'Y (Top - Low) the same way; Cb and Cr are 2^(bits - 1) + E'C (Top - Low) for the chroma
// range's Low to Top (0 to 2^bits - 1 full, 16 to 240 times 2^(bits - 8) limited). Between the
// two, the plane follows greyscale's grey fraction t = (g - F) / (Top - F) of the level
// g = v Scale + Mid, with F = Low for red, green, blue and Y' where P_fg >= P_bg, and
// F = Low + 1 (greyscale's level of cos = -1) for Cb, Cr and falling planes:
// level = trunc(P_bg + t (P_fg - P_bg)), formed as trunc(v Scale k + (Mid k + (P_bg - F k) +
// 1e-9)) with k = (P_fg - P_bg) / (Top - F). White on black gives k = 1 and greyscale's own map
// (kept without the 1e-9), so the red, green, blue and Y' planes are today's grey levels
// exactly; a grey colour gives Cb and Cr exactly at their mid level. At cos = 1 and -1 each
// plane is within a level of the colours' own.
TLevelMap ColourPlaneLevels(const TZonePlatePattern& grey, const TColour& foreground,
                            const TColour& background, TColourPlane plane,
                            TColourMatrix matrix = mxBt709);

// The maps of a chroma plate, whose plate lies in the chroma plane `platePlane` (cpCb or cpCr):
// Y' flat at trunc(Mid) of greyscale's map, the plate's plane greyscale's rule in the chroma
// range (trunc(v A (N/2 - 1) + Low + O N) for its N levels from Low), the other chroma plane
// at its mid level 2^(bits - 1).
TLevelMap ChromaPlateLevels(const TZonePlatePattern& grey, TColourPlane plane,
                            TColourPlane platePlane);

}  // namespace tessarin::synthesis
