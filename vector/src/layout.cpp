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
  } else if (plate.Window) {
    // Drawn only as geometry, in a window centred on the frame.
    layout.Width = (*plate.Window)[0];
    layout.Height = (*plate.Window)[1];
    layout.CentreX = layout.Width / 2;
    layout.CentreY = layout.Height / 2;
  } else {
    // Drawn only as geometry: the square that the aperture just fills.
    const double radius = plate.ApertureRadius.value_or(0);
    layout.Width = layout.Height = 2 * radius;
    layout.CentreX = layout.CentreY = radius;
  }
  if (plate.Axis) {
    // The axis off the frame's centre, y up on the plate and down on the page.
    layout.CentreX += (*plate.Axis)[0];
    layout.CentreY -= (*plate.Axis)[1];
  }
  layout.ApertureRadius = plate.ApertureRadius;
  const double reach = layout.Reach();
  const optics::TZoneSet zones = optics::BoundaryRadii(plate.Design, reach);
  layout.Radii = zones.Radii;
  layout.CentreClear = zones.CentreClear;
  double nearest = 0;
  if (optics::DrawsPart(plate)) {
    // Circles that do not reach into the frame draw nothing: they are left out, the state
    // inside the first that does taken from the zones they bound.
    nearest = optics::DrawnPart(plate).Nearest;
    const auto inside = std::upper_bound(layout.Radii.begin(), layout.Radii.end(), nearest);
    if ((inside - layout.Radii.begin()) % 2 != 0) layout.CentreClear = !layout.CentreClear;
    layout.Radii.erase(layout.Radii.begin(), inside);
  }
  // Metres to millimetres, the drawing unit.
  for (double* value : {&layout.Width, &layout.Height, &layout.CentreX, &layout.CentreY}) {
    *value *= 1e3;
  }
  if (layout.ApertureRadius) *layout.ApertureRadius *= 1e3;
  // A stop that does not reach into the frame does not appear.
  if (plate.Design.CentralStop / 2 > nearest)
    layout.StopRadius = plate.Design.CentralStop / 2 * 1e3;
  for (double& r : layout.Radii) r *= 1e3;
  for (int b = 0; b < optics::EtchLayers(plate.Design); ++b) {
    const optics::TZoneSet set = optics::EtchLayerRadii(plate.Design, b, reach);
    TZoneLayout::TEtchLayer layer{std::int64_t{1} << b, set.Radii, set.CentreClear};
    for (double& r : layer.Radii) r *= 1e3;
    // Layer 0 changes at every step: its radii are every level boundary.
    if (b == 0) {
      layout.Radii = layer.Radii;
      layout.CentreClear = layer.CentreClear;
    }
    layout.Layers.push_back(std::move(layer));
  }
  if (plate.Design.Struts > 0) {
    layout.Struts = TStrutSet{plate.Design.Struts, plate.Design.StrutWidth * 1e3,
                              plate.Design.StrutsAcrossOpaque};
  }
  // Metres about the axis, y up, to millimetres on the page, y down.
  const auto onPage = [&](const std::vector<optics::TOutline>& outlines) {
    std::vector<TZoneLayout::TPolygon> polygons;
    for (const optics::TOutline& outline : outlines) {
      TZoneLayout::TPolygon polygon;
      for (const auto& [x, y] : outline) {
        polygon.push_back({layout.CentreX + x * 1e3, layout.CentreY - y * 1e3});
      }
      polygons.push_back(std::move(polygon));
    }
    return polygons;
  };
  layout.Marks = onPage(plate.Marks.Marks);
  layout.Label = onPage(plate.Marks.Label);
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
