#include "strut_mask.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "clear_polygons.h"

namespace tessarin::synthesis::detail {

TStrutMask::TStrutMask(const TZonePlatePattern& p, TPixelFormat format, TLevelRule levels)
    : CentreX_(p.CentreX), CentreY_(p.CentreY), Width_(p.Width), Format_(format) {
  if (!p.Physical || p.Physical->Struts <= 0 || p.Sweep) return;
  const TPhysicalScale& s = *p.Physical;
  const double pitch = s.Pitch;
  Half_ = s.StrutWidth / 2 / pitch;
  const double stop = s.StopRadius / pitch;
  Stop2_ = stop * stop;
  const double aperture = s.ApertureRadius ? *s.ApertureRadius / pitch : INFINITY;
  Aperture2_ = aperture * aperture;
  Clear_ = s.StrutsClear;
  // As the stop takes the kernels' "outside" value: 0, mid-grey, in greyscale; a clear bar
  // takes the brightest value, 1.
  const double value = Clear_ ? 1.0 : 0.0;
  Level_ = format == pf32float ? value : std::trunc(value * levels.Scale + levels.Mid);
  const auto n = static_cast<double>(s.Struts);
  for (int64_t k = 0; k < s.Struts; ++k) {
    const double angle = 2 * std::numbers::pi * static_cast<double>(k) / n;
    Bars_.push_back({std::cos(angle), std::sin(angle)});
  }
}

// du across the frame, dv up it, from the centre in pixels.
bool TStrutMask::Inside(double du, double dv) const {
  const double r2 = du * du + dv * dv;
  if (r2 < Stop2_ || r2 > Aperture2_) return false;
  return std::any_of(Bars_.begin(), Bars_.end(), [&](const TBar& b) {
    return du * b.Cos + dv * b.Sin >= 0 && std::fabs(dv * b.Cos - du * b.Sin) <= Half_;
  });
}

void TStrutMask::Set(uint8_t* row, int64_t x) const {
  SetPixel(row, x, Format_, Clear_, Level_);
}

void TStrutMask::Apply(int64_t y, uint8_t* row) const {
  if (Bars_.empty()) return;
  const double dv = CentreY_ - static_cast<double>(y);
  if (dv * dv > Aperture2_) return;
  const double reach = std::sqrt(Aperture2_ - dv * dv);
  const auto last = static_cast<double>(Width_ - 1);
  for (const TBar& b : Bars_) {
    // The bar's columns on this row, widened by a pixel; each pixel is then tested exactly.
    double lo = -reach, hi = reach;
    if (std::fabs(b.Sin) > 1e-12) {
      const double a = (dv * b.Cos - Half_) / b.Sin, c = (dv * b.Cos + Half_) / b.Sin;
      lo = std::max(lo, std::min(a, c));
      hi = std::min(hi, std::max(a, c));
    } else if (std::fabs(dv) > Half_) {
      continue;
    }
    if (std::fabs(b.Cos) > 1e-12) {
      const double start = -dv * b.Sin / b.Cos;
      if (b.Cos > 0)
        lo = std::max(lo, start);
      else
        hi = std::min(hi, start);
    }
    if (lo > hi + 2) continue;
    const double from = std::clamp(std::floor(lo + CentreX_) - 1, 0.0, last);
    const double to = std::clamp(std::ceil(hi + CentreX_) + 1, 0.0, last);
    for (auto x = static_cast<int64_t>(from); x <= static_cast<int64_t>(to); ++x) {
      if (Inside(static_cast<double>(x) - CentreX_, dv)) Set(row, x);
    }
  }
}

}  // namespace tessarin::synthesis::detail
