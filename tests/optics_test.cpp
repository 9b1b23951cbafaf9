// Physical zone plates: units, the phase function, boundaries, frame, report and zone table,
// each checked against the formulas worked out here from the definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <sstream>
#include <string>

#include "tessarin/optics/design.h"
#include "test_support.h"

namespace {

using namespace tessarin::optics;
constexpr double Pi = std::numbers::pi;

TEST(Units, ParsesEveryUnitWithOrWithoutSpace) {
  struct TCase {
    const char* Text;
    double (*Parse)(std::string_view, std::string_view);
    double Expected;
  };
  const TCase cases[] = {
      {"633nm", ParseLength, 633e-9},
      {"0.5um", ParseLength, 0.5e-6},
      {"0.5\u00b5m", ParseLength, 0.5e-6},
      {"0.5\u03bcm", ParseLength, 0.5e-6},
      {"150mm", ParseLength, 0.15},
      {" 150 mm ", ParseLength, 0.15},
      {"+15cm", ParseLength, 0.15},
      {"2m", ParseLength, 2},
      {"1e3nm", ParseLength, 1e-6},
      {"0mm", ParseLength, 0},
      {"30GHz", ParseFrequencyAsWavelength, 299792458.0 / 30e9},
      {"1THz", ParseFrequencyAsWavelength, 299792458.0 / 1e12},
      {"100MHz", ParseFrequencyAsWavelength, 2.99792458},
      {"60kHz", ParseFrequencyAsWavelength, 299792458.0 / 60e3},
      {"5Hz", ParseFrequencyAsWavelength, 299792458.0 / 5},
      {"8keV", ParseEnergyAsWavelength, 1.239841984e-6 / 8000},
      // "5e" must not be read as the start of an exponent.
      {"5eV", ParseEnergyAsWavelength, 1.239841984e-6 / 5},
      {"91.8 eV", ParseEnergyAsWavelength, 1.239841984e-6 / 91.8},
      {"2400", ParseDpiAsPitch, 25.4e-3 / 2400},
      {"300dpi", ParseDpiAsPitch, 25.4e-3 / 300},
      // Ångström and picometre, and unit words in any case.
      {"300\u00c5", ParseLength, 30e-9},
      {"300\u212b", ParseLength, 30e-9},
      {"13500pm", ParseLength, 13.5e-9},
      {"633NM", ParseLength, 633e-9},
      {"0.15MM", ParseLength, 0.15e-3},
      {"30ghz", ParseFrequencyAsWavelength, 299792458.0 / 30e9},
      {"8KeV", ParseEnergyAsWavelength, 1.239841984e-6 / 8000},
  };
  for (const TCase& c : cases) {
    EXPECT_DOUBLE_EQ(c.Parse(c.Text, "--x"), c.Expected) << c.Text;
  }
  // Sub-units give the same double as the literal.
  EXPECT_EQ(ParseLength("633nm", "--x"), 633e-9);
  EXPECT_EQ(ParseLength("13.5nm", "--x"), 13.5e-9);
}

TEST(Units, ErrorsNameTheOptionAndTheText) {
  struct TCase {
    const char* Text;
    double (*Parse)(std::string_view, std::string_view);
    const char* Message;
  };
  const TCase cases[] = {
      {"633", ParseLength,
       "--wavelength: \"633\" has no unit (use pm, Å, nm, um, µm, mm, cm or m)"},
      {"633nn", ParseLength,
       "--wavelength: unknown unit \"nn\" in \"633nn\" (use pm, Å, nm, um, µm, mm, cm or m)"},
      {"5 furlongs", ParseLength,
       "--wavelength: unknown unit \"furlongs\" in \"5 furlongs\" (use pm, Å, nm, um, µm, mm, cm "
       "or m)"},
      {"mm", ParseLength, "--wavelength: \"mm\" is not a number followed by a unit"},
      {"", ParseLength, "--wavelength: \"\" is not a number followed by a unit"},
      {"inf m", ParseLength, "--wavelength: \"inf m\" is not a number followed by a unit"},
      {"-5mm", ParseLength, "--wavelength: a length cannot be negative (\"-5mm\")"},
      {"1e300THz", ParseFrequencyAsWavelength,
       "--wavelength: \"1e300THz\" is beyond the range of numbers"},
      {"1e-300Hz", ParseFrequencyAsWavelength,
       "--wavelength: \"1e-300Hz\" is beyond the range of numbers"},
      {"30", ParseFrequencyAsWavelength,
       "--wavelength: \"30\" has no unit (use Hz, kHz, MHz, GHz or THz)"},
      {"0GHz", ParseFrequencyAsWavelength,
       "--wavelength: the frequency must be above 0 (\"0GHz\")"},
      {"8KeVs", ParseEnergyAsWavelength,
       "--wavelength: unknown unit \"KeVs\" in \"8KeVs\" (use eV or keV)"},
      {"-1keV", ParseEnergyAsWavelength, "--wavelength: the energy must be above 0 (\"-1keV\")"},
      {"0", ParseDpiAsPitch, "--wavelength: the resolution must be above 0 (\"0\")"},
      {"1e-320", ParseDpiAsPitch, "--wavelength: \"1e-320\" is beyond the range of numbers"},
      {"nan", ParseDpiAsPitch, "--wavelength: \"nan\" is not a number of dots per inch"},
      {"300ppi", ParseDpiAsPitch,
       "--wavelength: unknown unit \"ppi\" in \"300ppi\" (use dpi or no unit)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_THROW_MSG(c.Parse(c.Text, "--wavelength"), EOpticsError, c.Message);
  }
}

TPhysicalDesign Design(double lambda, double f, double pitch, std::int64_t zones) {
  TPhysicalDesign design;
  design.Wavelength = lambda;
  design.FocalLength = f;
  design.Pitch = pitch;
  design.Zones = zones;
  return design;
}

TEST(Design, ValidationErrors) {
  const TPhysicalDesign good = Design(633e-9, 0.05, 10e-6, 15);
  struct TCase {
    void (*Spoil)(TPhysicalDesign&);
    const char* Message;
  };
  const TCase cases[] = {
      {[](TPhysicalDesign& d) { d.Pitch = -1e-6; }, "the pixel pitch must be above 0"},
      // Without a pitch, a plate is geometry alone and needs its extent.
      {[](TPhysicalDesign& d) { d.Pitch = 0, d.Zones.reset(); },
       "give the frame size, the number of zones or the diameter"},
      {[](TPhysicalDesign& d) { d.Wavelength = 0; }, "the wavelength must be above 0"},
      {[](TPhysicalDesign& d) { d.FocalLength = -1; }, "the focal length must be above 0"},
      {[](TPhysicalDesign& d) { d.Zones = 0; }, "the number of zones must be 1 or more (got 0)"},
      {[](TPhysicalDesign& d) { d.Zones = -3; }, "the number of zones must be 1 or more (got -3)"},
      {[](TPhysicalDesign& d) { d.Diameter = 1e-3; },
       "give the number of zones or the diameter, not both"},
      {[](TPhysicalDesign& d) { d.Zones.reset(), d.Diameter = 0; }, "the diameter must be above 0"},
      {[](TPhysicalDesign& d) { d.Phase = NAN; }, "the phase must be a finite number"},
      {[](TPhysicalDesign& d) { d.Zones.reset(); },
       "give the frame size, the number of zones or the diameter"},
  };
  for (const TCase& c : cases) {
    TPhysicalDesign design = good;
    c.Spoil(design);
    EXPECT_THROW_MSG(MakePlate(design), EOpticsError, c.Message);
  }
  EXPECT_NO_THROW(MakePlate(good));
}

TEST(Design, PhaseFunctionHasNoCancellation) {
  const TPhysicalDesign exact = Design(633e-9, 1.0, 1e-6, 1);
  // Where √(ρ² + f²) − f rounds to 0 the phase still follows π ρ² ÷ (λ f).
  const double tiny = 1e-9;
  EXPECT_EQ(std::sqrt(tiny * tiny + 1.0) - 1.0, 0.0);
  EXPECT_NEAR(PhaseAt(exact, tiny) / (Pi * tiny * tiny / 633e-9), 1.0, 1e-12);
  // Where the plain difference is accurate the two agree.
  for (const double rho : {1e-3, 0.1, 0.7, 3.0}) {
    const double plain = 2 * Pi / 633e-9 * (std::sqrt(rho * rho + 1.0) - 1.0);
    EXPECT_NEAR(PhaseAt(exact, rho) / plain, 1.0, 1e-9) << rho;
  }
  TPhysicalDesign paraxial = exact;
  paraxial.Formula = fmParaxial;
  EXPECT_DOUBLE_EQ(PhaseAt(paraxial, 0.1), Pi * 0.01 / 633e-9);
  EXPECT_DOUBLE_EQ(PhaseAtSquaredPixels(paraxial, 2500), PhaseAt(paraxial, 50e-6));
}

TEST(Design, BoundariesSolveThePhaseForAnyOffset) {
  for (const TFormula formula : {fmExact, fmParaxial}) {
    for (const double phase : {0.0, 0.5, 1.0, -1.5, 2.25}) {
      TPhysicalDesign design = Design(1e-2, 0.1, 1e-3, 10);  // 30 GHz: far from paraxial
      design.Formula = formula;
      design.Phase = phase;
      EXPECT_EQ(FirstBoundary(design), static_cast<std::int64_t>(std::floor(phase)) + 1);
      for (std::int64_t n = FirstBoundary(design); n < FirstBoundary(design) + 12; ++n) {
        const double r = BoundaryRadius(design, n);
        EXPECT_NEAR(PhaseAt(design, r) / Pi + phase, static_cast<double>(n), 1e-9)
            << formula << " F=" << phase << " n=" << n;
      }
    }
  }
}

// A number as the report prints it: 6 significant digits.
std::string ReportNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Parses "name: value unit" report lines into values in metres (or plain numbers).
std::map<std::string, double> ParseReport(const std::vector<std::string>& lines) {
  const std::map<std::string, double> units{{"nm", 1e-9}, {"µm", 1e-6}, {"mm", 1e-3}, {"m", 1}};
  std::map<std::string, double> values;
  for (const std::string& line : lines) {
    const auto colon = line.find(": ");
    std::istringstream rest(line.substr(colon + 2));
    if (line.compare(colon + 2, 2, "±") == 0) rest.ignore(2);
    double value = NAN;
    std::string unit;
    if (!(rest >> value)) continue;
    rest >> unit;
    // A length's unit scales it; anything else after the number (%, a definition) does not.
    const auto scale = units.find(unit);
    values[line.substr(0, colon)] = value * (scale == units.end() ? 1.0 : scale->second);
  }
  return values;
}

TEST(Design, FourDesignsAgainstTheFormulas) {
  struct TCase {
    const char* Name;
    double Lambda, Focal, Pitch;
    std::int64_t Zones;
  };
  const TCase cases[] = {
      {"visible", 550e-9, 50e-3, 25.4e-3 / 2400, 15},
      {"8 keV", 1.239841984e-6 / 8000, 100e-3, 5e-9, 500},
      {"30 GHz", 299792458.0 / 30e9, 100e-3, 25.4e-3 / 300, 10},
      {"EUV", 13.5e-9, 1e-3, 2e-9, 1000},
  };
  for (const TCase& c : cases) {
    for (const TFormula formula : {fmExact, fmParaxial}) {
      SCOPED_TRACE(std::string(c.Name) + (formula == fmExact ? " exact" : " paraxial"));
      TPhysicalDesign design = Design(c.Lambda, c.Focal, c.Pitch, c.Zones);
      design.Formula = formula;
      const TPlate plate = MakePlate(design);
      // Boundaries from the path difference: r_n = √(n λ f + n² λ² / 4), or √(n λ f).
      auto radius = [&](double n) {
        const double extra = formula == fmExact ? n * n * c.Lambda * c.Lambda / 4 : 0;
        return std::sqrt(n * c.Lambda * c.Focal + extra);
      };
      const double outer = radius(static_cast<double>(c.Zones));
      const double width = outer - radius(static_cast<double>(c.Zones - 1));
      ASSERT_TRUE(plate.ApertureRadius);
      EXPECT_NEAR(*plate.ApertureRadius / outer, 1, 1e-12);
      EXPECT_EQ(plate.Width, 2 * static_cast<std::int64_t>(std::ceil(outer / c.Pitch)) + 1);
      EXPECT_EQ(plate.Height, plate.Width);

      const auto rows = ZoneRows(plate);
      ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.Zones));
      for (const TZoneRow& row : rows) {
        EXPECT_NEAR(row.Radius / radius(static_cast<double>(row.N)), 1, 1e-12) << row.N;
        EXPECT_EQ(row.Clear, row.N % 2 == 1);
      }
      EXPECT_NEAR(rows.back().Width / width, 1, 1e-9);

      const auto report = ParseReport(DesignReport(plate));
      const double diameter = 2 * outer;
      const std::map<std::string, double> expected{
          {"wavelength", c.Lambda},
          {"focal length", c.Focal},
          {"zones", static_cast<double>(c.Zones)},
          {"outer diameter", diameter},
          {"outermost zone width", width},
          {"numerical aperture", c.Lambda / (2 * width)},
          {"f-number", c.Focal / diameter},
          {"resolution", 1.22 * width},
          {"depth of focus", 2 * width * width / c.Lambda},
          {"pixel pitch", c.Pitch},
          {"pixels across the outermost zone", width / c.Pitch},
          // A two-tone amplitude plate: 1/π² of the light in the first order, in percent.
          {"first-order efficiency", 100 / (std::numbers::pi * std::numbers::pi)},
      };
      for (const auto& [name, value] : expected) {
        ASSERT_TRUE(report.count(name)) << name;
        EXPECT_NEAR(report.at(name) / value, 1, 1e-5) << name;
      }
      const std::vector<std::string> lines = DesignReport(plate);
      EXPECT_NE(std::find(lines.begin(), lines.end(),
                          "bandwidth: λ/Δλ ≥ " + std::to_string(c.Zones) + " (the zone count)"),
                lines.end());
      EXPECT_NE(std::find(lines.begin(), lines.end(),
                          "numerical aperture: " + ReportNumber(c.Lambda / (2 * width)) +
                              " (λ ÷ 2Δr of the outermost zone)"),
                lines.end());
    }
  }
}

TEST(Design, ExactAndParaxialPartAtTheEdge) {
  // The paraxial outer boundary misses the exact one by zone widths where the plate is fast or
  // the wavelength long; the report says which formula it used.
  TPhysicalDesign antenna = Design(299792458.0 / 30e9, 0.1, 1e-3, 10);
  TPhysicalDesign paraxial = antenna;
  paraxial.Formula = fmParaxial;
  const double width = BoundaryRadius(antenna, 10) - BoundaryRadius(antenna, 9);
  const double shift = (BoundaryRadius(antenna, 10) - BoundaryRadius(paraxial, 10)) / width;
  EXPECT_GT(shift, 0.4);
  EXPECT_EQ(DesignReport(MakePlate(antenna))[2], "formula: exact");
  EXPECT_EQ(DesignReport(MakePlate(paraxial))[2], "formula: paraxial");
  // A slow visible plate: the two agree to a tiny share of a zone.
  TPhysicalDesign slow = Design(633e-9, 0.5, 1e-6, 10);
  TPhysicalDesign slowParaxial = slow;
  slowParaxial.Formula = fmParaxial;
  EXPECT_LT((BoundaryRadius(slow, 10) - BoundaryRadius(slowParaxial, 10)) /
                (BoundaryRadius(slow, 10) - BoundaryRadius(slow, 9)),
            1e-4);
}

TEST(Design, FrameSizeAndExtent) {
  EXPECT_EQ(FrameSize(1e-3, 10e-6), 201);
  EXPECT_EQ(FrameSize(1.00001e-3, 10e-6), 203);
  EXPECT_EQ(FrameSize(4e-6, 10e-6), 3);
  TPhysicalDesign byDiameter = Design(633e-9, 0.05, 10e-6, 1);
  byDiameter.Zones.reset();
  byDiameter.Diameter = 2e-3;
  const TPlate plate = MakePlate(byDiameter);
  EXPECT_EQ(*plate.ApertureRadius, 1e-3);
  EXPECT_EQ(plate.Width, 201);
  // An explicit frame wins; without an extent the plate's extent is the frame's inner circle.
  byDiameter.Diameter.reset();
  const TPlate framed = MakePlate(byDiameter, 100, 60);
  EXPECT_EQ(framed.Width, 100);
  EXPECT_EQ(framed.Height, 60);
  EXPECT_FALSE(framed.ApertureRadius);
  // The centre pixel (50, 30) sits 29.5 pitches from the nearest edge.
  EXPECT_NEAR(PlateExtent(framed), 29.5 * 10e-6, 1e-15);
  // Zones at a non-zero phase: the extent stays the phase-0 boundary N.
  TPhysicalDesign shifted = Design(633e-9, 0.05, 10e-6, 15);
  shifted.Phase = 0.5;
  EXPECT_NEAR(*MakePlate(shifted).ApertureRadius,
              std::sqrt(15 * 633e-9 * 0.05 + 225 * 633e-9 * 633e-9 / 4), 1e-15);
}

TEST(Design, ZoneTableRowsAndFormat) {
  for (const double phase : {0.0, 0.5, -1.5}) {
    TPhysicalDesign design = Design(633e-9, 0.05, 10e-6, 15);
    design.Phase = phase;
    const TPlate plate = MakePlate(design);
    std::ostringstream csv;
    WriteZoneTable(csv, plate);
    std::istringstream in(csv.str());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "n,radius_mm,width_mm,zone");
    const double extent = *plate.ApertureRadius;
    double previous = 0;
    // Rows count the boundaries out from the centre, 1 for the first whatever the phase.
    const std::int64_t first = static_cast<std::int64_t>(std::floor(phase)) + 1;
    std::int64_t expectedN = 1;
    int count = 0;
    while (std::getline(in, line)) {
      std::int64_t n = 0;
      double radius = 0, width = 0;
      char zone[16] = {};
      ASSERT_EQ(std::sscanf(line.c_str(), "%ld,%lf,%lf,%15s", &n, &radius, &width, zone), 4)
          << line;
      EXPECT_EQ(n, expectedN++);
      const std::int64_t boundary = first + n - 1;
      // r² = 2 k f + k² with k = (boundary − F) λ ÷ 2, written out here.
      const double k = (static_cast<double>(boundary) - phase) * 633e-9 / 2;
      const double r = std::sqrt(2 * k * 0.05 + k * k);
      EXPECT_NEAR(radius / (r * 1e3), 1, 5e-12) << line;
      EXPECT_NEAR(width / ((r - previous) * 1e3), 1, 5e-11) << line;
      EXPECT_STREQ(zone, boundary % 2 != 0 ? "clear" : "opaque");
      EXPECT_LE(r, extent);
      previous = r;
      ++count;
    }
    // Every boundary inside the plate, and the next one outside it.
    const double k = (static_cast<double>(first + expectedN - 1) - phase) * 633e-9 / 2;
    EXPECT_GT(std::sqrt(2 * k * 0.05 + k * k), extent) << phase;
    EXPECT_GE(count, 15);
    // 12 significant digits.
    if (phase == 0) {
      EXPECT_NE(csv.str().find("\n1,0.17790475028,0.17790475028,clear\n"), std::string::npos)
          << csv.str();
    }
  }
}

TEST(Design, WarnsWhereZonesGetNarrowerThanTwoPixels) {
  const TPhysicalDesign design = Design(633e-9, 0.05, 25.4e-3 / 2400, 60);
  const auto lines = DesignReport(MakePlate(design));
  // The first zone narrower than 2 pixels, found by walking out from the centre.
  double inner = 0;
  for (double n = 1;; ++n) {
    const double r = std::sqrt(n * 633e-9 * 0.05 + n * n * 633e-9 * 633e-9 / 4);
    if (r - inner < 2 * design.Pitch) break;
    inner = r;
  }
  ASSERT_EQ(lines.back().rfind("warning: zones beyond a radius of ", 0), 0U) << lines.back();
  std::istringstream rest(lines.back().substr(34));
  double reported = 0;
  std::string unit, tail;
  rest >> reported >> unit;
  std::getline(rest, tail);
  EXPECT_EQ(unit, "µm");
  EXPECT_EQ(tail, " are narrower than 2 pixels");
  EXPECT_NEAR(reported * 1e-6 / inner, 1, 1e-5);
  // A coarse plate has no warning.
  EXPECT_EQ(
      DesignReport(MakePlate(Design(633e-9, 0.05, 1e-6, 15))).back().rfind("pixels across", 0), 0U);
}

// Phases and plates beyond a billion half-turns cannot be counted boundary by boundary: the
// report, the zone table and the vector layouts refuse them instead of looping or reporting
// boundaries that cannot be told apart.
TEST(Design, CountingStopsAtABillionHalfTurns) {
  TPhysicalDesign design = Design(500e-9, 0.1, 1e-6, 10);
  design.Phase = 1e30;
  const TPlate huge = MakePlate(design);
  const std::string phase = "zone boundaries are counted for a phase offset of at most 1e9 π, not ";
  EXPECT_THROW_MSG(DesignReport(huge), EOpticsError, phase + "1e+30 π");
  EXPECT_THROW_MSG(ZoneRows(huge), EOpticsError, phase + "1e+30 π");
  EXPECT_THROW_MSG(BoundaryRadii(design, 1e-3), EOpticsError, phase + "1e+30 π");
  EXPECT_THROW_MSG(PixelBoundaryRadii(32, 4.0f, -2e17, 10), EOpticsError, phase + "-2e+17 π");
  design.Phase = -1e9;  // the limit itself is counted
  EXPECT_EQ(ZoneRows(MakePlate(design)).size(), 10u);

  // A 1 km plate of 1 nm light focussed at 1 mm: Φ ÷ π ≈ 2 ρ ÷ λ = 1e12 at its edge.
  TPhysicalDesign wide = Design(1e-9, 1e-3, 1.0, 1);
  wide.Zones.reset();
  wide.Diameter = 1000;
  const std::string many = "the plate would have about ";
  EXPECT_THROW_MSG(DesignReport(MakePlate(wide)), EOpticsError,
                   many + "1e+12 zone boundaries, more than the 1e9 that can be counted");
  EXPECT_THROW_MSG(BoundaryRadii(wide, INFINITY), EOpticsError,
                   many + "inf zone boundaries, more than the 1e9 that can be counted");
  EXPECT_THROW_MSG(PixelBoundaryRadii(32, 1e-20f, 0, 10), EOpticsError,
                   many + "6.25e+20 zone boundaries, more than the 1e9 that can be counted");
}

TEST(PixelRules, RadiiStatesAndTheParaxialIdentity) {
  struct TCase {
    std::int64_t S;
    float P;
    double F;
  };
  const TCase cases[] = {{32, 4, 0},      {33, 2.2f, 0.5},    {512, 4, -1.5},
                         {100, -3.7f, 0}, {100, -3.7f, 1.25}, {64, 7.31f, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.S) + " P=" + std::to_string(c.P) + " F=" + std::to_string(c.F));
    const double p = static_cast<double>(c.P);
    auto theta = [&](double r2) {
      return r2 * Pi / (static_cast<double>(c.S) * p * 0.5) + c.F * Pi;
    };
    const double reach = static_cast<double>(c.S);
    const TZoneSet zones = PixelBoundaryRadii(c.S, c.P, c.F, reach);
    ASSERT_FALSE(zones.Radii.empty());
    // Each boundary has a phase that is a whole multiple of π.
    for (const double r : zones.Radii) {
      const double turns = theta(r * r) / Pi;
      EXPECT_NEAR(turns, std::round(turns), 1e-9);
    }
    // Zone states alternate from the centre and follow the sine's sign inside each zone.
    bool clear = zones.CentreClear;
    double inner = 0;
    for (std::size_t i = 0; i <= zones.Radii.size(); ++i) {
      const double outer = i < zones.Radii.size() ? zones.Radii[i] : reach;
      const double middle = (inner + outer) / 2;
      EXPECT_EQ(std::sin(theta(middle * middle)) >= 0, clear) << "zone " << i;
      clear = !clear;
      inner = outer;
    }
    // A paraxial plate with λ f = S P pitch² ÷ 2 has the same phase at every sample.
    if (c.P > 0) {
      const double pitch = 10e-6;
      TPhysicalDesign plate = Design(1e-6, EquivalentLambdaF(c.S, c.P, pitch) / 1e-6, pitch, 1);
      plate.Formula = fmParaxial;
      plate.Phase = c.F;
      for (const double r2 : {1.0, 2.0, 37.0, 0.25, 1000.5, 131072.0}) {
        EXPECT_NEAR((PhaseAtSquaredPixels(plate, r2) + c.F * Pi) / theta(r2), 1, 1e-13) << r2;
      }
      const auto physical = BoundaryRadii(plate, reach * pitch);
      ASSERT_EQ(physical.Radii.size(), zones.Radii.size());
      EXPECT_EQ(physical.CentreClear, zones.CentreClear);
      for (std::size_t i = 0; i < zones.Radii.size(); ++i) {
        EXPECT_NEAR(physical.Radii[i] / pitch / zones.Radii[i], 1, 1e-12);
      }
    }
  }
  EXPECT_THROW_MSG(PixelBoundaryRadii(32, 0.0f, 0, 10), EOpticsError,
                   "the cycle period must not be 0");
  // An infinite period: one state everywhere.
  EXPECT_TRUE(PixelBoundaryRadii(32, INFINITY, 0, 10).Radii.empty());
  EXPECT_FALSE(PixelBoundaryRadii(32, INFINITY, 1.5, 10).CentreClear);
}

}  // namespace
