// Vector masks read back by independent tools: gdspy for GDSII, ezdxf for DXF (Python checks
// in tests/vector/ that work the design out on their own), rsvg-convert for SVG and pdftoppm for
// PDF (rasterised and compared with the two-tone rule pixel by pixel). A missing reader fails
// the test that needs it; ./test installs them all.
#include <gtest/gtest.h>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tessarin/synthesis/renderer.h"
#include "tessarin/vector/writers.h"
#include "test_support.h"

namespace {

using namespace tessarin;
using namespace tessarin::synthesis;
using test::ExactText;
using test::ReaderRuns;
using test::RunCommand;
using test::RunVectorCheck;
using test::ShellQuote;
using test::TCommandRun;
using vector::TZoneLayout;
constexpr double Pi = std::numbers::pi;
using VectorFiles = tessarin::test::TTempDir;

// A design with everything the checks need: the layout the writers take, the same design as
// JSON for the Python checks, and the per-pixel rule for raster comparisons.
struct TCase {
  std::string Name;
  TZoneLayout Layout;
  std::string Json;
  std::int64_t Width, Height;
  // Sample (pixel centre) to distance from the plate centre in the units of Radii, and the
  // two-tone state there.
  std::function<bool(double x, double y)> Clear;
  std::function<double(double x, double y)> Radius;
  std::vector<double> Radii;  // boundaries and the aperture, for "near a boundary"
  double PixelsPerRadiusUnit;
};

TCase Physical(std::string name, optics::TPhysicalDesign design, std::int64_t width = 0,
               std::int64_t height = 0) {
  const optics::TPlate plate =
      width ? optics::MakePlate(design, width, height) : optics::MakePlate(design);
  TCase c;
  c.Name = name;
  c.Layout = vector::LayoutFromPlate(plate);
  c.Width = plate.Width;
  c.Height = plate.Height;
  std::string json = "{\"mode\": \"physical\", \"wavelength\": " + ExactText(design.Wavelength) +
                     ", \"focal\": " + ExactText(design.FocalLength) +
                     ", \"pitch\": " + ExactText(design.Pitch) +
                     ", \"phase\": " + ExactText(design.Phase) + ", \"formula\": \"" +
                     (design.Formula == optics::fmExact ? "exact" : "paraxial") +
                     "\", \"width\": " + std::to_string(plate.Width) +
                     ", \"height\": " + std::to_string(plate.Height);
  if (design.Zones) json += ", \"zones\": " + std::to_string(*design.Zones);
  if (design.Diameter) json += ", \"diameter\": " + ExactText(*design.Diameter);
  c.Json = json + "}";
  const double lambda = design.Wavelength, f = design.FocalLength, offset = design.Phase;
  const bool exact = design.Formula == optics::fmExact;
  const double cx = static_cast<double>(plate.Width / 2),
               cy = static_cast<double>(plate.Height / 2);
  const double pitch = design.Pitch;
  const std::optional<double> aperture = plate.ApertureRadius;
  c.Radius = [=](double x, double y) { return std::hypot(x - cx, y - cy) * pitch; };
  c.Clear = [=](double x, double y) {
    const double rho = std::hypot(x - cx, y - cy) * pitch;
    if (aperture && rho > *aperture) return false;
    const double phi = exact ? 2 * Pi / lambda * rho * rho / (std::sqrt(rho * rho + f * f) + f)
                             : Pi * rho * rho / (lambda * f);
    return std::sin(phi + offset * Pi) >= 0;
  };
  for (double n = std::floor(offset) + 1;; ++n) {
    const double m = n - offset;
    const double r = std::sqrt(m * lambda * f + (exact ? m * m * lambda * lambda / 4 : 0));
    if (r >
        2 * std::hypot(static_cast<double>(plate.Width), static_cast<double>(plate.Height)) * pitch)
      break;
    c.Radii.push_back(r);
  }
  if (aperture) c.Radii.push_back(*aperture);
  c.PixelsPerRadiusUnit = 1 / pitch;
  return c;
}

TCase Pixel(std::string name, std::int64_t width, std::int64_t height, double centreX,
            double centreY, float period, double phase) {
  TCase c;
  c.Name = name;
  c.Layout = vector::LayoutFromPixelRules(width, height, centreX, centreY, period, phase);
  c.Width = width;
  c.Height = height;
  const double side = static_cast<double>(std::min(width, height));
  const double cycle = static_cast<double>(period);
  c.Json = "{\"mode\": \"pixel\", \"S\": " + ExactText(side) + ", \"period\": " + ExactText(cycle) +
           ", \"phase\": " + ExactText(phase) + ", \"width\": " + std::to_string(width) +
           ", \"height\": " + std::to_string(height) + ", \"centre\": [" + ExactText(centreX) +
           ", " + ExactText(centreY) + "]}";
  c.Radius = [=](double x, double y) { return std::hypot(x - centreX, y - centreY); };
  c.Clear = [=](double x, double y) {
    const double r2 = (x - centreX) * (x - centreX) + (y - centreY) * (y - centreY);
    return std::sin(r2 * Pi / (side * cycle * 0.5) + phase * Pi) >= 0;
  };
  for (double n = std::floor(phase) + 1;; ++n) {
    const double r = std::sqrt((n - phase) * side * cycle / 2);
    if (r > 2 * std::hypot(static_cast<double>(width), static_cast<double>(height))) break;
    c.Radii.push_back(r);
  }
  c.PixelsPerRadiusUnit = 1;
  return c;
}

optics::TPhysicalDesign Visible() {
  optics::TPhysicalDesign design;
  design.Wavelength = 633e-9;
  design.FocalLength = 50e-3;
  design.Pitch = 25.4e-3 / 2400;
  design.Zones = 15;
  return design;
}

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  cases.push_back(Physical("visible, 15 zones", Visible()));
  optics::TPhysicalDesign cut = Visible();
  cut.Zones.reset();
  cut.Diameter = 1.2e-3;  // ends inside a zone
  cut.Phase = 0.5;
  cut.Formula = optics::fmParaxial;
  cases.push_back(Physical("paraxial, diameter, phase 0.5", cut));
  optics::TPhysicalDesign framed = Visible();
  framed.Zones.reset();
  framed.Pitch = 10e-6;
  cases.push_back(Physical("physical in a 150 x 100 frame", framed, 150, 100));
  cases.push_back(Pixel("pixels 200 x 150, period 4", 200, 150, 100, 75, 4.0f, 0));
  cases.push_back(Pixel("pixels, centre off the middle, inverted", 120, 90, 30.5, 70, 2.2f, 1));
  cases.push_back(Pixel("pixels, centre outside the frame", 100, 60, -40, 20, 20.0f, -0.5));
  return cases;
}

TEST_F(VectorFiles, GdsReadBackByGdspy) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    for (const auto& [layer, unit, tolerance] :
         {std::tuple<std::int16_t, double, std::optional<double>>{1, 1e-9, std::nullopt},
          {7, 0.5e-9, 4e-9}}) {
      vector::TGdsOptions options;
      options.Layer = layer;
      options.DatabaseUnit = unit;
      options.Tolerance = tolerance;
      const std::string file = Path("plate.gds");
      std::ofstream out(file, std::ios::binary);
      const vector::TVectorStats stats = vector::WriteGds(out, c.Layout, options);
      out.close();
      const double used = tolerance.value_or(vector::DefaultTolerance(c.Layout, vector::vfGds));
      const TCommandRun run =
          RunVectorCheck("check_gds.py", ShellQuote(file) + " " + ShellQuote(c.Json) + " " +
                                             std::to_string(layer) + " " + ExactText(unit) + " " +
                                             ExactText(used));
      EXPECT_EQ(run.Status, 0) << run.Output;
      // The counts for the report are what the reader found.
      EXPECT_EQ(run.Output.rfind(std::to_string(stats.Polygons) + " polygons", 0), 0U)
          << run.Output;
      EXPECT_GT(stats.Vertices, 3 * stats.Polygons);
    }
  }
}

TEST_F(VectorFiles, GdsSplitsLargeZonesIntoSectors) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  // A 30 GHz antenna plate held to 1 nm: its outer circles need tens of thousands of vertices.
  optics::TPhysicalDesign antenna;
  antenna.Wavelength = optics::ParseFrequencyAsWavelength("30GHz", "--frequency");
  antenna.FocalLength = 0.1;
  antenna.Pitch = 25.4e-3 / 300;
  antenna.Zones = 10;
  const TCase c = Physical("30 GHz antenna", antenna);
  const std::string file = Path("antenna.gds");
  std::ofstream out(file, std::ios::binary);
  vector::TGdsOptions options;
  options.Tolerance = 1e-9;
  const vector::TVectorStats stats = vector::WriteGds(out, c.Layout, options);
  out.close();
  // Five clear zones; without splitting there would be 1 + 4 × 2 polygons.
  EXPECT_GT(stats.Polygons, 9);
  EXPECT_LE(stats.Vertices, stats.Polygons * 4094);
  const TCommandRun run =
      RunVectorCheck("check_gds.py", ShellQuote(file) + " " + ShellQuote(c.Json) + " 1 1e-9 1e-9");
  EXPECT_EQ(run.Status, 0) << run.Output;
}

// A stream that takes `room` bytes, then fails as a full disk does.
class TFullAfter : public std::streambuf {
 public:
  explicit TFullAfter(std::streamsize room) : Room_(room) {}

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    const std::streamsize taken = std::min(n, Room_);
    Room_ -= taken;
    return taken;
  }
  int_type overflow(int_type c) override {
    return xsputn(nullptr, 1) == 1 ? c : traits_type::eof();
  }

 private:
  std::streamsize Room_;
};

// The polygons are drawn in batches of about a MiB on worker threads and written in order: any
// number of threads gives the one-thread file byte for byte, the same counts and the same
// progress, and a full disk stops them all with the one-thread message.
TEST(VectorThreads, GdsOnAnyThreadsIsTheOneThreadFile) {
  optics::TPhysicalDesign xray;
  xray.Wavelength = optics::ParseEnergyAsWavelength("8keV", "--energy");
  xray.FocalLength = 0.1;
  xray.Pitch = 5e-9;
  xray.Zones = 2000;
  const TZoneLayout whole = vector::LayoutFromPlate(optics::MakePlate(xray));
  // The frame cuts the outer zones: sectors across its edges are clipped, the rest not.
  TZoneLayout offAxis = vector::LayoutFromPlate(optics::MakePlate(xray, 40000, 30000));
  offAxis.CentreX += 0.03;
  TZoneLayout stopAndStruts = whole;
  stopAndStruts.StopRadius = 0.01;
  stopAndStruts.Struts = vector::TStrutSet{5, 0.5e-3, false};
  TZoneLayout array = whole;
  array.Array = TZoneLayout::TArray{3, 2, 0.4, 0.5};
  const struct {
    const char* Name;
    TZoneLayout Layout;
  } cases[] = {
      {"2000-zone X-ray plate", whole},
      {"cropped off the axis", offAxis},
      {"central stop and struts", stopAndStruts},
      {"array", array},
      {"pixel rules, centre off the middle",
       vector::LayoutFromPixelRules(4096, 3000, 1000.5, 700, 2.0f, 0.25)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto write = [&](int threads, std::vector<double>* progress) {
      std::ostringstream out;
      vector::TGdsOptions options;
      options.Threads = threads;
      const vector::TVectorStats stats =
          vector::WriteGds(out, c.Layout, options, [&](double done) { progress->push_back(done); });
      return std::pair{out.str(), stats};
    };
    std::vector<double> oneProgress;
    const auto [one, oneStats] = write(1, &oneProgress);
    // Two batches at least, so that the threads share them.
    ASSERT_GT(one.size(), 2U << 20);
    ASSERT_FALSE(oneProgress.empty());
    EXPECT_EQ(oneProgress.back(), 1.0);
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(threads);
      std::vector<double> progress;
      const auto [bytes, stats] = write(threads, &progress);
      EXPECT_TRUE(bytes == one) << bytes.size() << " bytes against " << one.size();
      EXPECT_EQ(stats.Polygons, oneStats.Polygons);
      EXPECT_EQ(stats.Vertices, oneStats.Vertices);
      EXPECT_EQ(progress, oneProgress);
    }
    for (const int threads : {1, 2}) {
      TFullAfter full(static_cast<std::streamsize>(one.size() / 3));
      std::ostream out(&full);
      vector::TGdsOptions options;
      options.Threads = threads;
      EXPECT_THROW_MSG(vector::WriteGds(out, c.Layout, options), vector::EVectorError,
                       "writing the vector file failed");
    }
  }
}

TEST_F(VectorFiles, DxfReadBackByEzdxf) {
  ASSERT_TRUE(ReaderRuns(test::readers::Ezdxf));
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const std::string file = Path("plate.dxf");
    std::ofstream out(file);
    const vector::TVectorStats stats = vector::WriteDxf(out, c.Layout);
    out.close();
    const TCommandRun run =
        RunVectorCheck("check_dxf.py", ShellQuote(file) + " " + ShellQuote(c.Json));
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(run.Output.rfind(std::to_string(stats.Entities) + " entities", 0), 0U) << run.Output;
  }
}

// Compares a rasterised picture with the two-tone rule at each pixel centre; pixels whose
// sample lies within a pixel of a boundary (or of the frame, for the frame itself) may differ.
void ExpectMatchesRule(const std::string& png, const TCase& c) {
  QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull()) << png;
  ASSERT_EQ(image.width(), c.Width);
  ASSERT_EQ(image.height(), c.Height);
  std::int64_t compared = 0, wrong = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const double r = c.Radius(x, y);
      bool nearBoundary = false;
      for (const double b : c.Radii) {
        if (std::fabs(r - b) * c.PixelsPerRadiusUnit <= 1) nearBoundary = true;
      }
      if (nearBoundary) continue;
      ++compared;
      const bool clear = qGray(image.pixel(x, y)) >= 128;
      if (clear != c.Clear(x, y)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << png;
  // Enough pixels away from boundaries for the comparison to mean something.
  EXPECT_GE(compared, 500);
}

TEST_F(VectorFiles, SvgRasterisedByRsvgEqualsTheTwoToneRule) {
  ASSERT_TRUE(ReaderRuns(test::readers::Rsvg));
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const std::string svg = Path("plate.svg"), png = Path("svg.png");
    std::ofstream out(svg);
    vector::WriteSvg(out, c.Layout);
    out.close();
    const TCommandRun run =
        RunCommand("rsvg-convert -w " + std::to_string(c.Width) + " -h " +
                   std::to_string(c.Height) + " -o " + ShellQuote(png) + " " + ShellQuote(svg));
    ASSERT_EQ(run.Status, 0) << run.Output;
    ExpectMatchesRule(png, c);
  }
}

TEST_F(VectorFiles, PdfRasterisedByPopplerAndMupdfEqualsTheTwoToneRule) {
  ASSERT_TRUE(ReaderRuns(test::readers::Poppler));
  ASSERT_TRUE(ReaderRuns(test::readers::Mupdf));
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const std::string pdf = Path("plate.pdf"), stem = Path("pdf");
    const bool physical = c.Layout.Unit == vector::duMillimetre;
    const double perUnit = physical ? 72 / 25.4 : 72 / 96.0;
    std::ofstream out(pdf, std::ios::binary);
    const vector::TVectorStats stats = vector::WritePdf(out, c.Layout, {perUnit, {}, "test"});
    out.close();
    // Pages under 3 pt a side are drawn ten times larger (these frames are above 0.3 pt).
    const double expected = std::min(c.Layout.Width, c.Layout.Height) * perUnit < 3 ? 10 : 1;
    EXPECT_EQ(stats.Enlargement, expected);
    // True size, and Bézier arcs within the default tolerance of the circles the formulas give,
    // read from the PDF's own content.
    const double tolerance = vector::DefaultTolerance(c.Layout, vector::vfPdf);
    const TCommandRun curves =
        RunVectorCheck("check_pdf.py", ShellQuote(pdf) + " " + ShellQuote(c.Json) + " " +
                                           ExactText(physical ? 72 / 0.0254 : 0.75) + " " +
                                           ExactText(physical ? tolerance : tolerance / 1e-6) +
                                           " " + ExactText(expected));
    EXPECT_EQ(curves.Status, 0) << curves.Output;
    EXPECT_EQ(curves.Output.rfind(std::to_string(stats.Curves) + " curves", 0), 0U)
        << curves.Output;
    // At true size the page is exactly the frame: one pixel per pitch.
    const std::string w = std::to_string(c.Width), h = std::to_string(c.Height);
    for (const std::string& rasterise :
         {"pdftoppm -png -singlefile -aa no -aaVector no -scale-to-x " + w + " -scale-to-y " + h +
              " " + ShellQuote(pdf) + " " + ShellQuote(stem),
          "mutool draw -q -A 0 -w " + w + " -h " + h + " -o " + ShellQuote(stem + ".png") + " " +
              ShellQuote(pdf)}) {
      SCOPED_TRACE(rasterise);
      const TCommandRun run = RunCommand(rasterise);
      ASSERT_EQ(run.Status, 0) << run.Output;
      ExpectMatchesRule(stem + ".png", c);
    }
  }
}

TEST_F(VectorFiles, PixelModeSvgEqualsTheRenderer) {
  ASSERT_TRUE(ReaderRuns(test::readers::Rsvg));
  // The renderer's own pure two-tone picture, not a rule written here.
  for (const auto& [size, period] : {std::pair{64, 4.0f}, std::pair{101, 2.2f}}) {
    TZonePlateSettings settings{size, period, zfTwoTonePure};
    TIndexedBitmap bitmap;
    bitmap.SetPixelFormat(pf1bit);
    bitmap.SetWidth(size);
    bitmap.SetHeight(size);
    RenderZonePlate(settings, bitmap, {});
    TCase c = Pixel("renderer", size, size, size / 2, size / 2, period, 0);
    c.Clear = [&bitmap](double x, double y) {
      const uint8_t* row = bitmap.ScanLine(static_cast<int32_t>(y));
      const int column = static_cast<int>(x);
      return ((row[column / 8] >> (7 - column % 8)) & 1) != 0;
    };
    const std::string svg = Path("plate.svg"), png = Path("svg.png");
    std::ofstream out(svg);
    vector::WriteSvg(out, c.Layout);
    out.close();
    ASSERT_EQ(RunCommand("rsvg-convert -o " + ShellQuote(png) + " " + ShellQuote(svg)).Status, 0);
    ExpectMatchesRule(png, c);
  }
}

TEST(VectorText, SvgAndDxfCarryUnitsAndExactCircles) {
  const TCase c = Physical("visible", Visible());
  std::ostringstream svg;
  vector::WriteSvg(svg, c.Layout);
  const double side = static_cast<double>(c.Width) * 25.4 / 2400;
  char size[64];
  std::snprintf(size, sizeof size, "width=\"%.17g", side);
  const std::string text = svg.str();
  // Width and height in millimetres with a matching viewBox; circles as arcs, even-odd.
  EXPECT_NE(text.find("mm\" height=\""), std::string::npos) << text.substr(0, 300);
  EXPECT_NE(text.find("viewBox=\"0 0 "), std::string::npos);
  EXPECT_NE(text.find("fill-rule=\"evenodd\""), std::string::npos);
  EXPECT_NE(text.find(" 0 1 0 "), std::string::npos);
  EXPECT_NEAR(std::stod(text.substr(text.find("width=\"") + 7)), side, 1e-12);

  std::ostringstream pixelSvg;
  vector::WriteSvg(pixelSvg, vector::LayoutFromPixelRules(200, 150, 4.0f, 0));
  EXPECT_NE(pixelSvg.str().find("width=\"200\" height=\"150\" viewBox=\"0 0 200 150\""),
            std::string::npos);

  std::ostringstream dxf;
  vector::WriteDxf(dxf, c.Layout);
  EXPECT_NE(dxf.str().find("$INSUNITS\n70\n4\n"), std::string::npos);
  // R12 readers that do not take $INSUNITS find the unit in the file's comment.
  EXPECT_NE(dxf.str().find("999\nUnits: millimetres (1 drawing unit = 1 mm)\n"), std::string::npos);
  EXPECT_NE(dxf.str().find("AC1009"), std::string::npos);
}

TEST(VectorErrors, BadTolerancesAndUnitsAreRefusedBeforeWriting) {
  const TCase c = Physical("visible", Visible());
  struct TBad {
    double Unit;
    double Tolerance;
    const char* Message;
  };
  const TBad cases[] = {
      {1e-9, 0, "the tolerance must be above 0"},
      {1e-9, -1e-9, "the tolerance must be above 0"},
      {1e-9, 0.5e-9, "the tolerance must be larger than half the database unit"},
      {0, 1e-9, "the database unit must be above 0"},
      // Chords of a ten-millionth of a unit: far over 8190 vertices in 1/1000 of a turn.
      {1e-9, 0.5000001e-9,
       "the tolerance is too small for this plate: a polygon would need more than 8190 "
       "vertices in a sector of less than 1/1000 of a turn"},
      // 1.4 mm in femtometres does not fit 32-bit coordinates.
      {1e-15, 1e-9, "the plate does not fit in GDSII coordinates with this database unit"},
  };
  for (const TBad& bad : cases) {
    vector::TGdsOptions options;
    options.DatabaseUnit = bad.Unit;
    options.Tolerance = bad.Tolerance;
    std::ostringstream out;
    EXPECT_THROW_MSG(vector::WriteGds(out, c.Layout, options), vector::EVectorError, bad.Message);
    EXPECT_TRUE(out.str().empty()) << bad.Message;
  }
  // A tolerance that a PDF's 32-bit whole numbers cannot reach across the plate.
  std::ostringstream pdf;
  EXPECT_THROW_MSG(vector::WritePdf(pdf, c.Layout, {72 / 25.4, 1e-18, "test"}),
                   vector::EVectorError,
                   "the plate does not fit in a PDF's whole-number coordinates within this "
                   "tolerance");
  EXPECT_TRUE(pdf.str().empty());
}

TEST_F(VectorFiles, EstimatesMatchTheFilesWritten) {
  // The estimate comes before the file and is never below it; for a plate the frame does not
  // cut it is within a quarter (and a kilobyte of headers), with exactly the GDSII vertices and
  // PDF curves written. Where the frame cuts, whole circles are counted: an upper bound.
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const bool uncut = c.Layout.ApertureRadius &&
                       *c.Layout.ApertureRadius <=
                           std::min({c.Layout.CentreX, c.Layout.Width - c.Layout.CentreX,
                                     c.Layout.CentreY, c.Layout.Height - c.Layout.CentreY});
    for (const vector::TVectorFormat format :
         {vector::vfGds, vector::vfPdf, vector::vfSvg, vector::vfDxf}) {
      SCOPED_TRACE(vector::VectorFormatName(format));
      const vector::TVectorEstimate estimate = vector::EstimateVector(format, c.Layout);
      std::ostringstream out;
      const vector::TVectorStats stats = vector::WriteVector(out, format, c.Layout);
      const auto bytes = static_cast<double>(out.str().size());
      const auto estimated = static_cast<double>(estimate.Bytes);
      EXPECT_GE(estimated, bytes);
      if (uncut) {
        EXPECT_LE(estimated, 1.25 * bytes + 1024);
      }
      if (format == vector::vfGds && uncut) {
        EXPECT_EQ(estimate.Items, stats.Vertices);
      }
      if (format == vector::vfPdf) {
        EXPECT_EQ(estimate.Items, stats.Curves);
      }
    }
  }
}

TEST(VectorReport, CountLines) {
  EXPECT_EQ(vector::ReportLines({12, 3456, 0}),
            (std::vector<std::string>{"polygons: 12", "vertices: 3456"}));
  EXPECT_EQ(vector::ReportLines({0, 0, 17}), (std::vector<std::string>{"entities: 17"}));
  EXPECT_TRUE(vector::ReportLines({}).empty());
}

}  // namespace

namespace {

TEST(VectorCommandLine, FormatsTolerancesAndScale) {
  using vector::VectorFormatFromName;
  EXPECT_EQ(VectorFormatFromName("mask.svg"), vector::vfSvg);
  EXPECT_EQ(VectorFormatFromName("out/Mask.PDF"), vector::vfPdf);
  EXPECT_EQ(VectorFormatFromName("a.b.dxf"), vector::vfDxf);
  EXPECT_EQ(VectorFormatFromName("plate.gds"), vector::vfGds);
  for (const char* other : {"plate.bmp", "plate", "dir.gds/plate", "plate.gds2", "svg"}) {
    EXPECT_FALSE(VectorFormatFromName(other)) << other;
  }

  const TZoneLayout pixels = vector::LayoutFromPixelRules(64, 64, 4.0f, 0);
  const TZoneLayout physical = Physical("visible", Visible()).Layout;
  EXPECT_DOUBLE_EQ(vector::ParseTolerance("0.01", pixels, "--tolerance"), 1e-8);
  EXPECT_DOUBLE_EQ(vector::ParseTolerance("0.5px", pixels, "--tolerance"), 5e-7);
  EXPECT_DOUBLE_EQ(vector::ParseTolerance("2nm", physical, "--tolerance"), 2e-9);
  for (const auto& [text, layout, message] :
       {std::tuple{"2nm", pixels, "--tolerance: \"2nm\" is not a number of pixels"},
        std::tuple{"2", physical,
                   "--tolerance: \"2\" has no unit (use pm, Å, nm, um, µm, mm, cm or m)"}}) {
    EXPECT_THROW_MSG(vector::ParseTolerance(text, layout, "--tolerance"), optics::EOpticsError,
                     message);
  }
  EXPECT_DOUBLE_EQ(vector::PdfPointsPerUnit(physical), 72 / 25.4);
  EXPECT_DOUBLE_EQ(vector::PdfPointsPerUnit(pixels), 0.75);
  EXPECT_DOUBLE_EQ(vector::PdfPointsPerUnit(pixels, 300.0), 0.24);
  // One entry for all four: each writes its own kind of file.
  for (const auto& [format, magic] :
       {std::pair{vector::vfSvg, std::string("<?xml")},
        std::pair{vector::vfPdf, std::string("%PDF")},
        std::pair{vector::vfDxf, std::string("999\n")},
        std::pair{vector::vfGds, std::string("\x00\x06\x00\x02", 4)}}) {
    std::ostringstream out;
    vector::WriteVector(out, format, pixels);
    EXPECT_EQ(out.str().substr(0, magic.size()), magic) << format;
  }
}

}  // namespace
