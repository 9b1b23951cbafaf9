#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "common.h"
#include "piece_clip.h"
#include "struts.h"
#include "tessarin/vector/writers.h"

namespace tessarin::vector {
namespace {

using detail::Num;

struct TRect {
  double X0, X1, Y0, Y1;
  bool Contains(double x, double y) const { return x >= X0 && x <= X1 && y >= Y0 && y <= Y1; }
};

// The outline of (disc of radius r about the origin) ∩ rectangle: the whole circle, or arcs
// (counter-clockwise, radians) and the pieces of the rectangle's edges inside the disc.
struct TContour {
  bool WholeCircle = false;
  std::vector<std::pair<double, double>> Arcs;
  std::vector<std::array<double, 4>> Lines;
};

TContour DiscInRect(double r, const TRect& rect) {
  TContour contour;
  if (rect.X0 <= -r && r <= rect.X1 && rect.Y0 <= -r && r <= rect.Y1) {
    contour.WholeCircle = true;
    return contour;
  }
  std::vector<double> angles;
  auto crossings = [&](double a, double lo, double hi, bool vertical) {
    if (std::fabs(a) >= r) return;
    const double half = std::sqrt(r * r - a * a);
    for (const double b : {-half, half}) {
      if (b < lo || b > hi) continue;
      double angle = vertical ? std::atan2(b, a) : std::atan2(a, b);
      if (angle < 0) angle += 2 * std::numbers::pi;
      angles.push_back(angle);
    }
    // The piece of this edge inside the disc.
    const double from = std::max(lo, -half);
    const double to = std::min(hi, half);
    if (to > from) {
      contour.Lines.push_back(vertical ? std::array{a, from, a, to} : std::array{from, a, to, a});
    }
  };
  crossings(rect.X0, rect.Y0, rect.Y1, true);
  crossings(rect.X1, rect.Y0, rect.Y1, true);
  crossings(rect.Y0, rect.X0, rect.X1, false);
  crossings(rect.Y1, rect.X0, rect.X1, false);
  std::sort(angles.begin(), angles.end());
  angles.erase(std::unique(angles.begin(), angles.end()), angles.end());
  for (std::size_t i = 0; i < angles.size(); ++i) {
    const double start = angles[i];
    const double end = i + 1 < angles.size() ? angles[i + 1] : angles[0] + 2 * std::numbers::pi;
    const double middle = (start + end) / 2;
    if (end > start && rect.Contains(r * std::cos(middle), r * std::sin(middle))) {
      contour.Arcs.emplace_back(start, end);
    }
  }
  return contour;
}

class TDxfWriter {
 public:
  explicit TDxfWriter(std::ostream& out) : Out_(out) {}

  void Pair(int code, const std::string& value) { Out_ << code << '\n' << value << '\n'; }
  void Pair(int code, double value) { Pair(code, Num(value)); }
  void Pairs(std::initializer_list<std::pair<int, std::string>> pairs) {
    for (const auto& [code, value] : pairs) Pair(code, value);
  }

  void Contour(const TContour& contour, double r, const char* layer) {
    if (contour.WholeCircle) {
      Entity("CIRCLE", layer);
      Point(10, 0, 0);
      Pair(40, r);
      return;
    }
    for (const auto& [start, end] : contour.Arcs) {
      Entity("ARC", layer);
      Point(10, 0, 0);
      Pair(40, r);
      Pair(50, start * 180 / std::numbers::pi);
      Pair(51, end * 180 / std::numbers::pi);
    }
    for (const auto& line : contour.Lines) Line(line, layer);
  }

  void Line(const std::array<double, 4>& line, const char* layer) {
    Entity("LINE", layer);
    Point(10, line[0], line[1]);
    Point(11, line[2], line[3]);
  }

  // One INSERT of a block at the origin, repeated over the array's columns and rows.
  void Insert(const char* block, const TZoneLayout::TArray& array) {
    Entity("INSERT", "0");
    Pair(2, block);
    Point(10, 0, 0);
    Pair(44, array.PitchX);
    Pair(45, array.PitchY);
    Pair(70, std::to_string(array.Columns));
    Pair(71, std::to_string(array.Rows));
  }

  // A piece as a closed POLYLINE whose arcs are bulges: tan(¼ of the arc's angle), positive
  // counter-clockwise.
  void Piece(const detail::TPiece& piece, const char* layer) {
    Entity("POLYLINE", layer);
    Pair(66, "1");
    Point(10, 0, 0);
    Pair(70, "1");
    auto vertex = [&](double x, double y, double bulge) {
      Pair(0, "VERTEX");
      Pair(8, layer);
      Point(10, x, y);
      if (bulge != 0) Pair(42, bulge);
    };
    auto arcFrom = [&](double r, double from, double to) {
      vertex(r * std::cos(from), r * std::sin(from), std::tan((to - from) / 4));
    };
    arcFrom(piece.Outer, piece.OuterFrom, piece.OuterTo);
    vertex(piece.Outer * std::cos(piece.OuterTo), piece.Outer * std::sin(piece.OuterTo), 0);
    for (const auto& [x, y] : piece.LeftSide) vertex(x, y, 0);
    if (piece.InnerPoint) {
      vertex((*piece.InnerPoint)[0], (*piece.InnerPoint)[1], 0);
    } else {
      arcFrom(piece.Inner, piece.InnerTo, piece.InnerFrom);
      vertex(piece.Inner * std::cos(piece.InnerFrom), piece.Inner * std::sin(piece.InnerFrom), 0);
    }
    for (const auto& [x, y] : piece.RightSide) vertex(x, y, 0);
    Pair(0, "SEQEND");
    Pair(8, layer);
  }

  // A piece, or a part of one that the frame cuts, as its outline: a closed POLYLINE with a
  // vertex at the start of every edge, an arc's bulge tan(¼ of its signed angle).
  void Piece(const detail::TPiece& piece, const TRect& frame, const char* layer) {
    const detail::TClipRect rect{frame.X0, frame.X1, frame.Y0, frame.Y1};
    if (detail::HoldsDisc(rect, piece.Outer)) {
      Piece(piece, layer);
      return;
    }
    for (const detail::TOutline& outline : detail::ClipPiece(piece, rect)) {
      Entity("POLYLINE", layer);
      Pair(66, "1");
      Point(10, 0, 0);
      Pair(70, "1");
      for (const detail::TOutlineEdge& edge : outline) {
        Pair(0, "VERTEX");
        Pair(8, layer);
        Point(10, edge.A[0], edge.A[1]);
        if (edge.Arc) Pair(42, std::tan((edge.To - edge.From) / 4));
      }
      Pair(0, "SEQEND");
      Pair(8, layer);
    }
  }

  // A closed POLYLINE of straight edges, its points about the centre, y up.
  void Polygon(const std::vector<std::array<double, 2>>& points, const char* layer) {
    Entity("POLYLINE", layer);
    Pair(66, "1");
    Point(10, 0, 0);
    Pair(70, "1");
    for (const auto& [x, y] : points) {
      Pair(0, "VERTEX");
      Pair(8, layer);
      Point(10, x, y);
    }
    Pair(0, "SEQEND");
    Pair(8, layer);
  }

  std::int64_t Entities() const { return Entities_; }

 private:
  void Entity(const char* kind, const char* layer) {
    Pair(0, kind);
    Pair(8, layer);
    ++Entities_;
  }
  void Point(int code, double x, double y) {
    Pair(code, x);
    Pair(code + 10, y);
    Pair(code + 20, 0.0);
  }

  std::ostream& Out_;
  std::int64_t Entities_ = 0;
};

}  // namespace

TVectorStats WriteDxf(std::ostream& out, const TZoneLayout& layout, const TProgress& progress,
                      const TDesignRecord& record) {
  // Origin at the centre, y up.
  const TRect frame{-layout.CentreX, layout.Width - layout.CentreX, layout.CentreY - layout.Height,
                    layout.CentreY};
  TDxfWriter dxf(out);
  const std::string units = layout.Unit == duMillimetre ? "4" : "0";
  // R12 has no header variable for the drawing unit ($INSUNITS counts from R2000 on, and only
  // some readers take it from an older file), so the unit is stated in a comment as well.
  dxf.Pairs({
      {999, "Zone plate: layer ZONES filled even-odd is the clear area; OUTLINE the extent"},
      {999, layout.Unit == duMillimetre ? "Units: millimetres (1 drawing unit = 1 mm)"
                                        : "Units: pixels (1 drawing unit = 1 pixel)"},
  });
  // What made the drawing, in comments that every reader passes over. R12 holds ASCII, and
  // its readers may keep lines of 255 characters at most: a longer line continues on the next
  // comments.
  for (const std::string& line : detail::RecordLines(record, true, detail::RecordWidth)) {
    dxf.Pair(999, line);
  }
  dxf.Pairs({
      {0, "SECTION"},
      {2, "HEADER"},
      {9, "$ACADVER"},
      {1, "AC1009"},
      {9, "$INSUNITS"},
      {70, units},
      {9, "$EXTMIN"},
      {10, Num(frame.X0)},
      {20, Num(frame.Y0)},
      {9, "$EXTMAX"},
      {10, Num(layout.Array ? frame.X0 + layout.Array->Width(layout.Width) : frame.X1)},
      {20, Num(layout.Array ? frame.Y0 + layout.Array->Height(layout.Height) : frame.Y1)},
      {0, "ENDSEC"},
      {0, "SECTION"},
      {2, "TABLES"},
      // The line type the layers name, for readers that insist on finding it.
      {0, "TABLE"},
      {2, "LTYPE"},
      {70, "1"},
      {0, "LTYPE"},
      {2, "CONTINUOUS"},
      {70, "0"},
      {3, "Solid line"},
      {72, "65"},
      {73, "0"},
      {40, "0"},
      {0, "ENDTAB"},
      {0, "TABLE"},
      {2, "LAYER"},
      {70, std::to_string((layout.Layers.empty() ? 2 : 1 + layout.Layers.size()) +
                          (layout.StopRadius ? 1 : 0) + (layout.Struts ? 1 : 0) +
                          (layout.Marks.empty() ? 0 : 1) + (layout.Label.empty() ? 0 : 1))},
  });
  // A phase plate's etch layers, ETCH1, ETCH2, ETCH4 ... by their depth in steps, take the
  // place of ZONES.
  std::vector<std::string> zoneLayers;
  for (const TZoneLayout::TEtchLayer& layer : layout.Layers) {
    zoneLayers.push_back("ETCH" + std::to_string(layer.Weight));
  }
  if (layout.Layers.empty()) zoneLayers.emplace_back("ZONES");
  for (const std::string& name : zoneLayers) {
    dxf.Pairs({{0, "LAYER"}, {2, name}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}});
  }
  dxf.Pairs({
      {0, "LAYER"},
      {2, "OUTLINE"},
      {70, "0"},
      {62, "1"},
      {6, "CONTINUOUS"},
  });
  if (layout.StopRadius) {
    dxf.Pairs({{0, "LAYER"}, {2, "STOP"}, {70, "0"}, {62, "5"}, {6, "CONTINUOUS"}});
  }
  if (layout.Struts) {
    dxf.Pairs({{0, "LAYER"}, {2, "STRUTS"}, {70, "0"}, {62, "3"}, {6, "CONTINUOUS"}});
  }
  if (!layout.Marks.empty()) {
    dxf.Pairs({{0, "LAYER"}, {2, "MARKS"}, {70, "0"}, {62, "6"}, {6, "CONTINUOUS"}});
  }
  if (!layout.Label.empty()) {
    dxf.Pairs({{0, "LAYER"}, {2, "LABEL"}, {70, "0"}, {62, "4"}, {6, "CONTINUOUS"}});
  }
  dxf.Pairs({{0, "ENDTAB"}, {0, "ENDSEC"}});
  // An array: the plate is one block, inserted once with the array's columns and rows.
  if (layout.Array) {
    dxf.Pairs({{0, "SECTION"},
               {2, "BLOCKS"},
               {0, "BLOCK"},
               {8, "0"},
               {2, "ZONEPLATE"},
               {70, "0"},
               {10, "0"},
               {20, "0"},
               {30, "0"},
               {3, "ZONEPLATE"}});
  } else {
    dxf.Pairs({{0, "SECTION"}, {2, "ENTITIES"}});
  }
  if (layout.Struts) {
    // Rings drawn whole keep their two circles (cut by the frame), even-odd; the pieces lie
    // between circles of a ring left unfilled, so filling them adds them. The frame of an
    // off-axis part cuts the pieces too.
    detail::ForEachBand(layout, 0, [&](double inner, double outer, bool clear) {
      const detail::TBandPieces band = detail::BandPieces(layout, inner, outer, clear);
      if (band.Whole) {
        dxf.Contour(DiscInRect(outer, frame), outer, "ZONES");
        if (inner > 0) dxf.Contour(DiscInRect(inner, frame), inner, "ZONES");
      }
      for (const detail::TPiece& piece : band.Clear) dxf.Piece(piece, frame, "ZONES");
      for (const detail::TPiece& piece : band.Struts) dxf.Piece(piece, frame, "STRUTS");
    });
  }
  for (std::size_t i = 0; i < layout.Radii.size() && !layout.Struts && layout.Layers.empty(); ++i) {
    const double r = layout.Radii[i];
    dxf.Contour(DiscInRect(r, frame), r, "ZONES");
    if (progress) {
      progress(static_cast<double>(i + 1) / static_cast<double>(layout.Radii.size() + 1));
    }
  }
  auto extent = [&](const char* layer) {
    if (layout.ApertureRadius) {
      dxf.Contour(DiscInRect(*layout.ApertureRadius, frame), *layout.ApertureRadius, layer);
    } else {
      const auto [x0, x1, y0, y1] = frame;
      for (const auto& line : {std::array{x0, y0, x1, y0}, std::array{x1, y0, x1, y1},
                               std::array{x1, y1, x0, y1}, std::array{x0, y1, x0, y0}}) {
        dxf.Line(line, layer);
      }
    }
  };
  // With the extent on ZONES too when the outermost zone is clear, even-odd over the layer
  // gives exactly the clear zones.
  if (layout.OutermostClear() && !layout.Struts && layout.Layers.empty()) extent("ZONES");
  // Each etch layer as the zones are drawn: its boundaries, and its extent when its outermost
  // zone is etched, so that even-odd over the layer gives its etched area.
  for (std::size_t b = 0; b < layout.Layers.size(); ++b) {
    const TZoneLayout::TEtchLayer& layer = layout.Layers[b];
    const char* name = zoneLayers[b].c_str();
    for (const double r : layer.Radii) dxf.Contour(DiscInRect(r, frame), r, name);
    if (layer.CentreClear == (layer.Radii.size() % 2 == 0)) extent(name);
    if (progress) {
      progress(static_cast<double>(b + 1) / static_cast<double>(layout.Layers.size() + 1));
    }
  }
  extent("OUTLINE");
  if (layout.StopRadius) {
    dxf.Contour(DiscInRect(*layout.StopRadius, frame), *layout.StopRadius, "STOP");
  }
  for (const auto& [layer, polygons] :
       {std::pair{"MARKS", &layout.Marks}, std::pair{"LABEL", &layout.Label}}) {
    for (const TZoneLayout::TPolygon& polygon : *polygons) {
      std::vector<std::array<double, 2>> points;
      for (const auto& [x, y] : polygon) {
        points.push_back({x - layout.CentreX, layout.CentreY - y});
      }
      dxf.Polygon(points, layer);
    }
  }
  if (const auto& array = layout.Array) {
    dxf.Pairs({{0, "ENDBLK"}, {8, "0"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
    dxf.Insert("ZONEPLATE", *array);
  }
  dxf.Pair(0, "ENDSEC");
  dxf.Pair(0, "EOF");
  detail::CheckStream(out);
  TVectorStats stats;
  stats.Entities = dxf.Entities();
  return stats;
}

}  // namespace tessarin::vector
