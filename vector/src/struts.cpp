#include "struts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessarin::vector::detail {
namespace {

struct TBars {
  double Count;
  double Half;
  double Share;  // π/N, half the angle between neighbouring bars
  double Meet;   // c: where the edges of neighbouring bars meet
};

TBars BarsOf(const TStrutSet& s) {
  const auto n = static_cast<double>(s.Count);
  const double share = std::numbers::pi / n;
  return {n, s.Width / 2, share, s.Width / 2 / std::sin(share)};
}

std::array<double, 2> Polar(double r, double angle) {
  return {r * std::cos(angle), r * std::sin(angle)};
}

// The band between the bars k and k + 1, for every k.
std::vector<TPiece> Gaps(const TBars& bars, double inner, double outer) {
  std::vector<TPiece> pieces;
  if (!(outer > bars.Meet)) return pieces;
  const double outerHalf = std::asin(bars.Half / outer);
  for (int k = 0; k < static_cast<int>(bars.Count); ++k) {
    const double from = 2 * bars.Share * k;
    const double to = from + 2 * bars.Share;
    TPiece piece;
    piece.Outer = outer;
    piece.OuterFrom = from + outerHalf;
    piece.OuterTo = to - outerHalf;
    if (inner > bars.Meet) {
      const double innerHalf = std::asin(bars.Half / inner);
      piece.Inner = inner;
      piece.InnerFrom = from + innerHalf;
      piece.InnerTo = to - innerHalf;
    } else {
      piece.InnerPoint = Polar(bars.Meet, from + bars.Share);
    }
    pieces.push_back(piece);
  }
  return pieces;
}

// The band within bar k, for every k, each within its own sector of 2π/N about its ray.
std::vector<TPiece> Within(const TBars& bars, double inner, double outer) {
  std::vector<TPiece> pieces;
  auto half = [&](double r) { return r <= bars.Meet ? bars.Share : std::asin(bars.Half / r); };
  for (int k = 0; k < static_cast<int>(bars.Count); ++k) {
    const double ray = 2 * bars.Share * k;
    TPiece piece;
    piece.Outer = outer;
    piece.OuterFrom = ray - half(outer);
    piece.OuterTo = ray + half(outer);
    if (inner > 0) {
      piece.Inner = inner;
      piece.InnerFrom = ray - half(inner);
      piece.InnerTo = ray + half(inner);
    } else {
      piece.InnerPoint = std::array<double, 2>{0, 0};
    }
    if (inner < bars.Meet && bars.Meet < outer) {
      piece.LeftSide.push_back(Polar(bars.Meet, ray + bars.Share));
      piece.RightSide.push_back(Polar(bars.Meet, ray - bars.Share));
    }
    pieces.push_back(piece);
  }
  return pieces;
}

}  // namespace

TBandPieces BandPieces(const TZoneLayout& layout, double inner, double outer, bool clear) {
  TBandPieces band;
  if (!layout.Struts) {
    band.Whole = clear;
    return band;
  }
  const TBars bars = BarsOf(*layout.Struts);
  if (!layout.Struts->AcrossOpaque) {
    if (clear) {
      band.Clear = Gaps(bars, inner, outer);
      band.Struts = Within(bars, inner, outer);
    }
    return band;
  }
  band.Whole = clear;
  // The bars run from the stop's edge, which lies in the first opaque band.
  const double from = std::max(inner, layout.StopRadius.value_or(0));
  if (!clear && outer > from) {
    band.Clear = Within(bars, from, outer);
    band.Struts = band.Clear;
  }
  return band;
}

}  // namespace tessarin::vector::detail
