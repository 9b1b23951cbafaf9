#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "tessarin/vector/writers.h"

namespace tessarin::vector {

std::optional<TVectorFormat> VectorFormatFromName(std::string_view path) {
  const auto dot = path.find_last_of('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
    return std::nullopt;
  }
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
  return "vector";
}

double ParseTolerance(std::string_view text, const TZoneLayout& layout, std::string_view what) {
  if (layout.Unit == duMillimetre) return optics::ParseLength(text, what);
  const auto first = text.find_first_not_of(" \t");
  const std::string_view trimmed =
      first == std::string_view::npos ? std::string_view() : text.substr(first);
  double pixels = 0;
  const auto [stop, error] =
      std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), pixels);
  std::string_view unit(stop, static_cast<std::size_t>(trimmed.data() + trimmed.size() - stop));
  while (!unit.empty() && (unit.front() == ' ' || unit.back() == ' ')) {
    unit = unit.front() == ' ' ? unit.substr(1) : unit.substr(0, unit.size() - 1);
  }
  if (error != std::errc() || !std::isfinite(pixels) || !(unit.empty() || unit == "px")) {
    throw optics::EOpticsError(std::string(what) + ": \"" + std::string(text) +
                               "\" is not a number of pixels");
  }
  return pixels * layout.MetresPerUnit;
}

double PdfPointsPerUnit(const TZoneLayout& layout, std::optional<double> dpi) {
  if (layout.Unit == duMillimetre) return 72 / 25.4;
  return 72 / dpi.value_or(96.0);
}

TVectorStats WriteVector(std::ostream& out, TVectorFormat format, const TZoneLayout& layout,
                         const TVectorOptions& options) {
  switch (format) {
    case vfSvg:
      return WriteSvg(out, layout);
    case vfPdf:
      return WritePdf(out, layout, PdfPointsPerUnit(layout, options.Dpi));
    case vfDxf:
      return WriteDxf(out, layout);
    case vfGds:
      return WriteGds(out, layout, options.Gds);
  }
  throw EVectorError("unknown vector format");
}

}  // namespace tessarin::vector
