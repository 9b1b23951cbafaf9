#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <span>
#include <tuple>

#include "common.h"
#include "in_order.h"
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
// The vertices in a batch of polygons that a thread makes at once (about a MiB of the file), and
// what a piece of a plate with struts is counted as towards it.
constexpr std::int64_t BatchVertices = 1 << 17;
constexpr std::int64_t PieceVertices = 256;

using TPoint = std::array<std::int64_t, 2>;

// GDSII stream records, written big-endian into a buffer that keeps its memory from one use to
// the next: fresh pages cost more than the bytes written on them.
class TGdsStream {
 public:
  void Record(std::uint8_t type, std::uint8_t data, std::size_t bytes) {
    Word(static_cast<std::uint16_t>(bytes + 4));
    char* place = Grow(2);
    place[0] = static_cast<char>(type);
    place[1] = static_cast<char>(data);
  }
  void Empty(std::uint8_t type) { Record(type, 0, 0); }
  void Int16(std::uint8_t type, std::int16_t value) {
    Record(type, 2, 2);
    Word(static_cast<std::uint16_t>(value));
  }
  void String(std::uint8_t type, std::string text) {
    if (text.size() % 2 != 0) text.push_back('\0');
    Record(type, 6, text.size());
    std::memcpy(Grow(text.size()), text.data(), text.size());
  }
  void Word(std::uint16_t value) {
    char* place = Grow(2);
    place[0] = static_cast<char>(value >> 8);
    place[1] = static_cast<char>(value & 0xFF);
  }
  void Long(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    Word(static_cast<std::uint16_t>(bits >> 16));
    Word(static_cast<std::uint16_t>(bits & 0xFFFF));
  }
  // An XY record of the points, the first repeated at the end, packed big-endian in place.
  void Points(std::span<const TPoint> points) {
    Record(0x10, 3, 8 * (points.size() + 1));
    char* place = Grow(8 * (points.size() + 1));
    // A point's two words at once, swapped on a little-endian processor: stores of single
    // bytes cost as much as drawing the vertex.
    const auto word = [](std::int64_t value) {
      const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
      if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(bits);
      return bits;
    };
    const auto put = [&](const TPoint& p) {
      const std::array<std::uint32_t, 2> words{word(p[0]), word(p[1])};
      std::memcpy(place, words.data(), sizeof words);
      place += sizeof words;
    };
    for (const TPoint& p : points) put(p);
    put(points.front());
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
    out.write(Data_.get(), static_cast<std::streamsize>(Size_));
    Size_ = 0;
  }
  std::size_t Size() const { return Size_; }

 private:
  // Room for `bytes` more, left as it is for the caller to fill.
  char* Grow(std::size_t bytes) {
    if (Size_ + bytes > Capacity_) {
      const std::size_t capacity = std::max({Size_ + bytes, 2 * Capacity_, std::size_t{1} << 16});
      auto data = std::make_unique_for_overwrite<char[]>(capacity);
      if (Size_ > 0) std::memcpy(data.get(), Data_.get(), Size_);
      Data_ = std::move(data);
      Capacity_ = capacity;
    }
    char* place = Data_.get() + Size_;
    Size_ += bytes;
    return place;
  }

  std::unique_ptr<char[]> Data_;
  std::size_t Size_ = 0;
  std::size_t Capacity_ = 0;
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

// The grid point nearest in radius to the circle through (x, y) among the 25 about (x, y), for
// radii of a few units, where no corner of the cell about (x, y) need lie within half a unit.
// Out of line: it is seldom called, and inline it would cost every call of OnCircle a stack
// frame.
[[gnu::noinline, gnu::cold]] TPoint NearTinyCircle(double x, double y, double r) {
  double bestX = 0, bestY = 0;
  double bestError = INFINITY;
  for (double dx = -2; dx <= 2; ++dx) {
    for (double dy = -2; dy <= 2; ++dy) {
      const double cx = std::round(x) + dx, cy = std::round(y) + dy;
      const double error = std::fabs(std::sqrt(cx * cx + cy * cy) - r);
      if (error < bestError) bestError = error, bestX = cx, bestY = cy;
    }
  }
  return {static_cast<std::int64_t>(bestX), static_cast<std::int64_t>(bestY)};
}

// The grid point within half a unit of the circle through (x, y), nearest to it in radius. Of
// the four corners of the cell about (x, y), the one whose squared distance is nearest r²: for
// distances within a unit or two of r that is the nearest in radius but for ties far below a
// unit, at one square root instead of four.
[[gnu::always_inline]] inline TPoint OnCircle(double x, double y, double r) {
  // floor() for coordinates within 32 bits, without the library call that a processor without
  // SSE 4.1's rounding needs.
  const auto floor = [](double v) {
    const auto whole = static_cast<double>(static_cast<std::int64_t>(v));
    return whole > v ? whole - 1 : whole;
  };
  const double fx = floor(x);
  const double fy = floor(y);
  const double gx = fx + 1;
  const double gy = fy + 1;
  const double r2 = r * r;
  // The first corner of the least miss, in the order (fx, fy), (gx, fy), (fx, gy), (gx, gy), by
  // selection rather than branches: which corner wins is as good as random from one vertex to
  // the next, and mispredicted branches cost more than the rest of the work.
  double least = std::fabs(fx * fx + fy * fy - r2);
  unsigned corner = 0;
  const auto consider = [&](double miss, unsigned which) {
    const unsigned take = 0U - static_cast<unsigned>(miss < least);
    corner ^= (corner ^ which) & take;
    least = std::min(least, miss);
  };
  consider(std::fabs(gx * gx + fy * fy - r2), 1);
  consider(std::fabs(fx * fx + gy * gy - r2), 2);
  consider(std::fabs(gx * gx + gy * gy - r2), 3);
  const double bestX = fx + static_cast<double>(corner & 1U);
  const double bestY = fy + static_cast<double>(corner >> 1U);
  // The four corners of the cell hold one within half a unit except near tiny radii. A miss
  // |d² − r²| of at most 0.9 r puts the corner within 0.45 + 0.1 / r of the circle, which from
  // r = 16 on settles it without the square root (far outside what rounding could move).
  const bool near = r >= 16 && least <= 0.9 * r;
  if (!near && std::fabs(std::sqrt(bestX * bestX + bestY * bestY) - r) > 0.5) {
    return NearTinyCircle(x, y, r);
  }
  return {static_cast<std::int64_t>(bestX), static_cast<std::int64_t>(bestY)};
}

TPoint Snap(const TVertex& v, const TFrame& frame) {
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
bool Spike(const TPoint& a, const TPoint& b, const TPoint& c) {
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

// Vertices from, from ± 1, ... to of a circle of `steps`, each handed to use(x, y). The ends,
// which the neighbouring sectors share, and every 64th are worked out from their angle; those
// between by turning the one before through one step, which lands within 1e-8 of a unit of the
// same place at a fraction of the cost of a sine and a cosine.
template <typename TUse>
void ForEachArcVertex(double aim, std::int64_t from, std::int64_t to, std::int64_t steps,
                      TUse&& use) {
  const std::int64_t direction = to >= from ? 1 : -1;
  const double turn = 2 * std::numbers::pi / static_cast<double>(steps * direction);
  const double c = std::cos(turn), s = std::sin(turn);
  double x = 0, y = 0;
  int sinceExact = 0;
  for (std::int64_t j = from;; j += direction) {
    if (j == from || j == to || ++sinceExact == 64) {
      const double angle =
          2 * std::numbers::pi * static_cast<double>(j % steps) / static_cast<double>(steps);
      x = aim * std::cos(angle);
      y = aim * std::sin(angle);
      sinceExact = 0;
    } else {
      const double before = x;
      x = before * c - y * s;
      y = before * s + y * c;
    }
    use(x, y);
    if (j == to) break;
  }
}

// The arcs of one sector of a planned zone, outer first, then the inner one backwards or the
// centre: use(x, y, r, aim) for each vertex, r 0 for the centre.
template <typename TUse>
void ForEachSectorVertex(const TPlan& plan, std::int64_t sector, TUse&& use) {
  const auto arc = [&](double r, double aim, std::int64_t from, std::int64_t to,
                       std::int64_t steps) {
    ForEachArcVertex(aim, from, to, steps, [&](double x, double y) { use(x, y, r, aim); });
  };
  const std::int64_t k = plan.Sectors;
  if (plan.Inner == 0 && k == 1) {
    arc(plan.Outer, plan.OuterAim, 0, plan.OuterSteps - 1, plan.OuterSteps);
    return;
  }
  const std::int64_t outerPer = plan.OuterSteps / k;
  const std::int64_t innerPer = plan.InnerSteps / k;
  arc(plan.Outer, plan.OuterAim, sector * outerPer, (sector + 1) * outerPer, plan.OuterSteps);
  if (plan.Inner == 0) {
    use(0.0, 0.0, 0.0, 0.0);
  } else {
    arc(plan.Inner, plan.InnerAim, (sector + 1) * innerPer, sector * innerPer, plan.InnerSteps);
  }
}

// A polygon's grid points as they come: a point equal to the one before is left out and,
// against a frame, a spike is taken out as soon as the point after it comes.
class TGridPolygon {
 public:
  explicit TGridPolygon(bool clipped) : Clipped_(clipped) {}

  void Clear() { Count_ = 0; }
  // Inline, and the point as two numbers: a point handed over in memory costs the processor a
  // stall on every vertex.
  [[gnu::always_inline]] void Add(std::int64_t x, std::int64_t y) {
    if (Clipped_) {
      while (Count_ >= 2 && Spike(Points_[Count_ - 2], Points_[Count_ - 1], {x, y})) --Count_;
    }
    if (Count_ > 0 && Points_[Count_ - 1][0] == x && Points_[Count_ - 1][1] == y) return;
    if (Count_ == Points_.size()) Grow();
    Points_[Count_][0] = x;
    Points_[Count_][1] = y;
    ++Count_;
  }
  void Add(const TPoint& p) { Add(p[0], p[1]); }
  // The polygon closed: without the last points where they repeat the first, nor (against a
  // frame) spikes about its start.
  std::span<const TPoint> Close() {
    while (Count_ > 1 && Points_[0] == Points_[Count_ - 1]) --Count_;
    while (Clipped_ && Count_ >= 3) {
      if (Spike(Points_[Count_ - 2], Points_[Count_ - 1], Points_[0])) {
        --Count_;
      } else if (Spike(Points_[Count_ - 1], Points_[0], Points_[1])) {
        Points_.erase(Points_.begin());
        --Count_;
      } else {
        break;
      }
    }
    return {Points_.data(), Count_};
  }

 private:
  [[gnu::noinline]] void Grow() { Points_.resize(std::max<std::size_t>(256, 2 * Count_)); }

  bool Clipped_;
  // The first Count_ are the polygon's; the rest is room.
  std::vector<TPoint> Points_;
  std::size_t Count_ = 0;
};

// The vertices of a polygon clipped to the frame (when it is clipped) and put on the grid.
void SnapPolygon(std::vector<TVertex> polygon, bool clipped, const TFrame& frame,
                 TGridPolygon& into) {
  if (clipped) polygon = Clip(std::move(polygon), frame);
  into.Clear();
  for (const TVertex& v : polygon) into.Add(Snap(v, frame));
}

// The grid points of a sector of a planned zone, as SnapPolygon would give them, without the
// vertices in between: the frame's clip leaves a polygon within it as it was, and a vertex on
// no frame edge goes on its circle. False, with `into` left to be cleared, if a vertex lies
// outside the frame (a null frame: the plate lies within it).
bool SectorGridPoints(const TPlan& plan, std::int64_t sector, const TFrame* frame,
                      TGridPolygon& into) {
  // A class rather than a lambda, to have it inline in the loops over the arcs: a call for each
  // vertex costs as much as a third of the work on it.
  struct TToGrid {
    TGridPolygon& Into;
    const TFrame* Frame;
    bool Inside = true;
    [[gnu::always_inline]] void operator()(double x, double y, double r, double aim) {
      if (Frame) {
        const auto& e = Frame->Edge;
        Inside = Inside && x >= e[0] && x <= e[1] && y >= e[2] && y <= e[3];
      }
      if (r > 0) {
        const TPoint p = OnCircle(x, y, aim);
        Into.Add(p[0], p[1]);
      } else {
        Into.Add(std::llround(x), std::llround(y));
      }
    }
  };
  into.Clear();
  TToGrid toGrid{into, frame};
  ForEachSectorVertex(plan, sector, toGrid);
  return toGrid.Inside;
}

// The same sector's vertices before the frame clips them.
std::vector<TVertex> SectorPolygon(const TPlan& plan, std::int64_t sector) {
  std::vector<TVertex> polygon;
  ForEachSectorVertex(plan, sector, [&](double x, double y, double r, double aim) {
    polygon.push_back({x, y, r, aim, 0});
  });
  return polygon;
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

  gds.Flush(out);

  // The polygons, in batches of about BatchVertices vertices: a sector of a zone or a piece of a
  // plate with struts each. The batches are made on worker threads, each in a slot of its own,
  // and written in order, so the file is the same whatever the threads.
  struct TItem {
    std::size_t Index;    // the plan, or the piece among the clear pieces, then the struts'
    std::int64_t Sector;  // the plan's sector; -1 for a piece
  };
  std::vector<TItem> items;
  std::vector<std::size_t> batchEnds;
  std::int64_t batchVertices = 0;
  const auto add = [&](TItem item, std::int64_t vertices) {
    items.push_back(item);
    batchVertices += vertices;
    if (batchVertices >= BatchVertices) {
      batchEnds.push_back(items.size());
      batchVertices = 0;
    }
  };
  for (std::size_t p = 0; p < plans.size(); ++p) {
    const std::int64_t per = PlannedVertices(plans[p]) / plans[p].Sectors + 1;
    for (std::int64_t sector = 0; sector < plans[p].Sectors; ++sector) add({p, sector}, per);
  }
  const std::size_t pieces = planned.Pieces.size() + planned.StrutPieces.size();
  for (std::size_t i = 0; i < pieces; ++i) add({i, -1}, PieceVertices);
  if (batchVertices > 0) batchEnds.push_back(items.size());

  struct TSlot {
    TGdsStream Stream;
    TGridPolygon Grid;
    TVectorStats Stats;
  };
  const int threads = detail::WorkThreads(options.Threads);
  std::vector<TSlot> slots;
  for (std::size_t i = 0; i < (threads > 1 ? 2 * static_cast<std::size_t>(threads) : 1); ++i) {
    slots.push_back({{}, TGridPolygon(clipped), {}});
  }
  const TGdsPlanner planner(planned.Tolerance, clipped, options.MaxVertices);
  const std::int64_t most = options.MaxVertices - (clipped ? ClipReserve : 0);
  const auto polygon = [&](TSlot& slot, std::int16_t layer, std::int16_t dataType) {
    const std::span<const TPoint> points = slot.Grid.Close();
    if (points.size() < 3) return;
    if (static_cast<std::int64_t>(points.size()) > options.MaxVertices) {
      throw EVectorError("internal error: a clipped polygon exceeds the most vertices asked for");
    }
    slot.Stream.Empty(rtBoundary);
    slot.Stream.Int16(rtLayer, layer);
    slot.Stream.Int16(rtDataType, dataType);
    slot.Stream.Points(points);
    slot.Stream.Empty(rtEndEl);
    ++slot.Stats.Polygons;
    slot.Stats.Vertices += static_cast<std::int64_t>(points.size());
  };
  const auto make = [&](std::size_t batch, std::size_t place) {
    TSlot& slot = slots[place];
    slot.Stats = {};
    for (std::size_t i = batch == 0 ? 0 : batchEnds[batch - 1]; i < batchEnds[batch]; ++i) {
      const TItem& item = items[i];
      if (item.Sector >= 0) {
        const TPlan& plan = plans[item.Index];
        // Most sectors lie within the frame, or there is none: their grid points come straight
        // from the arcs. The rest are clipped first.
        if (!SectorGridPoints(plan, item.Sector, clipped ? &frame : nullptr, slot.Grid)) {
          SnapPolygon(SectorPolygon(plan, item.Sector), clipped, frame, slot.Grid);
        }
        const bool zone = item.Index < planned.ZonePlans;
        // An etch layer's zones on the zones' layer + its index; the stop on the zones' layer.
        polygon(slot,
                static_cast<std::int16_t>(options.Layer +
                                          (zone ? planned.LayerOffsets[item.Index] : 0)),
                zone ? options.DataType : GdsStopDataType(options));
        continue;
      }
      const bool strut = item.Index >= planned.Pieces.size();
      const detail::TPiece& piece = strut ? planned.StrutPieces[item.Index - planned.Pieces.size()]
                                          : planned.Pieces[item.Index];
      const std::int16_t dataType = strut ? GdsStrutDataType(options) : options.DataType;
      const double r = piece.Outer;
      const auto& [x0, x1, y0, y1] = frame.Edge;
      // Pieces of an off-axis part's bars that miss its frame draw nothing.
      if (clipped && (x1 <= -r || x0 >= r || y1 <= -r || y0 >= r)) continue;
      // One that the frame cuts is cut quadrant by quadrant about the centre first, so that
      // the frame leaves one polygon of each part, never two joined by a bridge.
      const bool quartered = clipped && !(x0 <= -r && r <= x1 && y0 <= -r && r <= y1);
      for (std::vector<TVertex>& part : SplitPiece(piece, planner, most)) {
        if (!quartered) {
          SnapPolygon(std::move(part), clipped, frame, slot.Grid);
          polygon(slot, options.Layer, dataType);
          continue;
        }
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
          const double from = std::numbers::pi / 2 * quadrant;
          std::vector<TVertex> quarter =
              ClipToRay(ClipToRay(part, from, true), from + std::numbers::pi / 2, false);
          if (quarter.size() < 3) continue;
          SnapPolygon(std::move(quarter), clipped, frame, slot.Grid);
          polygon(slot, options.Layer, dataType);
        }
      }
    }
  };
  TVectorStats stats;
  const auto write = [&](std::size_t batch, std::size_t place) {
    TSlot& slot = slots[place];
    slot.Stream.Flush(out);
    // A full disk ends the writing here, not after the whole plate.
    detail::CheckStream(out);
    stats.Polygons += slot.Stats.Polygons;
    stats.Vertices += slot.Stats.Vertices;
    for (std::size_t i = batch == 0 ? 0 : batchEnds[batch - 1]; i < batchEnds[batch]; ++i) {
      const TItem& item = items[i];
      if (item.Sector < 0 || item.Sector + 1 < plans[item.Index].Sectors) continue;
      done += PlannedVertices(plans[item.Index]);
      if (progress) {
        progress(static_cast<double>(done) / static_cast<double>(std::max<std::int64_t>(total, 1)));
      }
    }
  };
  detail::MakeInOrder(batchEnds.size(), threads, slots.size(), make, write);
  // The crosses and the label: their polygons inside the frame, vertices on the database grid.
  TGridPolygon outline(false);
  for (const auto& [kind, polygons] : {std::pair{GdsMarksDataType(options), &layout.Marks},
                                       std::pair{GdsLabelDataType(options), &layout.Label}}) {
    for (const TZoneLayout::TPolygon& drawn : *polygons) {
      outline.Clear();
      for (const auto& [x, y] : drawn) {
        outline.Add(std::llround((x - layout.CentreX) * planned.Scale),
                    std::llround((layout.CentreY - y) * planned.Scale));
      }
      const std::span<const TPoint> points = outline.Close();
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
