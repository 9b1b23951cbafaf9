/*
 * Builds a plate's frame marks as outline polygons: four corner crosses and up to two stroked text
 * lines, the user's label and a design line taken from the report. MakeFrameMarks sizes everything
 * from the frame's shorter side unless sizes are given, checks them, and draws the crosses. Only
 * when there is text does it load two Hershey fonts. The text then runs through Glyphs, Strokes,
 * Bounds and Move onto one baseline. Placement is tested with Free. A misfit throws an
 * EOpticsError that suggests a smaller height when one fits.
 */
#include "tessarin/optics/marks.h"

// The library's header is C without C++ linkage of its own.
extern "C" {
#include <hersheyfont.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tessarin/optics/units.h"

namespace tessarin::optics {
namespace {

// A Hershey font's capitals stand 21 of its units above the baseline.
constexpr double CapitalUnits = 21;

// Lets a TFont release its font through hershey_font_free when the unique_ptr goes out of scope.
struct TFontFree {
  void operator()(hershey_font* font) const { hershey_font_free(font); }
};
using TFont = std::unique_ptr<hershey_font, TFontFree>;

TFont LoadFont(const char* name) {
  TFont font(hershey_font_load(name));
  // A null result from hershey_font_load becomes a runtime_error, so callers always get a usable
  // font.
  if (!font) {
    throw std::runtime_error(std::string("the stroke font ") + name +
                             " could not be read from the Hershey fonts' folder (Debian's "
                             "hershey-fonts-data)");
  }
  return font;
}

// The largest of 1, 2 and 5 times a power of ten that is at most `value`.
double Floor125(double value) {
  // Example: value 0.37 gives log10 −0.43, floor −1, decade 0.1; 5 × 0.1 exceeds it, so 0.2 is
  // returned. The 1e-12 slack lets a value a hair below a step still take that step.
  const double decade = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {5.0, 2.0, 1.0}) {
    if (step * decade <= value * (1 + 1e-12)) return step * decade;
  }
  return decade;
}

// The glyphs of a text; the report's µ, λ and Δ come from the Greek font.
std::vector<const hershey_glyph*> Glyphs(std::string_view text, hershey_font* roman,
                                         hershey_font* greek) {
  struct TGreek {
    std::string_view Sign;
    unsigned char Letter;
  };
  // The Greek font's letters sit on the Latin ones in the Greek alphabet's order.
  static constexpr TGreek Greek[] = {
      {"\u00b5", 'l'}, {"\u03bc", 'l'}, {"\u03bb", 'k'}, {"\u0394", 'D'}};
  std::vector<const hershey_glyph*> glyphs;
  // Greek signs are tried first because they span several UTF-8 bytes. Any other non-ASCII lead
  // byte draws one '?' and its 10xxxxxx continuation bytes are skipped, so "é" (two bytes) gives a
  // single glyph.
  for (std::size_t i = 0; i < text.size();) {
    bool found = false;
    for (const TGreek& g : Greek) {
      // substr stops at the text's end, so a sign cut short there simply fails to match.
      if (text.substr(i, g.Sign.size()) == g.Sign) {
        glyphs.push_back(hershey_font_glyph(greek, g.Letter));
        i += g.Sign.size();
        found = true;
        break;
      }
    }
    if (found) continue;
    const auto byte = static_cast<unsigned char>(text[i]);
    glyphs.push_back(hershey_font_glyph(roman, byte < 0x80 ? byte : '?'));
    ++i;
    while (byte >= 0x80 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
      ++i;
  }
  return glyphs;
}

// Each stroke segment a rectangle of the stroke's width, its ends squared off half a width past
// the points so that the rectangles of a path overlap where they join.
std::vector<TOutline> Strokes(const std::vector<const hershey_glyph*>& glyphs, double scale,
                              double stroke) {
  std::vector<TOutline> outlines;
  const double half = stroke / 2;
  double pen = 0;
  for (const hershey_glyph* glyph : glyphs) {
    for (const hershey_path* path = glyph->paths; path; path = path->next) {
      const auto at = [&](int i) {
        return std::array{pen + scale * path->verts[i].x, scale * path->verts[i].y};
      };
      // One rectangle per pair of neighbouring vertices; a one-vertex path still gets one, a
      // square a stroke wide, drawn as a dot.
      for (int i = 0; i + 1 < path->nverts || (i == 0 && path->nverts == 1); ++i) {
        const auto p = at(i);
        const auto q = path->nverts == 1 ? p : at(i + 1);
        const double length = std::hypot(q[0] - p[0], q[1] - p[1]);
        // A zero-length segment takes the +x direction, so the dot needs no division by zero.
        const double dx = length > 0 ? (q[0] - p[0]) / length : 1;
        const double dy = length > 0 ? (q[1] - p[1]) / length : 0;
        const double ux = dx * half, uy = dy * half;  // along
        const double nx = -uy, ny = ux;               // to the left
        // Example: (0,0) to (2,0) with stroke 1 gives u = (0.5,0) and n = (0,0.5), so the corners
        // are (−0.5,−0.5), (2.5,−0.5), (2.5,0.5), (−0.5,0.5), counterclockwise.
        outlines.push_back({{p[0] - ux - nx, p[1] - uy - ny},
                            {q[0] + ux - nx, q[1] + uy - ny},
                            {q[0] + ux + nx, q[1] + uy + ny},
                            {p[0] - ux + nx, p[1] - uy + ny}});
      }
    }
    // The pen advances by the glyph's scaled width, so glyphs follow one another left to right.
    pen += scale * glyph->width;
  }
  return outlines;
}

TRectangle Bounds(const std::vector<TOutline>& outlines) {
  // The box starts inverted so the first point sets all four sides; an empty list keeps it
  // infinite, which is why callers skip empty outlines.
  TRectangle box{INFINITY, -INFINITY, INFINITY, -INFINITY};
  for (const TOutline& outline : outlines) {
    for (const auto& [x, y] : outline) {
      box.X0 = std::min(box.X0, x);
      box.X1 = std::max(box.X1, x);
      box.Y0 = std::min(box.Y0, y);
      box.Y1 = std::max(box.Y1, y);
    }
  }
  return box;
}

void Move(std::vector<TOutline>& outlines, double dx, double dy) {
  for (TOutline& outline : outlines) {
    for (auto& point : outline) point = {point[0] + dx, point[1] + dy};
  }
}

// Distance from the axis to the nearest point of a rectangle.
double Nearest(const TRectangle& r) {
  // Clamping 0 into each span gives the rectangle's coordinate nearest the axis, 0 when it
  // straddles it. Example: X 3..5, Y −1..2 gives (3,0), distance 3.
  return std::hypot(std::clamp(0.0, r.X0, r.X1), std::clamp(0.0, r.Y0, r.Y1));
}

// Whether a rectangle lies in the frame and outside the plate's aperture.
bool Free(const TRectangle& box, const TRectangle& frame, const TPlate& plate) {
  const bool inFrame =
      box.X0 >= frame.X0 && box.X1 <= frame.X1 && box.Y0 >= frame.Y0 && box.Y1 <= frame.Y1;
  // With no aperture radius nothing counts as free.
  return inFrame && plate.ApertureRadius && Nearest(box) >= *plate.ApertureRadius;
}

std::string Metres(double metres) {
  const TScaledLength scaled = ScaleLength(metres);
  char text[48];
  std::snprintf(text, sizeof text, "%g%s", scaled.Value, scaled.Unit);
  return text;
}

}  // namespace

TRectangle MarkFrame(const TPlate& plate) {
  // Without a frame about the axis, the frame is the square around the aperture, or a zero-sized
  // one when there is no aperture.
  if (const std::optional<TRectangle> frame = FrameAboutAxis(plate)) return *frame;
  const double r = plate.ApertureRadius.value_or(0);
  return {-r, r, -r, r};
}

std::string DesignLine(const TPlate& plate) {
  std::string line;
  // Looks for the report line "name: ", keeps its value up to the first " (" and appends it after
  // the sign. A name the report lacks is skipped silently.
  auto add = [&](std::string_view name, std::string_view sign) {
    for (const std::string& report : DesignReport(plate)) {
      const std::string head = std::string(name) + ": ";
      if (!report.starts_with(head)) continue;
      std::string value = report.substr(head.size());
      value = value.substr(0, value.find(" ("));
      if (!line.empty()) line += "  ";
      line += std::string(sign) + " " + value;
      return;
    }
  };
  add("wavelength", "\u03bb");
  add("focal length", "f");
  if (plate.Design.Diameter) {
    add("outer diameter", "D");
  } else {
    add("zones", "N");
  }
  add("outermost zone width", "\u0394r");
  return line;
}

TFrameMarks MakeFrameMarks(const TPlate& plate, const TMarkRequest& request) {
  TFrameMarks marks;
  // Nothing requested: empty marks, and no font is loaded.
  if (!request.Marks && request.Text.empty() && !request.Design) return marks;
  const TRectangle frame = MarkFrame(plate);
  // The shorter side sets the defaults. A 10 mm side gives crosses of Floor125(0.5 mm) = 0.5 mm
  // and labels of Floor125(0.2 mm) = 0.2 mm.
  const double side = std::min(frame.X1 - frame.X0, frame.Y1 - frame.Y0);
  if (!request.Text.empty()) {
    if (request.Text.size() > MaxLabelLength ||
        !std::all_of(request.Text.begin(), request.Text.end(),
                     [](char ch) { return ch >= 0x20 && ch < 0x7F; })) {
      throw EOpticsError("--label must be 1 to " + std::to_string(MaxLabelLength) +
                         " printable ASCII characters");
    }
  }
  // The size the crosses have, given or not, places the label beside them.
  marks.MarkSize = request.MarkSize.value_or(Floor125(side / 20));
  if (request.Marks) {
    double zone = 0;
    // The outermost zone's width needs two boundaries inside the plate; otherwise zone stays 0.
    const std::int64_t last = LastBoundaryWithin(plate.Design, PlateExtent(plate));
    if (last >= 2) {
      zone = BoundaryRadius(plate.Design, last) - BoundaryRadius(plate.Design, last - 1);
    }
    // The default bar width is the smaller of the 1-2-5 step under four outermost zones and a
    // fifth of the cross size.
    marks.MarkWidth = request.MarkWidth.value_or(
        zone > 0 ? std::min(Floor125(4 * zone), marks.MarkSize / 5) : marks.MarkSize / 5);
    // Written as a negation so that a NaN width fails as well.
    if (!(marks.MarkWidth < marks.MarkSize)) {
      throw EOpticsError("--mark-width " + Metres(marks.MarkWidth) +
                         " must be narrower than the crosses, " + Metres(marks.MarkSize) +
                         " across (--mark-size)");
    }
    if (!(marks.MarkSize <= side / 3)) {
      throw EOpticsError("--mark-size " + Metres(marks.MarkSize) +
                         ": the crosses at the frame's corners would meet; at most " +
                         Metres(side / 3) + " fits");
    }
    // Each cross centred one cross's size in from both edges at its corner.
    const double s = marks.MarkSize, a = s / 2, h = marks.MarkWidth / 2;
    // Centres lie s from each edge and arms reach s/2, so on a side two crosses span from s/2 to
    // side − s/2. Their arms meet once side is under 3s, the limit checked above.
    for (const auto& [cx, cy] :
         {std::array{frame.X0 + s, frame.Y0 + s}, std::array{frame.X1 - s, frame.Y0 + s},
          std::array{frame.X0 + s, frame.Y1 - s}, std::array{frame.X1 - s, frame.Y1 - s}}) {
      TOutline cross;
      // Twelve corners trace the plus sign counterclockwise, starting at the lower corner of the
      // right arm's tip.
      for (const auto& [x, y] : {std::array{a, -h},
                                 {a, h},
                                 {h, h},
                                 {h, a},
                                 {-h, a},
                                 {-h, h},
                                 {-a, h},
                                 {-a, -h},
                                 {-h, -h},
                                 {-h, -a},
                                 {h, -a},
                                 {h, -h}}) {
        cross.push_back({cx + x, cy + y});
      }
      for (const TRectangle& bar : {TRectangle{cx - a, cx + a, cy - h, cy + h},
                                    TRectangle{cx - h, cx + h, cy - a, cy + a}}) {
        // Each arm's rectangle is tested on its own; with no aperture every cross is counted as
        // over the zones.
        if (!plate.ApertureRadius || Nearest(bar) < *plate.ApertureRadius) {
          marks.MarksOverZones = true;
        }
      }
      marks.Marks.push_back(std::move(cross));
    }
  }
  // Crosses alone need no fonts.
  if (request.Text.empty() && !request.Design) return marks;

  const TFont roman = LoadFont("rowmans");
  const TFont greek = LoadFont("greeks");
  const std::string design = request.Design ? DesignLine(plate) : std::string();
  // The text at the bottom left and the design line at the bottom right, beside the crosses
  // when there are any, both on one baseline.
  struct TPlaced {
    std::vector<TOutline> Outlines;
    TRectangle Box;
  };
  auto place = [&](double height) {
    const double stroke = height / 10;
    const double inset = height / 2;
    // With crosses, text starts 1.5 sizes in, past the cross's far arm at 1.5 s from the edge,
    // plus an inset.
    const double beside = request.Marks ? 1.5 * marks.MarkSize + inset : inset;
    // With crosses, bottom is s/2, the level of their lower arms' ends.
    const double bottom = request.Marks ? marks.MarkSize / 2 : inset;
    // The baseline sits where the lowest descender of the font ends at the bottom inset.
    const double scale = height / CapitalUnits;
    const double baseline = frame.Y0 + bottom + 7 * scale + stroke / 2;
    std::array<TPlaced, 2> placed;
    for (std::size_t which = 0; which < 2; ++which) {
      const std::string& text = which == 0 ? request.Text : design;
      if (text.empty()) continue;
      TPlaced& p = placed[which];
      p.Outlines = Strokes(Glyphs(text, roman.get(), greek.get()), scale, stroke);
      // Text that draws no strokes, such as spaces only, leaves this side empty and unchecked.
      if (p.Outlines.empty()) continue;
      const TRectangle box = Bounds(p.Outlines);
      // The label is aligned by its box's left edge, the design line by its right edge.
      const double dx = which == 0 ? frame.X0 + beside - box.X0 : frame.X1 - beside - box.X1;
      Move(p.Outlines, dx, baseline);
      p.Box = Bounds(p.Outlines);
    }
    return placed;
  };
  auto fits = [&](const std::array<TPlaced, 2>& placed) {
    for (const TPlaced& p : placed) {
      if (!p.Outlines.empty() && !Free(p.Box, frame, plate)) return false;
    }
    // Side by side, the two must not meet.
    return placed[0].Outlines.empty() || placed[1].Outlines.empty() ||
           placed[0].Box.X1 < placed[1].Box.X0;
  };
  marks.LabelHeight = request.LabelHeight.value_or(Floor125(side / 50));
  std::array<TPlaced, 2> placed = place(marks.LabelHeight);
  // Always throws on a misfit. It first tries up to 12 smaller 1-2-5 heights, e.g. 0.2 mm, then
  // 0.1, 0.05, 0.02 mm. The ×0.999 steps past the current height so Floor125 does not return it
  // again.
  if (!fits(placed)) {
    const std::string what =
        request.Text.empty()
            ? std::string("--label-design's line")
            : "--label \"" + request.Text + "\"" + (request.Design ? " with the design line" : "");
    std::string why = what + " at --label-height " + Metres(marks.LabelHeight) +
                      " does not fit in the frame below the plate";
    double candidate = Floor125(marks.LabelHeight * 0.999);
    for (int i = 0; i < 12 && candidate > 0; ++i) {
      if (fits(place(candidate))) {
        throw EOpticsError(why + "; --label-height " + Metres(candidate) + " fits");
      }
      candidate = Floor125(candidate * 0.999);
    }
    throw EOpticsError(why + "; no --label-height fits: the zones reach the frame's bottom edge");
  }
  marks.Stroke = marks.LabelHeight / 10;
  // Label outlines hold the user text first, then the design line; the boxes record where each one
  // landed.
  for (std::size_t which = 0; which < 2; ++which) {
    if (placed[which].Outlines.empty()) continue;
    (which == 0 ? marks.TextBox : marks.DesignBox) = placed[which].Box;
    for (TOutline& outline : placed[which].Outlines) marks.Label.push_back(std::move(outline));
  }
  return marks;
}

}  // namespace tessarin::optics
