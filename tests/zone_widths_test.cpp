// Zone widths other than the phase's (--bias, --duty) from tessarin-render: the clear area of
// GDSII and DXF files read back by gdspy and ezdxf against areas worked out here from the
// formula, the raster against the SVG and PDF rasterised by rsvg and poppler, the zone table,
// the report's efficiencies against the simulation, and the refusals.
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
#include "tessarin/optics/units.h"
#include "test_support.h"

namespace {

using namespace tessarin;
using test::ReaderRuns;
using test::RunVectorCheck;

using TResult = test::TShellRun;

class ZoneWidths : public test::TRenderFolder {};

// A plate, as options and as the numbers that define it here, apart from the program: the
// exact formula's radius where the phase reaches m π is √(k (2f + k)), k = m λ / 2.
struct TCase {
  std::string Args;
  double Lambda;
  double F;
  double Pitch;     // 0: geometry only
  int Zones;        // the plate ends at the radius of m = Zones
  double Phase;     // 0, or 1 inverted
  double Bias;      // metres, or
  double Duty;      // 0 for none
  double Stop = 0;  // diameter
  std::string Gds = "--tolerance 1nm";
  // An off-axis part: its frame about the plate's axis, metres, x right and y up.
  std::optional<std::array<double, 4>> Part = std::nullopt;

  double Radius(double m) const {
    if (m <= 0) return 0;
    const double k = m * Lambda / 2;
    return std::sqrt(k * (2 * F + k));
  }
  double Edge() const { return Radius(Zones); }
  // The clear rings as drawn: clear zone j lies where the phase θ/π = m + Phase runs from 2j
  // to 2j + 1; a duty w makes it [2j + 1/2 − w, 2j + 1/2 + w] in θ/π, a bias widens it by Bias / 2
  // each side (a disc at the centre only outward). A zone that starts at or beyond the plate's
  // edge is not drawn; the rest are cut to the stop and the edge.
  std::vector<std::pair<double, double>> ClearRings() const {
    std::vector<std::pair<double, double>> rings;
    for (int j = -1;; ++j) {
      const double m0 = 2 * j - Phase, m1 = m0 + 1;
      if (m0 >= Zones) break;
      if (m1 + 1 <= 0) continue;
      double inner, outer;
      if (Duty > 0) {
        inner = Radius(m0 + 0.5 - Duty);
        outer = Radius(m1 - 0.5 + Duty);
      } else {
        if (m1 <= 0) continue;
        inner = m0 > 0 ? Radius(m0) - Bias / 2 : 0;
        outer = Radius(m1) + Bias / 2;
      }
      inner = std::max(inner, Stop / 2);
      outer = std::min(outer, Edge());
      if (outer > inner) rings.emplace_back(inner, outer);
    }
    return rings;
  }
  double ClearArea() const {
    if (Part) return PartArea(ClearRings());
    double area = 0;
    for (const auto& [a, b] : ClearRings()) area += std::numbers::pi * (b * b - a * a);
    return area;
  }
  // The rings' area within the part, integrated row by row by tests/vector/part_areas.py.
  double PartArea(const std::vector<std::pair<double, double>>& rings) const {
    std::string args = "--expect";
    for (const double v : *Part) args += " " + test::ExactText(v * 1e3);
    args += !rings.empty() && rings.front().first == 0 ? " 1" : " 0";
    for (const auto& [a, b] : rings) {
      if (a > 0) args += " " + test::ExactText(a * 1e3);
      args += " " + test::ExactText(b * 1e3);
    }
    const test::TCommandRun run = RunVectorCheck("part_areas.py", args);
    EXPECT_EQ(run.Status, 0) << run.Output;
    return std::atof(run.Output.c_str()) * 1e-6;
  }
  // The axis in pixels of a raster, sample centres.
  double AxisX(int width) const { return Part ? -(*Part)[0] / Pitch - 0.5 : width / 2; }
  double AxisY(int height) const { return Part ? (*Part)[3] / Pitch - 0.5 : height / 2; }
  // Every edge drawn, in metres.
  std::vector<double> Edges() const {
    std::vector<double> edges{Edge(), Stop / 2};
    for (const auto& [a, b] : ClearRings()) {
      edges.push_back(a);
      edges.push_back(b);
    }
    std::sort(edges.begin(), edges.end());
    return edges;
  }
};

std::vector<TCase> Cases() {
  const std::string visible = "--wavelength 633nm --focal-length 100mm --zones 20 --pitch 1um ";
  const double hc = optics::PlanckTimesC;
  return {
      {visible + "--bias 6um", 633e-9, 0.1, 1e-6, 20, 0, 6e-6, 0},
      {visible + "--bias -7.5um --invert", 633e-9, 0.1, 1e-6, 20, 1, -7.5e-6, 0},
      {visible + "--duty 0.3 --central-stop 500um", 633e-9, 0.1, 1e-6, 20, 0, 0, 0.3, 500e-6},
      {visible + "--duty 0.8 --invert", 633e-9, 0.1, 1e-6, 20, 1, 0, 0.8},
      // An X-ray plate drawn only as geometry, its 73 nm outermost zone narrowed by 12 nm.
      {"--energy 8keV --focal-length 29mm --zones 150 --bias -12nm --central-stop 20um", hc / 8e3,
       0.029, 0, 150, 0, -12e-9, 0, 20e-6, "--db-unit 0.1nm --tolerance 0.1nm"},
      // Off-axis parts: a frame of pixels beside the axis, the plate's edge crossing it; the
      // X-ray plate in a window holding its axis and its stop.
      {visible + "--width 600 --height 500 --off-axis 0.9mm,-0.4mm --bias 6um", 633e-9, 0.1, 1e-6,
       20, 0, 6e-6, 0, 0, "--tolerance 1nm",
       std::array{-300.5e-6 - 0.9e-3, 299.5e-6 - 0.9e-3, -249.5e-6 + 0.4e-3, 250.5e-6 + 0.4e-3}},
      {"--energy 8keV --focal-length 29mm --zones 150 --aperture 30umx20um --off-axis 10um,-4um "
       "--duty 0.4 --central-stop 6um",
       hc / 8e3, 0.029, 0, 150, 0, 0, 0.4, 6e-6, "--db-unit 0.1nm --tolerance 0.1nm",
       std::array{-25e-6, 5e-6, -6e-6, 14e-6}},
  };
}

TEST_F(ZoneWidths, LayersReadBackHoldTheZonesAsDrawn) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  ASSERT_TRUE(ReaderRuns(test::readers::Ezdxf));
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Args);
    const double clear = c.ClearArea();
    ASSERT_EQ(Run(c.Args + " --format pure --output plate.gds --quiet " + c.Gds).Status, 0);
    ASSERT_EQ(Run(c.Args + " --format pure --output plate.dxf --quiet").Status, 0);
    // A part's arcs are cut by its frame: read as such.
    const std::string reader = c.Part ? "part_areas.py" : "layer_areas.py";
    const auto gds = test::LayerAreas(Path("plate.gds"), reader);
    EXPECT_NEAR(gds.at("1/0") / (clear * 1e12), 1, 1e-5);
    const auto dxf = test::LayerAreas(Path("plate.dxf"), reader);
    EXPECT_NEAR(dxf.at("ZONES") / (clear * 1e6), 1, c.Part ? 1e-7 : 1e-9);
  }
}

TEST_F(ZoneWidths, RasterEqualsTheRasterisedSvgAndPdfAwayFromEdges) {
  ASSERT_TRUE(ReaderRuns(test::readers::Rsvg));
  ASSERT_TRUE(ReaderRuns(test::readers::Poppler));
  for (const TCase& c : Cases()) {
    if (c.Pitch == 0) continue;
    SCOPED_TRACE(c.Args);
    ASSERT_EQ(Run(c.Args + " --format pure --output plate.png --quiet").Status, 0);
    const QImage raster = QImage(QString::fromStdString(Path("plate.png")))
                              .convertToFormat(QImage::Format_Grayscale8);
    std::vector<double> edges = c.Edges();
    for (double& e : edges) e /= c.Pitch;
    const double ax = c.AxisX(raster.width()), ay = c.AxisY(raster.height());
    // The raster's clear area is the drawn one to within the pixels along the edges.
    int clearPixels = 0;
    for (int y = 0; y < raster.height(); ++y) {
      for (int x = 0; x < raster.width(); ++x) clearPixels += raster.constScanLine(y)[x] >= 128;
    }
    EXPECT_NEAR(clearPixels * c.Pitch * c.Pitch / c.ClearArea(), 1, 2e-3);
    for (const std::string& line : MaskRasterisers(c.Args, raster.width(), raster.height())) {
      SCOPED_TRACE(line);
      const TResult r = Shell(line);
      ASSERT_EQ(r.Status, 0) << r.Err;
      const QImage mask = QImage(QString::fromStdString(Path("mask.png")))
                              .convertToFormat(QImage::Format_Grayscale8);
      ASSERT_EQ(mask.size(), raster.size());
      const test::TEdgeComparison compared = test::CompareAwayFromEdges(
          raster.width(), raster.height(), edges, ax, ay,
          [&](int x, int y) { return raster.constScanLine(y)[x] >= 128; },
          [&](int x, int y) { return mask.constScanLine(y)[x] >= 128; });
      EXPECT_EQ(compared.Wrong, 0);
      EXPECT_GT(compared.Compared, raster.width() * raster.height() / 3);
    }
  }
}

TEST_F(ZoneWidths, ZoneTableListsTheDrawnBoundaries) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Args);
    ASSERT_EQ(Run(c.Args + " --zone-table zones.csv --report").Status, 0);
    std::istringstream table(test::ReadFile(Dir() / "zones.csv"));
    std::string line;
    std::getline(table, line);
    std::vector<double> listed;
    while (std::getline(table, line)) {
      listed.push_back(std::atof(line.c_str() + line.find(',') + 1) * 1e-3);
    }
    // Every edge inside the plate and beyond the stop, the plate's own edge among them when a
    // zone ends there.
    std::vector<double> drawn;
    // A part lists the boundaries beyond its nearest point to the axis.
    double nearest = 0;
    if (c.Part) {
      const auto& [x0, x1, y0, y1] = *c.Part;
      nearest = std::hypot(x0 > 0 ? x0 : x1 < 0 ? -x1 : 0.0, y0 > 0 ? y0 : y1 < 0 ? -y1 : 0.0);
    }
    for (const double e : c.Edges()) {
      if (e > std::max(c.Stop / 2, nearest) && e <= c.Edge() &&
          (drawn.empty() || e > drawn.back())) {
        drawn.push_back(e);
      }
    }
    if (listed.size() < drawn.size()) drawn.pop_back();  // the edge, where no zone ends there
    ASSERT_EQ(listed.size(), drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_NEAR(listed[i] / drawn[i], 1, 1e-10) << i;
  }
}

// The first-order efficiency the report states, against the formula and the simulation: the
// focus's peak over the ideal lens's is the square of the first-order amplitude.
TEST_F(ZoneWidths, ReportedEfficiencyMatchesTheFormulaAndTheSimulation) {
  ASSERT_TRUE(ReaderRuns(test::readers::Python));
  struct TEfficiencyCase {
    std::string Widths;
    double Duty;  // 0 for a bias
  };
  const TEfficiencyCase cases[] = {
      {"--duty 0.3", 0.3}, {"--duty 0.62", 0.62}, {"--bias 3um", 0}, {"--bias -2.5um", 0}};
  const std::string plate = "--wavelength 633nm --focal-length 100mm --zones 100 --pitch 1um ";
  for (const TEfficiencyCase& c : cases) {
    SCOPED_TRACE(c.Widths);
    const TResult r = Run(plate + c.Widths + " --simulate sim --report --quiet");
    ASSERT_EQ(r.Status, 0) << r.Err;
    auto after = [&](const std::string& text) {
      const size_t at = r.Out.find(text);
      EXPECT_NE(at, std::string::npos) << r.Out;
      return at == std::string::npos ? NAN : std::atof(r.Out.c_str() + at + text.size());
    };
    const double reported = after("\nfirst-order efficiency: ") / 100;
    const double peakRatio = after(" x the incident, ");
    const double encircled = after("\n  first-order efficiency: ") / 100;
    double expected = 0;
    if (c.Duty > 0) {
      expected = std::pow(std::sin(std::numbers::pi * c.Duty) / std::numbers::pi, 2);
      EXPECT_NEAR(reported / expected, 1, 5e-5);
      EXPECT_NEAR(encircled, expected, 0.003);
    } else {
      // The mean over the 50 zone pairs of sin(π F_k)/π, F_k the clear share of pair k.
      const double bias = std::atof(c.Widths.c_str() + 7) * 1e-6;
      const TCase d{"", 633e-9, 0.1, 1e-6, 100, 0, bias, 0};
      double sum = 0;
      for (int k = 0; k < 50; ++k) {
        const double inner = k == 0 ? 0 : d.Radius(2 * k) - bias / 2;
        const double outer = d.Radius(2 * k + 1) + bias / 2;
        const double pair =
            d.Radius(2 * k + 2) * d.Radius(2 * k + 2) - d.Radius(2 * k) * d.Radius(2 * k);
        sum += std::sin(std::numbers::pi * (outer * outer - inner * inner) / pair);
      }
      expected = std::pow(sum / 50 / std::numbers::pi, 2);
      EXPECT_NEAR(reported / expected, 1, 1e-3);
    }
    EXPECT_NEAR(peakRatio, expected, 3e-4);
  }
}

// A part's first order: each zone pair's wave of sin(π F_k)/π counts by the pair's area in the
// part, here by sampling the part on a grid of a thousand points a side.
TEST_F(ZoneWidths, PartReportWeighsTheZonePairsByTheirAreaInThePart) {
  for (const TCase& c : Cases()) {
    if (!c.Part) continue;
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args + " --report");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const size_t at = r.Out.find("\nfirst-order efficiency: ");
    ASSERT_NE(at, std::string::npos) << r.Out;
    const double reported = std::atof(r.Out.c_str() + at + 25) / 100;
    double expected = 0;
    if (c.Duty > 0) {
      expected = std::pow(std::sin(std::numbers::pi * c.Duty) / std::numbers::pi, 2);
    } else {
      const auto& [x0, x1, y0, y1] = *c.Part;
      double sum = 0;
      int samples = 0;
      for (int i = 0; i < 1000; ++i) {
        for (int j = 0; j < 1000; ++j) {
          const double x = x0 + (x1 - x0) * (i + 0.5) / 1000, y = y0 + (y1 - y0) * (j + 0.5) / 1000;
          const double rho = std::hypot(x, y);
          if (rho > c.Edge()) continue;
          // The half-turns at rho, from ρ² = k (2f + k), k = m λ / 2; pair k from 2k to 2k + 2.
          const double m = 2 * (std::sqrt(c.F * c.F + rho * rho) - c.F) / c.Lambda;
          const int k = static_cast<int>(m / 2);
          const double inner = k == 0 ? 0 : c.Radius(2 * k) - c.Bias / 2;
          const double outer = c.Radius(2 * k + 1) + c.Bias / 2;
          const double pair =
              c.Radius(2 * k + 2) * c.Radius(2 * k + 2) - c.Radius(2 * k) * c.Radius(2 * k);
          sum += std::sin(std::numbers::pi * (outer * outer - inner * inner) / pair);
          ++samples;
        }
      }
      expected = std::pow(sum / samples / std::numbers::pi, 2);
    }
    EXPECT_NEAR(reported / expected, 1, 1e-3) << r.Out;
    // Below the plain 1/π² of zones of half a period.
    EXPECT_LT(reported, 0.99 / (std::numbers::pi * std::numbers::pi));
  }
}

TEST_F(ZoneWidths, MistakesAreRefusedNamingTheOption) {
  const std::string plate = "--wavelength 633nm --focal-length 100mm --zones 20 --pitch 1um ";
  struct TRefusal {
    std::string Args;
    std::string Says;
  };
  const TRefusal cases[] = {
      // The outermost opaque zone, 28.49 µm wide, is the first a 30 µm bias inverts.
      {plate + "--bias 30um",
       "--bias 30um inverts zone 20 (opaque, 28.49 µm wide, ending at a "
       "radius of 1.125 mm)"},
      {plate + "--bias -29.3um", "zone 19 (clear"},
      // Inverted, the centre is an opaque disc of 355.8 µm radius: a bias of its diameter closes
      // it.
      {plate + "--invert --central-stop 10um --bias 711.6um", "zone 1 (opaque"},
      {plate + "--bias 1um --duty 0.4", "--bias and --duty"},
      {plate + "--duty 1", "--duty"},
      {plate + "--duty 0", "--duty"},
      {plate + "--bias 3", "--bias"},
      {plate + "--bias 2um --format greyscale --output x.png", "--bias"},
      {"--size 64 --period 3 --duty 0.4", "--duty needs --focal-length"},
  };
  for (const TRefusal& c : cases) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args + " --report");
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
  }
}

}  // namespace
