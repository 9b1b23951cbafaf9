// Multi-level phase plates (--levels) from tessarin-render: the etch layers of GDSII and DXF
// files read back by gdspy and ezdxf and stacked against the kinoform's levels, the report's
// efficiency and etch depths, the simulation against sinc²(1/L) and an independent numpy sum,
// the raster's grey levels, the zone table and the refusals.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace tessarin;
using test::ReaderRuns;
using test::RunVectorCheck;
using test::ShellQuote;

class Levels : public test::TRenderFolder {};

constexpr double Lambda = 633e-9;
constexpr double F = 0.1;
const std::string Visible = "--wavelength 633nm --focal-length 100mm ";

double Sinc2(int levels) {
  const double x = std::numbers::pi / levels;
  return std::pow(std::sin(x) / x, 2);
}

// The exact formula's radius where the path difference is `path`.
double RadiusAtPath(double path) {
  return std::sqrt(path * (2 * F + path));
}

// The kinoform's level at radius r and how far, in steps, the point lies from a level boundary.
std::pair<int, double> KinoformLevel(double r, int levels) {
  const double path = std::sqrt(r * r + F * F) - F;
  const double x = levels * (path / Lambda - std::floor(path / Lambda));
  return {static_cast<int>(std::floor(x)) % levels, std::fabs(x - std::round(x))};
}

double After(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  EXPECT_NE(at, std::string::npos) << key << " in " << text;
  return at == std::string::npos ? NAN : std::atof(text.c_str() + at + key.size());
}

TEST_F(Levels, StackedEtchLayersGiveTheKinoformLevels) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  ASSERT_TRUE(ReaderRuns(test::readers::Ezdxf));
  struct TCase {
    int Levels;
    int Zones;
    double Stop;  // diameter
  };
  const TCase cases[] = {{2, 20, 0}, {4, 20, 300e-6}, {8, 12, 0}, {16, 6, 100e-6}};
  for (const TCase& c : cases) {
    const std::string args =
        Visible + "--zones " + std::to_string(c.Zones) + " --levels " + std::to_string(c.Levels) +
        (c.Stop > 0 ? " --central-stop " + std::to_string(std::lround(c.Stop * 1e6)) + "um" : "") +
        " --format pure --quiet --output ";
    SCOPED_TRACE(args);
    const double aperture = RadiusAtPath(c.Zones * Lambda / 2);
    for (const std::string file : {"plate.gds", "plate.dxf"}) {
      const test::TShellRun written =
          Run(args + file + (file == "plate.gds" ? " --tolerance 1nm" : ""));
      ASSERT_EQ(written.Status, 0) << written.Err;
      const test::TCommandRun check = RunVectorCheck(
          "levels_check.py", "stack " + ShellQuote(Path(file)) + " " + test::ExactText(Lambda) +
                                 " " + test::ExactText(F) + " " + std::to_string(c.Levels) + " " +
                                 test::ExactText(c.Stop / 2) + " " + test::ExactText(aperture));
      ASSERT_EQ(check.Status, 0) << check.Output;
      EXPECT_NE(check.Output.find(" wrong 0\n"), std::string::npos) << file << check.Output;
      EXPECT_GT(std::atoi(check.Output.c_str() + check.Output.find("compared ") + 9), 8000);
    }
    // One GDSII layer an etch step, the zones' datatype; the stop on the base layer's next.
    const auto gds = test::LayerAreas(Path("plate.gds"));
    const int layers = static_cast<int>(std::lround(std::log2(c.Levels)));
    EXPECT_EQ(gds.size(), static_cast<size_t>(layers + (c.Stop > 0 ? 1 : 0)));
    for (int b = 0; b < layers; ++b) {
      // Each bit is set over half of every period of the path: half the area beyond the stop,
      // to within the last, partial period.
      const double share = gds.at(std::to_string(1 + b) + "/0") * 1e-12 /
                           (std::numbers::pi * (aperture * aperture - c.Stop * c.Stop / 4));
      EXPECT_NEAR(share, 0.5, 0.5 / c.Zones) << b;
    }
    if (c.Stop > 0) {
      EXPECT_NEAR(gds.at("1/1") * 1e-12 / (std::numbers::pi * c.Stop * c.Stop / 4), 1, 1e-4);
    }
    ASSERT_EQ(Run(args + "plate.svg").Status, 0);
    const std::string svg = test::ReadFile(Dir() / "plate.svg");
    for (int b = 0; b < layers; ++b) {
      EXPECT_NE(svg.find("<g id=\"etch-" + std::to_string(1 << b) + "\""), std::string::npos);
    }
    EXPECT_EQ(svg.find("id=\"zones\""), std::string::npos);
  }
}

TEST_F(Levels, ReportGivesTheLevelsEfficiencyAndEtchDepths) {
  for (const int levels : {2, 4, 8, 16}) {
    SCOPED_TRACE(levels);
    const test::TShellRun r =
        Run(Visible + "--zones 50 --levels " + std::to_string(levels) + " --index 1.457 --report");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NEAR(After(r.Out, "\nfirst-order efficiency: ") / 100, Sinc2(levels), 5e-7);
    EXPECT_NE(r.Out.find("levels: " + std::to_string(levels) + " (phase steps of 2π/"),
              std::string::npos);
    const int layers = static_cast<int>(std::lround(std::log2(levels)));
    for (int b = 0; b < layers; ++b) {
      const double depth = (1 << b) * Lambda / (levels * 0.457);
      const double nm = After(r.Out, "etch layer " + std::to_string(b) + ": depth ");
      // Lengths print in the unit that suits them: nm below 1 µm, µm above.
      EXPECT_NEAR(nm * (depth < 1e-6 ? 1e-9 : 1e-6) / depth, 1, 5e-6) << b;
    }
    EXPECT_EQ(r.Out.find("etch layer " + std::to_string(layers)), std::string::npos);
    // The narrowest step is the outermost zone width ÷ L/2.
    const double zone = After(r.Out, "outermost zone width: ");
    EXPECT_NEAR(After(r.Out, "narrowest step: ") / (zone * 2 / levels), 1, 1e-5);
  }
  // A two-level phase plate is not the amplitude plate: 4/π², not 1/π².
  const test::TShellRun two = Run(Visible + "--zones 50 --levels 2 --report");
  EXPECT_NE(two.Out.find("a binary phase plate"), std::string::npos) << two.Out;
  EXPECT_NEAR(After(two.Out, "\nfirst-order efficiency: ") / 100, 4 / std::pow(std::numbers::pi, 2),
              5e-7);
}

TEST_F(Levels, SimulationFocusesSincSquaredOfTheLevels) {
  ASSERT_TRUE(ReaderRuns(test::readers::Numpy));
  for (const int levels : {2, 4, 8}) {
    SCOPED_TRACE(levels);
    const test::TShellRun r = Run(Visible + "--zones 100 --pitch 1um --levels " +
                                  std::to_string(levels) + " --simulate sim --report --quiet");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const double encircled = After(r.Out, "\n  first-order efficiency: ") / 100;
    const double peak = After(r.Out, " x the incident, ");
    EXPECT_NEAR(encircled, Sinc2(levels), 0.005);
    EXPECT_NEAR(peak, Sinc2(levels), 0.005);
    // The same plate summed apart from the program: the focus over the ideal kinoform's.
    const double radius = RadiusAtPath(100 * Lambda / 2);
    const test::TCommandRun sum = RunVectorCheck(
        "levels_check.py", "focus " + test::ExactText(Lambda) + " " + test::ExactText(F) + " " +
                               std::to_string(levels) + " " + test::ExactText(radius));
    ASSERT_EQ(sum.Status, 0) << sum.Output;
    const double independent = std::atof(sum.Output.c_str());
    EXPECT_NEAR(independent, Sinc2(levels), 0.005);
    EXPECT_NEAR(peak, independent, 0.005);
  }
}

// The grid takes the same rings of phase as the radial method: a plate its frame holds whole
// focuses alike either way, and a frame that crops the plate goes to the grid, which simulates
// the square as drawn (its corners' zones widen the aperture and narrow the spot).
TEST_F(Levels, GridSimulatesThePhaseStepsAsDrawn) {
  const std::string whole = Visible + "--zones 40 --pitch 1um --levels 4 --report --quiet ";
  const test::TShellRun radial = Run(whole + "--simulate r --simulate-method radial");
  const test::TShellRun grid = Run(whole + "--simulate g --simulate-method grid");
  ASSERT_EQ(radial.Status, 0) << radial.Err;
  ASSERT_EQ(grid.Status, 0) << grid.Err;
  for (const std::string key : {" x the incident, ", "\n  first-order efficiency: ",
                                "\n  first zero: ", "\n  best focus: "}) {
    SCOPED_TRACE(key);
    EXPECT_NEAR(After(grid.Out, key) / After(radial.Out, key), 1, 1e-3);
  }
  const test::TShellRun cropped =
      Run(Visible + "--zones 100 --pitch 1um --size 3000 --levels 4 --simulate c --report --quiet");
  ASSERT_EQ(cropped.Status, 0) << cropped.Err;
  EXPECT_NE(cropped.Out.find("within the frame of 3 mm x 3 mm, on a grid"), std::string::npos)
      << cropped.Out;
  // The ideal lens of the square's area, not of its inscribed circle (NA 0.015).
  const double equal = 3e-3 / std::sqrt(std::numbers::pi);
  EXPECT_NEAR(After(cropped.Out, "(NA ") / (equal / std::hypot(equal, F)), 1, 1e-3);
  EXPECT_NEAR(After(cropped.Out, " x the incident, "), Sinc2(4), 0.01);
}

TEST_F(Levels, RasterDrawsTheLevelsAsGreys) {
  struct TCase {
    int Levels;
    std::string Depth;
  };
  for (const TCase& c : {TCase{4, ""}, TCase{8, ""}, TCase{4, " --depth 16"}}) {
    SCOPED_TRACE(c.Levels);
    ASSERT_EQ(Run(Visible + "--zones 12 --pitch 2um --central-stop 100um --levels " +
                  std::to_string(c.Levels) + c.Depth + " --output plate.png --quiet")
                  .Status,
              0);
    const QImage image(QString::fromStdString(Path("plate.png")));
    ASSERT_FALSE(image.isNull());
    const bool wide = !c.Depth.empty();
    ASSERT_EQ(image.depth(), wide ? 16 : 8);
    const int centre = image.width() / 2;
    const double aperture = RadiusAtPath(12 * Lambda / 2);
    int compared = 0;
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const double r = std::hypot(x - centre, y - centre) * 2e-6;
        const int grey = wide ? reinterpret_cast<const quint16*>(image.constScanLine(y))[x]
                              : image.constScanLine(y)[x];
        const int top = wide ? 65535 : 255;
        if (r > aperture || r < 50e-6) {
          // Beyond the aperture and under the stop: mid-grey, none of the levels.
          wrong += grey != (wide ? 32768 : 128);
          continue;
        }
        const auto [level, distance] = KinoformLevel(r, c.Levels);
        if (distance < 0.01) continue;
        ++compared;
        wrong += grey != std::lround(static_cast<double>(top) * level / (c.Levels - 1));
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(compared, image.width() * image.height() / 2);
  }
}

TEST_F(Levels, ZoneTableListsEveryStepWithItsLevel) {
  ASSERT_EQ(Run(Visible + "--zones 10 --levels 8 --zone-table zones.csv --report").Status, 0);
  std::istringstream table(test::ReadFile(Dir() / "zones.csv"));
  std::string line;
  std::getline(table, line);
  EXPECT_EQ(line, "n,radius_mm,width_mm,level");
  int n = 0;
  while (std::getline(table, line)) {
    ++n;
    int row = 0, level = 0;
    double radius = 0, width = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d,%lf,%lf,%d", &row, &radius, &width, &level), 4) << line;
    EXPECT_EQ(row, n);
    EXPECT_NEAR(radius * 1e-3 / RadiusAtPath(n * Lambda / 8), 1, 1e-10) << line;
    EXPECT_EQ(level, (n - 1) % 8) << line;
  }
  // Ten zones are five periods of the path: 40 steps, the last one the plate's edge.
  EXPECT_EQ(n, 40);
}

TEST_F(Levels, MistakesAreRefusedNamingTheOptions) {
  const std::string plate = Visible + "--zones 20 --pitch 1um ";
  struct TRefusal {
    std::string Args;
    std::string Says;
  };
  const TRefusal cases[] = {
      {plate + "--levels 3", "--levels must be 2, 4, 8 or 16, not \"3\""},
      {plate + "--levels 32", "--levels must be 2, 4, 8 or 16"},
      {plate + "--index 1.5", "--index needs --levels"},
      {plate + "--levels 4 --index 1", "--index must be a refractive index above 1, not \"1\""},
      {plate + "--levels 4 --index inf", "--index must be a refractive index above 1"},
      {plate + "--levels 4 --bias 1um", "--levels cannot be used with --bias"},
      {plate + "--levels 4 --duty 0.3", "--levels cannot be used with --duty"},
      {plate + "--levels 4 --struts 3 --strut-width 5um", "--levels cannot be used with --struts"},
      {plate + "--levels 4 --size 900 --off-axis 1mm,0", "--levels cannot be used with --off-axis"},
      {plate + "--levels 4 --format pure --output m.pdf", "--levels cannot be written as .pdf"},
      {plate + "--levels 4 --format pure --output m.png", "--format greyscale, not pure"},
      {plate + "--levels 4 --depth 32 --output m.tif", "--depth 32"},
      {"--size 64 --period 3 --levels 4", "--levels needs --focal-length"},
  };
  for (const TRefusal& c : cases) {
    SCOPED_TRACE(c.Args);
    const test::TShellRun r = Run(c.Args + " --report");
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
  }
}

}  // namespace
