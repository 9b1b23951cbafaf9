// Struts from tessarin-render: the areas of each layer of GDSII and DXF files read back by gdspy
// and ezdxf against the areas of the zones, the stop and the bars worked out in closed form,
// the rasterised SVG and PDF against the raster picture, the report's figures and the options'
// refusals.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <optional>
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
using test::RunVectorCheck;

using TResult = test::TShellRun;

class Struts : public test::TRenderFolder {};

struct TCase {
  std::string Args;
  optics::TPhysicalDesign Design;  // with its stop
  int Bars;
  double Width;  // metres
  bool AcrossOpaque;
  // Options of the GDSII file only: a tolerance that keeps the polygons' areas within 1e-5.
  std::string Gds = "--tolerance 1nm";
  // An off-axis part: its frame about the plate's axis, metres, x right and y up.
  std::optional<std::array<double, 4>> Part = std::nullopt;
};

std::vector<TCase> Cases() {
  auto design = [](double lambda, double f, double pitch, double phase, std::int64_t zones,
                   double stop) {
    optics::TPhysicalDesign d;
    d.Wavelength = lambda;
    d.FocalLength = f;
    d.Pitch = pitch;
    d.Phase = phase;
    d.Zones = zones;
    d.CentralStop = stop;
    return d;
  };
  const std::string plate = "--wavelength 633nm --focal-length 100mm --zones 20 --pitch 1um ";
  return {
      // Bars from the centre, which meet inside the clear central disc; two wide bars, whose
      // edges run straight across it; bars from a stop across the opaque zones, in polygons of
      // at most 64 vertices; the inverted plate, whose centre is opaque; an X-ray plate drawn
      // only as geometry, with a stop and bars across its clear zones.
      {plate + "--struts 4 --strut-width 20um", design(633e-9, 0.1, 1e-6, 0, 20, 0), 4, 20e-6,
       false},
      {plate + "--struts 2 --strut-width 100um", design(633e-9, 0.1, 1e-6, 0, 20, 0), 2, 100e-6,
       false, "--tolerance 1nm --datatype 7"},
      {plate + "--central-stop 300um --struts 3 --strut-width 30um --struts-join opaque",
       design(633e-9, 0.1, 1e-6, 0, 20, 300e-6), 3, 30e-6, true,
       "--tolerance 1nm --max-vertices 64"},
      {plate + "--struts 5 --strut-width 40um --struts-join opaque --invert",
       design(633e-9, 0.1, 1e-6, 1, 20, 0), 5, 40e-6, true},
      {"--energy 8keV --focal-length 29mm --zones 200 --central-stop 27um --struts 6 "
       "--strut-width 300nm",
       design(optics::PlanckTimesC / 8e3, 0.029, 0, 0, 200, 27e-6), 6, 300e-9, false,
       "--db-unit 0.1nm --tolerance 0.1nm"},
      // Off-axis parts, the bars about the plate's axis cut by the frame: a window holding the
      // axis, where the four bars meet; a frame of pixels left of the axis, cut by the plate's
      // edge and a stop, crossed by one of six clear bars.
      {"--wavelength 633nm --focal-length 100mm --zones 40 --aperture 0.8mmx0.6mm "
       "--off-axis 0.2mm,0.1mm --struts 4 --strut-width 20um",
       design(633e-9, 0.1, 0, 0, 40, 0), 4, 20e-6, false, "--tolerance 1nm",
       std::array{-0.6e-3, 0.2e-3, -0.4e-3, 0.2e-3}},
      {plate + "--width 600 --height 500 --off-axis 0.9mm,0.1mm --central-stop 1.3mm --struts 6 "
               "--strut-width 30um --struts-join opaque",
       design(633e-9, 0.1, 1e-6, 0, 20, 1.3e-3), 6, 30e-6, true, "--tolerance 1nm",
       std::array{-300.5e-6 - 0.9e-3, 299.5e-6 - 0.9e-3, -249.5e-6 - 0.1e-3, 250.5e-6 - 0.1e-3}},
  };
}

// The area of the disc of radius r that N bars of half-width h cover. Each bar owns the sector
// of 2π/N about its ray; within c = h / sin(π/N) the bars fill it, beyond c the bar's part of
// the ring at ρ is 2 asin(h/ρ) ρ dρ, whose integral is ρ² asin(h/ρ) + h √(ρ² − h²).
double BarsWithin(int n, double h, double r) {
  const double share = std::numbers::pi / n;
  const double c = h / std::sin(share);
  if (r <= c) return std::numbers::pi * r * r;
  auto f = [&](double rho) {
    return rho * rho * std::asin(h / rho) + h * std::sqrt(rho * rho - h * h);
  };
  return n * (share * c * c + f(r) - f(c));
}

struct TAreas {
  double Clear = 0, Struts = 0, Stop = 0;  // m²
  double Part = 0;                         // the part's area, for an off-axis part
  double Bars = 0;                         // the bars between the stop and the plate's edge
};

// Within an off-axis part, integrated row by row by tests/vector/part_areas.py: the zones
// between the radii (the centre clear or not), or the bars' share of them.
double PartArea(const TCase& c, bool bars, bool centreClear, const std::vector<double>& radii) {
  const auto& [x0, x1, y0, y1] = *c.Part;
  std::string args =
      bars ? "--expect-bars " + std::to_string(c.Bars) + " " + test::ExactText(c.Width / 2 * 1e3)
           : "--expect";
  for (const double v : {x0, x1, y0, y1}) args += " " + test::ExactText(v * 1e3);
  args += centreClear ? " 1" : " 0";
  for (const double r : radii) args += " " + test::ExactText(r * 1e3);
  const test::TCommandRun run = RunVectorCheck("part_areas.py", args);
  EXPECT_EQ(run.Status, 0) << run.Output;
  return std::atof(run.Output.c_str()) * 1e-6;
}

// The clear annuli of a part's plate (outside the stop, inside its edge), as radii.
TAreas PartAreasOf(const TCase& c) {
  const optics::TPhysicalDesign& d = c.Design;
  const double outer = *optics::PlateRadius(d);
  const double stop = d.CentralStop / 2;
  std::vector<double> radii;
  bool centreClear = false;
  double inner = 0;
  for (std::int64_t n = optics::FirstBoundary(d);; ++n) {
    const double r = std::min(optics::BoundaryRadius(d, n), outer);
    const double a = std::max(inner, stop);
    if (n % 2 != 0 && r > a) {
      if (a == 0) {
        centreClear = true;
      } else {
        radii.push_back(a);
      }
      radii.push_back(r);
    }
    inner = r;
    if (!(r < outer)) break;
  }
  TAreas areas;
  const double zones = PartArea(c, false, centreClear, radii);
  const double crossing = PartArea(c, true, centreClear, radii);
  areas.Part = PartArea(c, false, true, {outer});
  areas.Stop = stop > 0 ? PartArea(c, false, true, {stop}) : 0;
  areas.Bars = PartArea(c, true, true, {outer}) - (stop > 0 ? PartArea(c, true, true, {stop}) : 0);
  areas.Clear = c.AcrossOpaque ? zones + areas.Bars - crossing : zones - crossing;
  areas.Struts = c.AcrossOpaque ? areas.Bars - crossing : crossing;
  return areas;
}

// The bands of the plate out to its N-th boundary, outside the stop, each with the bars'
// share taken from it or added to it.
TAreas AreasOf(const TCase& c) {
  const optics::TPhysicalDesign& d = c.Design;
  const double outer = *optics::PlateRadius(d);
  const double stop = d.CentralStop / 2;
  const double h = c.Width / 2;
  TAreas areas;
  areas.Stop = std::numbers::pi * stop * stop;
  double inner = 0;
  for (std::int64_t n = optics::FirstBoundary(d);; ++n) {
    const double r = std::min(optics::BoundaryRadius(d, n), outer);
    const bool clear = n % 2 != 0;
    const double a = std::max(inner, stop), b = std::max(r, stop);
    const double ring = std::numbers::pi * (b * b - a * a);
    const double bars = BarsWithin(c.Bars, h, b) - BarsWithin(c.Bars, h, a);
    if (clear) areas.Clear += c.AcrossOpaque ? ring : ring - bars;
    if (clear != c.AcrossOpaque) areas.Struts += bars;
    if (!clear && c.AcrossOpaque) areas.Clear += bars;
    inner = r;
    if (!(r < outer)) break;
  }
  return areas;
}

TEST_F(Struts, LayersReadBackHoldTheZonesLessTheBarsTheStopAndTheBars) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  ASSERT_TRUE(ReaderRuns(test::readers::Ezdxf));
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Args);
    const TAreas want = c.Part ? PartAreasOf(c) : AreasOf(c);
    ASSERT_GT(want.Struts, 0);
    ASSERT_EQ(Run(c.Args + " --format pure --output plate.gds --quiet " + c.Gds).Status, 0);
    ASSERT_EQ(Run(c.Args + " --format pure --output plate.dxf --quiet").Status, 0);
    // GDSII in µm²: the zones on datatype D, the stop on D + 1, the bars on D + 2.
    const int d = c.Gds.find("--datatype 7") != std::string::npos ? 7 : 0;
    auto key = [](int type) { return "1/" + std::to_string(type); };
    // A part's arcs are cut by its frame: read as such.
    const std::string reader = c.Part ? "part_areas.py" : "layer_areas.py";
    const auto gds = test::LayerAreas(Path("plate.gds"), reader);
    ASSERT_EQ(gds.size(), want.Stop > 0 ? 3U : 2U);
    EXPECT_NEAR(gds.at(key(d)) / (want.Clear * 1e12), 1, 1e-5);
    EXPECT_NEAR(gds.at(key(d + 2)) / (want.Struts * 1e12), 1, 1e-5);
    if (want.Stop > 0) {
      EXPECT_NEAR(gds.at(key(d + 1)) / (want.Stop * 1e12), 1, 1e-5);
    }
    // DXF in mm², exact arcs.
    const auto dxf = test::LayerAreas(Path("plate.dxf"), reader);
    EXPECT_NEAR(dxf.at("ZONES") / (want.Clear * 1e6), 1, c.Part ? 1e-7 : 1e-9);
    EXPECT_NEAR(dxf.at("STRUTS") / (want.Struts * 1e6), 1, c.Part ? 1e-7 : 1e-9);
    EXPECT_EQ(dxf.count("STOP"), want.Stop > 0 ? 1U : 0U);
  }
}

// Whether a point (metres from the centre, y up) lies in a bar, and whether within a pixel of
// a bar's edge.
struct TBarTest {
  TBarTest(int n, double h) : N(n), H(h) {
    for (int k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * k / n;
      Rays.push_back({std::cos(a), std::sin(a)});
    }
  }
  bool Inside(double x, double y) const {
    return std::any_of(Rays.begin(), Rays.end(), [&](const auto& u) {
      return x * u[0] + y * u[1] >= 0 && std::fabs(y * u[0] - x * u[1]) <= H;
    });
  }
  bool NearEdge(double x, double y, double pixel) const {
    if (std::hypot(x, y) < H / std::sin(std::numbers::pi / N) + pixel) return true;
    return std::any_of(Rays.begin(), Rays.end(), [&](const auto& u) {
      return std::fabs(std::fabs(y * u[0] - x * u[1]) - H) <= pixel;
    });
  }
  int N;
  double H;
  std::vector<std::array<double, 2>> Rays;
};

TEST_F(Struts, SvgAndPdfRasterisedEqualTheRasterAwayFromEdges) {
  ASSERT_TRUE(ReaderRuns(test::readers::Rsvg));
  ASSERT_TRUE(ReaderRuns(test::readers::Poppler));
  for (const TCase& c : Cases()) {
    if (c.Design.Pitch == 0) continue;
    SCOPED_TRACE(c.Args);
    ASSERT_EQ(Run(c.Args + " --format pure --output plate.png --quiet").Status, 0);
    const QImage raster = QImage(QString::fromStdString(Path("plate.png")))
                              .convertToFormat(QImage::Format_Grayscale8);
    const optics::TPlate plate = optics::MakePlate(c.Design);
    std::vector<double> edges = optics::BoundaryRadii(c.Design, 1).Radii;
    edges.push_back(*plate.ApertureRadius);
    edges.push_back(c.Design.CentralStop / 2);
    for (double& e : edges) e /= c.Design.Pitch;
    std::sort(edges.begin(), edges.end());
    const TBarTest bars(c.Bars, c.Width / 2 / c.Design.Pitch);
    for (const std::string& line : MaskRasterisers(c.Args, raster.width(), raster.height())) {
      SCOPED_TRACE(line);
      const TResult r = Shell(line);
      ASSERT_EQ(r.Status, 0) << r.Err;
      const QImage mask = QImage(QString::fromStdString(Path("mask.png")))
                              .convertToFormat(QImage::Format_Grayscale8);
      ASSERT_EQ(mask.size(), raster.size());
      // The plate's axis in pixels, sample centres: the middle pixel, or off it for a part.
      const double ax = c.Part ? -(*c.Part)[0] / c.Design.Pitch - 0.5 : raster.width() / 2;
      const double ay = c.Part ? (*c.Part)[3] / c.Design.Pitch - 0.5 : raster.height() / 2;
      const double outer = *plate.ApertureRadius / c.Design.Pitch;
      const double stop = c.Design.CentralStop / 2 / c.Design.Pitch;
      int barred = 0, barsWrong = 0;
      const test::TEdgeComparison compared = test::CompareAwayFromEdges(
          raster.width(), raster.height(), edges, ax, ay,
          [&](int x, int y) { return raster.constScanLine(y)[x] >= 128; },
          [&](int x, int y) { return mask.constScanLine(y)[x] >= 128; },
          [&](const test::TComparedPixel& p) {
            const double u = p.X - ax, v = ay - p.Y;
            if (bars.NearEdge(u, v, 1)) return false;
            // Within the plate every pixel of a bar takes the bars' state.
            if (p.Rho > stop && p.Rho < outer && bars.Inside(u, v)) {
              ++barred;
              if (p.RasterClear != c.AcrossOpaque) ++barsWrong;
            }
            return true;
          });
      EXPECT_EQ(compared.Wrong, 0);
      EXPECT_GT(compared.Compared, raster.width() * raster.height() / 3);
      EXPECT_GT(barred, 1000);
      EXPECT_EQ(barsWrong, 0);
    }
  }
}

TEST_F(Struts, ReportGivesTheirAreaAndTheEfficiency) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args + " --report");
    ASSERT_EQ(r.Status, 0) << r.Err;
    // The bars' share s and the stop's share b of the area drawn: the struts line and the first
    // order that the zones between them send, (1 − b − s)/π².
    auto expectShares = [&](const std::string& ofArea, double s, double b) {
      const size_t share = r.Out.find(" % of " + ofArea + "\n", r.Out.find("\nstruts: "));
      ASSERT_NE(share, std::string::npos) << r.Out;
      const size_t start = r.Out.rfind(", ", share);
      EXPECT_NEAR(std::atof(r.Out.c_str() + start + 2) / (100 * s), 1, 1e-5) << r.Out;
      const std::string name = "\nfirst-order efficiency with the struts: ";
      const size_t at = r.Out.find(name);
      ASSERT_NE(at, std::string::npos) << r.Out;
      EXPECT_NEAR(std::atof(r.Out.c_str() + at + name.size()) /
                      (100 * (1 - b - s) / (std::numbers::pi * std::numbers::pi)),
                  1, 1e-5);
    };
    if (c.Part) {
      const TAreas areas = PartAreasOf(c);
      expectShares("its area", areas.Bars / areas.Part, areas.Stop / areas.Part);
      continue;
    }
    const double radius = *optics::PlateRadius(c.Design);
    const double area = std::numbers::pi * radius * radius;
    const double stop = c.Design.CentralStop / 2;
    const double h = c.Width / 2;
    expectShares("the plate's area",
                 (BarsWithin(c.Bars, h, radius) - BarsWithin(c.Bars, h, stop)) / area,
                 stop * stop / (radius * radius));
  }
  // With a duty the zones between the bars send sin²(πF)/π² to the first order, not 1/π².
  const TCase c = Cases().front();
  const TResult r = Run(c.Args + " --duty 0.3 --report");
  ASSERT_EQ(r.Status, 0) << r.Err;
  const double radius = *optics::PlateRadius(c.Design);
  const double h = c.Width / 2;
  const double s = BarsWithin(c.Bars, h, radius) / (std::numbers::pi * radius * radius);
  const double duty = std::sin(0.3 * std::numbers::pi) / std::numbers::pi;
  const std::string name = "\nfirst-order efficiency with the struts: ";
  const size_t at = r.Out.find(name);
  ASSERT_NE(at, std::string::npos) << r.Out;
  EXPECT_NEAR(std::atof(r.Out.c_str() + at + name.size()) / (100 * (1 - s) * duty * duty), 1, 1e-5)
      << r.Out;
}

TEST_F(Struts, MistakesAreRefusedNamingTheOption) {
  const std::string plate = "--wavelength 633nm --focal-length 100mm --zones 20 --pitch 1um ";
  const struct {
    std::string Args, Option;
  } cases[] = {
      {plate + "--struts 1 --strut-width 10um", "--struts"},
      {plate + "--struts 1001 --strut-width 10um", "--struts"},
      {plate + "--struts four --strut-width 10um", "--struts"},
      {plate + "--struts 4", "--strut-width"},
      {plate + "--strut-width 10um", "--strut-width"},
      {plate + "--struts 4 --strut-width 0um", "--strut-width"},
      {plate + "--struts 4 --strut-width 10", "--strut-width"},
      {plate + "--struts 4 --strut-width 10um --struts-join both", "--struts-join"},
      {plate + "--struts-join opaque", "--struts-join"},
      // Bars that leave no gap at the plate's edge (2.25 mm across).
      {plate + "--struts 2 --strut-width 2.3mm", "--strut-width"},
      {plate + "--struts 100 --strut-width 80um", "--strut-width"},
      // A plate without an edge, and one the frame cuts.
      {"--wavelength 633nm --focal-length 100mm --pitch 1um --size 500 --struts 4 "
       "--strut-width 10um",
       "--struts"},
      {plate + "--size 1000 --struts 4 --strut-width 10um", "--struts"},
      {"--size 64 --period 3 --struts 4 --strut-width 10um", "--struts"},
      // The rings cannot stand for the bars: the grid samples them.
      {plate + "--struts 4 --strut-width 10um --simulate s --simulate-method radial", "--struts"},
      // Nor does the simulation take an array's many plates (its frame would ask for a huge
      // grid).
      {plate + "--array 2x2 --array-pitch 5mm --simulate s", "--array"},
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
