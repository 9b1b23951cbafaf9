#include <cmath>
#include <cstdio>
#include <string>

#include "tessarin/optics/design.h"

namespace tessarin::optics {
namespace {

std::string Number(double value, int digits = 6) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string Length(double metres) {
  const TScaledLength scaled = ScaleLength(metres);
  return Number(scaled.Value) + " " + scaled.Unit;
}

double PreviousRadius(const TPhysicalDesign& design, std::int64_t n) {
  return n > FirstBoundary(design) ? BoundaryRadius(design, n - 1) : 0.0;
}

template <typename F>
void ForEachRow(const TPlate& plate, F&& visit) {
  const TPhysicalDesign& design = plate.Design;
  const std::int64_t last = LastBoundaryWithin(design, PlateExtent(plate));
  double previous = 0;
  for (std::int64_t n = FirstBoundary(design); n <= last; ++n) {
    const double radius = BoundaryRadius(design, n);
    visit(TZoneRow{n, radius, radius - previous, n % 2 != 0});
    previous = radius;
  }
}

}  // namespace

std::vector<TZoneRow> ZoneRows(const TPlate& plate) {
  std::vector<TZoneRow> rows;
  ForEachRow(plate, [&](const TZoneRow& row) { rows.push_back(row); });
  return rows;
}

void WriteZoneTable(std::ostream& out, const TPlate& plate) {
  out << "n,radius_mm,width_mm,zone\n";
  ForEachRow(plate, [&](const TZoneRow& row) {
    out << row.N << ',' << Number(row.Radius * 1e3, 12) << ',' << Number(row.Width * 1e3, 12) << ','
        << (row.Clear ? "clear" : "opaque") << '\n';
  });
}

std::vector<std::string> DesignReport(const TPlate& plate) {
  const TPhysicalDesign& design = plate.Design;
  const double extent = PlateExtent(plate);
  const std::int64_t first = FirstBoundary(design);
  const std::int64_t last = LastBoundaryWithin(design, extent);
  const std::int64_t zones = last - first + 1;
  std::vector<std::string> lines{
      "wavelength: " + Length(design.Wavelength),
      "focal length: " + Length(design.FocalLength),
      std::string("formula: ") + (design.Formula == fmExact ? "exact" : "paraxial"),
      "zones: " + std::to_string(zones),
      "outer diameter: " + Length(2 * extent),
  };
  if (zones < 1) {
    lines.push_back("outermost zone width: none (no zone boundary inside the plate)");
    lines.push_back("pixel pitch: " + Length(design.Pitch));
    return lines;
  }
  const double width = BoundaryRadius(design, last) - PreviousRadius(design, last);
  const double pixelsAcross = width / design.Pitch;
  lines.push_back("outermost zone width: " + Length(width));
  lines.push_back("numerical aperture: " + Number(design.Wavelength / (2 * width)));
  lines.push_back("f-number: " + Number(design.FocalLength / (2 * extent)));
  lines.push_back("resolution: " + Length(1.22 * width));
  lines.push_back("depth of focus: ±" + Length(2 * width * width / design.Wavelength));
  lines.push_back("pixel pitch: " + Length(design.Pitch));
  lines.push_back("pixels across the outermost zone: " + Number(pixelsAcross));
  if (pixelsAcross < 2) {
    // Zone widths shrink outward, so the narrow zones are those past the first narrow one.
    std::int64_t low = first;
    std::int64_t high = last;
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
  return lines;
}

}  // namespace tessarin::optics
