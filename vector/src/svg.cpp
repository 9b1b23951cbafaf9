#include "common.h"
#include "tessarin/vector/writers.h"

namespace tessarin::vector {

using detail::Num;

std::vector<std::string> ReportLines(const TVectorStats& stats) {
  std::vector<std::string> lines;
  if (stats.Polygons > 0 || stats.Vertices > 0) {
    lines.push_back("polygons: " + std::to_string(stats.Polygons));
    lines.push_back("vertices: " + std::to_string(stats.Vertices));
  }
  if (stats.Entities > 0) lines.push_back("entities: " + std::to_string(stats.Entities));
  return lines;
}

TVectorStats WriteSvg(std::ostream& out, const TZoneLayout& layout) {
  const std::string unit = layout.Unit == duMillimetre ? "mm" : "";
  const std::string w = Num(layout.Width);
  const std::string h = Num(layout.Height);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << unit << "\" height=\"" << h
      << unit << "\" viewBox=\"0 0 " << w << ' ' << h << "\">\n"
      << "<defs><clipPath id=\"frame\"><rect width=\"" << w << "\" height=\"" << h
      << "\"/></clipPath></defs>\n"
      // The frame is the opaque material; clear zones are cut out of it in white.
      << "<rect id=\"outline\" width=\"" << w << "\" height=\"" << h << "\" fill=\"black\"/>\n"
      << "<path id=\"zones\" fill=\"white\" fill-rule=\"evenodd\" clip-path=\"url(#frame)\" d=\"";
  const std::string cy = Num(layout.CentreY);
  auto circle = [&](double r) {
    const std::string radius = Num(r);
    // Two half-circle arcs: an arc command cannot draw a whole circle.
    out << "M" << Num(layout.CentreX + r) << ',' << cy << "A" << radius << ',' << radius
        << " 0 1 0 " << Num(layout.CentreX - r) << ',' << cy << "A" << radius << ',' << radius
        << " 0 1 0 " << Num(layout.CentreX + r) << ',' << cy << "Z";
  };
  // Even-odd over every boundary fills alternate zones counted from the outside; the extent
  // itself joins when the outermost zone is clear.
  for (const double r : layout.Radii) circle(r);
  if (layout.OutermostClear()) {
    if (layout.ApertureRadius) {
      circle(*layout.ApertureRadius);
    } else {
      out << "M0,0H" << w << "V" << h << "H0Z";
    }
  }
  out << "\"/>\n</svg>\n";
  detail::CheckStream(out);
  return {};
}

}  // namespace tessarin::vector
