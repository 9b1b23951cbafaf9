// tessarin-render --simulate, run as a user runs it: mistakes with their exact lines and no
// file written, the report's simulated block, the curves checked by a computation of their own
// (tests/simulation/check_simulation.py), the plots read back by rsvg-convert and Qt, and the
// files of a run all there or none.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tessarin/optics/design.h"
#include "tessarin/simulation/grid.h"
#include "tessarin/simulation/planar_mask.h"
#include "tessarin/simulation/radial_mask.h"
#include "tessarin/simulation/simulate.h"
#include "tessarin/simulation/tables.h"
#include "test_support.h"

namespace {

using namespace tessarin;
using test::ReaderRuns;
using test::ReadFile;
using test::RunCommand;
using test::ShellQuote;

using TResult = test::TShellRun;

const std::string Plate = "--wavelength 633nm --focal-length 50mm --pitch 1um ";
const std::vector<std::string> Files = {"s-axial.csv", "s-focal.csv", "s.png", "s.svg"};

class CliSimulation : public test::TRenderFolder {};

TEST_F(CliSimulation, MistakesGetOneLineAndStatusTwoAndWriteNothing) {
  struct TCase {
    std::string Args;
    std::string Message;
  };
  const TCase cases[] = {
      {"--size 64 --period 3 --simulate s", "--simulate needs --focal-length"},
      {Plate + "--zones 10 --simulate ''", "--simulate must be a prefix of file names"},
      {Plate + "--zones 10 --simulate -",
       "--simulate writes four files, not standard output: give a prefix"},
      {Plate + "--zones 10 --simulate s --format pure --output s.png",
       "--simulate and --output name the same file s.png"},
      {Plate + "--zones 10 --simulate s --zone-table s-focal.csv",
       "--simulate and --zone-table name the same file s-focal.csv"},
      {Plate + "--zones 10 --simulate s --output plate.png",
       "--simulate simulates the two-tone zones: the picture needs --format pure, not greyscale"},
      {Plate + "--zones 10 --simulate s --format halftone --output plate.tif",
       "--simulate simulates the two-tone zones: the picture needs --format pure, not halftone"},
      {Plate + "--zones 1 --invert --simulate s --zone-table t.csv",
       "--simulate: the mask lets no light through"},
      {Plate + "--zones 10 --simulate", "--simulate needs a value"},
      {Plate + "--zones 10 --simulate-method grid", "--simulate-method needs --simulate"},
      {Plate + "--zones 10 --simulate s --simulate-method fft",
       "--simulate-method must be auto, radial or grid, not \"fft\""},
      // A cropped plate of many zones: its grid would need far more memory than the limit.
      {Plate + "--zones 20000 --size 20001 --simulate s --format pure --output p.png",
       "--simulate: the mask needs a grid of 226477 x 226477 samples (821 GB) to resolve its "
       "narrowest zone, above the limit of 2.15 GB; draw fewer zones or a smaller frame, or give "
       "--simulate-method radial for the frame's inscribed circle alone"},
      // Bars and parts drawn off the axis have no rings that could stand for them.
      {Plate + "--zones 40 --struts 4 --strut-width 20um --simulate s --simulate-method radial",
       "--simulate-method radial cannot take --struts: the bars break the plate's radial "
       "symmetry; give grid or auto"},
      {Plate + "--zones 40 --size 401 --off-axis 0.6mm,0mm --simulate s --simulate-method radial",
       "--simulate-method radial cannot take --off-axis: a part drawn off the axis has no rings "
       "about it; give grid or auto"},
      // A part whose focus lies far off: the window that reaches the axis, and the zones there.
      {Plate + "--size 1001 --off-axis 3mm,2mm --simulate s",
       "--simulate: the mask needs a grid of 14828 x 14828 samples (3.52 GB) to resolve its "
       "narrowest zone, above the limit of 2.15 GB; the grid must reach the focus on the axis, "
       "3.606 mm from the part's middle: draw a smaller part nearer the axis (--off-axis, "
       "--size, --width or --height)"},
      {Plate + "--zones 40 --array 2x2 --array-pitch 3mm --simulate s --format pure "
               "--output a.gds",
       "--array cannot be used with --simulate: the grid would span the whole array; simulate "
       "one plate, without --array and --array-pitch"},
  };
  for (const TCase& c : cases) {
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.Status, 2) << c.Args;
    EXPECT_EQ(r.Err, "tessarin-render: " + c.Message + "\n") << c.Args;
    EXPECT_EQ(r.Out, "") << c.Args;
    EXPECT_EQ(FilesIn(), 0) << c.Args;
  }
}

// The report's simulated block is the library's for the plate as drawn, after the design
// report; the curves agree with a direct two-dimensional diffraction sum; the plots open.
TEST_F(CliSimulation, ReportCurvesAndPlots) {
  ASSERT_TRUE(ReaderRuns(test::readers::Numpy));
  ASSERT_TRUE(ReaderRuns(test::readers::Rsvg));
  const TResult r = Run(Plate + "--zones 60 --report --simulate s");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Names(), Files);

  optics::TPhysicalDesign design;
  design.Wavelength = 633e-9;
  design.FocalLength = 0.05;
  design.Pitch = 1e-6;
  design.Zones = 60;
  const optics::TPlate plate = optics::MakePlate(design);
  const simulation::TDrawnMask drawn = simulation::DrawnMask(plate);
  const simulation::TSimulation s = simulation::Simulate(drawn.Mask, 633e-9, 0.05);
  std::string expected;
  for (const std::string& line : optics::DesignReport(plate)) expected += line + "\n";
  std::vector<std::string> block = simulation::SimulationReport(s);
  ASSERT_EQ(block[0], "simulated:");
  char mask[100];
  std::snprintf(mask, sizeof mask, "  mask: the zones within a radius of %.6g mm",
                *plate.ApertureRadius * 1e3);
  block.insert(block.begin() + 1, mask);
  for (const std::string& line : block) expected += line + "\n";
  EXPECT_EQ(r.Out, expected);
  EXPECT_EQ(r.Err, "");

  const test::TCommandRun check =
      RunCommand("/usr/bin/python3 " + ShellQuote(TESSARIN_SIMULATION_CHECK) + " " +
                 ShellQuote(Path("s-axial.csv")) + " " + ShellQuote(Path("s-focal.csv")) +
                 " 633e-9 0.05 60 " + test::ExactText(s.BestFocus));
  EXPECT_EQ(check.Status, 0) << check.Output;

  const QImage png(QString::fromStdString(Path("s.png")));
  ASSERT_EQ(png.size(), QSize(1000, 1000));
  ASSERT_EQ(RunCommand("cd " + ShellQuote(Dir().string()) +
                       " && rsvg-convert -w 1000 -h 1000 -o svg.png s.svg")
                .Status,
            0);
  const QImage svg(QString::fromStdString(Path("svg.png")));
  ASSERT_EQ(svg.size(), QSize(1000, 1000));
  // The two drawings differ only where the renderers smooth edges differently: the curves'
  // blue is in the same places.
  auto blue = [](const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.blue() > 150 && c.red() < 80) ++count;
      }
    }
    return count;
  };
  const int pngBlue = blue(png);
  EXPECT_GT(pngBlue, 10000);
  EXPECT_NEAR(blue(svg), pngBlue, pngBlue / 20);
}

// A plate that its frame crops to a square is simulated as drawn, on the grid: the block is
// the library's for the plate's planar mask, and the curves agree with a direct
// two-dimensional diffraction sum over the cropped zones (the focal file within the grid's
// error of 5e-3 of the centre, against 1e-4 for the rings').
TEST_F(CliSimulation, SquareCropAgainstADirectSum) {
  ASSERT_TRUE(ReaderRuns(test::readers::Numpy));
  const TResult r = Run(Plate + "--zones 60 --size 1001 --simulate s");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Names(), Files);

  optics::TPhysicalDesign design;
  design.Wavelength = 633e-9;
  design.FocalLength = 0.05;
  design.Pitch = 1e-6;
  design.Zones = 60;
  const optics::TPlate plate = optics::MakePlate(design, 1001, 1001);
  const simulation::TPlanarMask mask = simulation::PlanarMask(plate);
  const simulation::TSimulation s =
      simulation::SimulateGrid(mask, 633e-9, 0.05, simulation::PlanGrid(mask, 633e-9, 0.05));
  std::vector<std::string> block = simulation::SimulationReport(s);
  block.insert(block.begin() + 1,
               "  mask: the zones as drawn, out to a radius of 707.814 µm within the frame of "
               "1.001 mm x 1.001 mm, on a grid");
  std::string expected;
  for (const std::string& line : block) expected += line + "\n";
  EXPECT_EQ(r.Out, expected);

  const test::TCommandRun check =
      RunCommand("/usr/bin/python3 " + ShellQuote(TESSARIN_SIMULATION_CHECK) + " " +
                 ShellQuote(Path("s-axial.csv")) + " " + ShellQuote(Path("s-focal.csv")) +
                 " 633e-9 0.05 60 " + test::ExactText(s.BestFocus) + " 500.5e-6");
  EXPECT_EQ(check.Status, 0) << check.Output;
}

// Bars and parts drawn off the axis, simulated on the grid, against a direct two-dimensional
// diffraction sum over the drawn zones (check_simulation.py, with the bars and the part's frame
// about the axis): the axis within 1e-4 of the peak, the focal profile about the axis within
// the grid's 5e-3 of the centre, the best focus to 1e-6 f and the first-order efficiency
// within 1 % of the sum's own.
TEST_F(CliSimulation, StrutsAndPartsAgainstADirectSum) {
  ASSERT_TRUE(ReaderRuns(test::readers::Numpy));
  const std::string red = "--wavelength 633nm --focal-length 50mm ";
  struct TCase {
    std::string Args;
    std::string Zones;
    std::string Check;
    std::string Mask;
  };
  const TCase cases[] = {
      {Plate + "--zones 40 --struts 4 --strut-width 20um", "40", "--struts 4,20e-6,opaque",
       "  mask: the zones as drawn with 4 opaque struts 20 µm wide, out to a radius of 1.12524 mm "
       "within the frame of 2.253 mm x 2.253 mm, on a grid"},
      {Plate + "--zones 40 --struts 3 --strut-width 30um --struts-join opaque", "40",
       "--struts 3,30e-6,clear",
       "  mask: the zones as drawn with 3 clear struts 30 µm wide, out to a radius of 1.12524 mm "
       "within the frame of 2.253 mm x 2.253 mm, on a grid"},
      // The frame of 401 pixels about the middle of pixel 200, the axis 0.6 mm right of it and
      // 0.3 mm above.
      {Plate + "--zones 60 --size 401 --off-axis 0.6mm,0.3mm", "60",
       "--frame=-800.5e-6,-399.5e-6,-500.5e-6,-99.5e-6",
       "  mask: the part drawn, a frame of 401 µm x 401 µm whose zones reach 944.087 µm from the "
       "axis, on a grid about its middle at -600 µm, -300 µm from the axis; the focal plane "
       "about the axis"},
      // Struts on a part: the bar along −x crosses it, the one at 240° its lower corner.
      {Plate + "--zones 60 --size 401 --off-axis 0.3mm,0.1mm --struts 3 --strut-width 30um", "60",
       "--frame=-500.5e-6,-99.5e-6,-300.5e-6,100.5e-6 --struts 3,30e-6,opaque",
       "  mask: the part drawn with 3 opaque struts 30 µm wide, a frame of 401 µm x 401 µm whose "
       "zones reach 583.781 µm from the axis, on a grid about its middle at -300 µm, -100 µm from "
       "the axis; the focal plane about the axis"},
      // A window without pixels that holds the axis's row but not its column.
      {red + "--zones 60 --aperture 0.8mmx0.6mm --off-axis 0.7mm,0.2mm", "60",
       "--frame=-1.1e-3,-0.3e-3,-0.5e-3,0.1e-3",
       "  mask: the part drawn, a frame of 800 µm x 600 µm whose zones reach 1.2083 mm from the "
       "axis, on a grid about its middle at -700 µm, -200 µm from the axis; the focal plane "
       "about the axis"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args + " --simulate s");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Names(), Files);
    EXPECT_NE(r.Out.find("\n" + c.Mask + "\n"), std::string::npos) << r.Out;
    // The reported best focus in millimetres to 10 digits, and the efficiency in per cent.
    auto value = [&](const std::string& name) {
      const size_t at = r.Out.find("  " + name + ": ");
      return at == std::string::npos
                 ? std::string("0")
                 : r.Out.substr(at + name.size() + 4,
                                r.Out.find(' ', at + name.size() + 4) - (at + name.size() + 4));
    };
    const std::string best = value("best focus") + "e-3";
    const std::string efficiency = value("first-order efficiency") + "e-2";
    const test::TCommandRun check = RunCommand(
        "/usr/bin/python3 " + ShellQuote(TESSARIN_SIMULATION_CHECK) + " " +
        ShellQuote(Path("s-axial.csv")) + " " + ShellQuote(Path("s-focal.csv")) + " 633e-9 0.05 " +
        c.Zones + " " + best + " " + c.Check + " --efficiency " + efficiency);
    EXPECT_EQ(check.Status, 0) << check.Output;
    for (const std::string& name : Files) std::filesystem::remove(Path(name));
  }
}

// Without --report the block alone, and no picture; with --quiet only the files; with a
// picture, the picture and the files.
TEST_F(CliSimulation, WhatIsPrintedAndWritten) {
  TResult r = Run(Plate + "--zones 20 --simulate s");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out.substr(0, 11), "simulated:\n");
  EXPECT_EQ(Names(), Files);
  for (const std::string& name : Files) std::filesystem::remove(Path(name));

  r = Run(Plate + "--zones 20 --simulate s --quiet");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out + r.Err, "");
  EXPECT_EQ(Names(), Files);
  for (const std::string& name : Files) std::filesystem::remove(Path(name));

  r = Run(Plate + "--zones 20 --simulate s --format pure --output plate.svg --zone-table t.csv");
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> all = Files;
  all.insert(all.end(), {"plate.svg", "t.csv"});
  std::sort(all.begin(), all.end());
  EXPECT_EQ(Names(), all);
  EXPECT_NE(r.Out.find("simulated:\n"), std::string::npos);
  EXPECT_NE(r.Out.find("Wrote plate.svg"), std::string::npos);

  // A raster picture of the zones, and a frame without an extent: zones to its corners, on the
  // grid; or, asked for, the rings within its inscribed circle alone.
  r = Run(Plate + "--size 301 --simulate f --format pure --output plate.png --quiet");
  ASSERT_EQ(r.Status, 0) << r.Err;
  r = Run(Plate + "--size 301 --simulate f");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("  mask: the zones as drawn, out to a radius of 212.839 µm within the "
                       "frame of 301 µm x 301 µm, on a grid\n"),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("\n  grid: "), std::string::npos) << r.Out;
  r = Run(Plate + "--size 301 --simulate f --simulate-method radial");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(
      r.Out.find("  mask: the zones within a radius of 150.5 µm, the frame's inscribed circle "
                 "(the frame beyond is left out)\n"),
      std::string::npos)
      << r.Out;
  EXPECT_EQ(r.Out.find("\n  grid: "), std::string::npos) << r.Out;
}

// A file that cannot be written stops the run before any work: nothing is written, the
// picture's old file is left alone.
TEST_F(CliSimulation, FilesAreAllThereOrNone) {
  ASSERT_TRUE(std::filesystem::create_directory(Path("s.png")));
  std::filesystem::copy_file(TESSARIN_SIMULATION_CHECK, Path("plate.svg"));
  const std::string before = ReadFile(Path("plate.svg"));
  const TResult r = Run(Plate +
                        "--zones 20 --simulate s --format pure --output plate.svg "
                        "--zone-table t.csv");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("s.png"), std::string::npos) << r.Err;
  EXPECT_EQ(ReadFile(Path("plate.svg")), before);
  EXPECT_EQ(Names(), (std::vector<std::string>{"plate.svg", "s.png"}));

  const TResult missing = Run(Plate + "--zones 20 --simulate no/such/folder/s --zone-table t.csv");
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"plate.svg", "s.png"}));
}

}  // namespace
