// A central stop from tessarin-render: the areas of each layer of GDSII and DXF files read back by
// gdspy and ezdxf against the areas worked out from the zone radii, the rasterised SVG and PDF
// against the raster picture, the report's figures and the options' refusals.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "edge_comparison.h"
#include "tessarin/optics/design.h"
#include "tessarin/optics/units.h"
#include "test_support.h"

namespace {

using namespace tessarin;
using test::ReaderRuns;
using test::ReadFile;

using TResult = test::TShellRun;

class CentralStop : public test::TRenderFolder {};

// A plate with a stop, as options and as the design they mean.
struct TCase {
  std::string Args;
  optics::TPhysicalDesign Design;
  double Stop;  // diameter, metres
  // Options of the GDSII file only: a tolerance that keeps the polygons' areas within 1e-5 of
  // the circles'.
  std::string Gds = "--tolerance 1nm";
};

std::vector<TCase> Cases() {
  auto design = [](double lambda, double f, double pitch, double phase, std::int64_t zones) {
    optics::TPhysicalDesign d;
    d.Wavelength = lambda;
    d.FocalLength = f;
    d.Pitch = pitch;
    d.Phase = phase;
    d.Zones = zones;
    return d;
  };
  return {
      // The stop's edge in the clear central disc, in an opaque zone, in a clear one
      // (inverted), and on a plate drawn only as geometry whose zones are 50 nm wide, written
      // to a tolerance of 0.1 nm so that the polygons' area is the circles' within 1e-5.
      {"--wavelength 633nm --focal-length 100mm --zones 20 --pitch 1um --central-stop 300um",
       design(633e-9, 0.1, 1e-6, 0, 20), 300e-6, "--tolerance 1nm --datatype 4"},
      {"--wavelength 633nm --focal-length 100mm --zones 20 --pitch 1um --central-stop 1mm",
       design(633e-9, 0.1, 1e-6, 0, 20), 1e-3},
      {"--wavelength 633nm --focal-length 100mm --zones 20 --pitch 1um --central-stop 1mm "
       "--invert",
       design(633e-9, 0.1, 1e-6, 1, 20), 1e-3},
      {"--energy 8keV --focal-length 29mm --zones 200 --central-stop 27um",
       design(optics::PlanckTimesC / 8e3, 0.029, 0, 0, 200), 27e-6,
       "--db-unit 0.1nm --tolerance 0.1nm"},
  };
}

// The clear area in m² of the plate as designed, out to its N-th boundary, less what lies
// within the stop: each clear annulus between boundaries r(n − 1) and r(n) cut at the stop.
double ClearArea(const optics::TPhysicalDesign& d, double stopRadius) {
  const std::int64_t first = optics::FirstBoundary(d);
  const double outer = *optics::PlateRadius(d);
  double area = 0;
  double inner = 0;
  for (std::int64_t n = first;; ++n) {
    const double r = std::min(optics::BoundaryRadius(d, n), outer);
    if (n % 2 != 0) {
      const double a = std::max(inner, stopRadius), b = std::max(r, stopRadius);
      area += std::numbers::pi * (b * b - a * a);
    }
    inner = r;
    if (!(r < outer)) break;
  }
  return area;
}

TEST_F(CentralStop, LayersReadBackHoldTheZonesLessTheStopAndTheStop) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  ASSERT_TRUE(ReaderRuns(test::readers::Ezdxf));
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Args);
    const double clear = ClearArea(c.Design, c.Stop / 2);
    const double stop = std::numbers::pi * c.Stop * c.Stop / 4;
    ASSERT_EQ(Run(c.Args + " --format pure --output plate.gds --quiet " + c.Gds).Status, 0);
    ASSERT_EQ(Run(c.Args + " --format pure --output plate.dxf --quiet").Status, 0);
    // GDSII in µm², the zones on their datatype D (default 0) and the stop on D + 1.
    const bool typed = c.Gds.find("--datatype 4") != std::string::npos;
    const auto gds = test::LayerAreas(Path("plate.gds"));
    ASSERT_EQ(gds.size(), 2U);
    EXPECT_NEAR(gds.at(typed ? "1/4" : "1/0") / (clear * 1e12), 1, 1e-5);
    EXPECT_NEAR(gds.at(typed ? "1/5" : "1/1") / (stop * 1e12), 1, 1e-5);
    // DXF in mm², exact circles.
    const auto dxf = test::LayerAreas(Path("plate.dxf"));
    EXPECT_NEAR(dxf.at("ZONES") / (clear * 1e6), 1, 1e-9);
    EXPECT_NEAR(dxf.at("STOP") / (stop * 1e6), 1, 1e-9);
  }
}

TEST_F(CentralStop, SvgAndPdfRasterisedEqualTheRasterAwayFromEdges) {
  ASSERT_TRUE(ReaderRuns(test::readers::Rsvg));
  ASSERT_TRUE(ReaderRuns(test::readers::Poppler));
  for (const TCase& c : Cases()) {
    if (c.Design.Pitch == 0) continue;
    SCOPED_TRACE(c.Args);
    ASSERT_EQ(Run(c.Args + " --format pure --output plate.png --quiet").Status, 0);
    const QImage raster = QImage(QString::fromStdString(Path("plate.png")))
                              .convertToFormat(QImage::Format_Grayscale8);
    const optics::TPlate plate = optics::MakePlate(c.Design);
    // Every edge drawn: the boundaries, the aperture and the stop, in pixels.
    std::vector<double> edges = optics::BoundaryRadii(c.Design, 1).Radii;
    edges.push_back(*plate.ApertureRadius);
    edges.push_back(c.Stop / 2);
    for (double& e : edges) e /= c.Design.Pitch;
    std::sort(edges.begin(), edges.end());
    for (const std::string& line : MaskRasterisers(c.Args, raster.width(), raster.height())) {
      SCOPED_TRACE(line);
      const TResult r = Shell(line);
      ASSERT_EQ(r.Status, 0) << r.Err;
      const QImage mask = QImage(QString::fromStdString(Path("mask.png")))
                              .convertToFormat(QImage::Format_Grayscale8);
      ASSERT_EQ(mask.size(), raster.size());
      const double centre = static_cast<double>(raster.width() / 2);
      int stopped = 0;
      const test::TEdgeComparison compared = test::CompareAwayFromEdges(
          raster.width(), raster.height(), edges, centre, centre,
          [&](int x, int y) { return raster.constScanLine(y)[x] >= 128; },
          [&](int x, int y) { return mask.constScanLine(y)[x] >= 128; },
          [&](const test::TComparedPixel& p) {
            if (p.Rho < c.Stop / 2 / c.Design.Pitch) stopped += p.RasterClear ? 1000000 : 1;
            return true;
          });
      EXPECT_EQ(compared.Wrong, 0);
      EXPECT_GT(compared.Compared, raster.width() * raster.height() / 3);
      // The raster is opaque all over the stop, which holds clear zones without it.
      EXPECT_GT(stopped, 20000);
      EXPECT_LT(stopped, 1000000);
    }
  }
}

TEST_F(CentralStop, ReportGivesTheBlockedAreaAndTheEfficiency) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args + " --report");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const double radius = *optics::PlateRadius(c.Design);
    const double b = (c.Stop / 2 / radius) * (c.Stop / 2 / radius);
    auto value = [&](const std::string& name) {
      const size_t at = r.Out.find("\n" + name + ": ");
      EXPECT_NE(at, std::string::npos) << r.Out;
      return at == std::string::npos ? NAN : std::atof(r.Out.c_str() + at + name.size() + 3);
    };
    const size_t blocked = r.Out.find(", blocking ");
    ASSERT_NE(blocked, std::string::npos) << r.Out;
    EXPECT_NEAR(std::atof(r.Out.c_str() + blocked + 11) / (100 * b), 1, 1e-4);
    EXPECT_NEAR(value("first-order efficiency with the stop") /
                    (100 * (1 - b) / (std::numbers::pi * std::numbers::pi)),
                1, 1e-4);
  }
  // The zone table leaves out the boundaries under the stop and keeps the others' numbers.
  const TCase c = Cases()[1];
  ASSERT_EQ(Run(c.Args + " --zone-table zones.csv").Status, 0);
  const std::string table = ReadFile(Dir() / "zones.csv");
  std::int64_t covered = 0;
  while (optics::BoundaryRadius(c.Design, covered + 1) <= c.Stop / 2) ++covered;
  ASSERT_GT(covered, 0);
  EXPECT_EQ(table.find("\n" + std::to_string(covered) + ","), std::string::npos) << table;
  EXPECT_EQ(table.find("\n" + std::to_string(covered + 1) + ","), table.find('\n')) << table;
}

TEST_F(CentralStop, MistakesAreRefusedNamingTheOption) {
  const std::string plate = "--wavelength 633nm --focal-length 100mm --zones 20 --pitch 1um ";
  const std::string cases[] = {
      plate + "--central-stop 2.3mm",  // wider than the plate
      plate + "--central-stop 0um",
      plate + "--central-stop 300",  // no unit
      "--size 64 --period 3 --central-stop 10um",
  };
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    const TResult r = Run(args + " --format pure --output x.gds");
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("--central-stop"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
  }
}

}  // namespace
