#include "phase_levels.h"

#include <cmath>
#include <cstring>

namespace tessarin::synthesis::detail {

TPhaseLevels::TPhaseLevels(const TZonePlatePattern& p, TPixelFormat format)
    : CentreX_(p.CentreX), CentreY_(p.CentreY), Width_(p.Width), Format_(format) {
  if (!p.Physical || p.Physical->Levels <= 0 || p.Sweep) return;
  const TPhysicalScale& s = *p.Physical;
  Design_.Wavelength = s.Wavelength;
  Design_.FocalLength = s.FocalLength;
  Design_.Pitch = s.Pitch;
  Design_.Formula = s.Paraxial ? optics::fmParaxial : optics::fmExact;
  Design_.Phase = p.Phase;
  Design_.Levels = s.Levels;
  const double stop = s.StopRadius / s.Pitch;
  Stop2_ = stop * stop;
  const double aperture = s.ApertureRadius ? *s.ApertureRadius / s.Pitch : INFINITY;
  Aperture2_ = aperture * aperture;
  const TLevelMap map = LevelMapOf(p);
  const double span = map.Top - map.Low;
  for (int64_t k = 0; k < s.Levels; ++k) {
    const double grey =
        map.Low + std::round(span * static_cast<double>(k) / static_cast<double>(s.Levels - 1));
    Greys_.push_back(static_cast<uint16_t>(grey));
  }
}

void TPhaseLevels::Apply(int64_t y, uint8_t* row) const {
  if (Greys_.empty()) return;
  const double dv = CentreY_ - static_cast<double>(y);
  for (int64_t x = 0; x < Width_; ++x) {
    const double du = static_cast<double>(x) - CentreX_;
    const double r2 = du * du + dv * dv;
    if (r2 < Stop2_ || r2 > Aperture2_) continue;
    const uint16_t grey =
        Greys_[static_cast<size_t>(optics::PhaseLevelAt(Design_, std::sqrt(r2) * Design_.Pitch))];
    if (Format_ == pf8bit) {
      row[x] = static_cast<uint8_t>(grey);
    } else if (Format_ == pf16bit) {
      std::memcpy(row + 2 * x, &grey, sizeof grey);
    }
  }
}

}  // namespace tessarin::synthesis::detail
