// tessarin-render's plates at physical scale and vector masks, run as a user runs them: option
// mistakes with their exact lines, the report and zone table against the optics library, vector
// files read back by independent readers, and the resolution that raster files record.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "edge_comparison.h"
#include "tessarin/optics/design.h"
#include "tessarin/optics/units.h"
#include "tessarin/synthesis/errors.h"
#include "tessarin/vector/layout.h"
#include "tessarin/vector/writers.h"
#include "tessarin/writers/image_writer.h"
#include "test_support.h"

namespace {

using namespace tessarin;
using namespace tessarin::synthesis;
using namespace tessarin::writers;
using tessarin::test::ReadFile;
using test::ExactText;
using test::ReaderRuns;
using test::RunVectorCheck;
using test::ShellQuote;
using test::TCommandRun;

using TResult = tessarin::test::TShellRun;

class CliPhysical : public tessarin::test::TRenderFolder {};

// The three worked designs of the usage text and the README.
struct TDesign {
  const char* Name;
  std::string Args;
  optics::TPhysicalDesign Design;
};

std::vector<TDesign> WorkedDesigns() {
  optics::TPhysicalDesign camera;
  camera.Wavelength = 550e-9;
  camera.FocalLength = 0.05;
  camera.Pitch = 25.4e-3 / 2400;
  camera.Zones = 15;
  optics::TPhysicalDesign xray;
  xray.Wavelength = optics::PlanckTimesC / 8000;
  xray.FocalLength = 0.1;
  xray.Pitch = 5e-9;
  xray.Zones = 500;
  optics::TPhysicalDesign antenna;
  antenna.Wavelength = optics::SpeedOfLight / 30e9;
  antenna.FocalLength = 0.1;
  antenna.Pitch = 25.4e-3 / 300;
  antenna.Zones = 10;
  optics::TPhysicalDesign paraxial = camera;
  paraxial.Formula = optics::fmParaxial;
  paraxial.Zones.reset();
  paraxial.Diameter = 1e-3;
  paraxial.Pitch = 10e-6;
  return {
      {"camera", "--wavelength 550nm --focal-length 50mm --zones 15 --dpi 2400", camera},
      {"x-ray", "--energy 8keV --focal-length 100mm --zones 500 --pitch 5nm", xray},
      {"antenna", "--frequency 30GHz --focal-length 0.1m --zones 10 --dpi 300dpi", antenna},
      {"paraxial", "--wavelength 0.55um --focal-length 5cm --diameter 1mm --pitch 10um --paraxial",
       paraxial},
  };
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST_F(CliPhysical, MistakesGetOneLineAndStatusTwo) {
  const std::string plate = "--wavelength 633nm --focal-length 50mm --dpi 2400 ";
  const std::string gds = plate + "--zones 15 --format pure --output a.gds ";
  struct TCase {
    std::string Args;
    std::string Message;
  };
  const TCase cases[] = {
      {"--wavelength 633 --focal-length 50mm --dpi 2400 --report",
       "--wavelength: \"633\" has no unit (use pm, Å, nm, um, µm, mm, cm or m)"},
      {"--wavelength 633nx --focal-length 50mm --dpi 2400 --report",
       "--wavelength: unknown unit \"nx\" in \"633nx\" (use pm, Å, nm, um, µm, mm, cm or m)"},
      {"--energy 8 --focal-length 50mm --pitch 5nm --report",
       "--energy: \"8\" has no unit (use eV or keV)"},
      {"--frequency 0GHz --focal-length 50mm --dpi 300 --report",
       "--frequency: the frequency must be above 0 (\"0GHz\")"},
      {plate + "--energy 8keV --report", "--wavelength and --energy cannot be given together"},
      {"--frequency 30GHz --energy 8keV --focal-length 1m --dpi 300 --report",
       "--frequency and --energy cannot be given together"},
      {plate + "--pitch 1um --report", "--pitch and --dpi cannot be given together"},
      {plate + "--zones 3 --diameter 1mm --report",
       "--zones and --diameter cannot be given together"},
      {"--wavelength 633nm --focal-length 50mm --pitch 0nm --report",
       "--pitch must be a length above 0, not \"0nm\""},
      {"--wavelength 633nm --focal-length 0m --pitch 1um --report",
       "--focal-length must be a length above 0, not \"0m\""},
      {plate + "--dpi 0 --report", "--dpi is given more than once"},
      {"--wavelength 633nm --focal-length 50mm --dpi 0 --report",
       "--dpi: the resolution must be above 0 (\"0\")"},
      {"--wavelength 633nm --focal-length -50mm --dpi 2400 --report",
       "--focal-length: a length cannot be negative (\"-50mm\")"},
      {plate + "--diameter -1mm --report", "--diameter: a length cannot be negative (\"-1mm\")"},
      {plate + "--zones 0 --report", "--zones must be a whole number of 1 or more, not \"0\""},
      {plate + "--zones 2x --report", "--zones must be a whole number of 1 or more, not \"2x\""},
      {plate + "--period 4 --report",
       "--period cannot be used with --focal-length: the wavelength and focal length set the "
       "zones"},
      {"--wavelength 633nm --size 64", "--wavelength needs --focal-length"},
      {"--zones 5 --size 64", "--zones needs --focal-length"},
      {"--paraxial", "--paraxial needs --focal-length"},
      {"--zone-table z.csv", "--zone-table needs --focal-length"},
      {"--report", "--report needs --focal-length, or a vector output (.svg, .pdf, .dxf or .gds)"},
      {"--focal-length 50mm --dpi 300 --report",
       "--focal-length needs --wavelength, --frequency or --energy"},
      {"--wavelength 633nm --focal-length 50mm --report", "--focal-length needs --pitch or --dpi"},
      // 507 million pixels a side: beyond any raster picture.
      {"--wavelength 633nm --focal-length 1m --pitch 1nm --zones 100000 --output big.png",
       "the plate needs a frame of 507155689 x 507155689 pixels, more than the 1048576 a side "
       "that a picture can have"},
      {plate + "--zones 15 --filter box --output plate.png",
       "The box filter does not go with a plate at physical scale"},
      {plate + "--zones 15 --output a.svg",
       "a vector mask is the pure two-tone plate: an SVG file needs --format pure, not "
       "greyscale"},
      {"--size 64 --format halftone --output a.GDS",
       "a vector mask is the pure two-tone plate: a GDSII file needs --format pure, not "
       "halftone"},
      {gds + "--tolerance 0nm", "--tolerance must be above 0, not \"0nm\""},
      {gds + "--tolerance 0.5000001nm",
       "the tolerance is too small for this plate: a polygon would need more than 8190 vertices "
       "in a sector of less than 1/1000 of a turn"},
      {gds + "--tolerance 2nm --db-unit 4nm",
       "the tolerance must be larger than half the database unit"},
      {gds + "--db-unit 1e-15m",
       "the plate does not fit in GDSII coordinates with this database unit"},
      {gds + "--layer 40000", "--layer must be a whole number from 0 to 32767, not \"40000\""},
      {plate + "--zones 15 --format pure --output a.svg --layer 3", "--layer needs a .gds output"},
      {"--size 64 --format pure --output a.dxf --tolerance 0.1",
       "--tolerance needs a .gds or .pdf output (SVG and DXF draw exact arcs)"},
      {"--size 64 --format pure --output a.svg --bands",
       "--bands renders a raster picture band by band; a vector mask (SVG) is drawn whole"},
      {"--wavelength 633nm --focal-length 50mm --zones 15 --size 99 --format pure --output a.svg",
       "--size with --focal-length needs --pitch or --dpi: a frame is counted in pixels"},
      {"--wavelength 633nm --focal-length 50mm --size 99 --format pure --output a.svg",
       "--focal-length needs --pitch or --dpi"},
      {"--size 64 --format pure --output a.gds --tolerance 1nm",
       "--tolerance: \"1nm\" is not a number of pixels"},
      {"--size 64 --format pure --output a.svg --dpi 300",
       "--dpi sets the scale of a PDF or the resolution of a raster picture; an SVG file in "
       "pixels has none (give --focal-length for a plate at physical scale)"},
      {plate + "--zones 15 --format pure --output a.svg --centre 3,4",
       "--centre cannot be used with --focal-length: the plate is centred in its frame"},
      {"--size 64 --format pure --frames 3 --output a%d.svg",
       "a vector mask is one picture: --frames needs a raster output"},
      {"--size 64 --period 1e-30 --format pure --output a.svg",
       "the mask would have about 6.6e+31 zone boundaries, more than the 1000000 a vector file "
       "can hold"},
      {"--energy 8keV --focal-length 100mm --zones 2000000 --pitch 5nm --format pure --output "
       "a.gds",
       "the mask would have about 2e+06 zone boundaries, more than the 1000000 a vector file "
       "can hold"},
      {plate + "--zones 15 --phase 1e30 --report",
       "zone boundaries are counted for a phase offset of at most 1e9 π, not 1e+30 π"},
      {"--wavelength 1nm --focal-length 1mm --pitch 1m --diameter 1000m --zone-table z.csv",
       "the plate would have about 1e+12 zone boundaries, more than the 1e9 that can be counted"},
      // 100 mm at f = 50 mm: 394 million vertices at the default 3.2 nm.
      {"--wavelength 633nm --focal-length 50mm --diameter 100mm --format pure --output a.gds",
       "the GDSII file would be about 3.15 GB (3.94e+08 vertices), more than the 2 GB written "
       "without --allow-large: --tolerance 8nm brings it to about 1.68 GB"},
      {"--energy 8keV --outermost-zone 30nm --focal-length 29mm --diameter 150um --report",
       "--focal-length and --outermost-zone cannot be given together"},
      {"--energy 8keV --outermost-zone 30nm --report",
       "--outermost-zone needs --diameter or --zones: the focal length follows from them"},
      {"--outermost-zone 30nm --diameter 150um --report",
       "--outermost-zone needs --wavelength, --frequency or --energy"},
      {plate + "--zones 15 --format pure --output a.svg --zone-table a.svg",
       "--zone-table and --output name the same file"},
  };
  for (const TCase& c : cases) {
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.Status, 2) << c.Args;
    EXPECT_EQ(r.Err, "tessarin-render: " + c.Message + "\n") << c.Args;
    EXPECT_EQ(r.Out, "") << c.Args;
    EXPECT_EQ(FilesIn(), 0) << "nothing written for " << c.Args;
  }
}

TEST_F(CliPhysical, ReportAndZoneTableAreTheLibrarys) {
  for (const TDesign& d : WorkedDesigns()) {
    SCOPED_TRACE(d.Name);
    const TResult r = Run(d.Args + " --report --zone-table zones.csv");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const optics::TPlate plate = optics::MakePlate(d.Design);
    // Without --output the report is all there is: no picture.
    EXPECT_EQ(r.Out, Joined(optics::DesignReport(plate)));
    std::ostringstream table;
    optics::WriteZoneTable(table, plate);
    EXPECT_EQ(ReadFile(Path("zones.csv")), table.str());
    EXPECT_EQ(FilesIn(), 1);
    std::remove(Path("zones.csv").c_str());
  }
  // The camera plate's outermost zones are about 2 pixels wide at 2400 dpi; at 1200 dpi the
  // report warns where they fall below 2.
  const TResult coarse =
      Run("--wavelength 550nm --focal-length 50mm --zones 15 --dpi 1200 "
          "--report");
  EXPECT_NE(coarse.Out.find("\nwarning: zones beyond a radius of "), std::string::npos)
      << coarse.Out;
  // A frame of --size pixels takes the place of the plate's own.
  optics::TPhysicalDesign framed = WorkedDesigns()[0].Design;
  framed.Zones.reset();
  const TResult sized = Run("--wavelength 550nm --focal-length 50mm --dpi 2400 --size 99 --report");
  EXPECT_EQ(sized.Out, Joined(optics::DesignReport(optics::MakePlate(framed, 99, 99))));
}

TEST_F(CliPhysical, ReportGoesToStandardErrorWhenTheZoneTableTakesStandardOutput) {
  const TDesign d = WorkedDesigns()[2];
  const TResult r = Run(d.Args + " --report --zone-table -");
  ASSERT_EQ(r.Status, 0) << r.Err;
  const optics::TPlate plate = optics::MakePlate(d.Design);
  std::ostringstream table;
  optics::WriteZoneTable(table, plate);
  EXPECT_EQ(r.Out, table.str());
  EXPECT_EQ(r.Err, Joined(optics::DesignReport(plate)));
}

TEST_F(CliPhysical, HelpShowsTheWorkedDesignsWithTheirReports) {
  const TResult help = Run("--help");
  ASSERT_EQ(help.Status, 0);
  const std::vector<TDesign> designs = WorkedDesigns();
  for (size_t i = 0; i < 3; ++i) {
    std::string report;
    for (const std::string& line : optics::DesignReport(optics::MakePlate(designs[i].Design))) {
      report += "      " + line + "\n";
    }
    EXPECT_NE(help.Out.find(report), std::string::npos) << designs[i].Name;
  }
  for (const char* option : {"--focal-length L", "--zone-table FILE", "--db-unit L"}) {
    EXPECT_NE(help.Out.find(option), std::string::npos) << option;
  }
}

std::string DesignJson(const optics::TPlate& plate) {
  const optics::TPhysicalDesign& d = plate.Design;
  std::string json = "{\"mode\": \"physical\", \"wavelength\": " + ExactText(d.Wavelength) +
                     ", \"focal\": " + ExactText(d.FocalLength) +
                     ", \"pitch\": " + ExactText(d.Pitch) + ", \"phase\": " + ExactText(d.Phase) +
                     ", \"formula\": \"" + (d.Formula == optics::fmExact ? "exact" : "paraxial") +
                     "\", \"width\": " + std::to_string(plate.Width) +
                     ", \"height\": " + std::to_string(plate.Height);
  if (d.Zones) json += ", \"zones\": " + std::to_string(*d.Zones);
  if (d.Diameter) json += ", \"diameter\": " + ExactText(*d.Diameter);
  return json + "}";
}

// The period as the 32-bit value the renderer takes.
std::string PixelJson(int width, int height, float period, double phase, double centreX,
                      double centreY) {
  return "{\"mode\": \"pixel\", \"S\": " + std::to_string(std::min(width, height)) +
         ", \"period\": " + ExactText(static_cast<double>(period)) +
         ", \"phase\": " + ExactText(phase) + ", \"width\": " + std::to_string(width) +
         ", \"height\": " + std::to_string(height) + ", \"centre\": [" + ExactText(centreX) + ", " +
         ExactText(centreY) + "]}";
}
std::string PixelJson(int size, float period) {
  return PixelJson(size, size, period, 0, size / 2, size / 2);
}

// A GDSII file without its TEXT elements (the record of the command that made it): the records
// from each TEXT to its ENDEL left out.
std::string WithoutText(const std::string& gds) {
  std::string kept;
  bool text = false;
  for (size_t at = 0; at + 4 <= gds.size();) {
    const size_t length = static_cast<size_t>(static_cast<unsigned char>(gds[at]) << 8 |
                                              static_cast<unsigned char>(gds[at + 1]));
    if (length < 4) break;
    const auto type = static_cast<unsigned char>(gds[at + 2]);
    if (type == 0x0C) text = true;
    if (!text) kept.append(gds, at, length);
    if (type == 0x11) text = false;
    at += length;
  }
  return kept;
}

// The count line that the report ends with for a GDSII or DXF file.
std::string ReportValue(const std::string& report, const std::string& name) {
  const size_t at = report.find("\n" + name + ": ");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 3;
  return report.substr(start, report.find('\n', start) - start);
}

TEST_F(CliPhysical, GdsReadBackByGdspyMatchesTheDesignAndTheReport) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  const std::vector<TDesign> designs = WorkedDesigns();
  struct TCase {
    const TDesign* Design;
    std::string Extra;
    int Layer;
    double Unit;
    double Tolerance;
  };
  const TCase cases[] = {
      // The default follows the plate: 1/100 of the camera plate's 21.78 µm outermost zone.
      {&designs[0], "", 1, 1e-9,
       (optics::BoundaryRadius(designs[0].Design, 15) -
        optics::BoundaryRadius(designs[0].Design, 14)) /
           100},
      {&designs[2], "--layer 7 --db-unit 10nm --tolerance 20nm", 7, 10e-9, 20e-9},
      {&designs[3], "--tolerance 2nm", 1, 1e-9, 2e-9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Design->Name);
    const TResult r = Run(c.Design->Args + " --format pure --output plate.gds --report " + c.Extra);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const optics::TPlate plate = optics::MakePlate(c.Design->Design);
    const TCommandRun read = RunVectorCheck(
        "check_gds.py", ShellQuote(Path("plate.gds")) + " " + ShellQuote(DesignJson(plate)) + " " +
                            std::to_string(c.Layer) + " " + ExactText(c.Unit) + " " +
                            ExactText(c.Tolerance));
    EXPECT_EQ(read.Status, 0) << read.Output;
    // The reader finds as many polygons as the report says.
    EXPECT_EQ(read.Output.rfind(ReportValue(r.Out, "polygons") + " polygons,", 0), 0U)
        << read.Output << r.Out;
  }
  // Pixel mode: one pixel is 1 µm, tolerance 0.01 pixel.
  const TResult pixels = Run("--size 120 --period 3 --format pure --output pixels.gds --report");
  ASSERT_EQ(pixels.Status, 0) << pixels.Err;
  // Pixel mode has no design report: the estimate before writing, then the file's counts.
  EXPECT_EQ(pixels.Out.rfind("estimate: ", 0), 0U) << pixels.Out;
  EXPECT_NE(pixels.Out.find("\npolygons: "), std::string::npos) << pixels.Out;
  const TCommandRun read =
      RunVectorCheck("check_gds.py", ShellQuote(Path("pixels.gds")) + " " +
                                         ShellQuote(PixelJson(120, 3.0f)) + " 1 1e-9 1e-8");
  EXPECT_EQ(read.Status, 0) << read.Output;
}

TEST_F(CliPhysical, GdsPolygonsStraddleTheirCircles) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  // The 2000-zone 8 keV plate with a 30 nm outermost zone, at its default tolerance of 1 nm
  // (1/100 of the zone is below the database unit). With its vertices on the circles and every
  // chord cutting in, it took 1770289 vertices; straddling the circles takes at most 3/4 of that.
  const double lambda = optics::PlanckTimesC / 8000;
  optics::TPhysicalDesign design;
  design.Wavelength = lambda;
  design.FocalLength = 4 * 2000 * 30e-9 * 30e-9 / lambda;
  design.Zones = 2000;
  const std::string plate = "--energy 8keV --outermost-zone 30nm --zones 2000 --format pure ";
  struct TCase {
    std::string Extra;
    std::string Output;
    int Pitch;  // 0: the square the plate fills; else nm, with --size cropping it
    std::int64_t Most;
  };
  const TCase cases[] = {
      {"", "xray.gds", 0, 1770289 * 3 / 4},
      // Cropped to 150 µm of its 240, in polygons of at most 200 vertices.
      {"--pitch 10nm --size 15000 --max-vertices 200", "cropped.gds", 10, 1770289 * 3 / 4},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Extra);
    const TResult r = Run(plate + "--report --output " + c.Output + " " + c.Extra);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::int64_t vertices = std::stoll(ReportValue(r.Out, "vertices"));
    EXPECT_LE(vertices, c.Most);
    optics::TPhysicalDesign d = design;
    if (c.Pitch) d.Pitch = c.Pitch * 1e-9;
    const optics::TPlate drawn =
        c.Pitch ? optics::MakePlate(d, 15000, 15000) : optics::MakePlate(d);
    const TCommandRun read =
        RunVectorCheck("check_gds.py", ShellQuote(Path(c.Output)) + " " +
                                           ShellQuote(DesignJson(drawn)) + " 1 1e-9 1e-9");
    EXPECT_EQ(read.Status, 0) << read.Output;
    // Both sides of the circles are used: vertices stand out and chords cut in by more than
    // the half unit that rounding alone gives.
    const size_t out = read.Output.find("(out ");
    ASSERT_NE(out, std::string::npos) << read.Output;
    const double outward = std::stod(read.Output.substr(out + 5));
    const double inward = std::stod(read.Output.substr(read.Output.find(", in ", out) + 5));
    EXPECT_GT(outward, 0.75) << read.Output;
    EXPECT_GT(inward, 0.75) << read.Output;
  }
}

TEST_F(CliPhysical, GdsCellDatatypeAndMostVerticesAsFabsAsk) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  struct TCase {
    std::string Extra;
    std::string Found;  // cell and datatypes as gdspy reads them
    long Most;          // vertices a polygon may have
  };
  const TCase cases[] = {
      {"", "ZONEPLATE [0]", 4094},
      {"--cell PLATE_A --datatype 5 --max-vertices 200", "PLATE_A [5]", 200},
      {"--cell 'B$2' --max-vertices 8190", "B$2 [0]", 8190},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Extra);
    // The 30 GHz antenna held to 1 nm: its circles need far more vertices than any polygon takes.
    const TResult r = Run(WorkedDesigns()[2].Args + " --tolerance 1nm --format pure --quiet " +
                          "--output plate.gds " + c.Extra);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const TCommandRun read = test::RunCommand(
        "/usr/bin/python3 -c 'import gdspy, warnings; warnings.filterwarnings(\"ignore\"); "
        "lib = gdspy.GdsLibrary(); lib.read_gds(\"" +
        Path("plate.gds") +
        "\"); "
        "cell = lib.top_level()[0]; "
        "print(cell.name, sorted({p.datatypes[0] for p in cell.polygons}), "
        "max(len(p.polygons[0]) for p in cell.polygons))'");
    ASSERT_EQ(read.Output.rfind(c.Found + " ", 0), 0U) << read.Output;
    // Sectors share the vertices out evenly: the largest polygon is near the limit, never past.
    const long most = std::stol(read.Output.substr(c.Found.size() + 1));
    EXPECT_LE(most, c.Most);
    EXPECT_GT(most, c.Most * 9 / 10);
  }
  for (const auto& [extra, message] :
       {std::pair{"--max-vertices 63",
                  "--max-vertices must be a whole number from 64 to 8190, not \"63\""},
        std::pair{"--datatype -1", "--datatype must be a whole number from 0 to 32767, not \"-1\""},
        std::pair{"--cell bad-name", "a cell name is 1 to 32 of A-Z, a-z, 0-9, _, ? and $"}}) {
    const TResult r = Run(WorkedDesigns()[2].Args + " --format pure --output plate2.gds " + extra);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, std::string("tessarin-render: ") + message + "\n");
  }
}

TEST_F(CliPhysical, DxfReadBackByEzdxfMatchesTheDesignAndTheReport) {
  ASSERT_TRUE(ReaderRuns(test::readers::Ezdxf));
  for (const TDesign& d : WorkedDesigns()) {
    SCOPED_TRACE(d.Name);
    const TResult r = Run(d.Args + " --format pure --output plate.dxf --report");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const optics::TPlate plate = optics::MakePlate(d.Design);
    const TCommandRun read = RunVectorCheck(
        "check_dxf.py", ShellQuote(Path("plate.dxf")) + " " + ShellQuote(DesignJson(plate)));
    EXPECT_EQ(read.Status, 0) << read.Output;
    EXPECT_EQ(read.Output.rfind(ReportValue(r.Out, "entities") + " entities,", 0), 0U)
        << read.Output << r.Out;
  }
  // The pixel rules with the frame, centre, phase and --invert of the raster picture.
  struct TPixelCase {
    std::string Args;
    std::string Json;
  };
  const TPixelCase pixelCases[] = {
      {"--size 90 --period 2.5", PixelJson(90, 2.5f)},
      {"--width 120 --height 80 --centre 30.5,50 --period 2.2 --phase 0.25 --invert",
       PixelJson(120, 80, 2.2f, 1.25, 30.5, 50)},
      {"--width 100 --height 60 --centre -40,20 --period 20 --phase -0.5",
       PixelJson(100, 60, 20.0f, -0.5, -40, 20)},
  };
  for (const TPixelCase& c : pixelCases) {
    SCOPED_TRACE(c.Args);
    const TResult pixels = Run(c.Args + " --format pure --output pixels.dxf --quiet");
    ASSERT_EQ(pixels.Status, 0) << pixels.Err;
    const TCommandRun read =
        RunVectorCheck("check_dxf.py", ShellQuote(Path("pixels.dxf")) + " " + ShellQuote(c.Json));
    EXPECT_EQ(read.Status, 0) << read.Output;
  }
}

// Counts the pixels of a rasterised mask that differ from the raster pure two-tone picture
// that tessarin-render wrote of the same design, leaving out those within a pixel of a
// boundary √(n S P ÷ 2).
test::TEdgeComparison CompareWithRaster(const QImage& mask, const QImage& raster, int size,
                                        double period) {
  const double centre = size / 2;
  std::vector<double> edges;
  for (int n = 0; edges.empty() || edges.back() < size; ++n) {
    edges.push_back(std::sqrt(n * size * period / 2));
  }
  return test::CompareAwayFromEdges(
      size, size, edges, centre, centre,
      [&](int x, int y) { return qGray(raster.pixel(x, y)) >= 128; },
      [&](int x, int y) { return qGray(mask.pixel(x, y)) >= 128; });
}

TEST_F(CliPhysical, SvgAndPdfRasterisedEqualTheRasterPicture) {
  ASSERT_TRUE(ReaderRuns(test::readers::Rsvg));
  ASSERT_TRUE(ReaderRuns(test::readers::Poppler));
  ASSERT_TRUE(ReaderRuns(test::readers::Mupdf));
  const int size = 101;
  const double period = 6;
  ASSERT_EQ(Run("--size 101 --period 6 --format pure --output plate.png --quiet").Status, 0);
  const QImage raster(QString::fromStdString(Path("plate.png")));
  ASSERT_EQ(raster.width(), size);
  struct TRasteriser {
    std::string Output;
    std::string Rasterise;
  };
  const TRasteriser readers[] = {
      {"plate.svg", "rsvg-convert -o mask.png plate.svg"},
      // 96 dpi is one PDF unit a pixel; --dpi 150 makes the page smaller, read back at 150.
      {"plate.pdf", "pdftoppm -png -singlefile -r 96 plate.pdf mask"},
      {"plate.pdf --dpi 150", "pdftoppm -png -singlefile -r 150 plate.pdf mask"},
      // A second PDF reader: MuPDF draws the same page.
      {"plate.pdf", "mutool draw -q -r 96 -o mask.png plate.pdf"},
  };
  for (const TRasteriser& reader : readers) {
    SCOPED_TRACE(reader.Output);
    const TResult r = Run("--size 101 --period 6 --format pure --quiet --output " + reader.Output);
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(Shell(reader.Rasterise).Status, 0);
    const QImage mask(QString::fromStdString(Path("mask.png")));
    ASSERT_EQ(mask.width(), size);
    ASSERT_EQ(mask.height(), size);
    const test::TEdgeComparison c = CompareWithRaster(mask, raster, size, period);
    EXPECT_EQ(c.Wrong, 0);
    EXPECT_GT(c.Compared, size * size / 3);
  }
  // A physical plate at true size: 1.30175 mm, the camera plate's 123 pixels at 2400 dpi.
  const TDesign camera = WorkedDesigns()[0];
  ASSERT_EQ(Run(camera.Args + " --format pure --output camera.pdf --quiet").Status, 0);
  const TResult info = Shell("pdfinfo camera.pdf");
  EXPECT_NE(info.Out.find(" 3.69 x 3.69 pts"), std::string::npos) << info.Out;
}

// A rasterised picture of `width` x `height` pixels against the program's own raster of the same
// plate, leaving out the pixels whose centre lies within a pixel of a boundary or of the
// aperture.
test::TEdgeComparison CompareWithPlateRaster(const QImage& mask, const QImage& raster,
                                             const optics::TPlate& plate) {
  const double pitch = plate.Design.Pitch;
  std::vector<double> edges =
      optics::BoundaryRadii(plate.Design, 2 * std::hypot(plate.Width, plate.Height) * pitch).Radii;
  if (plate.ApertureRadius) edges.push_back(*plate.ApertureRadius);
  std::sort(edges.begin(), edges.end());
  for (double& edge : edges) edge /= pitch;
  const QImage a = mask.convertToFormat(QImage::Format_Grayscale8);
  const QImage b = raster.convertToFormat(QImage::Format_Grayscale8);
  return test::CompareAwayFromEdges(
      a.width(), a.height(), edges, static_cast<double>(plate.Width / 2),
      static_cast<double>(plate.Height / 2),
      [&](int x, int y) { return a.constScanLine(y)[x] >= 128; },
      [&](int x, int y) { return b.constScanLine(y)[x] >= 128; });
}

TEST_F(CliPhysical, PdfOfTheOpticsSetRasterisedEqualsTheRaster) {
  ASSERT_TRUE(ReaderRuns(test::readers::Poppler));
  ASSERT_TRUE(ReaderRuns(test::readers::Mupdf));
  // The 400-zone plate is 10069 pixels a side: 97 MiB as 8-bit grey, beyond Qt's default bound.
  QImageReader::setAllocationLimit(512);
  struct TCase {
    std::string Args;
    double Wavelength, FocalLength, Pitch;
    std::optional<std::int64_t> Zones;
    std::optional<double> Diameter;
    double Enlargement;
  };
  // Film plates of 100 and 400 zones at 1 µm, an 8 keV plate with a 30 nm outermost zone
  // (0.43 pt across at true size), an EUV plate and a 1 THz plate.
  const TCase cases[] = {
      {"--wavelength 633nm --focal-length 100mm --zones 100 --pitch 1um",
       633e-9,
       0.1,
       1e-6,
       100,
       {},
       1},
      {"--wavelength 633nm --focal-length 100mm --zones 400 --pitch 1um",
       633e-9,
       0.1,
       1e-6,
       400,
       {},
       1},
      {"--energy 8keV --focal-length 29.036mm --diameter 150um --pitch 15nm",
       optics::PlanckTimesC / 8000,
       29.036e-3,
       15e-9,
       {},
       150e-6,
       10},
      {"--wavelength 13.5nm --focal-length 1mm --zones 200 --pitch 20nm",
       13.5e-9,
       1e-3,
       20e-9,
       200,
       {},
       100},
      {"--frequency 1THz --focal-length 50mm --zones 10 --pitch 10um",
       optics::SpeedOfLight / 1e12,
       0.05,
       10e-6,
       10,
       {},
       1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    ASSERT_EQ(Run(c.Args + " --format pure --quiet --output plate.pbm").Status, 0);
    const TResult r = Run(c.Args + " --format pure --output plate.pdf --report");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const QImage raster(QString::fromStdString(Path("plate.pbm")));
    ASSERT_FALSE(raster.isNull());
    const std::string enlargement = ReportValue(r.Out, "enlargement");
    if (c.Enlargement > 1) {
      EXPECT_EQ(enlargement.rfind(std::to_string(std::lround(c.Enlargement)) + " (", 0), 0U)
          << r.Out;
    } else {
      EXPECT_EQ(enlargement, "") << r.Out;
    }
    // One pixel a pitch: the page is the frame, enlarged by the stated factor.
    const std::string w = std::to_string(raster.width()), h = std::to_string(raster.height());
    const std::string dpi = ExactText(0.0254 / c.Pitch / c.Enlargement);
    for (const std::string& rasterise :
         {"pdftoppm -mono -singlefile -aa no -aaVector no -r " + dpi + " -scale-to-x " + w +
              " -scale-to-y " + h + " plate.pdf mask",
          "mutool draw -q -A 0 -r " + dpi + " -w " + w + " -h " + h +
              " -c gray -o mask.pgm plate.pdf"}) {
      SCOPED_TRACE(rasterise);
      ASSERT_EQ(Shell(rasterise).Status, 0);
      const std::string file = rasterise[0] == 'p' ? "mask.pbm" : "mask.pgm";
      const QImage mask(QString::fromStdString(Path(file)));
      ASSERT_EQ(mask.width(), raster.width());
      ASSERT_EQ(mask.height(), raster.height());
      optics::TPhysicalDesign design;
      design.Wavelength = c.Wavelength;
      design.FocalLength = c.FocalLength;
      design.Pitch = c.Pitch;
      design.Zones = c.Zones;
      design.Diameter = c.Diameter;
      const test::TEdgeComparison cmp =
          CompareWithPlateRaster(mask, raster, optics::MakePlate(design));
      EXPECT_EQ(cmp.Wrong, 0);
      EXPECT_GT(cmp.Compared, raster.width() * raster.height() / 4);
      std::remove(Path(file).c_str());
    }
  }
}

// The zone table's radii, read back as numbers.
std::vector<double> TableRadii(const std::string& csv, std::vector<long>* numbers = nullptr) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  std::vector<double> radii;
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    if (numbers) numbers->push_back(std::stol(line.substr(0, comma)));
    radii.push_back(std::stod(line.substr(comma + 1)) * 1e-3);
  }
  return radii;
}

TEST_F(CliPhysical, ReportAndTableDescribeThePlateAsDrawn) {
  // A 5 mm plate cropped to a 2 mm square: the circle the frame holds, 999.5 µm, holds the
  // boundaries with n λ f + (n λ / 2)² within it, 15 of them.
  const std::string cropped =
      "--wavelength 633nm --focal-length 100mm --zones 100 --size 2000 --pitch 1um ";
  const TResult r =
      Run(cropped + "--format pure --output small.svg --report --zone-table small.csv");
  ASSERT_EQ(r.Status, 0) << r.Err;
  const double lambda = 633e-9, f = 0.1, inscribed = 999.5e-6;
  const auto radius = [&](double n) {
    return std::sqrt(n * lambda * f + n * n * lambda * lambda / 4);
  };
  std::vector<long> numbers;
  const std::vector<double> radii = TableRadii(ReadFile(Path("small.csv")), &numbers);
  ASSERT_EQ(radii.size(), 15U);
  EXPECT_LE(radii.back(), inscribed);
  EXPECT_GT(radius(16), inscribed);
  EXPECT_NEAR(radii.back(), radius(15), 1e-12);
  EXPECT_EQ(ReportValue(r.Out, "zones"), "15");
  EXPECT_EQ(ReportValue(r.Out, "outer diameter"), "1.999 mm");
  const double width = radius(15) - radius(14);
  EXPECT_NEAR(std::stod(ReportValue(r.Out, "numerical aperture")), lambda / (2 * width), 1e-8);
  EXPECT_NE(r.Out.find("\nwarning: the frame crops the plate to a circle of 1.999 mm holding 15 "
                       "of its 100 zones"),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("\nuncropped: 100 zones, outer diameter 5.03"), std::string::npos) << r.Out;
  // Without the report the warning still reaches standard error.
  const TResult quietReport = Run(cropped + "--format pure --output small.dxf");
  ASSERT_EQ(quietReport.Status, 0);
  EXPECT_EQ(quietReport.Err.rfind("tessarin-render: warning: the frame crops the plate", 0), 0U)
      << quietReport.Err;

  // An 8 keV plate whose diameter ends 1 nm past a boundary: a hairline clear ring, said so.
  const TResult sliver =
      Run("--energy 8keV --focal-length 29.036mm --diameter 149.8822um --format pure --output "
          "sliver.gds --report");
  ASSERT_EQ(sliver.Status, 0) << sliver.Err;
  EXPECT_NE(sliver.Out.find("\nwarning: the plate ends in a clear ring "), std::string::npos)
      << sliver.Out;
  // Ending on a boundary leaves none.
  const TResult whole =
      Run("--energy 8keV --focal-length 29.036mm --zones 1250 --format pure --output whole.gds "
          "--report");
  EXPECT_EQ(whole.Out.find("warning"), std::string::npos) << whole.Out;

  // Inverted, the table still numbers the boundaries from 1, and keeps their count.
  for (const std::string invert : {"", "--invert "}) {
    SCOPED_TRACE(invert);
    ASSERT_EQ(Run("--wavelength 633nm --focal-length 100mm --zones 40 --pitch 1um " + invert +
                  "--zone-table z.csv")
                  .Status,
              0);
    std::vector<long> n;
    const std::vector<double> table = TableRadii(ReadFile(Path("z.csv")), &n);
    ASSERT_EQ(n.size(), 40U);
    for (size_t i = 0; i < n.size(); ++i) EXPECT_EQ(n[i], static_cast<long>(i) + 1);
  }
}

TEST_F(CliPhysical, VectorMasksNeedNoPitchAndPixelMasksNoBmpLimits) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  ASSERT_TRUE(ReaderRuns(test::readers::Ezdxf));
  // Geometry alone: the frame is the square the plate fills, the report has no pixels.
  const std::string plate = "--wavelength 633nm --focal-length 100mm --zones 40 --format pure ";
  optics::TPhysicalDesign design;
  design.Wavelength = 633e-9;
  design.FocalLength = 0.1;
  design.Zones = 40;
  const std::string json = DesignJson(optics::MakePlate(design));
  for (const char* output : {"plate.gds", "plate.dxf"}) {
    SCOPED_TRACE(output);
    const TResult r = Run(plate + "--report --output " + output);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out.find("pixel"), std::string::npos) << r.Out;
    const bool gds = output[6] == 'g';
    const TCommandRun read =
        gds ? RunVectorCheck("check_gds.py", ShellQuote(Path(output)) + " " + ShellQuote(json) +
                                                 " 1 1e-9 " +
                                                 ExactText((optics::BoundaryRadius(design, 40) -
                                                            optics::BoundaryRadius(design, 39)) /
                                                           100))
            : RunVectorCheck("check_dxf.py", ShellQuote(Path(output)) + " " + ShellQuote(json));
    EXPECT_EQ(read.Status, 0) << read.Output;
  }
  // 400000 pixels a side is beyond BMP's 4 GiB but nothing to a vector file.
  for (const char* output : {"big.svg", "big.dxf", "big.gds"}) {
    SCOPED_TRACE(output);
    const TResult r =
        Run(std::string("--size 400000 --period 2000 --format pure --quiet --output ") + output);
    ASSERT_EQ(r.Status, 0) << r.Err;
  }
  const TCommandRun read =
      RunVectorCheck("check_gds.py", ShellQuote(Path("big.gds")) + " " +
                                         ShellQuote(PixelJson(400000, 2000.0f)) + " 1 1e-9 1e-8");
  EXPECT_EQ(read.Status, 0) << read.Output;
  const TCommandRun dxf = RunVectorCheck(
      "check_dxf.py", ShellQuote(Path("big.dxf")) + " " + ShellQuote(PixelJson(400000, 2000.0f)));
  EXPECT_EQ(dxf.Status, 0) << dxf.Output;
}

TEST_F(CliPhysical, DesignsFromTheOutermostZone) {
  ASSERT_TRUE(ReaderRuns(test::readers::Gdspy));
  // f = D Δr ÷ λ, with D = 4 N Δr for N zones; units in any case, Å and pm among them.
  const double lambda = optics::PlanckTimesC / 8000;
  struct TCase {
    std::string Args;
    double Diameter;
    double Width;
  };
  const TCase cases[] = {
      {"--energy 8keV --outermost-zone 30nm --diameter 150um", 150e-6, 30e-9},
      {"--energy 8KeV --outermost-zone 300\u00c5 --diameter 0.15MM", 150e-6, 30e-9},
      {"--energy 8keV --outermost-zone 30000pm --zones 1250", 4 * 1250 * 30e-9, 30e-9},
      // Small enough for the reader to check every edge quickly: f = 4 N Δr² ÷ λ.
      {"--energy 8keV --outermost-zone 100nm --zones 60", 4 * 60 * 100e-9, 100e-9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args + " --format pure --output by-zone.gds --report");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const double f = c.Diameter * c.Width / lambda;
    EXPECT_NEAR(std::stod(ReportValue(r.Out, "focal length")) * 1e-3 / f, 1, 1e-4) << r.Out;
    if (c.Width == 30e-9) {
      EXPECT_NEAR(f, 29.036e-3, 29.036e-3 * 1e-4);
    }
    // The same file as the design given by its focal length.
    const std::string extent = c.Args.substr(
        c.Args.find(c.Args.find("--zones") == std::string::npos ? "--diameter" : "--zones"));
    ASSERT_EQ(Run("--energy 8keV --focal-length " + ExactText(f) + "m " + extent +
                  " --format pure --quiet --output by-focus.gds")
                  .Status,
              0);
    // The drawing, that is: the files differ only in the command each records.
    EXPECT_EQ(WithoutText(ReadFile(Path("by-zone.gds"))),
              WithoutText(ReadFile(Path("by-focus.gds"))));
    optics::TPhysicalDesign design;
    design.Wavelength = lambda;
    design.FocalLength = f;
    if (c.Width == 30e-9) continue;  // the reader takes long over 1250 zones
    design.Zones = 60;
    const double width = vector::LayoutFromPlate(optics::MakePlate(design)).OutermostZoneWidth();
    const TCommandRun read = RunVectorCheck(
        "check_gds.py", ShellQuote(Path("by-zone.gds")) + " " +
                            ShellQuote(DesignJson(optics::MakePlate(design))) + " 1 1e-9 " +
                            ExactText(std::max(width * 1e-3 / 100, 1e-9)));
    EXPECT_EQ(read.Status, 0) << read.Output;
  }
}

TEST_F(CliPhysical, VectorSummaryAndFailures) {
  const TResult r = Run(WorkedDesigns()[2].Args + " --format pure --output antenna.svg");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "Wrote antenna.svg: SVG mask, 223.604667 x 223.604667 mm\n");
  const std::string svg = ReadFile(Path("antenna.svg"));
  // The frame's size as the decimal it means, not the product's last rounding step.
  EXPECT_NE(svg.find("width=\"223.604666666667mm\""), std::string::npos) << svg.substr(0, 200);
  ASSERT_EQ(Run("--wavelength 633nm --focal-length 100mm --size 1007 --pitch 5um --format pure "
                "--quiet --output small.svg")
                .Status,
            0);
  EXPECT_NE(ReadFile(Path("small.svg")).find("width=\"5.035mm\" height=\"5.035mm\""),
            std::string::npos);
  // A folder that is not there: the file's own error, status 1, nothing left behind.
  const TResult missing =
      Run(WorkedDesigns()[2].Args + " --format pure --output missing/antenna.gds");
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Err.find("No such file or directory"), std::string::npos) << missing.Err;
  if (std::FILE* full = std::fopen("/dev/full", "w")) {
    std::fclose(full);
    const TResult tableOnFull = Run(WorkedDesigns()[1].Args + " --report --zone-table /dev/full");
    EXPECT_EQ(tableOnFull.Status, 1);
    EXPECT_NE(tableOnFull.Err.find("No space left on device"), std::string::npos)
        << tableOnFull.Err;
  }
}

// Pixels a metre as the two independent readers find them.
double QtDotsPerMetre(const std::string& file) {
  const QImage image(QString::fromStdString(file));
  return image.isNull() ? -1 : image.dotsPerMeterX();
}

double TiffPixelsPerMetre(const std::string& file) {
  const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(file.c_str(), "r"), TIFFClose);
  if (!tiff) return -1;
  float x = 0, y = 0;
  uint16_t unit = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x) ||
      !TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y) ||
      !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit) || x != y) {
    return -1;
  }
  return unit == RESUNIT_CENTIMETER ? x * 100.0 : unit == RESUNIT_INCH ? x / 0.0254 : -1;
}

TEST_F(CliPhysical, RasterPictureOfAPhysicalPlate) {
  // The camera plate as a pure two-tone PNG with its report: every pixel off a boundary as the
  // exact phase says, opaque outside the aperture, the pitch recorded.
  const TDesign camera = WorkedDesigns()[0];
  const TResult r = Run(camera.Args + " --invert --format pure --output plate.png --report");
  ASSERT_EQ(r.Status, 0) << r.Err;
  optics::TPhysicalDesign inverted = camera.Design;
  inverted.Phase = 1;
  const optics::TPlate plate = optics::MakePlate(inverted);
  EXPECT_EQ(r.Out, Joined(optics::DesignReport(plate)) +
                       "Wrote plate.png: 123 x 123, pure, pixel pitch 1.05833333e-05 m\n");
  const QImage image(QString::fromStdString(Path("plate.png")));
  ASSERT_EQ(image.width(), 123);
  EXPECT_EQ(image.dotsPerMeterX(), 94488);  // 2400 dpi
  const double lambda = 550e-9, f = 0.05, pitch = 25.4e-3 / 2400, aperture = *plate.ApertureRadius;
  int compared = 0, wrong = 0;
  for (int y = 0; y < 123; ++y) {
    for (int x = 0; x < 123; ++x) {
      const double rho = std::hypot(x - 61, y - 61) * pitch;
      const double path = std::sqrt(rho * rho + f * f) - f;  // fine at these sizes
      const double halfTurns = 2 * path / lambda + 1;
      const double fromBoundary = std::fabs(halfTurns - std::round(halfTurns));
      const double edge = std::fabs(rho - aperture) / pitch;
      if (fromBoundary < 0.05 || edge < 0.5) continue;
      ++compared;
      const bool clear = rho <= aperture && std::sin(halfTurns * std::acos(-1.0)) >= 0;
      if ((qGray(image.pixel(x, y)) >= 128) != clear) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(compared, 123 * 123 / 2);
  // The settings recorded in the file make the same picture again.
  const std::string png = ReadFile(Path("plate.png"));
  const size_t at = png.find("Description");
  ASSERT_NE(at, std::string::npos);
  // The chunk's length comes before its type, "tEXt", which comes before the keyword.
  ASSERT_GE(at, 8U);
  size_t length = 0;
  for (size_t i = at - 8; i < at - 4; ++i)
    length = length << 8 | static_cast<unsigned char>(png[i]);
  const std::string recorded = png.substr(at + 12, length - 12);
  EXPECT_NE(recorded.find(" --wavelength 5.5e-07m --focal-length 0.05m "), std::string::npos)
      << recorded;
  ASSERT_EQ(recorded.rfind("tessarin-render ", 0), 0U) << recorded;
  ASSERT_EQ(Run(recorded.substr(16) + " --quiet --output again.png").Status, 0);
  const QImage again(QString::fromStdString(Path("again.png")));
  EXPECT_EQ(again.convertToFormat(QImage::Format_Grayscale8),
            image.convertToFormat(QImage::Format_Grayscale8));
}

TEST_F(CliPhysical, DpiAloneRecordsTheResolution) {
  for (const char* option : {"--dpi 300", "--pitch 84.6666666667um"}) {
    SCOPED_TRACE(option);
    for (const char* name : {"plate.bmp", "plate.png"}) {
      ASSERT_EQ(Run(std::string("--size 16 --format pure --quiet --output ") + name + " " + option)
                    .Status,
                0);
      EXPECT_EQ(QtDotsPerMetre(Path(name)), 11811) << name;  // 300 ÷ 0.0254, rounded
    }
    ASSERT_EQ(Run(std::string("--size 16 --quiet --output plate.tif ") + option).Status, 0);
    EXPECT_NEAR(TiffPixelsPerMetre(Path("plate.tif")), 300 / 0.0254, 0.01);
  }
  // Without it a BMP file is the one the window program saves: 96 pixels an inch.
  ASSERT_EQ(Run("--size 16 --quiet --output plain.bmp").Status, 0);
  EXPECT_EQ(QtDotsPerMetre(Path("plain.bmp")), 3780);
}

TEST_F(CliPhysical, RasterFilesRecordThePitch) {
  TIndexedBitmap bitmap;
  bitmap.SetPixelFormat(pf1bit);
  bitmap.SetWidth(9);
  bitmap.SetHeight(5);
  AssignPalette(bitmap);
  // 2400 dpi, 300 dpi, 5 nm.
  for (const double perMetre : {2400 / 0.0254, 300 / 0.0254, 2e8}) {
    SCOPED_TRACE(perMetre);
    TImageInfo info;
    info.PixelsPerMetre = perMetre;
    for (const char* name : {"plate.bmp", "plate.png"}) {
      SaveImage(bitmap, Path(name), info);
      EXPECT_EQ(QtDotsPerMetre(Path(name)), std::lround(perMetre)) << name;
    }
    SaveImage(bitmap, Path("plate.tif"), info);
    EXPECT_NEAR(TiffPixelsPerMetre(Path("plate.tif")), perMetre, perMetre * 1e-6);
  }
  // Without a resolution a BMP file stays what it always was, 96 pixels an inch.
  bitmap.SaveToFile(Path("default.bmp"));
  SaveImage(bitmap, Path("plain.bmp"));
  EXPECT_EQ(ReadFile(Path("default.bmp")), ReadFile(Path("plain.bmp")));
  EXPECT_EQ(QtDotsPerMetre(Path("default.bmp")), 3780);
  EXPECT_THROW(bitmap.SaveToFile(Path("bad.bmp"), 3e9), EFileError);
  EXPECT_THROW(bitmap.SaveToFile(Path("bad.bmp"), 0), EFileError);
}

}  // namespace
