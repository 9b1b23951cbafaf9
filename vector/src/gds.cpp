#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <tuple>

#include "common.h"
#include "struts.h"
#include "tessarin/vector/writers.h"

namespace tessarin::vector {
namespace {

constexpr std::int64_t MaxVertices = 8190;
// By default the polygons stay at half that (TGdsOptions::MaxVertices): an XY record of 4095
// points (the first repeated) is 32764 bytes, within the signed 16-bit record length that some
// readers assume.
// Room kept in each sector for the vertices that the frame clip may add.
constexpr std::int64_t ClipReserve = 32;
constexpr std::int64_t MaxSectors = 1000;
constexpr double MaxCoordinate = 2147483000.0;

// GDSII stream records, written big-endian into a buffer.
class TGdsStream {
 public:
  void Record(std::uint8_t type, std::uint8_t data, std::size_t bytes) {
    Word(static_cast<std::uint16_t>(bytes + 4));
    Buffer_.push_back(static_cast<char>(type));
    Buffer_.push_back(static_cast<char>(data));
  }
  void Empty(std::uint8_t type) { Record(type, 0, 0); }
  void Int16(std::uint8_t type, std::int16_t value) {
    Record(type, 2, 2);
    Word(static_cast<std::uint16_t>(value));
  }
  void String(std::uint8_t type, std::string text) {
    if (text.size() % 2 != 0) text.push_back('\0');
    Record(type, 6, text.size());
    Buffer_.append(text);
  }
  void Word(std::uint16_t value) {
    Buffer_.push_back(static_cast<char>(value >> 8));
    Buffer_.push_back(static_cast<char>(value & 0xFF));
  }
  void Long(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    Word(static_cast<std::uint16_t>(bits >> 16));
    Word(static_cast<std::uint16_t>(bits & 0xFFFF));
  }
  // An XY record of the points, the first repeated at the end, packed big-endian in place.
  void Points(const std::vector<std::array<std::int64_t, 2>>& points) {
    Record(0x10, 3, 8 * (points.size() + 1));
    const std::size_t at = Buffer_.size();
    Buffer_.resize(at + 8 * (points.size() + 1));
    char* place = Buffer_.data() + at;
    auto put = [&](std::int64_t value) {
      const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
      place[0] = static_cast<char>(bits >> 24);
      place[1] = static_cast<char>(bits >> 16);
      place[2] = static_cast<char>(bits >> 8);
      place[3] = static_cast<char>(bits);
      place += 4;
    };
    for (const auto& p : points) put(p[0]), put(p[1]);
    put(points.front()[0]);
    put(points.front()[1]);
  }
  // Excess-64 base-16 real with a 56-bit mantissa.
  void Real(double value) {
    std::uint64_t bits = 0;
    if (value != 0) {
      const std::uint64_t sign = value < 0 ? 1ULL << 63 : 0;
      double mantissa = std::fabs(value);
      int exponent = 64;
      while (mantissa >= 1) mantissa /= 16, ++exponent;
      while (mantissa < 1.0 / 16) mantissa *= 16, --exponent;
      auto fraction = static_cast<std::uint64_t>(std::llround(std::ldexp(mantissa, 56)));
      if (fraction >> 56) fraction >>= 4, ++exponent;
      bits = sign | (static_cast<std::uint64_t>(exponent) << 56) | fraction;
    }
    for (int shift = 48; shift >= 0; shift -= 16) {
      Word(static_cast<std::uint16_t>((bits >> shift) & 0xFFFF));
    }
  }
  // Modification and access dates, fixed so that the same design gives the same file.
  void Dates(std::uint8_t type) {
    Record(type, 2, 24);
    for (int i = 0; i < 2; ++i) {
      for (const int field : {2000, 1, 1, 0, 0, 0}) Word(static_cast<std::uint16_t>(field));
    }
  }
  void Flush(std::ostream& out) {
    out.write(Buffer_.data(), static_cast<std::streamsize>(Buffer_.size()));
    Buffer_.clear();
  }
  std::size_t Size() const { return Buffer_.size(); }

 private:
  std::string Buffer_;
};

enum : std::uint8_t {
  rtHeader = 0x00,
  rtBgnLib = 0x01,
  rtLibName = 0x02,
  rtUnits = 0x03,
  rtEndLib = 0x04,
  rtBgnStr = 0x05,
  rtStrName = 0x06,
  rtEndStr = 0x07,
  rtBoundary = 0x08,
  rtLayer = 0x0D,
  rtDataType = 0x0E,
  rtAref = 0x0B,
  rtText = 0x0C,
  rtXY = 0x10,
  rtSname = 0x12,
  rtColRow = 0x13,
  rtEndEl = 0x11,
  rtTextType = 0x16,
  rtString = 0x19,
};

// A vertex before it is put on the grid: R is the circle it belongs on (0: none), Aim the radius
// it is put at (R, or beyond it where the polygon straddles its circle), Lines the frame edges
// it lies on (bits 1, 2, 4, 8 for x0, x1, y0, y1).
struct TVertex {
  double X, Y, R, Aim;
  unsigned Lines;
};

struct TFrame {
  std::array<double, 4> Edge;  // x0, x1, y0, y1 in whole database units
};

// The grid point within half a unit of the circle through (x, y), nearest to it in radius. Of
// the four corners of the cell about (x, y), the one whose squared distance is nearest r²: for
// distances within a unit or two of r that is the nearest in radius but for ties far below a
// unit, at one square root instead of four.
std::array<std::int64_t, 2> OnCircle(double x, double y, double r) {
  // floor() for coordinates within 32 bits, without the library call that a processor without
  // SSE 4.1's rounding needs.
  const auto floor = [](double v) {
    const auto whole = static_cast<double>(static_cast<std::int64_t>(v));
    return whole > v ? whole - 1 : whole;
  };
  const double fx = floor(x);
  const double fy = floor(y);
  const double r2 = r * r;
  double bestX = fx, bestY = fy;
  double bestMiss = std::fabs(fx * fx + fy * fy - r2);
  for (const auto& [cx, cy] :
       {std::pair{fx + 1, fy}, std::pair{fx, fy + 1}, std::pair{fx + 1, fy + 1}}) {
    const double miss = std::fabs(cx * cx + cy * cy - r2);
    if (miss < bestMiss) bestMiss = miss, bestX = cx, bestY = cy;
  }
  // The four corners of the cell hold one within half a unit except near tiny radii.
  if (std::fabs(std::sqrt(bestX * bestX + bestY * bestY) - r) > 0.5) {
    double bestError = INFINITY;
    for (double dx = -2; dx <= 2; ++dx) {
      for (double dy = -2; dy <= 2; ++dy) {
        const double cx = std::round(x) + dx, cy = std::round(y) + dy;
        const double error = std::fabs(std::sqrt(cx * cx + cy * cy) - r);
        if (error < bestError) bestError = error, bestX = cx, bestY = cy;
      }
    }
  }
  return {static_cast<std::int64_t>(bestX), static_cast<std::int64_t>(bestY)};
}

std::array<std::int64_t, 2> Snap(const TVertex& v, const TFrame& frame) {
  const bool onX = (v.Lines & 3U) != 0;
  const bool onY = (v.Lines & 12U) != 0;
  if (!onX && !onY) {
    if (v.R > 0) return OnCircle(v.X, v.Y, v.Aim);
    return {std::llround(v.X), std::llround(v.Y)};
  }
  double x = onX ? frame.Edge[(v.Lines & 1U) ? 0 : 1] : v.X;
  double y = onY ? frame.Edge[(v.Lines & 4U) ? 2 : 3] : v.Y;
  // On one frame edge and on a circle: the crossing of the two, rounded along the edge.
  if (v.R > 0 && !(onX && onY)) {
    if (onX) {
      y = std::copysign(std::sqrt(std::max(0.0, v.R * v.R - x * x)), v.Y);
    } else {
      x = std::copysign(std::sqrt(std::max(0.0, v.R * v.R - y * y)), v.X);
    }
  }
  return {std::llround(x), std::llround(y)};
}

// Whether b turns straight back from a toward c: a vertex that encloses nothing. Snapping puts
// two crossings of a frame edge a unit apart out of order where a sector's side meets the edge
// beside a circle, and fracturing tools take the spike for a bridge.
bool Spike(const std::array<std::int64_t, 2>& a, const std::array<std::int64_t, 2>& b,
           const std::array<std::int64_t, 2>& c) {
  const std::int64_t ux = b[0] - a[0], uy = b[1] - a[1], vx = c[0] - b[0], vy = c[1] - b[1];
  return ux * vy - uy * vx == 0 && ux * vx + uy * vy < 0;
}

// Sutherland–Hodgman against the four frame edges. Arc chords crossing an edge cross it on
// their circle; other edges where the straight line does.
std::vector<TVertex> Clip(std::vector<TVertex> polygon, const TFrame& frame) {
  for (unsigned side = 0; side < 4; ++side) {
    const bool vertical = side < 2;
    const double a = frame.Edge[side];
    const bool keepAbove = side % 2 == 0;
    const unsigned bit = 1U << side;
    auto inside = [&](const TVertex& v) {
      const double c = vertical ? v.X : v.Y;
      return keepAbove ? c >= a : c <= a;
    };
    auto cross = [&](TVertex p, TVertex q) {
      // The same segment met from either side gives the same point.
      if (std::tie(q.X, q.Y) < std::tie(p.X, p.Y)) std::swap(p, q);
      const double pc = vertical ? p.X : p.Y;
      const double qc = vertical ? q.X : q.Y;
      const double t = (a - pc) / (qc - pc);
      TVertex v{p.X + t * (q.X - p.X), p.Y + t * (q.Y - p.Y), 0, 0, (p.Lines & q.Lines) | bit};
      // A chord of a circle meets the edge where the circle itself does.
      const bool arc = p.R == q.R && p.R > 0 && (p.Lines & q.Lines) == 0;
      if (arc) v.R = v.Aim = p.R;
      if (vertical) {
        v.X = a;
      } else {
        v.Y = a;
      }
      return v;
    };
    std::vector<TVertex> result;
    result.reserve(polygon.size() + 4);
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const TVertex& current = polygon[i];
      const TVertex& previous = polygon[(i + polygon.size() - 1) % polygon.size()];
      const bool currentIn = inside(current);
      const bool previousIn = inside(previous);
      if (currentIn != previousIn) result.push_back(cross(previous, current));
      if (currentIn) result.push_back(current);
    }
    polygon = std::move(result);
    if (polygon.empty()) break;
  }
  return polygon;
}

struct TPlan {
  double Inner, Outer;  // database units; Inner 0 for the central disc
  // Where the vertices of each circle are put: beyond it where the polygon straddles it.
  double InnerAim, OuterAim;
  std::int64_t Sectors, OuterSteps, InnerSteps;
  // Even polygons of the format's 8190 vertices would need sectors under 1/1000 of a turn.
  bool TooFine;
};

// A circle's polygon within the tolerance t (database units). A vertex lands within half a
// unit of where it is aimed, so `room` = t − ½ is what the geometry may use.
//
// A zone boundary is straddled: its vertices are aimed `room` beyond the circle (standing out
// by at most t once on the grid) and the chords between them may cut in by t as well, which
// allows chords of twice the sagitta of vertices on the circle, about 1/√2 of the vertices,
// and leaves the zone's width unbiased where chords on the circle would all narrow it. The
// plate's outer edge (an aperture, or the run past the frame) keeps its vertices on the circle:
// nothing is drawn beyond the aperture.
class TGdsPlanner {
 public:
  TGdsPlanner(double tolerance, bool clipped, std::int64_t most)
      : Room_(tolerance - 0.5), Clipped_(clipped), Most_(most) {}

  // The radius the vertices of circle r are aimed at.
  double Aim(double r, bool straddled) const { return straddled ? r + Room_ : r; }

  // Steps per whole turn that keep every chord within the tolerance.
  std::int64_t Steps(double r, bool straddled) const {
    // A hundredth of a unit (less when the room is smaller) kept back for rounding.
    const double margin = std::min(0.01, Room_ / 2);
    const double aim = Aim(r, straddled);
    // The lowest a vertex may land, and how far below it a chord's middle may then sink.
    const double lowest = aim - 0.5;
    const double sagitta = straddled ? 2 * Room_ - margin : Room_ - margin;
    if (lowest <= sagitta) return 8;
    const double half = std::acos(1 - sagitta / lowest);
    // Snapping moves each end of a chord along the circle by up to √2 units, which widens
    // the angle that the chord spans.
    const double step = std::max(half, 2 * half - 3 / aim);
    return std::max<std::int64_t>(
        8, static_cast<std::int64_t>(std::ceil(2 * std::numbers::pi / step)));
  }

  TPlan Plan(double inner, double outer, bool outerStraddled) const {
    const std::int64_t outerSteps = Steps(outer, outerStraddled);
    const std::int64_t innerSteps = inner > 0 ? Steps(inner, true) : 0;
    // Fewest sectors whose polygons keep within `limit` vertices.
    auto sectors = [&](std::int64_t limit) {
      auto fits = [&](std::int64_t k) {
        const std::int64_t count = (outerSteps + k - 1) / k + 1 +
                                   (inner > 0 ? (innerSteps + k - 1) / k + 1 : (k > 1 ? 1 : -1));
        return count <= limit;
      };
      // A disc may stay whole; an annulus needs two sectors at least, or it would have a hole.
      std::int64_t k = inner > 0 ? 2 : 1;
      if (!fits(k)) {
        // Vertices fall about in proportion to 1/k: start near the answer, then step.
        k = std::max(k, (outerSteps + innerSteps) / limit);
        while (!fits(k)) ++k;
      }
      return k;
    };
    std::int64_t k = sectors(Most_ - (Clipped_ ? ClipReserve : 0));
    // Against a frame, annular sectors stay within quadrants: the frame's edges are then met
    // at most once from either side in each, so every clipped piece is one polygon, never two
    // joined by a zero-width bridge.
    if (Clipped_ && inner > 0) k = (k + 3) / 4 * 4;
    const auto round = [&](std::int64_t steps) { return (steps + k - 1) / k * k; };
    return {inner,
            outer,
            inner > 0 ? Aim(inner, true) : 0.0,
            Aim(outer, outerStraddled),
            k,
            round(outerSteps),
            inner > 0 ? round(innerSteps) : 0,
            sectors(MaxVertices) > MaxSectors};
  }

 private:
  double Room_;
  bool Clipped_;
  std::int64_t Most_;
};

TVertex OnTurn(double r, double aim, std::int64_t j, std::int64_t steps) {
  const double angle =
      2 * std::numbers::pi * static_cast<double>(j % steps) / static_cast<double>(steps);
  return {aim * std::cos(angle), aim * std::sin(angle), r, aim, 0};
}

// Vertices from, from ± 1, ... to of a circle of `steps`. The ends, which the neighbouring
// sectors share, and every 64th are worked out from their angle; those between by turning the
// one before through one step, which lands within 1e-8 of a unit of the same place at a
// fraction of the cost of a sine and a cosine.
void AppendArc(std::vector<TVertex>& polygon, double r, double aim, std::int64_t from,
               std::int64_t to, std::int64_t steps) {
  const std::int64_t direction = to >= from ? 1 : -1;
  const double turn = 2 * std::numbers::pi / static_cast<double>(steps * direction);
  const double c = std::cos(turn), s = std::sin(turn);
  TVertex v{};
  int sinceExact = 0;
  for (std::int64_t j = from;; j += direction) {
    if (j == from || j == to || ++sinceExact == 64) {
      v = OnTurn(r, aim, j, steps);
      sinceExact = 0;
    } else {
      const double x = v.X;
      v.X = x * c - v.Y * s;
      v.Y = x * s + v.Y * c;
    }
    polygon.push_back(v);
    if (j == to) break;
  }
}

// A piece as a polygon: each arc in chords of at most the planner's step, its vertices on
// their circle.
std::vector<TVertex> PiecePolygon(const detail::TPiece& piece, const TGdsPlanner& planner) {
  std::vector<TVertex> polygon;
  auto arc = [&](double r, double from, double to) {
    const double whole = static_cast<double>(planner.Steps(r, false));
    const auto n = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(
               std::ceil(std::fabs(to - from) / (2 * std::numbers::pi) * whole)));
    for (std::int64_t i = 0; i <= n; ++i) {
      const double angle =
          i == n ? to : from + (to - from) * static_cast<double>(i) / static_cast<double>(n);
      // The ends lie on a bar's edge as well as the circle: the grid point nearest to the
      // crossing keeps the edge where it is, as a point nearest the circle alone would not.
      const bool end = i == 0 || i == n;
      polygon.push_back({r * std::cos(angle), r * std::sin(angle), end ? 0.0 : r, r, 0});
    }
  };
  arc(piece.Outer, piece.OuterFrom, piece.OuterTo);
  for (const auto& [x, y] : piece.LeftSide) polygon.push_back({x, y, 0, 0, 0});
  if (piece.InnerPoint) {
    polygon.push_back({(*piece.InnerPoint)[0], (*piece.InnerPoint)[1], 0, 0, 0});
  } else {
    arc(piece.Inner, piece.InnerTo, piece.InnerFrom);
  }
  for (const auto& [x, y] : piece.RightSide) polygon.push_back({x, y, 0, 0, 0});
  return polygon;
}

// The part of a polygon on the left of the ray from the origin at `angle` (or on its right).
std::vector<TVertex> ClipToRay(const std::vector<TVertex>& polygon, double angle, bool left) {
  const double c = std::cos(angle), sn = std::sin(angle);
  auto side = [&](const TVertex& v) {
    const double cross = c * v.Y - sn * v.X;
    return left ? cross : -cross;
  };
  std::vector<TVertex> result;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const TVertex& current = polygon[i];
    const TVertex& previous = polygon[(i + polygon.size() - 1) % polygon.size()];
    const double a = side(previous), b = side(current);
    if ((a >= 0) != (b >= 0)) {
      const double t = a / (a - b);
      result.push_back({previous.X + t * (current.X - previous.X),
                        previous.Y + t * (current.Y - previous.Y), 0, 0, 0});
    }
    if (b >= 0) result.push_back(current);
  }
  return result;
}

// A piece with more vertices than a polygon may hold, cut along rays from the centre into
// wedges of equal angle, each under half a turn: a ray meets a piece in one stretch, so each
// wedge holds one polygon.
std::vector<std::vector<TVertex>> SplitPiece(const detail::TPiece& piece,
                                             const TGdsPlanner& planner, std::int64_t most) {
  std::vector<TVertex> polygon = PiecePolygon(piece, planner);
  const auto size = static_cast<std::int64_t>(polygon.size());
  if (size <= most) return {std::move(polygon)};
  const double middle = (piece.OuterFrom + piece.OuterTo) / 2;
  double lo = middle, hi = middle;
  for (const TVertex& v : polygon) {
    if (std::hypot(v.X, v.Y) < 1) continue;
    const double angle =
        middle + std::remainder(std::atan2(v.Y, v.X) - middle, 2 * std::numbers::pi);
    lo = std::min(lo, angle);
    hi = std::max(hi, angle);
  }
  std::int64_t wedges = std::max<std::int64_t>(2, (size + most / 2 - 1) / (most / 2));
  while ((hi - lo) / static_cast<double>(wedges) >= std::numbers::pi / 2) ++wedges;
  std::vector<std::vector<TVertex>> parts;
  for (std::int64_t j = 0; j < wedges; ++j) {
    const double from = lo + (hi - lo) * static_cast<double>(j) / static_cast<double>(wedges);
    const double to = lo + (hi - lo) * static_cast<double>(j + 1) / static_cast<double>(wedges);
    std::vector<TVertex> part = polygon;
    if (j > 0) part = ClipToRay(part, from, true);
    if (j + 1 < wedges) part = ClipToRay(part, to, false);
    if (part.size() >= 3) parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace

std::string ArrayCellName(const TGdsOptions& options) {
  return options.Cell + std::string(ArraySuffix);
}

double DefaultTolerance(const TZoneLayout& layout, TVectorFormat format, double databaseUnit) {
  const double zone = layout.OutermostZoneWidth() * layout.MetresPerUnit;
  if (format == vfPdf) return zone * PdfToleranceShare;
  if (layout.Unit != duMillimetre) return 0.01 * layout.MetresPerUnit;
  return std::max(zone * GdsToleranceShare, databaseUnit);
}

namespace {

// What WriteGds draws, worked out before anything is written: the grid, the frame, and the
// sectors of every clear zone.
struct TGdsPlan {
  double Unit = 0;
  double Scale = 0;
  TFrame Frame{};
  bool Clipped = false;
  std::vector<TPlan> Plans;
  // The plans before this are the zones; the one after them, if any, the central stop.
  std::size_t ZonePlans = 0;
  // Of each zone plan, the layer it goes on above the zones' own: an etch layer's index.
  std::vector<std::int16_t> LayerOffsets;
  // With struts: the pieces drawn clear, and the struts' own, in database units.
  std::vector<detail::TPiece> Pieces;
  std::vector<detail::TPiece> StrutPieces;
  double Tolerance = 0;  // in database units, for the planner of the pieces
};

TGdsPlan PlanGds(const TZoneLayout& layout, const TGdsOptions& options) {
  const double unit = options.DatabaseUnit;
  if (!(unit > 0) || !std::isfinite(unit)) {
    throw EVectorError("the database unit must be above 0");
  }
  if (options.MaxVertices < 64 || options.MaxVertices > MaxVertices) {
    throw EVectorError("a polygon's most vertices must be 64 to 8190");
  }
  const bool cellNamed = !options.Cell.empty() && options.Cell.size() <= 32 &&
                         std::all_of(options.Cell.begin(), options.Cell.end(), [](char ch) {
                           return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                                  (ch >= '0' && ch <= '9') || ch == '_' || ch == '?' || ch == '$';
                         });
  if (!cellNamed) {
    throw EVectorError("a cell name is 1 to 32 of A-Z, a-z, 0-9, _, ? and $");
  }
  if (layout.Array) {
    if (options.Cell.size() > 32 - ArraySuffix.size()) {
      throw EVectorError(
          "with an array the cell name is at most 26 characters: the top cell adds " +
          std::string(ArraySuffix));
    }
    const double scale = layout.MetresPerUnit / unit;
    if (layout.Array->Columns > 32767 || layout.Array->Rows > 32767 ||
        !(layout.Array->Width(layout.Width) * scale < MaxCoordinate) ||
        !(layout.Array->Height(layout.Height) * scale < MaxCoordinate)) {
      throw EVectorError(
          "the array does not fit in GDSII: at most 32767 columns and rows, within its "
          "coordinates at this database unit");
    }
  }
  const double tolerance = options.Tolerance.value_or(DefaultTolerance(layout, vfGds, unit));
  if (!(tolerance > 0) || !std::isfinite(tolerance)) {
    throw EVectorError("the tolerance must be above 0");
  }
  if (!(tolerance > unit / 2)) {
    throw EVectorError("the tolerance must be larger than half the database unit");
  }
  const double scale = layout.MetresPerUnit / unit;

  // Origin at the centre, y up, edges on whole units.
  const TFrame frame{
      {std::round(-layout.CentreX * scale), std::round((layout.Width - layout.CentreX) * scale),
       std::round((layout.CentreY - layout.Height) * scale), std::round(layout.CentreY * scale)}};
  const double reach = layout.Reach() * scale;
  double outerEdge = reach;
  if (!layout.ApertureRadius) {
    // Past every corner, with room for the chords' sagitta: the frame alone clips.
    outerEdge = reach * 1.001 + 2 * tolerance / unit + 2;
  } else {
    outerEdge = *layout.ApertureRadius * scale;
  }
  for (const double edge : frame.Edge) {
    if (std::fabs(edge) > MaxCoordinate || outerEdge > MaxCoordinate) {
      throw EVectorError("the plate does not fit in GDSII coordinates with this database unit");
    }
  }
  TGdsPlan plan;
  plan.Unit = unit;
  plan.Scale = scale;
  plan.Frame = frame;
  plan.Clipped = !(frame.Edge[0] <= -outerEdge && outerEdge <= frame.Edge[1] &&
                   frame.Edge[2] <= -outerEdge && outerEdge <= frame.Edge[3]);

  // Every clear zone, planned before anything is written so a bad tolerance writes nothing.
  const TGdsPlanner planner(tolerance / unit, plan.Clipped, options.MaxVertices);
  plan.Tolerance = tolerance / unit;
  if (layout.Struts) {
    auto scaled = [&](std::vector<detail::TPiece> pieces, std::vector<detail::TPiece>& into) {
      for (detail::TPiece& piece : pieces) {
        piece.Outer *= scale;
        piece.Inner *= scale;
        if (piece.InnerPoint) {
          for (double& v : *piece.InnerPoint) v *= scale;
        }
        for (auto* side : {&piece.LeftSide, &piece.RightSide}) {
          for (auto& point : *side) point = {point[0] * scale, point[1] * scale};
        }
        into.push_back(std::move(piece));
      }
    };
    detail::ForEachBand(layout, 0, [&](double inner, double outer, bool clear) {
      const detail::TBandPieces band = detail::BandPieces(layout, inner, outer, clear);
      if (band.Whole) {
        // The aperture keeps its vertices on the circle, as without struts.
        const bool edge = layout.ApertureRadius && !(outer < *layout.ApertureRadius);
        plan.Plans.push_back(planner.Plan(inner * scale, outer * scale, !edge));
        plan.LayerOffsets.push_back(0);
      }
      scaled(band.Clear, plan.Pieces);
      scaled(band.Struts, plan.StrutPieces);
    });
  }
  const auto planZones = [&](const std::vector<double>& radii, bool centreClear,
                             std::int16_t layerOffset) {
    const std::size_t boundaries = radii.size();
    for (std::size_t i = 0; i <= boundaries; ++i) {
      const bool clear = (i % 2 == 0) == centreClear;
      if (!clear) continue;
      const double inner = i == 0 ? 0.0 : radii[i - 1] * scale;
      const double outer = i == boundaries ? outerEdge : radii[i] * scale;
      if (!(outer > inner)) continue;
      plan.Plans.push_back(planner.Plan(inner, outer, i < boundaries));
      plan.LayerOffsets.push_back(layerOffset);
    }
  };
  if (!layout.Layers.empty()) {
    // Etch layer b on the zones' layer + b, its etched zones in the zones' datatype.
    const std::int64_t top = options.Layer + static_cast<std::int64_t>(layout.Layers.size()) - 1;
    if (top > 32767) {
      throw EVectorError("the etch layers run past GDSII layer 32767: give a lower --layer");
    }
    for (std::size_t b = 0; b < layout.Layers.size(); ++b) {
      planZones(layout.Layers[b].Radii, layout.Layers[b].CentreClear, static_cast<std::int16_t>(b));
    }
  } else if (!layout.Struts) {
    planZones(layout.Radii, layout.CentreClear, 0);
  }
  // The central stop, a disc of its own datatype so that it can be written apart from the
  // zones.
  plan.ZonePlans = plan.Plans.size();
  if (layout.StopRadius) plan.Plans.push_back(planner.Plan(0, *layout.StopRadius * scale, true));
  for (const TPlan& zone : plan.Plans) {
    if (zone.TooFine) {
      throw EVectorError(
          "the tolerance is too small for this plate: a polygon would need more than 8190 "
          "vertices in a sector of less than 1/1000 of a turn");
    }
  }
  return plan;
}

// Vertices of one planned zone before the frame clips it: its sectors share their ends.
std::int64_t PlannedVertices(const TPlan& plan) {
  if (plan.Inner == 0)
    return plan.Sectors == 1 ? plan.OuterSteps : plan.OuterSteps + 2 * plan.Sectors;
  return plan.OuterSteps + plan.InnerSteps + 2 * plan.Sectors;
}

// The records around the polygons: header, library, units, structure and their ends.
constexpr std::int64_t GdsFrameBytes = 6 + 28 + 14 + 20 + 28 + 14 + 4 + 4;
// A boundary's records besides its points: BOUNDARY, LAYER, DATATYPE, the XY header and the
// closing repeat of the first point, ENDEL.
constexpr std::int64_t GdsPolygonBytes = 4 + 6 + 6 + 4 + 8 + 4;

}  // namespace

TVectorEstimate EstimateGds(const TZoneLayout& layout, const TGdsOptions& options) {
  const TGdsPlan plan = PlanGds(layout, options);
  TVectorEstimate estimate;
  estimate.What = "vertices";
  std::int64_t polygons = 0;
  for (const TPlan& zone : plan.Plans) {
    estimate.Items += PlannedVertices(zone);
    polygons += zone.Sectors;
  }
  const TGdsPlanner planner(plan.Tolerance, plan.Clipped, options.MaxVertices);
  for (const auto* pieces : {&plan.Pieces, &plan.StrutPieces}) {
    for (const detail::TPiece& piece : *pieces) {
      const auto size = static_cast<std::int64_t>(PiecePolygon(piece, planner).size());
      estimate.Items += size;
      polygons += (size + options.MaxVertices / 2 - 1) / (options.MaxVertices / 2);
    }
  }
  for (const auto* marks : {&layout.Marks, &layout.Label}) {
    for (const TZoneLayout::TPolygon& polygon : *marks) {
      estimate.Items += static_cast<std::int64_t>(polygon.size());
      ++polygons;
    }
  }
  estimate.Bytes = GdsFrameBytes + polygons * GdsPolygonBytes + 8 * estimate.Items;
  return estimate;
}

TVectorStats WriteGds(std::ostream& out, const TZoneLayout& layout, const TGdsOptions& options,
                      const TProgress& progress, const TDesignRecord& record) {
  const TGdsPlan planned = PlanGds(layout, options);
  const double unit = planned.Unit;
  const TFrame& frame = planned.Frame;
  const bool clipped = planned.Clipped;
  const std::vector<TPlan>& plans = planned.Plans;
  std::int64_t total = 0;
  for (const TPlan& plan : plans) total += PlannedVertices(plan);
  std::int64_t done = 0;

  TGdsStream gds;
  gds.Int16(rtHeader, 600);
  gds.Dates(rtBgnLib);
  gds.String(rtLibName, "TESSARIN");
  gds.Record(rtUnits, 5, 16);
  gds.Real(unit / 1e-6);
  gds.Real(unit);
  gds.Dates(rtBgnStr);
  gds.String(rtStrName, options.Cell);
  // What made the file: TEXT elements at the centre on the zones' layer, texttype 0. Text has
  // no area, so the layer's polygons are the mask alone.
  for (const std::string& line : detail::RecordLines(record, true, detail::RecordWidth)) {
    gds.Empty(rtText);
    gds.Int16(rtLayer, options.Layer);
    gds.Int16(rtTextType, 0);
    gds.Record(rtXY, 3, 8);
    gds.Long(0);
    gds.Long(0);
    gds.String(rtString, line);
    gds.Empty(rtEndEl);
  }

  TVectorStats stats;
  std::vector<TVertex> polygon;
  std::vector<std::array<std::int64_t, 2>> points;
  std::int16_t dataType = 0;
  std::int16_t layer = options.Layer;
  auto emit = [&]() {
    if (clipped) polygon = Clip(std::move(polygon), frame);
    points.clear();
    for (const TVertex& v : polygon) {
      const auto p = Snap(v, frame);
      if (clipped) {
        while (points.size() >= 2 && Spike(points[points.size() - 2], points.back(), p)) {
          points.pop_back();
        }
      }
      if (points.empty() || p != points.back()) points.push_back(p);
    }
    while (points.size() > 1 && points.front() == points.back()) points.pop_back();
    // The same about the polygon's start.
    while (clipped && points.size() >= 3) {
      if (Spike(points[points.size() - 2], points.back(), points.front())) {
        points.pop_back();
      } else if (Spike(points.back(), points.front(), points[1])) {
        points.erase(points.begin());
      } else {
        break;
      }
    }
    if (points.size() < 3) return;
    if (static_cast<std::int64_t>(points.size()) > options.MaxVertices) {
      throw EVectorError("internal error: a clipped polygon exceeds the most vertices asked for");
    }
    gds.Empty(rtBoundary);
    gds.Int16(rtLayer, layer);
    gds.Int16(rtDataType, dataType);
    gds.Points(points);
    gds.Empty(rtEndEl);
    ++stats.Polygons;
    stats.Vertices += static_cast<std::int64_t>(points.size());
    if (gds.Size() > (1U << 20)) {
      gds.Flush(out);
      // A full disk ends the writing here, not after the whole plate.
      detail::CheckStream(out);
    }
  };

  for (std::size_t p = 0; p < plans.size(); ++p) {
    const TPlan& plan = plans[p];
    dataType = p < planned.ZonePlans ? options.DataType : GdsStopDataType(options);
    layer = static_cast<std::int16_t>(options.Layer +
                                      (p < planned.ZonePlans ? planned.LayerOffsets[p] : 0));
    const std::int64_t k = plan.Sectors;
    const std::int64_t outerPer = plan.OuterSteps / k;
    const std::int64_t innerPer = plan.InnerSteps / k;
    for (std::int64_t sector = 0; sector < k; ++sector) {
      polygon.clear();
      if (plan.Inner == 0 && k == 1) {
        AppendArc(polygon, plan.Outer, plan.OuterAim, 0, plan.OuterSteps - 1, plan.OuterSteps);
      } else {
        AppendArc(polygon, plan.Outer, plan.OuterAim, sector * outerPer, (sector + 1) * outerPer,
                  plan.OuterSteps);
        if (plan.Inner == 0) {
          polygon.push_back({0, 0, 0, 0, 0});
        } else {
          AppendArc(polygon, plan.Inner, plan.InnerAim, (sector + 1) * innerPer, sector * innerPer,
                    plan.InnerSteps);
        }
      }
      emit();
    }
    done += PlannedVertices(plan);
    if (progress)
      progress(static_cast<double>(done) / static_cast<double>(std::max<std::int64_t>(total, 1)));
  }
  if (layout.Struts) {
    const TGdsPlanner planner(planned.Tolerance, clipped, options.MaxVertices);
    const std::int64_t most = options.MaxVertices - (clipped ? ClipReserve : 0);
    for (const auto* pieces : {&planned.Pieces, &planned.StrutPieces}) {
      dataType = pieces == &planned.Pieces ? options.DataType : GdsStrutDataType(options);
      layer = options.Layer;
      for (const detail::TPiece& piece : *pieces) {
        const double r = piece.Outer;
        const auto& [x0, x1, y0, y1] = frame.Edge;
        // Pieces of an off-axis part's bars that miss its frame draw nothing.
        if (clipped && (x1 <= -r || x0 >= r || y1 <= -r || y0 >= r)) continue;
        // One that the frame cuts is cut quadrant by quadrant about the centre first, so that
        // the frame leaves one polygon of each part, never two joined by a bridge.
        const bool quartered = clipped && !(x0 <= -r && r <= x1 && y0 <= -r && r <= y1);
        for (std::vector<TVertex>& part : SplitPiece(piece, planner, most)) {
          if (!quartered) {
            polygon = std::move(part);
            emit();
            continue;
          }
          for (int quadrant = 0; quadrant < 4; ++quadrant) {
            const double from = std::numbers::pi / 2 * quadrant;
            polygon = ClipToRay(ClipToRay(part, from, true), from + std::numbers::pi / 2, false);
            if (polygon.size() >= 3) emit();
          }
        }
      }
    }
  }
  // The crosses and the label: their polygons inside the frame, vertices on the database grid.
  for (const auto& [kind, polygons] : {std::pair{GdsMarksDataType(options), &layout.Marks},
                                       std::pair{GdsLabelDataType(options), &layout.Label}}) {
    for (const TZoneLayout::TPolygon& outline : *polygons) {
      points.clear();
      for (const auto& [x, y] : outline) {
        const std::array<std::int64_t, 2> p{std::llround((x - layout.CentreX) * planned.Scale),
                                            std::llround((layout.CentreY - y) * planned.Scale)};
        if (points.empty() || p != points.back()) points.push_back(p);
      }
      while (points.size() > 1 && points.front() == points.back()) points.pop_back();
      if (points.size() < 3) continue;
      gds.Empty(rtBoundary);
      gds.Int16(rtLayer, options.Layer);
      gds.Int16(rtDataType, kind);
      gds.Points(points);
      gds.Empty(rtEndEl);
      ++stats.Polygons;
      stats.Vertices += static_cast<std::int64_t>(points.size());
    }
  }
  gds.Empty(rtEndStr);
  if (const auto& array = layout.Array) {
    // The array: a top structure holding one array reference to the plate's.
    gds.Dates(rtBgnStr);
    gds.String(rtStrName, ArrayCellName(options));
    gds.Empty(rtAref);
    gds.String(rtSname, options.Cell);
    gds.Record(rtColRow, 2, 4);
    gds.Word(static_cast<std::uint16_t>(array->Columns));
    gds.Word(static_cast<std::uint16_t>(array->Rows));
    gds.Record(rtXY, 3, 24);
    const double scale = planned.Scale;
    for (const auto& [x, y] :
         {std::pair{0.0, 0.0},
          std::pair{static_cast<double>(array->Columns) * std::round(array->PitchX * scale), 0.0},
          std::pair{0.0, static_cast<double>(array->Rows) * std::round(array->PitchY * scale)}}) {
      gds.Long(static_cast<std::int32_t>(x));
      gds.Long(static_cast<std::int32_t>(y));
    }
    gds.Empty(rtEndEl);
    gds.Empty(rtEndStr);
  }
  gds.Empty(rtEndLib);
  gds.Flush(out);
  detail::CheckStream(out);
  return stats;
}

}  // namespace tessarin::vector
