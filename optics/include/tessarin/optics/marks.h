#pragma once

// Alignment crosses at a plate's frame corners and a label in a single-stroke (Hershey) font
// along its bottom edge, as polygons a fab writes like the zones.
#include <optional>
#include <string>

#include "tessarin/optics/design.h"

namespace tessarin::optics {

// What to draw; lengths in metres, none: they follow the frame and the plate.
struct TMarkRequest {
  bool Marks = false;
  std::optional<double> MarkSize;     // a cross's extent, arm end to arm end
  std::optional<double> MarkWidth;    // its bars' width
  std::string Text;                   // printable ASCII, at most MaxLabelLength; empty: none
  bool Design = false;                // the design line (DesignLine) at the bottom right
  std::optional<double> LabelHeight;  // the capitals' height
};
inline constexpr std::size_t MaxLabelLength = 64;

// The frame about the plate's axis: FrameAboutAxis, or the square its aperture just fills.
TRectangle MarkFrame(const TPlate& plate);

// The design as one line in the report's own figures: "λ 1.23984 nm  f 1.29049 mm  N 40
// Δr 100.634 nm" (D and the diameter for a plate given by its diameter).
std::string DesignLine(const TPlate& plate);

// The crosses and the label of a plate, or throws EOpticsError with one line naming the option:
// a cross narrower than its bars or so large that neighbours meet, a label that is not
// printable ASCII or too long, a label that does not fit in the frame below the plate (the
// line names a --label-height that fits, when one does). Defaults: crosses 1/20 of the frame's
// shorter side and bars 4 outermost zones wide (at most 1/5 of the cross), capitals 1/50 of the
// side, each rounded down to 1, 2 or 5 times a power of ten; strokes 1/10 of the capitals.
// Needs the stroke font's files (hershey-fonts-data); their absence is a std::runtime_error.
TFrameMarks MakeFrameMarks(const TPlate& plate, const TMarkRequest& request);

}  // namespace tessarin::optics
