#pragma once

// Two two-tone pictures of one mask (our raster and a reader's rasterisation of a vector file)
// compared where they must agree: away from the edges the mask draws, where a reader's rounding
// of an edge to its pixels is its own business.
#include <algorithm>
#include <cmath>
#include <vector>

namespace tessarin::test {

struct TEdgeComparison {
  int Compared = 0;
  int Wrong = 0;  // pixels clear in one picture and opaque in the other
};

// The pixel (x, y) of a width × height picture lies rho pixels from the axis; `RasterClear`
// says what our raster holds there.
struct TComparedPixel {
  int X = 0;
  int Y = 0;
  double Rho = 0;
  bool RasterClear = false;
};

// Compares the pixels whose centres lie farther than one pixel from every radius in `edges`
// (sorted, in pixels about the axis at (ax, ay), in pixel coordinates of sample centres).
// `rasterClear(x, y)` and `maskClear(x, y)` read the two pictures; `keep(pixel)` may leave more
// pixels out (a strut's edge, say) by returning false, and may tally what it sees.
template <typename TRaster, typename TMask, typename TKeep>
TEdgeComparison CompareAwayFromEdges(int width, int height, const std::vector<double>& edges,
                                     double ax, double ay, TRaster rasterClear, TMask maskClear,
                                     TKeep keep) {
  TEdgeComparison result;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double rho = std::hypot(x - ax, y - ay);
      const auto above = std::lower_bound(edges.begin(), edges.end(), rho);
      if (above != edges.end() && *above - rho <= 1) continue;
      if (above != edges.begin() && rho - *(above - 1) <= 1) continue;
      const bool clear = rasterClear(x, y);
      if (!keep(TComparedPixel{x, y, rho, clear})) continue;
      ++result.Compared;
      if (clear != maskClear(x, y)) ++result.Wrong;
    }
  }
  return result;
}

template <typename TRaster, typename TMask>
TEdgeComparison CompareAwayFromEdges(int width, int height, const std::vector<double>& edges,
                                     double ax, double ay, TRaster rasterClear, TMask maskClear) {
  return CompareAwayFromEdges(width, height, edges, ax, ay, rasterClear, maskClear,
                              [](const TComparedPixel&) { return true; });
}

}  // namespace tessarin::test
