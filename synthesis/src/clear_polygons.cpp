#include "clear_polygons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessarin::synthesis::detail {

void SetPixel(uint8_t* row, int64_t x, TPixelFormat format, bool clear, double level) {
  switch (format) {
    case pf1bit: {
      const auto bit = static_cast<uint8_t>(0x80U >> (x & 7));
      uint8_t& byte = row[x >> 3];
      byte = static_cast<uint8_t>(clear ? byte | bit : byte & ~bit);
      return;
    }
    case pf8bit:
      row[x] = static_cast<uint8_t>(level);
      return;
    case pf16bit: {
      const auto value = static_cast<uint16_t>(level);
      std::memcpy(row + 2 * x, &value, sizeof value);
      return;
    }
    case pf32float: {
      const auto value = static_cast<float>(level);
      std::memcpy(row + 4 * x, &value, sizeof value);
      return;
    }
  }
}

TClearPolygons::TClearPolygons(const TZonePlatePattern& p, TPixelFormat format, TLevelRule levels)
    : Width_(p.Width), Format_(format) {
  if (!p.Physical || p.Sweep) return;
  Level_ = format == pf32float ? 1.0 : std::trunc(levels.Scale + levels.Mid);
  for (const auto& points : p.Physical->Clear) {
    if (points.size() < 3) continue;
    TPolygon polygon{points, INFINITY, -INFINITY};
    for (const auto& point : points) {
      polygon.Top = std::min(polygon.Top, point[1]);
      polygon.Bottom = std::max(polygon.Bottom, point[1]);
    }
    Polygons_.push_back(std::move(polygon));
  }
}

void TClearPolygons::Apply(int64_t y, uint8_t* row) const {
  const auto v = static_cast<double>(y);
  std::vector<double> crossings;
  for (const TPolygon& polygon : Polygons_) {
    if (v < polygon.Top || v > polygon.Bottom) continue;
    // The row's sample line crosses the edges; between pairs of crossings lies the inside.
    crossings.clear();
    const std::size_t n = polygon.Points.size();
    for (std::size_t i = 0; i < n; ++i) {
      const auto& a = polygon.Points[i];
      const auto& b = polygon.Points[(i + 1) % n];
      if ((a[1] <= v) == (b[1] <= v)) continue;
      crossings.push_back(a[0] + (v - a[1]) / (b[1] - a[1]) * (b[0] - a[0]));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const double from = std::max(0.0, std::ceil(crossings[i]));
      const double to = std::min(static_cast<double>(Width_ - 1), std::floor(crossings[i + 1]));
      for (auto x = static_cast<int64_t>(from); x <= static_cast<int64_t>(to); ++x) {
        SetPixel(row, x, Format_, true, Level_);
      }
    }
  }
}

}  // namespace tessarin::synthesis::detail
