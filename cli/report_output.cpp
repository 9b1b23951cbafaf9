#include "report_output.h"

#include <algorithm>
#include <cmath>

#include "console.h"
#include "run_record.h"
#include "stream_file.h"
#include "tessarin/optics/design.h"
#include "tessarin/optics/marks.h"
#include "tessarin/optics/units.h"
#include "tessarin/synthesis/errors.h"

namespace tessarin::cli {

std::unique_ptr<synthesis::TOutputFile> PrepareZoneTable(const TOptions& options) {
  const TPhysicalOptions& p = options.Physical;
  if (!p.ZoneTable) return nullptr;
  return PrepareFile(*p.ZoneTable,
                     [&](std::ostream& out) { optics::WriteZoneTable(out, *p.Plate); });
}

void CommitZoneTable(std::unique_ptr<synthesis::TOutputFile> table) {
  if (!table) return;
  try {
    table->Commit();
  } catch (const synthesis::EFileError& e) {
    throw synthesis::EFileError(std::string(e.what()) + "; " + WrittenNote());
  }
}

namespace {

std::string Figure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string Length(double metres) {
  const optics::TScaledLength scaled = optics::ScaleLength(metres);
  return Figure(scaled.Value) + " " + scaled.Unit;
}

// A box about the axis in the unit of its farthest edge.
std::string Box(const optics::TRectangle& box) {
  const double scale =
      std::max({std::fabs(box.X0), std::fabs(box.X1), std::fabs(box.Y0), std::fabs(box.Y1)});
  const optics::TScaledLength unit = optics::ScaleLength(scale);
  const double per = unit.Value / scale;
  return "x " + Figure(box.X0 * per) + " to " + Figure(box.X1 * per) + ", y " +
         Figure(box.Y0 * per) + " to " + Figure(box.Y1 * per) + " " + unit.Unit + " from the axis";
}

// Where the crosses and the label went: their layer in a layered mask, or the picture.
std::vector<std::string> MarkLines(const TOptions& options) {
  const TPhysicalOptions& p = options.Physical;
  std::vector<std::string> lines;
  if (!p.Plate || p.Plate->Marks.Empty()) return lines;
  const optics::TFrameMarks& marks = p.Plate->Marks;
  const auto format = options.VectorOutput();
  auto where = [&](bool label) -> std::string {
    if (!format) return "flattened into the picture (a raster file holds no layers)";
    switch (*format) {
      case vector::vfSvg:
        return std::string("SVG group ") + (label ? "label" : "marks");
      case vector::vfPdf:
        return "drawn in the page (the PDF has no layers)";
      case vector::vfDxf:
        return std::string("DXF layer ") + (label ? "LABEL" : "MARKS");
      case vector::vfGds: {
        const vector::TGdsOptions& gds = p.VectorOptions.Gds;
        return "GDSII layer " + std::to_string(gds.Layer) + ", datatype " +
               std::to_string(label ? vector::GdsLabelDataType(gds)
                                    : vector::GdsMarksDataType(gds));
      }
    }
    return "";
  };
  if (!marks.Marks.empty()) {
    lines.push_back("marks: 4 clear crosses " + Length(marks.MarkSize) + " across, bars " +
                    Length(marks.MarkWidth) + " wide, at the frame's corners; " + where(false));
    if (marks.MarksOverZones) {
      lines.push_back(
          "warning: the crosses reach into the zones (the frame has no room for "
          "them beside the plate); they are drawn clear over them");
    }
  }
  if (marks.TextBox) {
    lines.push_back("label: \"" + *p.Label + "\", capitals " + Length(marks.LabelHeight) +
                    " high, strokes " + Length(marks.Stroke) + " wide, clear, in " +
                    Box(*marks.TextBox) + "; " + where(true));
  }
  if (marks.DesignBox) {
    lines.push_back("label design line: \"" + optics::DesignLine(*p.Plate) + "\", in " +
                    Box(*marks.DesignBox) + "; " + where(true));
  }
  return lines;
}

}  // namespace

void PrintReport(const TOptions& options, const std::vector<std::string>& extra) {
  const TPhysicalOptions& p = options.Physical;
  if (!p.Report) {
    // Without the report its warnings still reach the user: a cropped plate, a sliver of a ring.
    if (options.Quiet || !p.Plate) return;
    std::vector<std::string> lines = optics::DesignReport(*p.Plate);
    for (const std::string& line : MarkLines(options)) lines.push_back(line);
    for (const std::string& line : lines) {
      if (line.starts_with("warning: "))
        std::fprintf(stderr, "tessarin-render: %s\n", line.c_str());
    }
    return;
  }
  std::vector<std::string> lines;
  if (p.Plate) lines = optics::DesignReport(*p.Plate);
  for (const std::string& line : MarkLines(options)) lines.push_back(line);
  lines.insert(lines.end(), extra.begin(), extra.end());
  FILE* const console = ConsoleOf(options);
  for (const std::string& line : lines) std::fprintf(console, "%s\n", line.c_str());
}

}  // namespace tessarin::cli
