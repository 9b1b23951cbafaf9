#include <cmath>
#include <numbers>

#include "common.h"
#include "struts.h"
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
  if (stats.Curves > 0) lines.push_back("curves: " + std::to_string(stats.Curves));
  if (stats.Enlargement > 1) {
    lines.push_back("enlargement: " + Num(stats.Enlargement) +
                    " (the PDF page shows the plate at " + Num(stats.Enlargement) +
                    " times its true size)");
  }
  return lines;
}

namespace {

// A piece as a closed subpath in page coordinates (y down): a counter-clockwise arc (y up) is
// drawn with the sweep flag 0.
std::string PiecePath(const detail::TPiece& piece, double cx, double cy) {
  std::string d;
  auto point = [&](double x, double y) { d += Num(cx + x) + ',' + Num(cy - y); };
  auto arc = [&](double r, double from, double to) {
    const std::string radius = Num(r);
    d += "A" + radius + ',' + radius + " 0 " +
         (std::fabs(to - from) > std::numbers::pi ? "1" : "0") + (to > from ? " 0 " : " 1 ");
    point(r * std::cos(to), r * std::sin(to));
  };
  d += "M";
  point(piece.Outer * std::cos(piece.OuterFrom), piece.Outer * std::sin(piece.OuterFrom));
  arc(piece.Outer, piece.OuterFrom, piece.OuterTo);
  for (const auto& [x, y] : piece.LeftSide) d += "L", point(x, y);
  if (piece.InnerPoint) {
    d += "L";
    point((*piece.InnerPoint)[0], (*piece.InnerPoint)[1]);
  } else {
    d += "L";
    point(piece.Inner * std::cos(piece.InnerTo), piece.Inner * std::sin(piece.InnerTo));
    arc(piece.Inner, piece.InnerTo, piece.InnerFrom);
  }
  for (const auto& [x, y] : piece.RightSide) d += "L", point(x, y);
  return d + "Z";
}

}  // namespace

TVectorStats WriteSvg(std::ostream& out, const TZoneLayout& layout, const TProgress& progress,
                      const TDesignRecord& record) {
  const std::string unit = layout.Unit == duMillimetre ? "mm" : "";
  const std::string w = Num(layout.Width);
  const std::string h = Num(layout.Height);
  const std::string pageW = layout.Array ? Num(layout.Array->Width(layout.Width)) : w;
  const std::string pageH = layout.Array ? Num(layout.Array->Height(layout.Height)) : h;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" "
      << (layout.Array ? "xmlns:xlink=\"http://www.w3.org/1999/xlink\" " : "") << "width=\""
      << pageW << unit << "\" height=\"" << pageH << unit << "\" viewBox=\"0 0 " << pageW << ' '
      << pageH << "\">\n";
  const std::vector<std::string> lines = detail::RecordLines(record, false);
  if (!lines.empty()) {
    // What made the file, one line each, for people and for scripts that read it back.
    out << "<metadata id=\"design\">\n";
    for (const std::string& line : lines) out << detail::XmlEscaped(line) << '\n';
    out << "</metadata>\n";
  }
  out << "<defs><clipPath id=\"frame\"><rect width=\"" << w << "\" height=\"" << h
      << "\"/></clipPath>";
  // An array defines the plate once and uses it at every place.
  out << (layout.Array ? "\n<g id=\"plate\">\n" : "</defs>\n")
      // The frame is the opaque material; clear zones are cut out of it in white.
      << "<rect id=\"outline\" width=\"" << w << "\" height=\"" << h << "\" fill=\"black\"/>\n";
  if (layout.Layers.empty()) {
    out << "<g id=\"zones\" fill=\"white\" fill-rule=\"evenodd\" clip-path=\"url(#frame)\">\n";
  }
  const std::string cy = Num(layout.CentreY);
  auto circle = [&](double r) {
    const std::string radius = Num(r);
    // Two half-circle arcs: an arc command cannot draw a whole circle.
    out << "M" << Num(layout.CentreX + r) << ',' << cy << "A" << radius << ',' << radius
        << " 0 1 0 " << Num(layout.CentreX - r) << ',' << cy << "A" << radius << ',' << radius
        << " 0 1 0 " << Num(layout.CentreX + r) << ',' << cy << "Z";
  };
  // One path a clear zone: the central disc, or an annulus of two circles filled even-odd, so
  // that a reader fills each on its own rather than one path of every circle (many times slower
  // in rsvg for thousands of zones). The clear zone outside the last boundary ends at the
  // aperture, or at the frame.
  const std::size_t count = layout.Radii.size();
  std::string struts;
  if (layout.Struts) {
    // The bands the bars cut are drawn as their pieces; the bars' own pieces go into a group
    // of their own after the stop, in the colour they are, so the picture stays the same.
    std::size_t done = 0;
    detail::ForEachBand(layout, 0, [&](double inner, double outer, bool clear) {
      const detail::TBandPieces band = detail::BandPieces(layout, inner, outer, clear);
      if (band.Whole) {
        out << "<path d=\"";
        circle(outer);
        if (inner > 0) circle(inner);
        out << "\"/>\n";
      }
      if (!band.Clear.empty()) {
        out << "<path d=\"";
        for (const detail::TPiece& piece : band.Clear) {
          out << PiecePath(piece, layout.CentreX, layout.CentreY);
        }
        out << "\"/>\n";
      }
      for (const detail::TPiece& piece : band.Struts) {
        struts += PiecePath(piece, layout.CentreX, layout.CentreY);
      }
      if (progress) progress(static_cast<double>(++done) / static_cast<double>(count + 2));
    });
  }
  const auto zones = [&](const std::vector<double>& radii, bool centreClear, double from,
                         double share) {
    const std::size_t boundaries = radii.size();
    for (std::size_t i = 0; i <= boundaries; ++i) {
      const bool clear = (i % 2 == 0) == centreClear;
      if (!clear) continue;
      const double inner = i == 0 ? 0.0 : radii[i - 1];
      if (i == boundaries && layout.ApertureRadius && !(*layout.ApertureRadius > inner)) continue;
      out << "<path d=\"";
      if (i < boundaries) {
        circle(radii[i]);
      } else if (layout.ApertureRadius) {
        circle(*layout.ApertureRadius);
      } else {
        out << "M0,0H" << w << "V" << h << "H0Z";
      }
      if (inner > 0) circle(inner);
      out << "\"/>\n";
      if (progress) {
        progress(from + share * static_cast<double>(i + 1) / static_cast<double>(boundaries + 1));
      }
    }
  };
  if (layout.Layers.empty()) {
    if (!layout.Struts) zones(layout.Radii, layout.CentreClear, 0, 1);
    out << "</g>\n";
  }
  // A phase plate's etch layers, each a group of its etched area in white, named by its depth
  // in steps: etch-1, etch-2, etch-4 ...; stacked, the steps a point is etched are the sum of
  // the groups it lies in.
  const double layers = static_cast<double>(layout.Layers.size());
  for (std::size_t b = 0; b < layout.Layers.size(); ++b) {
    const TZoneLayout::TEtchLayer& layer = layout.Layers[b];
    out << "<g id=\"etch-" << layer.Weight
        << "\" fill=\"white\" fill-rule=\"evenodd\" clip-path=\"url(#frame)\">\n";
    zones(layer.Radii, layer.CentreClear, static_cast<double>(b) / layers, 1 / layers);
    out << "</g>\n";
  }
  if (layout.StopRadius) {
    // Opaque like the ground, so the picture is the same; its own group lets a fab find it.
    // In an array the page does not clip a plate's stop: its frame does.
    out << "<g id=\"central-stop\" fill=\"black\""
        << (layout.Array ? " clip-path=\"url(#frame)\"" : "") << "><circle cx=\""
        << Num(layout.CentreX) << "\" cy=\"" << cy << "\" r=\"" << Num(*layout.StopRadius)
        << "\"/></g>\n";
  }
  if (layout.Struts) {
    // The frame of an off-axis part cuts the bars, as it cuts the zones.
    const double r = layout.ApertureRadius.value_or(INFINITY);
    const bool cut = !(layout.CentreX - r >= 0 && layout.CentreX + r <= layout.Width &&
                       layout.CentreY - r >= 0 && layout.CentreY + r <= layout.Height);
    out << "<g id=\"struts\" fill=\"" << (layout.Struts->AcrossOpaque ? "white" : "black")
        << (cut ? "\" clip-path=\"url(#frame)" : "") << "\"><path d=\"" << struts << "\"/></g>\n";
  }
  // Crosses and label are clear on the opaque field; their polygons all turn the same way, so
  // the nonzero rule fills where strokes overlap.
  for (const auto& [id, polygons] :
       {std::pair{"marks", &layout.Marks}, std::pair{"label", &layout.Label}}) {
    if (polygons->empty()) continue;
    out << "<g id=\"" << id << "\" fill=\"white\"><path d=\"";
    for (const TZoneLayout::TPolygon& polygon : *polygons) {
      char command = 'M';
      for (const auto& [x, y] : polygon) {
        out << command << Num(x) << ',' << Num(y);
        command = 'L';
      }
      out << 'Z';
    }
    out << "\"/></g>\n";
  }
  if (const auto& array = layout.Array) {
    // The ground between the plates is opaque as around each.
    out << "</g></defs>\n<rect id=\"ground\" width=\"" << pageW << "\" height=\"" << pageH
        << "\" fill=\"black\"/>\n<g id=\"array\">\n";
    for (std::int64_t row = 0; row < array->Rows; ++row) {
      for (std::int64_t column = 0; column < array->Columns; ++column) {
        out << "<use xlink:href=\"#plate\" x=\"" << Num(static_cast<double>(column) * array->PitchX)
            << "\" y=\"" << Num(static_cast<double>(row) * array->PitchY) << "\"/>\n";
      }
    }
    out << "</g>\n";
  }
  out << "</svg>\n";
  detail::CheckStream(out);
  return {};
}

}  // namespace tessarin::vector
