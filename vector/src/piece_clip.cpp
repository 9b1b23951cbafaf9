/*
 * Turns a strut piece into a closed outline of arcs and straight edges, then cuts it to a
 * rectangle about the plate's centre. ClipPiece builds the whole outline once and splits the
 * rectangle by quadrant. For each quadrant it passes a copy of the outline through ClipSide once
 * per finite side, each pass taking the previous pass's output. ClipSide splits each edge where it
 * crosses the line, keeps the inside pieces and joins gaps with straight bridges along the line,
 * so each result stays closed.
 */
#include "piece_clip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tessarin::vector::detail {
namespace {

using TPoint = std::array<double, 2>;

TPoint Polar(double r, double angle) {
  return {r * std::cos(angle), r * std::sin(angle)};
}

// Each straight edge starts where the previous edge ended, so the outer arc must be pushed first.
// The last line returns to the outer arc's start, which closes the loop.
TOutline OutlineOf(const TPiece& piece) {
  TOutline outline;
  const auto line = [&](const TPoint& to) {
    TOutlineEdge e;
    e.A = outline.back().B;
    e.B = to;
    outline.push_back(e);
  };
  const auto arc = [&](double r, double from, double to, const TPoint& start) {
    TOutlineEdge e;
    e.Arc = true;
    e.R = r;
    e.From = from;
    e.To = to;
    e.A = start;
    e.B = Polar(r, to);
    outline.push_back(e);
  };
  arc(piece.Outer, piece.OuterFrom, piece.OuterTo, Polar(piece.Outer, piece.OuterFrom));
  for (const auto& p : piece.LeftSide) line(p);
  if (piece.InnerPoint) {
    line(*piece.InnerPoint);
  } else {
    line(Polar(piece.Inner, piece.InnerTo));
    arc(piece.Inner, piece.InnerTo, piece.InnerFrom, outline.back().B);
  }
  for (const auto& p : piece.RightSide) line(p);
  line(outline.front().A);
  return outline;
}

// The part of an outline on one side of the line x = at (vertical) or y = at: each edge cut
// where it crosses the line, the pieces inside kept, and the line itself between where the
// outline leaves and where it comes back.
TOutline ClipSide(const TOutline& outline, bool vertical, double at, bool keepAbove) {
  const auto coordinate = [&](const TPoint& p) { return vertical ? p[0] : p[1]; };
  const auto inside = [&](const TPoint& p) {
    return keepAbove ? coordinate(p) >= at : coordinate(p) <= at;
  };
  // A point on the line: exactly on it across, the other coordinate as given.
  const auto onLine = [&](double other) {
    return vertical ? TPoint{at, other} : TPoint{other, at};
  };
  TOutline kept;
  const auto keep = [&](const TOutlineEdge& e) {
    // An edge with equal ends is dropped unless it is an arc sweeping more than one radian, which
    // with equal ends is a whole circle rather than a point.
    if (e.A == e.B && !(e.Arc && std::fabs(e.To - e.From) > 1)) return;
    // A gap means the outline left the kept side here; the bridge runs along the clip line from
    // where it left to where it comes back.
    if (!kept.empty() && kept.back().B != e.A) {
      TOutlineEdge bridge;
      bridge.A = kept.back().B;
      bridge.B = e.A;
      kept.push_back(bridge);
    }
    kept.push_back(e);
  };
  for (const TOutlineEdge& edge : outline) {
    if (!edge.Arc) {
      const double ca = coordinate(edge.A) - at, cb = coordinate(edge.B) - at;
      // Only a strict crossing splits the edge; an end lying exactly on the line counts as inside.
      // For example, ca = -1 and cb = 3 give t = 0.25.
      if ((ca < 0 && cb > 0) || (ca > 0 && cb < 0)) {
        const double t = ca / (ca - cb);
        const double other = vertical ? edge.A[1] + t * (edge.B[1] - edge.A[1])
                                      : edge.A[0] + t * (edge.B[0] - edge.A[0]);
        const TPoint cut = onLine(other);
        TOutlineEdge first = edge, second = edge;
        first.B = cut;
        second.A = cut;
        if (inside(edge.A)) keep(first);
        if (inside(edge.B)) keep(second);
      } else if (inside(edge.A) && inside(edge.B)) {
        keep(edge);
      }
      continue;
    }
    // The angles in the arc's sweep where its circle crosses the line.
    std::vector<double> cuts;
    // For x = at the circle meets the line at ±acos(at/R); for y = at it meets it at asin(at/R)
    // and π − asin(at/R). Each root is shifted by whole turns into the sweep, and only angles
    // strictly inside it are kept. For example, R = 1, at = 0 and a sweep from 0 to π give the
    // single cut π/2.
    if (std::fabs(at) < edge.R) {
      const double base = vertical ? std::acos(at / edge.R) : std::asin(at / edge.R);
      const double lo = std::min(edge.From, edge.To), hi = std::max(edge.From, edge.To);
      for (const double root : {base, vertical ? -base : std::numbers::pi - base}) {
        const double turn = 2 * std::numbers::pi;
        for (double a = root + turn * std::floor((lo - root) / turn); a < hi; a += turn) {
          if (a > lo) cuts.push_back(a);
        }
      }
    }
    std::sort(cuts.begin(), cuts.end());
    // Cuts are taken in the arc's own direction, so a clockwise inner arc is split starting from
    // its From end.
    if (edge.To < edge.From) std::reverse(cuts.begin(), cuts.end());
    double from = edge.From;
    TPoint start = edge.A;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
      TOutlineEdge part = edge;
      part.From = from;
      part.A = start;
      if (i < cuts.size()) {
        part.To = cuts[i];
        const TPoint p = Polar(edge.R, cuts[i]);
        // The cut point is set exactly on the line, so bridges that meet it there join without a
        // gap.
        part.B = onLine(vertical ? p[1] : p[0]);
      }
      // A piece's ends may lie on the line, so its midpoint angle decides which side it is on; the
      // last piece keeps the arc's own To and B.
      const double middle = (part.From + part.To) / 2;
      if (inside(Polar(edge.R, middle))) keep(part);
      from = part.To;
      start = part.B;
    }
  }
  if (!kept.empty() && kept.back().B != kept.front().A) {
    TOutlineEdge bridge;
    bridge.A = kept.back().B;
    bridge.B = kept.front().A;
    kept.push_back(bridge);
  }
  // A result of fewer than two edges is returned as empty, which stops the remaining passes in
  // ClipPiece.
  if (kept.size() < 2) kept.clear();
  return kept;
}

}  // namespace

std::vector<TOutline> ClipPiece(const TPiece& piece, const TClipRect& rect) {
  std::vector<TOutline> parts;
  const TOutline whole = OutlineOf(piece);
  const double r = piece.Outer;
  // The rectangle misses the square holding the outer circle, so no part of the piece can lie in
  // it.
  if (rect.X1 <= -r || rect.X0 >= r || rect.Y1 <= -r || rect.Y0 >= r) return parts;
  constexpr double Far = std::numeric_limits<double>::infinity();
  // The four quadrants about the centre, counter-clockwise from x ≥ 0, y ≥ 0; an infinite bound
  // leaves that side to the rectangle.
  for (const auto& [qx0, qx1, qy0, qy1] :
       {std::array{0.0, Far, 0.0, Far}, std::array{-Far, 0.0, 0.0, Far},
        std::array{-Far, 0.0, -Far, 0.0}, std::array{0.0, Far, -Far, 0.0}}) {
    const TClipRect cut{std::max(rect.X0, qx0), std::min(rect.X1, qx1), std::max(rect.Y0, qy0),
                        std::min(rect.Y1, qy1)};
    if (!(cut.X0 < cut.X1 && cut.Y0 < cut.Y1)) continue;
    TOutline part = whole;
    // Each side is given as (vertical, (position, keep at or above)), meaning x ≥ X0, x ≤ X1, y ≥
    // Y0 and y ≤ Y1.
    const std::array sides{
        std::pair{true, std::pair{cut.X0, true}}, std::pair{true, std::pair{cut.X1, false}},
        std::pair{false, std::pair{cut.Y0, true}}, std::pair{false, std::pair{cut.Y1, false}}};
    for (const auto& [vertical, side] : sides) {
      if (part.empty()) break;
      // An infinite side is a quadrant bound the rectangle did not tighten, and cutting there
      // would remove nothing.
      if (std::isinf(side.first)) continue;
      part = ClipSide(part, vertical, side.first, side.second);
    }
    if (!part.empty()) parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace tessarin::vector::detail
