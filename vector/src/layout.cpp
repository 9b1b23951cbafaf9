#include "tessarin/vector/layout.h"

#include <algorithm>
#include <cmath>

namespace tessarin::vector {
namespace {

double FarthestCorner(double width, double height, double cx, double cy) {
  const double dx = std::max(std::fabs(cx), std::fabs(width - cx));
  const double dy = std::max(std::fabs(cy), std::fabs(height - cy));
  return std::hypot(dx, dy);
}

}  // namespace

double TZoneLayout::Reach() const {
  const double corner = FarthestCorner(Width, Height, CentreX, CentreY);
  return ApertureRadius ? std::min(*ApertureRadius, corner) : corner;
}

double TZoneLayout::OutermostZoneWidth() const {
  if (Radii.empty()) return Reach();
  const double last = Radii.size() == 1 ? Radii[0] : Radii.back() - Radii[Radii.size() - 2];
  // A plate of N zones ends at boundary N, which the radii leave out as the aperture: that
  // zone is the outermost. A ring past the last boundary narrower than half a zone is a part
  // of one, not a zone.
  if (ApertureRadius && *ApertureRadius - Radii.back() >= last / 2) {
    return std::min(last, *ApertureRadius - Radii.back());
  }
  return last;
}

TZoneLayout LayoutFromPlate(const optics::TPlate& plate) {
  const double pitch = plate.Design.Pitch;
  TZoneLayout layout;
  layout.Unit = duMillimetre;
  layout.MetresPerUnit = 1e-3;
  if (pitch > 0) {
    layout.Width = static_cast<double>(plate.Width) * pitch;
    layout.Height = static_cast<double>(plate.Height) * pitch;
    layout.CentreX = (static_cast<double>(plate.Width / 2) + 0.5) * pitch;
    layout.CentreY = (static_cast<double>(plate.Height / 2) + 0.5) * pitch;
  } else {
    // Drawn only as geometry: the square that the aperture just fills.
    const double radius = plate.ApertureRadius.value_or(0);
    layout.Width = layout.Height = 2 * radius;
    layout.CentreX = layout.CentreY = radius;
  }
  layout.ApertureRadius = plate.ApertureRadius;
  const optics::TZoneSet zones = optics::BoundaryRadii(plate.Design, layout.Reach());
  layout.Radii = zones.Radii;
  layout.CentreClear = zones.CentreClear;
  // Metres to millimetres, the drawing unit.
  for (double* value : {&layout.Width, &layout.Height, &layout.CentreX, &layout.CentreY}) {
    *value *= 1e3;
  }
  if (layout.ApertureRadius) *layout.ApertureRadius *= 1e3;
  if (plate.Design.CentralStop > 0) layout.StopRadius = plate.Design.CentralStop / 2 * 1e3;
  for (double& r : layout.Radii) r *= 1e3;
  return layout;
}

TZoneLayout LayoutFromPixelRules(std::int64_t width, std::int64_t height, double centreX,
                                 double centreY, float period, double phase) {
  TZoneLayout layout;
  layout.Width = static_cast<double>(width);
  layout.Height = static_cast<double>(height);
  // A sample at position u lies in the middle of pixel u, at u + 0.5 on the page.
  layout.CentreX = centreX + 0.5;
  layout.CentreY = centreY + 0.5;
  const optics::TZoneSet zones =
      optics::PixelBoundaryRadii(std::min(width, height), period, phase, layout.Reach());
  layout.Radii = zones.Radii;
  layout.CentreClear = zones.CentreClear;
  return layout;
}

TZoneLayout LayoutFromPixelRules(std::int64_t width, std::int64_t height, float period,
                                 double phase) {
  return LayoutFromPixelRules(width, height, static_cast<double>(width / 2),
                              static_cast<double>(height / 2), period, phase);
}

}  // namespace tessarin::vector
