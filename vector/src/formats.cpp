/*
 * Picks a vector format from a path's ending or names it, reads tolerances in the layout's unit,
 * and sends estimating and writing to the writer of each format. EstimateVector and WriteVector
 * switch on the same four formats. The PDF cases share PdfOptionsOf, whose points-per-unit comes
 * from PdfPointsPerUnit.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "tessarin/numbers/number_text.h"
#include "tessarin/vector/writers.h"

namespace tessarin::vector {

std::optional<TVectorFormat> VectorFormatFromName(std::string_view path) {
  const auto dot = path.find_last_of('.');
  // A dot followed by a slash belongs to a directory, so "run.v2/plate" gives no format, as does a
  // path with no dot.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
    return std::nullopt;
  }
  // Lowered first, so "plate.SVG" matches "svg".
  std::string ending(path.substr(dot + 1));
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ending == "svg") return vfSvg;
  if (ending == "pdf") return vfPdf;
  if (ending == "dxf") return vfDxf;
  if (ending == "gds") return vfGds;
  return std::nullopt;
}

const char* VectorFormatName(TVectorFormat format) {
  switch (format) {
    case vfSvg:
      return "SVG";
    case vfPdf:
      return "PDF";
    case vfDxf:
      return "DXF";
    case vfGds:
      return "GDSII";
  }
  // Reached only for a value outside the four cases.
  return "vector";
}

double ParseTolerance(std::string_view text, const TZoneLayout& layout, std::string_view what) {
  if (layout.Unit == duMillimetre) return optics::ParseLength(text, what);
  const numbers::TNumberWithUnit pixels = numbers::ParseNumberWithUnit(text);
  // A pixel layout accepts a bare number or one ending in "px"; "3mm" throws.
  if (pixels.Status != numbers::TNumberWithUnit::nsOk ||
      !(pixels.Unit.empty() || pixels.Unit == "px")) {
    throw optics::EOpticsError(std::string(what) + ": \"" + std::string(text) +
                               "\" is not a number of pixels");
  }
  // The pixel count is scaled by the layout's MetresPerUnit.
  return pixels.Number * layout.MetresPerUnit;
}

double PdfPointsPerUnit(const TZoneLayout& layout, std::optional<double> dpi) {
  // 72 points per inch over 25.4 mm per inch, about 2.835 points per millimetre.
  if (layout.Unit == duMillimetre) return 72 / 25.4;
  // With no DPI given, 96 is assumed: 0.75 point per pixel.
  return 72 / dpi.value_or(96.0);
}

namespace {

TPdfOptions PdfOptionsOf(const TZoneLayout& layout, const TVectorOptions& options) {
  return {PdfPointsPerUnit(layout, options.Dpi), options.PdfTolerance, "tessarin"};
}

// Characters of a coordinate as the SVG and DXF writers print it: up to 15 digits, a point, a
// sign.
constexpr std::int64_t NumberBytes = 17;

}  // namespace

TVectorEstimate EstimateVector(TVectorFormat format, const TZoneLayout& layout,
                               const TVectorOptions& options) {
  // One circle more than boundaries, so 3 radii count 4. With etch layers, each layer counts its
  // own instead.
  auto circles = static_cast<std::int64_t>(layout.Radii.size()) + 1;
  if (!layout.Layers.empty()) {
    circles = 0;
    for (const TZoneLayout::TEtchLayer& layer : layout.Layers) {
      circles += static_cast<std::int64_t>(layer.Radii.size()) + 1;
    }
  }
  switch (format) {
    case vfSvg:
      // A circle is two arcs of seven numbers.
      return {circles, "circles", 400 + circles * (10 * NumberBytes + 40)};
    case vfPdf:
      return EstimatePdf(layout, PdfOptionsOf(layout, options));
    case vfDxf: {
      // A whole circle is one entity; one that the frame cuts up to four arcs and four lines.
      const std::int64_t perCircle =
          layout.ApertureRadius &&
                  layout.Reach() <= std::min({layout.CentreX, layout.Width - layout.CentreX,
                                              layout.CentreY, layout.Height - layout.CentreY})
              ? 60 + NumberBytes
              : 8 * (60 + 3 * NumberBytes);
      return {circles, "circles", 1200 + circles * perCircle};
    }
    case vfGds:
      return EstimateGds(layout, options.Gds);
  }
  // Reached only for a value outside the four cases.
  throw EVectorError("unknown vector format");
}

TVectorStats WriteVector(std::ostream& out, TVectorFormat format, const TZoneLayout& layout,
                         const TVectorOptions& options) {
  switch (format) {
    case vfSvg:
      return WriteSvg(out, layout, options.Progress, options.Record);
    case vfPdf:
      return WritePdf(out, layout, PdfOptionsOf(layout, options), options.Progress, options.Record);
    case vfDxf:
      return WriteDxf(out, layout, options.Progress, options.Record);
    case vfGds:
      return WriteGds(out, layout, options.Gds, options.Progress, options.Record);
  }
  throw EVectorError("unknown vector format");
}

}  // namespace tessarin::vector
