// Alignment crosses and a stroke-font label from tessarin-render: their layers read back by
// gdspy and ezdxf (the crosses' area against the crosses' own, the label inside the frame,
// below the plate and upright), the rasterised SVG and PDF against the raster picture with
// every pixel of a cross or a stroke clear, the report's lines and the options' refusals.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "edge_comparison.h"
#include "tessarin/optics/design.h"
#include "tessarin/optics/marks.h"
#include "tessarin/optics/units.h"
#include "test_support.h"

namespace {

using namespace tessarin;
using test::ReaderRuns;
using TResult = test::TShellRun;

class Marks : public test::TRenderFolder {};

const std::string Visible = "--wavelength 633nm --focal-length 100mm --zones 20 --pitch 4um ";

struct TLayerCase {
  std::string Args;
  double Size, Width;  // the crosses, µm
  double Frame;        // the frame's side, µm
  double Aperture;     // the plate's radius, µm
  int DataType = 0;
  int Copies = 1;  // plates in an array
};

// The four crosses' area: two bars of the size by the width, less the square they share.
double CrossesArea(double size, double width) {
  return 4 * (2 * size * width - width * width);
}

TEST_F(Marks, LayersReadBackHoldTheCrossesAndAnUprightLabelBelowThePlate) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  ASSERT_TRUE(ReaderRuns(test::readers::Ezdxf));
  const TLayerCase cases[] = {
      // With a stop and struts, sizes given; a 1 keV X-ray plate drawn only as geometry, with
      // the sizes that follow it (the 16 µm frame: crosses of 0.5 µm, bars of 0.1 µm, the
      // smaller of 4 outermost zones rounded down, 0.2 µm, and a fifth of the cross), on
      // another datatype; the same plate in a 3 x 2 array, each plate with its marks.
      {Visible + "--size 700 --central-stop 300um --struts 4 --strut-width 20um "
                 "--mark-size 120um --mark-width 16um --label L --label-height 60um",
       120, 16, 2800, 1125.0},
      {"--energy 1keV --outermost-zone 100nm --zones 40 --label L --label-height 200nm", 0.5, 0.1,
       16.0001, 8.00004, 5},
      {"--energy 1keV --outermost-zone 100nm --zones 40 --label L --label-height 200nm "
       "--array 3x2 --array-pitch 20um",
       0.5, 0.1, 16.0001, 8.00004, 0, 6},
      // An off-axis part with a stop and struts, whose zones fill the frame: crosses alone, over
      // the zones.
      {Visible + "--size 300 --off-axis 0.6mm,0.3mm --central-stop 1.2mm --struts 4 "
                 "--strut-width 20um --mark-size 100um --mark-width 20um",
       100, 20, 1200, 1125.0, 1},
  };
  for (const TLayerCase& c : cases) {
    SCOPED_TRACE(c.Args);
    const std::string args = c.Args + " --marks --format pure --quiet --output ";
    ASSERT_EQ(Run(args + "plate.gds --datatype " + std::to_string(c.DataType)).Status, 0);
    ASSERT_EQ(Run(args + "plate.dxf").Status, 0);
    const auto gdsAreas = test::LayerAreas(Path("plate.gds"));
    const auto gds = test::LayerAreas(Path("plate.gds"), "layer_boxes.py");
    const std::string marks = "1/" + std::to_string(c.DataType + 3);
    const std::string label = "1/" + std::to_string(c.DataType + 4);
    EXPECT_NEAR(gdsAreas.at(marks) / (c.Copies * CrossesArea(c.Size, c.Width)), 1, 1e-6);
    EXPECT_EQ(gds.at(marks + ":count"), 4 * c.Copies);
    if (c.Args.find("--label") == std::string::npos) {
      EXPECT_EQ(test::LayerAreas(Path("plate.dxf"), "layer_boxes.py").at("MARKS:count"), 4);
      EXPECT_EQ(gds.count(label + ":count"), 0U);
      continue;
    }
    if (c.Copies > 1) continue;
    // The label of one L: two strokes, inside the frame's bottom edge, its box clear of the
    // plate; its stem stands on the left of its bar and above it, y up.
    EXPECT_EQ(gds.at(label + ":count"), 2);
    const double half = c.Frame / 2;
    EXPECT_GT(gds.at(label + ":x0"), -half);
    EXPECT_GT(gds.at(label + ":y0"), -half);
    EXPECT_LT(gds.at(label + ":y1"), -half / 2);
    const double nearX =
        std::min(std::fabs(gds.at(label + ":x0")), std::fabs(gds.at(label + ":x1")));
    const double nearY =
        std::min(std::fabs(gds.at(label + ":y0")), std::fabs(gds.at(label + ":y1")));
    EXPECT_GE(std::hypot(nearX, nearY), c.Aperture);
    EXPECT_LT(gds.at(label + ":tall_x"), gds.at(label + ":wide_x"));
    EXPECT_GT(gds.at(label + ":tall_y"), gds.at(label + ":wide_y"));
    // DXF in mm: the crosses' area and the same upright L on their own layers.
    const auto dxfAreas = test::LayerAreas(Path("plate.dxf"));
    const auto dxf = test::LayerAreas(Path("plate.dxf"), "layer_boxes.py");
    EXPECT_NEAR(dxfAreas.at("MARKS") / (CrossesArea(c.Size, c.Width) * 1e-6), 1, 1e-9);
    EXPECT_EQ(dxf.at("LABEL:count"), 2);
    EXPECT_NEAR(dxf.at("LABEL:y0") * 1e3, gds.at(label + ":y0"), 1e-3);  // a database unit
    EXPECT_LT(dxf.at("LABEL:tall_x"), dxf.at("LABEL:wide_x"));
    EXPECT_GT(dxf.at("LABEL:tall_y"), dxf.at("LABEL:wide_y"));
  }
}

// Distance from a point to the segment a-b.
double SegmentDistance(double x, double y, const std::array<double, 2>& a,
                       const std::array<double, 2>& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double t = std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - a[0] - t * dx, y - a[1] - t * dy);
}

bool InsidePolygon(double x, double y, const std::vector<std::array<double, 2>>& p) {
  bool inside = false;
  for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    if ((p[i][1] > y) != (p[j][1] > y) &&
        x < (p[j][0] - p[i][0]) * (y - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0]) {
      inside = !inside;
    }
  }
  return inside;
}

TEST_F(Marks, SvgAndPdfRasterisedEqualTheRasterWithEveryMarkedPixelClear) {
  ASSERT_TRUE(ReaderRuns(test::readers::Rsvg));
  ASSERT_TRUE(ReaderRuns(test::readers::Poppler));
  struct TCase {
    std::string Args;
    std::optional<std::array<double, 2>> Axis;  // metres
    optics::TMarkRequest Request;
  };
  const TCase cases[] = {
      // Crosses and both label lines beside a plate with a stop; crosses on an off-axis part
      // whose zones fill the frame, drawn clear over them.
      {Visible + "--size 700 --central-stop 300um --marks --mark-size 100um --mark-width 16um "
                 "--label ZP-20 --label-design --label-height 40um",
       std::nullopt,
       {true, 100e-6, 16e-6, "ZP-20", true, 40e-6}},
      {Visible + "--size 300 --off-axis 0.6mm,0.3mm --marks --mark-size 100um --mark-width 20um",
       std::array{0.6e-3, 0.3e-3},
       {true, 100e-6, 20e-6, "", false, {}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    ASSERT_EQ(Run(c.Args + " --format pure --output plate.png --quiet").Status, 0);
    const QImage raster = QImage(QString::fromStdString(Path("plate.png")))
                              .convertToFormat(QImage::Format_Grayscale8);
    // The same plate and marks from the library, in pixels (sample positions, y down).
    optics::TPhysicalDesign design;
    design.Wavelength = 633e-9;
    design.FocalLength = 0.1;
    design.Pitch = 4e-6;
    design.Zones = 20;
    design.CentralStop = c.Axis ? 0 : 300e-6;
    optics::TPlate plate = optics::MakePlate(design, raster.width(), raster.height());
    plate.Axis = c.Axis;
    const optics::TFrameMarks marks = optics::MakeFrameMarks(plate, c.Request);
    const double ax = raster.width() / 2 + (c.Axis ? (*c.Axis)[0] / design.Pitch : 0);
    const double ay = raster.height() / 2 - (c.Axis ? (*c.Axis)[1] / design.Pitch : 0);
    std::vector<std::vector<std::array<double, 2>>> polygons;
    for (const auto* outlines : {&marks.Marks, &marks.Label}) {
      for (const optics::TOutline& outline : *outlines) {
        std::vector<std::array<double, 2>> polygon;
        for (const auto& [x, y] : outline) {
          polygon.push_back({ax + x / design.Pitch, ay - y / design.Pitch});
        }
        polygons.push_back(polygon);
      }
    }
    ASSERT_EQ(polygons.size() > 4, !c.Request.Text.empty());
    std::vector<double> edges = optics::BoundaryRadii(design, 1).Radii;
    edges.push_back(*plate.ApertureRadius);
    edges.push_back(design.CentralStop / 2);
    for (double& e : edges) e /= design.Pitch;
    std::sort(edges.begin(), edges.end());
    for (const std::string& line : MaskRasterisers(c.Args, raster.width(), raster.height())) {
      SCOPED_TRACE(line);
      const TResult r = Shell(line);
      ASSERT_EQ(r.Status, 0) << r.Err;
      const QImage mask = QImage(QString::fromStdString(Path("mask.png")))
                              .convertToFormat(QImage::Format_Grayscale8);
      ASSERT_EQ(mask.size(), raster.size());
      int marked = 0, markedWrong = 0;
      const test::TEdgeComparison compared = test::CompareAwayFromEdges(
          raster.width(), raster.height(), edges, ax, ay,
          [&](int x, int y) { return raster.constScanLine(y)[x] >= 128; },
          [&](int x, int y) { return mask.constScanLine(y)[x] >= 128; },
          [&](const test::TComparedPixel& p) {
            bool inside = false;
            for (const auto& polygon : polygons) {
              for (std::size_t i = 0; i < polygon.size(); ++i) {
                if (SegmentDistance(p.X, p.Y, polygon[i], polygon[(i + 1) % polygon.size()]) <= 1) {
                  return false;
                }
              }
              inside = inside || InsidePolygon(p.X, p.Y, polygon);
            }
            if (inside) {
              ++marked;
              if (!p.RasterClear) ++markedWrong;
            }
            return true;
          });
      EXPECT_EQ(compared.Wrong, 0);
      EXPECT_GT(compared.Compared, raster.width() * raster.height() / 3);
      EXPECT_GT(marked, 4 * 2 * 20);
      EXPECT_EQ(markedWrong, 0);
    }
  }
}

TEST_F(Marks, ReportNamesTheLayersOrTheFlattenedPicture) {
  const std::string args = Visible +
                           "--size 700 --marks --label ZP --label-design --label-height 40um "
                           "--report --quiet --format pure --output ";
  const struct {
    std::string Output, Marks, Label;
  } cases[] = {
      {"p.gds --datatype 2", "GDSII layer 1, datatype 5", "GDSII layer 1, datatype 6"},
      {"p.dxf", "DXF layer MARKS", "DXF layer LABEL"},
      {"p.svg", "SVG group marks", "SVG group label"},
      {"p.pdf", "drawn in the page (the PDF has no layers)",
       "drawn in the page (the PDF has no layers)"},
      {"p.png", "flattened into the picture (a raster file holds no layers)",
       "flattened into the picture (a raster file holds no layers)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    const TResult r = Run(args + c.Output);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("\nmarks: 4 clear crosses 100 µm across, bars 20 µm wide, at the "
                         "frame's corners; " +
                         c.Marks + "\n"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("\nlabel: \"ZP\", capitals 40 µm high, strokes 4 µm wide, clear, in x "),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("\nlabel design line: \"λ 633 nm  f 100 mm  N 20  Δr 28.4912 µm\", in "),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find(c.Label + "\n"), std::string::npos) << r.Out;
  }
  // Crosses on zones that fill the frame are drawn over them, and the user hears of it.
  const TResult r = Run(Visible + "--size 300 --marks --format pure --output p.png");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Err.find("warning: the crosses reach into the zones"), std::string::npos) << r.Err;
}

TEST_F(Marks, MistakesAreRefusedNamingTheOption) {
  const std::string xray = "--energy 1keV --outermost-zone 100nm --zones 40 ";
  const struct {
    std::string Args, Option;
  } cases[] = {
      {Visible + "--mark-size 100um", "--mark-size"},
      {Visible + "--mark-width 10um", "--mark-width"},
      {Visible + "--marks --mark-size 100", "--mark-size"},
      {Visible + "--marks --mark-size 100um --mark-width 100um", "--mark-width"},
      {Visible + "--marks --mark-size 1mm", "--mark-size"},
      {Visible + "--label-height 10um", "--label-height"},
      {Visible + "--label ZP --label-height 0um", "--label-height"},
      {Visible + "--label ''", "--label"},
      {Visible + "--label " + std::string(65, 'Z'), "--label"},
      {Visible + "--label \"$(printf 'Z\\303\\270')\"", "--label"},
      // The default height leaves no room for both lines beside a plate that fills its frame;
      // nor does any height where the zones reach the frame's bottom edge.
      {xray + "--label ZP1 --label-design", "--label-height 100nm fits"},
      {Visible + "--size 300 --label ZP", "no --label-height fits"},
      {Visible + "--marks --simulate s", "--marks cannot be used with --simulate"},
      {"--size 64 --period 3 --marks", "--marks needs --focal-length"},
      {"--size 64 --period 3 --label ZP", "--label needs --focal-length"},
  };
  for (const auto& [args, option] : cases) {
    SCOPED_TRACE(args);
    const TResult r = Run(args + " --format pure --output x.gds");
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find(option), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
  }
}

}  // namespace
