// Off-axis plates and arrays of plates from tessarin-render: the clear area of each layer of
// GDSII and DXF files read back by gdspy and ezdxf against the area of the clear annuli within
// the rectangle, integrated on its own; the rasterised SVG and PDF against the raster picture;
// an array's one reference and its placing; the report, the zone table and the refusals.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "edge_comparison.h"
#include "tessarin/optics/design.h"
#include "test_support.h"

namespace {

using namespace tessarin;
using test::ReaderRuns;
using test::ReadFile;
using test::RunCommand;
using test::RunVectorCheck;
using test::ShellQuote;

using TResult = test::TShellRun;

class OffAxis : public test::TRenderFolder {};

// A part of a plate, as options and as what they mean, in metres: the design, the stop's
// diameter, the axis from the frame's centre and the frame about that centre.
struct TCase {
  std::string Args;
  double Lambda, Focal;
  std::int64_t Zones;  // 0: the plate fills the frame
  bool Inverted;
  double Stop = 0;
  double AxisX = 0, AxisY = 0;
  double X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
  double Pitch = 0;
};

// The frame of a window W × H centred on the frame's centre, or of W × H pixels about the
// middle of pixel (W div 2, H div 2), rows counting down.
TCase Windowed(TCase c, double w, double h) {
  c.X0 = -w / 2, c.X1 = w / 2, c.Y0 = -h / 2, c.Y1 = h / 2;
  return c;
}
TCase Pixels(TCase c, std::int64_t w, std::int64_t h, double pitch) {
  const double cx = static_cast<double>(w / 2) + 0.5, cy = static_cast<double>(h / 2) + 0.5;
  c.Pitch = pitch;
  c.X0 = -cx * pitch, c.X1 = (static_cast<double>(w) - cx) * pitch;
  c.Y0 = -(static_cast<double>(h) - cy) * pitch, c.Y1 = cy * pitch;
  return c;
}

const std::string Red = "--wavelength 633nm --focal-length 100mm ";

std::vector<TCase> VectorCases() {
  return {
      // The axis off the window's corner, a stop reaching into the window.
      Windowed({Red + "--zones 40 --aperture 0.8mmx0.6mm --off-axis 1.2mm,0.5mm "
                      "--central-stop 2.3mm",
                633e-9, 0.1, 40, false, 2.3e-3, 1.2e-3, 0.5e-3},
               0.8e-3, 0.6e-3),
      // The axis far outside, below and left; the plate fills the window (no aperture); a stop
      // that does not reach the window; inverted.
      Windowed({Red + "--aperture 0.4mmx0.3mm --off-axis=-1.5mm,-0.7mm --central-stop 1mm "
                      "--invert",
                633e-9, 0.1, 0, true, 1e-3, -1.5e-3, -0.7e-3},
               0.4e-3, 0.3e-3),
      // The axis inside the window, whose edge cuts the aperture: an 8 keV plate.
      Windowed({"--energy 8keV --focal-length 29mm --zones 200 --aperture 30umx20um "
                "--off-axis 10um,-4um",
                1.239841984e-6 / 8e3, 0.029, 200, false, 0, 10e-6, -4e-6},
               30e-6, 20e-6),
  };
}

std::vector<TCase> PixelCases() {
  return {
      Pixels({Red + "--zones 40 --pitch 1um --width 600 --height 500 --off-axis 0.9mm,-0.4mm "
                    "--central-stop 1.6mm",
              633e-9, 0.1, 40, false, 1.6e-3, 0.9e-3, -0.4e-3},
             600, 500, 1e-6),
      // The axis outside the frame, to the left.
      Pixels({Red + "--diameter 8mm --pitch 2um --size 301 --off-axis=-1.6mm,0.2mm --invert",
              633e-9, 0.1, 0, true, 0, -1.6e-3, 0.2e-3},
             301, 301, 2e-6),
  };
}

// Where the exact plate's phase reaches m half-turns.
double Boundary(const TCase& c, double m) {
  const double k = m * c.Lambda / 2;
  return std::sqrt(2 * k * c.Focal + k * k);
}
// The plate's edge: boundary N at phase 0, or none.
double ApertureOf(const TCase& c) {
  return c.Zones > 0 ? Boundary(c, static_cast<double>(c.Zones)) : INFINITY;
}

// The radii where the plate changes from clear to opaque along a radius, as the zones, the stop
// and the aperture make them, and whether it is clear at the centre: the plate's clear set is
// the clear annuli between them.
struct TRadii {
  bool CentreClear = false;
  std::vector<double> Radii;
};
TRadii ClearRadii(const TCase& c, double reach) {
  const double aperture = std::min(ApertureOf(c), reach);
  const double stop = c.Stop / 2;
  TRadii set;
  double inner = 0;
  for (std::int64_t n = 1;; ++n) {
    // The annulus inside boundary n, at n − F half-turns (F = 1 inverted): clear for odd n.
    const double outer =
        std::min(Boundary(c, static_cast<double>(n) - (c.Inverted ? 1 : 0)), aperture);
    const bool clear = n % 2 != 0;
    const double a = std::max(inner, stop), b = outer;
    if (clear && b > a) {
      if (a == 0) {
        set.CentreClear = true;
      } else {
        set.Radii.push_back(a);
      }
      set.Radii.push_back(b);
    }
    inner = outer;
    if (!(outer < aperture)) break;
  }
  return set;
}

double Expected(const TCase& c, const TRadii& set, double unit) {
  std::string args = "--expect";
  for (const double v : {c.X0 - c.AxisX, c.X1 - c.AxisX, c.Y0 - c.AxisY, c.Y1 - c.AxisY}) {
    args += " " + test::ExactText(v / unit);
  }
  args += set.CentreClear ? " 1" : " 0";
  for (const double r : set.Radii) args += " " + test::ExactText(r / unit);
  const test::TCommandRun run = RunVectorCheck("part_areas.py", args);
  EXPECT_EQ(run.Status, 0) << run.Output;
  return std::atof(run.Output.c_str());
}

double FarthestCorner(const TCase& c) {
  return std::hypot(std::max(std::fabs(c.X0 - c.AxisX), std::fabs(c.X1 - c.AxisX)),
                    std::max(std::fabs(c.Y0 - c.AxisY), std::fabs(c.Y1 - c.AxisY)));
}

TEST_F(OffAxis, LayersReadBackHoldTheClearAnnuliWithinTheRectangle) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  ASSERT_TRUE(ReaderRuns(test::readers::Ezdxf));
  ASSERT_TRUE(ReaderRuns(test::readers::Numpy));
  for (const TCase& c : VectorCases()) {
    SCOPED_TRACE(c.Args);
    const double reach = 2 * FarthestCorner(c);
    const double clear = Expected(c, ClearRadii(c, reach), 1e-3);
    // The stop's part of the rectangle: a disc, clear inside.
    const double stop = c.Stop > 0 ? Expected(c, {true, {c.Stop / 2}}, 1e-3) : 0;
    ASSERT_GT(clear, 0);
    ASSERT_EQ(Run(c.Args + " --format pure --output plate.dxf --quiet").Status, 0);
    ASSERT_EQ(Run(c.Args + " --format pure --output plate.gds --quiet --tolerance 0.1nm "
                           "--db-unit 0.1nm")
                  .Status,
              0);
    const auto dxf = test::LayerAreas(Path("plate.dxf"), "part_areas.py");
    EXPECT_NEAR(dxf.at("ZONES") / clear, 1, 1e-7);
    // The outline: the rectangle within the aperture.
    const double part = c.Zones > 0 ? Expected(c, {true, {ApertureOf(c)}}, 1e-3)
                                    : (c.X1 - c.X0) * (c.Y1 - c.Y0) * 1e6;
    EXPECT_NEAR(dxf.at("OUTLINE") / part, 1, 1e-7);
    const auto gds = test::LayerAreas(Path("plate.gds"), "part_areas.py");
    EXPECT_NEAR(gds.at("1/0") / (clear * 1e6), 1, 1e-5);
    if (stop > 0) {
      EXPECT_NEAR(dxf.at("STOP") / stop, 1, 1e-7);
      EXPECT_NEAR(gds.at("1/1") / (stop * 1e6), 1, 1e-5);
    } else {
      // A stop off the frame does not appear.
      EXPECT_EQ(dxf.count("STOP"), 0U);
      EXPECT_EQ(gds.count("1/1"), 0U);
    }
  }
}

TEST_F(OffAxis, SvgAndPdfRasterisedEqualTheRasterAwayFromEdges) {
  ASSERT_TRUE(ReaderRuns(test::readers::Rsvg));
  ASSERT_TRUE(ReaderRuns(test::readers::Poppler));
  for (const TCase& c : PixelCases()) {
    SCOPED_TRACE(c.Args);
    ASSERT_EQ(Run(c.Args + " --format pure --output plate.png --quiet").Status, 0);
    const QImage raster = QImage(QString::fromStdString(Path("plate.png")))
                              .convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(raster.width(), static_cast<int>(std::llround((c.X1 - c.X0) / c.Pitch)));
    // Every edge: where the state changes along a radius, in pixels from the axis.
    std::vector<double> edges = ClearRadii(c, 2 * FarthestCorner(c)).Radii;
    for (double& e : edges) e /= c.Pitch;
    // The axis in pixel coordinates of sample centres.
    const double ax = (c.AxisX - c.X0) / c.Pitch - 0.5;
    const double ay = (c.Y1 - c.AxisY) / c.Pitch - 0.5;
    for (const std::string& line : MaskRasterisers(c.Args, raster.width(), raster.height())) {
      SCOPED_TRACE(line);
      const TResult r = Shell(line);
      ASSERT_EQ(r.Status, 0) << r.Err;
      const QImage mask = QImage(QString::fromStdString(Path("mask.png")))
                              .convertToFormat(QImage::Format_Grayscale8);
      ASSERT_EQ(mask.size(), raster.size());
      int clear = 0;
      const test::TEdgeComparison compared = test::CompareAwayFromEdges(
          raster.width(), raster.height(), edges, ax, ay,
          [&](int x, int y) { return raster.constScanLine(y)[x] >= 128; },
          [&](int x, int y) { return mask.constScanLine(y)[x] >= 128; },
          [&](const test::TComparedPixel& p) {
            clear += p.RasterClear ? 1 : 0;
            return true;
          });
      EXPECT_EQ(compared.Wrong, 0);
      EXPECT_GT(compared.Compared, raster.width() * raster.height() / 3);
      // Both states are there: the zones were drawn, not a blank frame.
      EXPECT_GT(clear, compared.Compared / 5);
      EXPECT_LT(clear, compared.Compared * 4 / 5);
    }
  }
}

double Value(const std::string& report, const std::string& name, const std::string& after = "") {
  const size_t line = report.find("\n" + name + ": ");
  EXPECT_NE(line, std::string::npos) << report;
  if (line == std::string::npos) return NAN;
  const size_t at = after.empty() ? line + name.size() + 3 : report.find(after, line);
  EXPECT_NE(at, std::string::npos) << report;
  return at == std::string::npos ? NAN : std::atof(report.c_str() + at + after.size());
}

TEST_F(OffAxis, ReportAndZoneTableDescribeThePartDrawn) {
  ASSERT_TRUE(ReaderRuns(test::readers::Numpy));
  std::vector<TCase> cases = VectorCases();
  cases.push_back(PixelCases()[0]);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args + " --report --zone-table zones.csv");
    ASSERT_EQ(r.Status, 0) << r.Err;
    // The nearest and farthest points of the rectangle from the axis, the farthest within the
    // aperture.
    const auto nearest = [](double lo, double hi) { return lo > 0 ? lo : hi < 0 ? -hi : 0.0; };
    const double near = std::hypot(nearest(c.X0 - c.AxisX, c.X1 - c.AxisX),
                                   nearest(c.Y0 - c.AxisY, c.Y1 - c.AxisY));
    const double aperture = ApertureOf(c);
    const double far = std::min(FarthestCorner(c), aperture);
    // Numerical aperture from the nearest to the farthest point.
    const double naNear = near / std::hypot(near, c.Focal), naFar = far / std::hypot(far, c.Focal);
    EXPECT_NEAR(Value(r.Out, "numerical aperture"), naNear, 1e-5 * naNear);
    EXPECT_NEAR(Value(r.Out, "numerical aperture", " to "), naFar, 1e-5 * naFar);
    // The part's area: the rectangle within the aperture.
    const double area =
        c.Zones > 0 ? Expected(c, {true, {aperture}}, 1e-3) : (c.X1 - c.X0) * (c.Y1 - c.Y0) * 1e6;
    EXPECT_NEAR(Value(r.Out, "part drawn", "area ") / area, 1, 1e-5);
    if (c.Stop > 0) {
      // None of it when the stop does not reach the frame.
      const double b = Expected(c, {true, {c.Stop / 2}}, 1e-3) / area;
      EXPECT_NEAR(Value(r.Out, "central stop", "blocking "), 100 * b, 1e-5 * 100 * b);
      EXPECT_NEAR(
          Value(r.Out, "first-order efficiency with the stop") / (100 * (1 - b) / 9.8696044), 1,
          1e-5);
    }
    // The zone table lists the boundaries that cross the part, counted from the axis (the first
    // at one half-turn, whatever the offset).
    const std::string table = ReadFile(Dir() / "zones.csv");
    std::vector<std::int64_t> listed;
    std::istringstream rows(table);
    std::string row;
    std::getline(rows, row);
    while (std::getline(rows, row)) listed.push_back(std::atoll(row.c_str()));
    std::vector<std::int64_t> crossing;
    const double stop = std::max(near, c.Stop / 2);
    for (std::int64_t n = 1; Boundary(c, static_cast<double>(n)) <= far; ++n) {
      if (Boundary(c, static_cast<double>(n)) > stop) crossing.push_back(n);
    }
    EXPECT_EQ(listed, crossing) << table;
    EXPECT_EQ(static_cast<std::int64_t>(Value(r.Out, "zones")),
              static_cast<std::int64_t>(crossing.size()));
  }
}

TEST_F(OffAxis, MistakesAreRefusedNamingTheOption) {
  const std::string plate = Red + "--zones 40 ";
  const struct {
    std::string Args, Option;
  } cases[] = {
      {plate + "--pitch 1um --off-axis 1mm,0mm", "--off-axis"},  // no frame
      {plate + "--off-axis 1mm,0mm", "--off-axis"},              // no window
      {plate + "--aperture 1mmx1mm --off-axis 1mm", "--off-axis"},
      {plate + "--aperture 1mmx1mm --off-axis 1,2", "--off-axis"},
      {plate + "--aperture 1mmx1mm --off-axis 3mm,0mm", "--off-axis"},  // misses the plate
      {plate + "--aperture 1mmx0mm", "--aperture"},
      {plate + "--aperture 1mm", "--aperture"},
      {plate + "--pitch 1um --size 100 --aperture 1mmx1mm", "--aperture"},
      {plate + "--pitch 1um --size 100 --off-axis 1mm,0mm --simulate s --simulate-method radial",
       "--off-axis"},
      {"--size 64 --off-axis 1mm,0mm", "--off-axis"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args + " --format pure --output x.gds");
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find(c.Option), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
  }
}

// An array: the cases' plates repeated, with the grid as options and as numbers.
struct TArrayCase {
  TCase Plate;
  std::string Grid;
  std::int64_t Columns, Rows;
  double PitchX, PitchY;  // metres
};

std::vector<TArrayCase> ArrayCases() {
  return {
      {PixelCases()[0], "--array 3x2 --array-pitch 0.7mmx0.55mm", 3, 2, 0.7e-3, 0.55e-3},
      {VectorCases()[2], "--array 4x1 --array-pitch 40um", 4, 1, 40e-6, 40e-6},
  };
}

using PlateArray = OffAxis;

TEST_F(PlateArray, OneReferencedPlateHoldsEveryPlatesArea) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  ASSERT_TRUE(ReaderRuns(test::readers::Ezdxf));
  for (const TArrayCase& a : ArrayCases()) {
    const TCase& c = a.Plate;
    SCOPED_TRACE(c.Args + " " + a.Grid);
    const auto count = static_cast<double>(a.Columns * a.Rows);
    const double clear = count * Expected(c, ClearRadii(c, 2 * FarthestCorner(c)), 1e-3);
    const double stop = c.Stop > 0 ? count * Expected(c, {true, {c.Stop / 2}}, 1e-3) : 0;
    const std::string args = c.Args + " " + a.Grid + " --format pure --quiet --output ";
    ASSERT_EQ(Run(args + "plate.gds --tolerance 0.1nm --db-unit 0.1nm --cell LENS").Status, 0);
    ASSERT_EQ(Run(args + "plate.dxf").Status, 0);
    // The top cell holds one array reference to the plate's cell, in µm.
    const test::TCommandRun gds = RunCommand(
        "/usr/bin/python3 -c 'import gdspy, sys; lib = gdspy.GdsLibrary(); "
        "lib.read_gds(sys.argv[1], units=\"import\"); top = lib.top_level(); "
        "print(len(top), top[0].name, len(top[0].references), len(top[0].polygons)); "
        "r = top[0].references[0]; print(r.ref_cell.name, r.columns, r.rows, "
        "*(\"%.9g\" % v for v in r.spacing))' " +
        ShellQuote(Path("plate.gds")));
    std::ostringstream want;
    want << "1 LENS_ARRAY 1 0\nLENS " << a.Columns << " " << a.Rows << " " << a.PitchX * 1e6 << " "
         << a.PitchY * 1e6 << "\n";
    EXPECT_EQ(gds.Output, want.str());
    const test::TCommandRun dxf = RunCommand(
        "/usr/bin/python3 -c 'import ezdxf, sys; d = ezdxf.readfile(sys.argv[1]); "
        "print([(e.dxftype(), e.dxf.name, e.dxf.column_count, e.dxf.row_count, "
        "e.dxf.column_spacing, e.dxf.row_spacing) for e in d.modelspace()])' " +
        ShellQuote(Path("plate.dxf")));
    std::ostringstream inserts;
    inserts << "[('INSERT', 'ZONEPLATE', " << a.Columns << ", " << a.Rows << ", " << a.PitchX * 1e3
            << ", " << a.PitchY * 1e3 << ")]\n";
    EXPECT_EQ(dxf.Output, inserts.str());
    // Every plate's area, the cell expanded at each place.
    const auto gdsAreas = test::LayerAreas(Path("plate.gds"), "part_areas.py");
    EXPECT_NEAR(gdsAreas.at("1/0") / (clear * 1e6), 1, 1e-5);
    const auto dxfAreas = test::LayerAreas(Path("plate.dxf"), "part_areas.py");
    EXPECT_NEAR(dxfAreas.at("ZONES") / clear, 1, 1e-7);
    if (stop > 0) {
      EXPECT_NEAR(gdsAreas.at("1/1") / (stop * 1e6), 1, 1e-5);
      EXPECT_NEAR(dxfAreas.at("STOP") / stop, 1, 1e-7);
    }
  }
}

// The array as rsvg draws the SVG, poppler and MuPDF the PDF, and as the raster picture of
// the array: the one plate's raster at every place away from its edges (the raster exactly,
// edges and all: it is the plate copied), opaque between the plates.
TEST_F(PlateArray, RasterisedMasksAndTheRasterHoldTheRasterPlateAtEveryPlace) {
  ASSERT_TRUE(ReaderRuns(test::readers::Rsvg));
  ASSERT_TRUE(ReaderRuns(test::readers::Poppler));
  ASSERT_TRUE(ReaderRuns(test::readers::Mupdf));
  const TArrayCase a = ArrayCases()[0];
  const TCase& c = a.Plate;
  ASSERT_EQ(Run(c.Args + " --format pure --output plate.png --quiet").Status, 0);
  const QImage plate =
      QImage(QString::fromStdString(Path("plate.png"))).convertToFormat(QImage::Format_Grayscale8);
  // The pitch in whole pixels: 700 × 550.
  const auto stepX = static_cast<int>(std::llround(a.PitchX / c.Pitch));
  const auto stepY = static_cast<int>(std::llround(a.PitchY / c.Pitch));
  const int width = stepX * static_cast<int>(a.Columns - 1) + plate.width();
  const int height = stepY * static_cast<int>(a.Rows - 1) + plate.height();
  const std::string args = c.Args + " " + a.Grid + " --format pure --quiet --output ";
  const std::string w = std::to_string(width), h = std::to_string(height);
  const struct {
    std::string Line;
    bool Exact;
  } renderings[] = {
      {"\"$R\" " + args + "m.svg && rsvg-convert -o mask.png -w " + w + " m.svg", false},
      {"\"$R\" " + args + "m.pdf && pdftoppm -png -singlefile -aa no -aaVector no -scale-to-x " +
           w + " -scale-to-y " + h + " m.pdf mask",
       false},
      {"\"$R\" " + args + "m.pdf && mutool draw -q -A 0 -o mask.png -w " + w + " -h " + h +
           " m.pdf",
       false},
      {"\"$R\" " + args + "mask.png", true},
      {"\"$R\" " + args + "mask.bmp", true},
  };
  std::vector<double> edges = ClearRadii(c, 2 * FarthestCorner(c)).Radii;
  for (double& e : edges) e /= c.Pitch;
  const double ax = (c.AxisX - c.X0) / c.Pitch - 0.5;
  const double ay = (c.Y1 - c.AxisY) / c.Pitch - 0.5;
  for (const auto& rendering : renderings) {
    const std::string& line = rendering.Line;
    const bool exact = rendering.Exact;
    SCOPED_TRACE(line);
    const TResult r = Shell(line);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string file = line.ends_with("mask.bmp") ? "mask.bmp" : "mask.png";
    const QImage mask =
        QImage(QString::fromStdString(Path(file))).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(mask.width(), width);
    ASSERT_EQ(mask.height(), height);
    int gaps = 0, gapsClear = 0;
    // Each array element compared with the one plate's raster, about the element's own axis.
    for (int row = 0; row < static_cast<int>(a.Rows); ++row) {
      for (int column = 0; column < static_cast<int>(a.Columns); ++column) {
        const int left = column * stepX, top = row * stepY;
        const test::TEdgeComparison compared = test::CompareAwayFromEdges(
            plate.width(), plate.height(), exact ? std::vector<double>{} : edges, ax, ay,
            [&](int x, int y) { return plate.constScanLine(y)[x] >= 128; },
            [&](int x, int y) { return mask.constScanLine(top + y)[left + x] >= 128; },
            [&](const test::TComparedPixel& p) {
              return exact ||
                     (p.X >= 1 && p.Y >= 1 && p.X < plate.width() - 1 && p.Y < plate.height() - 1);
            });
        EXPECT_EQ(compared.Wrong, 0);
        EXPECT_GT(compared.Compared, plate.width() * plate.height() / (exact ? 1 : 3) - 1);
      }
    }
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Between the plates, a pixel from any edge: opaque.
        const int px = x % stepX, py = y % stepY;
        if (px > plate.width() + 1 && px < stepX - 1 && py < plate.height() - 1) {
          ++gaps;
          gapsClear += mask.constScanLine(y)[x] >= 128 ? 1 : 0;
        }
      }
    }
    EXPECT_GT(gaps, 10000);
    EXPECT_EQ(gapsClear, 0);
  }
  // The PDF draws the plate once, as a form, and places it once an element.
  const test::TCommandRun form = RunCommand("mutool show " + ShellQuote(Path("m.pdf")) +
                                            " trailer/Root/Pages/Kids/1/Resources/XObject/P");
  EXPECT_NE(form.Output.find("/Subtype /Form"), std::string::npos) << form.Output;
  const test::TCommandRun places =
      RunCommand("mutool show -b " + ShellQuote(Path("m.pdf")) +
                 " trailer/Root/Pages/Kids/1/Contents | grep -c ' cm /P Do Q'");
  EXPECT_EQ(places.Output, std::to_string(a.Columns * a.Rows) + "\n");
}

// A raster array in greyscale: the gaps take the mid-grey around the plate, and the report and
// the summary line give the array.
TEST_F(PlateArray, GreyRasterIsTheGreyPlateAtEveryPlace) {
  const TArrayCase a = ArrayCases()[0];
  const TCase& c = a.Plate;
  ASSERT_EQ(Run(c.Args + " --output plate.png --quiet").Status, 0);
  const TResult r = Run(c.Args + " " + a.Grid + " --output array.png --report");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("\narray: 3 x 2 plates, 0.7 x 0.55 mm apart, 2 x 1.05 mm in all, the plate "
                       "rendered once and copied to every place"),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("Wrote array.png: 2000 x 1050, greyscale"), std::string::npos) << r.Out;
  const QImage plate = QImage(QString::fromStdString(Path("plate.png")));
  const QImage array = QImage(QString::fromStdString(Path("array.png")));
  ASSERT_EQ(array.width(), 2000);
  ASSERT_EQ(array.height(), 1050);
  int differ = 0;
  for (int y = 0; y < array.height(); ++y) {
    for (int x = 0; x < array.width(); ++x) {
      const int px = x % 700, py = y % 550;
      const QRgb want =
          px < plate.width() && py < plate.height() ? plate.pixel(px, py) : qRgb(128, 128, 128);
      differ += array.pixel(x, y) != want;
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST_F(PlateArray, MistakesAreRefusedNamingTheOption) {
  const std::string plate = Red + "--zones 40 --pitch 1um --size 400 --format pure ";
  const struct {
    std::string Args, Option;
  } cases[] = {
      {plate + "--array 2x2 --output x.gds", "--array"},
      {plate + "--array-pitch 1mm --output x.gds", "--array-pitch"},
      {plate + "--array 0x2 --array-pitch 1mm --output x.gds", "--array"},
      {plate + "--array 3 --array-pitch 1mm --output x.gds", "--array"},
      {plate + "--array 2x2 --array-pitch 0.3mm --output x.gds", "--array-pitch"},  // overlap
      {plate + "--array 2x2 --array-pitch 1mmx0 --output x.dxf", "--array-pitch"},
      // A raster array: a spacing of a whole number of pixels, a picture that can be had, one
      // picture of one plane.
      {plate + "--array 2x2 --array-pitch 1.0005mm --output x.png", "--array-pitch"},
      {plate + "--array 2x2 --array-pitch 0.3mm --output x.png", "--array-pitch"},
      {plate + "--array 3000x1 --array-pitch 1mm --output x.png", "--array"},
      {plate + "--array 2x2 --array-pitch 1mm --frames 2 --output x%d.png", "--array"},
      {plate + "--array 2x2 --array-pitch 1mm --output x.pdf --tolerance 0", "--tolerance"},
      {"--size 64 --array 2x2 --array-pitch 1mm --format pure --output x.svg", "--array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find(c.Option), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
  }
}

}  // namespace
