// GStreamer's zone plate (videotestsrc pattern=zone-plate) against the sweep that
// docs/test-patterns.md gives for its settings. GStreamer counts the phase in 1/256 cycle,
// floors its second-order and cross terms to that step and looks the value up in a table of
// 256 sines rounded to whole levels, so the pictures agree to within the levels those steps
// can move: 2 pi x 127.5 x (one 1/256 cycle for each floored term) + 2 (the table's rounding
// to the nearest level against trunc(v x 127 + 128), and 127.5 against 127). A mapping off by
// a quarter cycle, a pixel or a scale fails by tens of levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "png_reader.h"
#include "test_support.h"

namespace {

using tessarin::test::ExactText;
using tessarin::test::ReadFile;
using tessarin::test::ReadPngWithLibpng;
using tessarin::test::RunCommand;

// videotestsrc's properties of the zone plate.
struct TGstZonePlate {
  int Width, Height, Frames;
  int K0 = 0, Kx = 0, Ky = 0, Kt = 0, Kxy = 0, Kxt = 0, Kyt = 0, Kx2 = 0, Ky2 = 0, Kt2 = 0;
  int XOffset = 0, YOffset = 0;
};

std::string GstLaunch(const TGstZonePlate& g, const std::string& file) {
  std::string line =
      "gst-launch-1.0 -q videotestsrc pattern=zone-plate num-buffers=" + std::to_string(g.Frames);
  const std::pair<const char*, int> props[] = {
      {"k0", g.K0},   {"kx", g.Kx},   {"ky", g.Ky},           {"kt", g.Kt},
      {"kxy", g.Kxy}, {"kxt", g.Kxt}, {"kyt", g.Kyt},         {"kx2", g.Kx2},
      {"ky2", g.Ky2}, {"kt2", g.Kt2}, {"xoffset", g.XOffset}, {"yoffset", g.YOffset}};
  for (const auto& [name, value] : props)
    line += " " + std::string(name) + "=" + std::to_string(value);
  // RGB holds the table's levels as they are (GRAY8 maps them to limited range).
  return line + " ! video/x-raw,format=RGB,width=" + std::to_string(g.Width) +
         ",height=" + std::to_string(g.Height) + " ! filesink location=" + file;
}

// The table of docs/test-patterns.md: the sweep of a GStreamer zone plate.
std::string TessarinOptions(const TGstZonePlate& g) {
  const double cx = g.Width / 2 + g.XOffset, cy = g.Height / 2 + g.YOffset;
  const double sxy = 0xffff / (g.Width / 2), sx2 = 0xffff / g.Width;
  const double k0 = (g.K0 + g.Kx * (cx + 1) + g.Ky * (cy + 1)) / 256.0 - 0.25;
  const double kt = (g.Kt + g.Kxt * (cx + 1) + g.Kyt * (cy + 1)) / 256.0;
  const double kxy = g.Kxy * sxy / 65536 / 256;
  const std::pair<const char*, double> terms[] = {{"k0", k0},
                                                  {"kx", g.Kx / 256.0},
                                                  {"ky", g.Ky / 256.0 + kxy},
                                                  {"kt", kt},
                                                  {"kxy", kxy},
                                                  {"kxt", g.Kxt / 256.0},
                                                  {"kyt", g.Kyt / 256.0},
                                                  {"kx2", 2 * g.Kx2 * sx2 / 65536 / 256},
                                                  {"ky2", 2.0 * g.Ky2 / g.Height / 256},
                                                  {"kt2", g.Kt2 / 256.0}};
  std::string sweep;
  for (const auto& [name, value] : terms) {
    sweep += (sweep.empty() ? "" : ",") + std::string(name) + "=" + ExactText(value);
  }
  return "--width " + std::to_string(g.Width) + " --height " + std::to_string(g.Height) +
         " --centre " + ExactText(cx) + "," + ExactText(cy) + " --sweep " + sweep;
}

class SweepPeers : public tessarin::test::TTempDir {};

TEST_F(SweepPeers, GStreamerZonePlatesAsSweeps) {
  ASSERT_TRUE(tessarin::test::ReaderRuns(tessarin::test::readers::GstreamerTestSource));
  TGstZonePlate circular{320, 240, 2};  // its x scaling makes it a little elliptical
  circular.Kx2 = 20;
  circular.Ky2 = 20;
  circular.Kt = 8;
  TGstZonePlate gratings{256, 192, 3};
  gratings.Kx = 8;
  gratings.Ky = -5;
  gratings.Kt = 16;
  gratings.K0 = 40;
  TGstZonePlate hyperbolic{200, 150, 1};
  hyperbolic.Kxy = 12;
  hyperbolic.XOffset = 10;
  hyperbolic.YOffset = -7;
  TGstZonePlate moving{160, 120, 3};
  moving.Kxt = 3;
  moving.Kyt = 2;
  moving.Kt2 = 4;
  moving.Kx2 = 30;
  moving.XOffset = -20;
  const TGstZonePlate cases[] = {circular, gratings, hyperbolic, moving};
  for (const TGstZonePlate& g : cases) {
    const std::string settings = TessarinOptions(g);
    ASSERT_EQ(RunCommand("cd '" + Dir().string() + "' && " + GstLaunch(g, "gst.rgb")).Status, 0)
        << GstLaunch(g, "gst.rgb");
    const auto run = RunCommand("cd '" + Dir().string() + "' && '" TESSARIN_RENDER "' " + settings +
                                " --frames " + std::to_string(g.Frames) + " --quiet --output " +
                                (g.Frames > 1 ? "t%d.png" : "t0.png"));
    ASSERT_EQ(run.Status, 0) << settings << "\n" << run.Output;
    const std::string gst = ReadFile(Dir() / "gst.rgb");
    const size_t frameBytes = static_cast<size_t>(3 * g.Width * g.Height);
    ASSERT_EQ(gst.size(), frameBytes * static_cast<size_t>(g.Frames)) << settings;
    const int floored = (g.Kxy != 0) + (g.Kx2 != 0) + (g.Ky2 != 0) + (g.Kt2 != 0);
    const double bound = 2 * std::numbers::pi * 127.5 * floored / 256 + 2;
    for (int t = 0; t < g.Frames; ++t) {
      const auto png = ReadPngWithLibpng(Dir() / ("t" + std::to_string(t) + ".png"));
      ASSERT_EQ(png.Error, "");
      double most = 0, sum = 0;
      for (int64_t i = 0; i < png.Width * png.Height; ++i) {
        const int ours = png.Levels[static_cast<size_t>(i)] / 257;
        const auto theirs = static_cast<unsigned char>(
            gst[frameBytes * static_cast<size_t>(t) + 3 * static_cast<size_t>(i)]);
        const double apart = std::abs(ours - theirs);
        most = std::max(most, apart);
        sum += apart;
      }
      EXPECT_LE(most, bound) << settings << ", frame " << t;
      // On average a floor takes half a step, about half a level where |sin| averages 2 / pi,
      // and the two roundings one level at most.
      EXPECT_LE(sum / static_cast<double>(png.Width * png.Height), 1 + 0.6 * floored)
          << settings << ", frame " << t;
    }
  }
}

}  // namespace
