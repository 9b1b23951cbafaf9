#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "tessarin/numbers/number_text.h"
#include "tessarin/optics/design.h"

namespace tessarin::optics {
namespace {

std::string Number(double value, int digits = 6) {
  return numbers::Significant(value, digits);
}

std::string Length(double metres) {
  const TScaledLength scaled = ScaleLength(metres);
  return Number(scaled.Value) + " " + scaled.Unit;
}

// An area in the square of the unit its side would take: 0.0123 mm², 456 µm².
std::string Area(double squareMetres) {
  const TScaledLength side = ScaleLength(std::sqrt(squareMetres));
  return Number(side.Value * side.Value) + " " + side.Unit + "²";
}

double PreviousRadius(const TPhysicalDesign& design, std::int64_t n) {
  return n > FirstBoundary(design) ? BoundaryRadius(design, n - 1) : 0.0;
}

template <typename F>
void ForEachRow(const TPlate& plate, F&& visit) {
  const TPhysicalDesign& design = plate.Design;
  const std::int64_t first = FirstBoundary(design);
  const double extent = PlateExtent(plate);
  const std::int64_t last = LastBoundaryWithin(design, extent);
  // A part cut out by a rectangle lists the boundaries that cross it.
  const double stop =
      std::max(design.CentralStop / 2, DrawsPart(plate) ? DrawnPart(plate).Nearest : 0.0);
  double previous = 0;
  // A bias or a duty moves the boundaries inside the plate with the clear zone beside them:
  // one moved out to the edge or past it ends there, and one at the edge whose clear zone lies
  // beyond stays.
  for (std::int64_t n = FirstDrawnBoundary(design); n <= last; ++n) {
    const double designed = BoundaryRadius(design, n);
    const bool edge = n % 2 == 0 && !(designed < extent);
    const double radius = edge ? designed : std::min(DrawnBoundaryRadius(design, n), extent);
    if (radius <= 0) continue;
    // Boundaries under a central stop are not drawn; the rest keep their numbers.
    if (radius > stop) visit(TZoneRow{n - first + 1, radius, radius - previous, n % 2 != 0});
    previous = radius;
  }
}

// What the report says of a plate out to `extent`: its zones and the figures of its outermost.
struct TFigures {
  std::int64_t First = 0;
  std::int64_t Last = 0;
  double Width = 0;  // the outermost zone's, 0 without a boundary
  std::int64_t Zones() const { return Last - First + 1; }
};

TFigures FiguresWithin(const TPhysicalDesign& design, double extent) {
  TFigures figures;
  figures.First = FirstBoundary(design);
  figures.Last = LastBoundaryWithin(design, extent);
  if (figures.Zones() >= 1) {
    figures.Width = BoundaryRadius(design, figures.Last) - PreviousRadius(design, figures.Last);
  }
  return figures;
}

}  // namespace

std::vector<TZoneRow> ZoneRows(const TPlate& plate) {
  std::vector<TZoneRow> rows;
  ForEachRow(plate, [&](const TZoneRow& row) { rows.push_back(row); });
  return rows;
}

void WriteZoneTable(std::ostream& out, const TPlate& plate) {
  if (plate.Design.Levels > 0) {
    // One row per level boundary, its level inside: the boundaries of the finer design.
    TPlate steps = plate;
    steps.Design = StepDesign(plate.Design);
    const std::int64_t levels = plate.Design.Levels;
    const std::int64_t first = FirstBoundary(steps.Design);
    out << "n,radius_mm,width_mm,level\n";
    ForEachRow(steps, [&](const TZoneRow& row) {
      const std::int64_t n = row.N + first - 1;  // the finer design's own boundary number
      out << row.N << ',' << Number(row.Radius * 1e3, 12) << ',' << Number(row.Width * 1e3, 12)
          << ',' << (((n - 1) % levels) + levels) % levels << '\n';
    });
    return;
  }
  out << "n,radius_mm,width_mm,zone\n";
  ForEachRow(plate, [&](const TZoneRow& row) {
    out << row.N << ',' << Number(row.Radius * 1e3, 12) << ',' << Number(row.Width * 1e3, 12) << ','
        << (row.Clear ? "clear" : "opaque") << '\n';
  });
}

namespace {

std::string Efficiency(double share) {
  return Number(100 * share / (std::numbers::pi * std::numbers::pi));
}

// The duty or bias of two-tone amplitude zones and the first order that follows; a part drawn
// off the axis weighs the zone pairs by their area within it and counts the light on it.
void AmplitudeLines(std::vector<std::string>& lines, const TPhysicalDesign& design,
                    const TFirstOrder& firstOrder, bool part) {
  const std::string efficiency = Number(100 * firstOrder.Efficiency);
  const std::string onPart = part ? ", of the light on the part drawn" : "";
  if (design.Duty) {
    lines.push_back("duty cycle: " + Number(*design.Duty) +
                    " (the clear share of each period of the phase)");
    lines.push_back("first-order efficiency: " + efficiency +
                    " % (sin²(πF)/π², two-tone amplitude plate of duty F" + onPart + ")");
  } else if (design.Bias != 0) {
    lines.push_back("zone-width bias: " + std::string(design.Bias > 0 ? "+" : "−") +
                    Length(std::fabs(design.Bias)) +
                    (design.Bias > 0 ? " (clear zones widened" : " (clear zones narrowed") +
                    ", half on each side)");
    lines.push_back("first-order efficiency: " + efficiency +
                    " % ((mean of sin(πF_k)/π)², F_k the clear share of zone pair k" +
                    (part ? ", each pair weighted by its area in the part" : "") +
                    "; the first-order wave carries " + Number(100 * firstOrder.WavePower) +
                    " %, the mean of sin²(πF_k)/π²)");
  } else {
    lines.push_back("first-order efficiency: " + (part ? Efficiency(1) : efficiency) +
                    " % (1/π², two-tone amplitude plate" + onPart + ")");
  }
}

// The report of a part that a rectangle cuts out of a plate: the zones that cross it, where it
// lies from the axis, and the angle at which it sends its first order to the focus.
std::vector<std::string> PartReport(const TPlate& plate) {
  const TPhysicalDesign& design = plate.Design;
  const TDrawnPart part = DrawnPart(plate);
  std::vector<std::string> lines{
      "wavelength: " + Length(design.Wavelength),
      "focal length: " + Length(design.FocalLength),
      std::string("formula: ") + (design.Formula == fmExact ? "exact" : "paraxial"),
  };
  if (plate.Axis) {
    lines.push_back("off axis: the axis at " + Length((*plate.Axis)[0]) + ", " +
                    Length((*plate.Axis)[1]) + " from the frame's centre (x right, y up)");
  }
  const double stop = design.CentralStop / 2;
  const std::int64_t first = FirstBoundary(design);
  const std::int64_t last = LastBoundaryWithin(design, part.Farthest);
  // The boundaries that cross the part: past its nearest point (and the stop) to its farthest.
  std::int64_t inner = first;
  while (inner <= last && BoundaryRadius(design, inner) <= std::max(part.Nearest, stop)) ++inner;
  const std::int64_t zones = last - inner + 1;
  const TRectangle& box = part.Box;
  lines.push_back("part drawn: " + Length(box.X1 - box.X0) + " × " + Length(box.Y1 - box.Y0) +
                  ", " + Length(part.Nearest) + " to " + Length(part.Farthest) +
                  " from the axis, area " + Number(part.Area * 1e6) + " mm²");
  lines.push_back("zones: " + std::to_string(std::max<std::int64_t>(zones, 0)) +
                  (zones > 0
                       ? " (boundaries " + std::to_string(inner - first + 1) + " to " +
                             std::to_string(last - first + 1) + " of the plate cross the part)"
                       : std::string(" (no boundary crosses the part)")));
  double width = 0;
  if (zones > 0) {
    width = BoundaryRadius(design, last) - PreviousRadius(design, last);
    lines.push_back("outermost zone width: " + Length(width) + " (boundary " +
                    std::to_string(last - first + 1) + ", the narrowest drawn)");
  }
  // A point ρ from the axis sends its first order to the focus at sin θ = ρ ÷ √(ρ² + f²), the
  // λ ÷ 2Δr of the zone there.
  const double f = design.FocalLength;
  const auto aperture = [&](double rho) { return rho / std::hypot(rho, f); };
  lines.push_back("numerical aperture: " + Number(aperture(part.Nearest)) + " to " +
                  Number(aperture(part.Farthest)) +
                  " (ρ ÷ √(ρ² + f²) from the nearest to the farthest point drawn)");
  const double cx = (box.X0 + box.X1) / 2;
  const double cy = (box.Y0 + box.Y1) / 2;
  lines.push_back("focus: " + Number(std::atan2(std::hypot(cx, cy), f) * 180 / std::numbers::pi) +
                  "° off the normal seen from the part's centre (" + Length(cx) + ", " +
                  Length(cy) + " from the axis); the focus lies f behind the axis");
  // Widened or narrowed zones change each zone pair's first order, as over a whole plate; a
  // part weighs the pairs by their area within it.
  const bool widths = design.Duty || design.Bias != 0;
  const TFirstOrder firstOrder = AmplitudeFirstOrder(plate);
  const double efficiency = firstOrder.Efficiency;
  AmplitudeLines(lines, design, firstOrder, true);
  if (stop > 0) {
    const std::optional<TRectangle> frame = FrameAboutAxis(plate);
    const double blocked =
        part.Area > 0 ? std::min(1.0, DiscInRectangleArea(stop, *frame) / part.Area) : 0.0;
    lines.push_back("central stop: " + Length(design.CentralStop) + ", blocking " +
                    Number(100 * blocked) + " % of the part's area");
    lines.push_back(
        "first-order efficiency with the stop: " + Number(100 * (1 - blocked) * efficiency) +
        " % ((1 − b)" + (widths ? " η" : "/π²") + " of the light on the part)");
  }
  if (design.Struts > 0 && part.Area > 0 && plate.ApertureRadius) {
    // The bars' pieces within the part carry no first-order wave, as over a whole plate: the
    // part keeps (1 − b − s)/π², b and s the stop's and the bars' shares of its area.
    const std::optional<TRectangle> frame = FrameAboutAxis(plate);
    const double struts = StrutAreaInRectangle(design.Struts, design.StrutWidth / 2, stop,
                                               *plate.ApertureRadius, *frame);
    const double blocked = std::min(1.0, DiscInRectangleArea(stop, *frame) / part.Area);
    const double s = struts / part.Area;
    lines.push_back(
        "struts: " + std::to_string(design.Struts) + " of " + Length(design.StrutWidth) +
        (design.StrutsAcrossOpaque ? ", clear, across the opaque zones"
                                   : ", opaque, across the clear zones") +
        ", taking " + Area(struts) + " of the part, " + Number(100 * s) + " % of its area");
    lines.push_back(
        "first-order efficiency with the struts: " + Number(100 * (1 - blocked - s) * efficiency) +
        " % ((1 − b − s)" + (widths ? " η" : "/π²") +
        " of the light on the part, b the stop's share of its area, s the struts')");
  }
  lines.push_back("bandwidth: λ/Δλ ≥ " + std::to_string(last - first + 1) +
                  " (the zones from the axis to the part's farthest point)");
  if (design.Pitch > 0) {
    lines.push_back("pixel pitch: " + Length(design.Pitch));
    if (zones > 0) {
      const double pixelsAcross = width / design.Pitch;
      lines.push_back("pixels across the outermost zone: " + Number(pixelsAcross));
      if (pixelsAcross < 2) lines.push_back("warning: the part holds zones narrower than 2 pixels");
    }
  }
  if (!(part.Area > 0)) lines.push_back("warning: the frame misses the plate; nothing is drawn");
  return lines;
}

}  // namespace

std::vector<std::string> DesignReport(const TPlate& plate) {
  if (DrawsPart(plate)) return PartReport(plate);
  const TPhysicalDesign& design = plate.Design;
  const double extent = PlateExtent(plate);
  const TFigures drawn = FiguresWithin(design, extent);
  const std::int64_t zones = drawn.Zones();
  std::vector<std::string> lines{
      "wavelength: " + Length(design.Wavelength),
      "focal length: " + Length(design.FocalLength),
      std::string("formula: ") + (design.Formula == fmExact ? "exact" : "paraxial"),
      "zones: " + std::to_string(zones),
      "outer diameter: " + Length(2 * extent),
  };
  const bool sampled = design.Pitch > 0;
  if (zones < 1) {
    lines.push_back("outermost zone width: none (no zone boundary inside the plate)");
    if (sampled) lines.push_back("pixel pitch: " + Length(design.Pitch));
    return lines;
  }
  const double width = drawn.Width;
  lines.push_back("outermost zone width: " + Length(width));
  // λ ÷ 2Δr is the sine of the angle at which the outermost zone sends light to the focus; the
  // f-number is f ÷ D, which is 1 ÷ 2NA only for small angles.
  lines.push_back("numerical aperture: " + Number(design.Wavelength / (2 * width)) +
                  " (λ ÷ 2Δr of the outermost zone)");
  lines.push_back("f-number: " + Number(design.FocalLength / (2 * extent)) + " (f ÷ D)");
  lines.push_back("resolution: " + Length(1.22 * width));
  lines.push_back("depth of focus: ±" + Length(2 * width * width / design.Wavelength));
  // A two-tone amplitude plate of zones of equal area sends 1/π² of the light to its first
  // focus; it focuses a band of wavelengths as one when λ ÷ Δλ is at least its zone count.
  const TFirstOrder firstOrder = AmplitudeFirstOrder(plate);
  double efficiency = firstOrder.Efficiency;
  if (design.Levels > 0) {
    const std::int64_t levels = design.Levels;
    const double step = width * 2 / static_cast<double>(levels);
    efficiency = LevelsFirstOrder(levels);
    lines.push_back("levels: " + std::to_string(levels) + " (phase steps of 2π/" +
                    std::to_string(levels) + ", " + std::to_string(EtchLayers(design)) +
                    (levels == 2 ? " etch layer: a binary phase plate)" : " etch layers)"));
    lines.push_back("first-order efficiency: " + Number(100 * efficiency) + " % (sinc²(1/" +
                    std::to_string(levels) + ") = (sin(π/L) ÷ (π/L))², ideal " +
                    std::to_string(levels) + "-level phase plate)");
    lines.push_back("narrowest step: " + Length(step) + " (the outermost zone width ÷ " +
                    std::to_string(levels / 2) + ")");
    if (design.Index) {
      const double depth = StepDepth(design);
      for (int b = 0; b < EtchLayers(design); ++b) {
        const std::int64_t weight = std::int64_t{1} << b;
        lines.push_back("etch layer " + std::to_string(b) + ": depth " +
                        Length(static_cast<double>(weight) * depth) + " (" +
                        std::to_string(weight) + " λ ÷ (L (n − 1)), n = " + Number(*design.Index) +
                        ", n − 1 used, normal incidence)");
      }
      lines.push_back("deepest level: " + Length(static_cast<double>(levels - 1) * depth) +
                      " (level " + std::to_string(levels - 1) + ", all layers stacked)");
    }
  } else {
    AmplitudeLines(lines, design, firstOrder, false);
  }
  if (design.CentralStop > 0) {
    // The first-order wave behind a two-tone plate is the Fourier term of amplitude 1/π of its
    // transmission in ρ², spread evenly over the area; a stop removes it where it lies, so the
    // first order carries (1 − b)/π² of the light on the plate, b the area the stop covers.
    // The focus's peak, which grows as the square of the open area, falls to (1 − b)².
    const double stop = design.CentralStop / 2;
    const double blocked = std::min(1.0, (stop / extent) * (stop / extent));
    lines.push_back("central stop: " + Length(design.CentralStop) + ", blocking " +
                    Number(100 * blocked) + " % of the plate's area");
    lines.push_back(
        "first-order efficiency with the stop: " + Number(100 * (1 - blocked) * efficiency) +
        " % ((1 − b)" + (design.Duty || design.Bias != 0 || design.Levels > 0 ? " η" : "/π²") +
        " of the light on the plate; peak intensity " +
        Number(100 * (1 - blocked) * (1 - blocked)) + " % of the unstopped plate's)");
  }
  if (design.Struts > 0) {
    // Within a bar the transmission no longer changes from zone to zone (all opaque, or all
    // clear), so the bar carries no first-order wave: like the stop, the struts take their
    // share s of the plate's area from it, and the first order keeps (1 − b − s)/π².
    const double stop = design.CentralStop / 2;
    const double half = design.StrutWidth / 2;
    const double area = std::numbers::pi * extent * extent;
    const double struts =
        StrutAreaWithin(design.Struts, half, extent) - StrutAreaWithin(design.Struts, half, stop);
    const double blocked = std::min(1.0, (stop / extent) * (stop / extent));
    const double s = struts / area;
    lines.push_back("struts: " + std::to_string(design.Struts) + " of " +
                    Length(design.StrutWidth) +
                    (design.StrutsAcrossOpaque ? ", clear, across the opaque zones"
                                               : ", opaque, across the clear zones") +
                    ", taking " + Area(struts) + ", " + Number(100 * s) + " % of the plate's area");
    // A bias or a duty changes the first order of the zones the bars leave, not the bars'.
    const bool widths = design.Duty || design.Bias != 0;
    lines.push_back(
        "first-order efficiency with the struts: " + Number(100 * (1 - blocked - s) * efficiency) +
        " % ((1 − b − s)" + (widths ? " η" : "/π²") +
        ", b the stop's share of the area, s the struts'; peak "
        "intensity " +
        Number(100 * (1 - blocked - s) * (1 - blocked - s)) + " % of the bare plate's)");
  }
  lines.push_back("bandwidth: λ/Δλ ≥ " + std::to_string(zones) + " (the zone count)");
  if (sampled) {
    const double pixelsAcross = width / design.Pitch;
    lines.push_back("pixel pitch: " + Length(design.Pitch));
    lines.push_back("pixels across the outermost zone: " + Number(pixelsAcross));
    if (design.Levels > 0) {
      const double stepPixels = pixelsAcross * 2 / static_cast<double>(design.Levels);
      lines.push_back("pixels across the narrowest step: " + Number(stepPixels));
      if (stepPixels < 2) lines.push_back("warning: the narrowest steps are under 2 pixels wide");
    }
    if (pixelsAcross < 2) {
      // Zone widths shrink outward, so the narrow zones are those past the first narrow one.
      std::int64_t low = drawn.First;
      std::int64_t high = drawn.Last;
      while (low < high) {
        const std::int64_t mid = low + (high - low) / 2;
        const double w = BoundaryRadius(design, mid) - PreviousRadius(design, mid);
        if (w < 2 * design.Pitch) {
          high = mid;
        } else {
          low = mid + 1;
        }
      }
      lines.push_back("warning: zones beyond a radius of " + Length(PreviousRadius(design, low)) +
                      " are narrower than 2 pixels");
    }
  }
  if (IsCropped(plate)) {
    const TFigures whole = FiguresWithin(design, *plate.ApertureRadius);
    lines.push_back("warning: the frame crops the plate to a circle of " + Length(2 * extent) +
                    " holding " + std::to_string(zones) + " of its " +
                    std::to_string(whole.Zones()) +
                    " zones; the report and the zone table "
                    "describe that circle");
    std::string uncropped = "uncropped: " + std::to_string(whole.Zones()) +
                            " zones, outer diameter " + Length(2 * *plate.ApertureRadius);
    if (whole.Zones() >= 1) {
      uncropped += ", numerical aperture " + Number(design.Wavelength / (2 * whole.Width)) +
                   ", resolution " + Length(1.22 * whole.Width);
    }
    lines.push_back(uncropped);
  } else if (plate.ApertureRadius) {
    // The aperture ends past the last boundary: a clear ring there much narrower than a zone
    // is a sliver that a fab draws as a hairline.
    const double ring = *plate.ApertureRadius - BoundaryRadius(design, drawn.Last);
    const bool clear = (drawn.Last + 1) % 2 != 0;
    if (clear && ring > 0 && ring < width / 2) {
      lines.push_back("warning: the plate ends in a clear ring " + Length(ring) + " wide (" +
                      Number(ring / width, 3) +
                      " of the outermost zone) past its last boundary "
                      "at " +
                      Length(BoundaryRadius(design, drawn.Last)) + "; a diameter of " +
                      Length(2 * BoundaryRadius(design, drawn.Last)) + " ends it there");
    }
  }
  return lines;
}

}  // namespace tessarin::optics
