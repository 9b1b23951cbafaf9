// tessarin-render's sweeps and presets, read back from the files it wrote by libpng and
// compared with their formulas in plain double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "png_reader.h"
#include "square_mean.h"
#include "test_support.h"

namespace {

using tessarin::test::ReadPngWithLibpng;
using tessarin::test::RunCommand;
using tessarin::test::TPngPixels;

class SweepCli : public tessarin::test::TTempDir {
 protected:
  tessarin::test::TCommandRun Run(const std::string& args) const {
    return RunCommand("cd '" + Dir().string() + "' && '" TESSARIN_RENDER "' " + args + " 2>&1");
  }
};

// The value of a pixel, before it becomes a level: its cosine (times a gain).
using TValueRule = std::function<double(double x, double y, double t)>;

// Every pixel of a file within one level of the rule's, at least 99.9 % equal. 16-bit files
// hold levels as they are, 8-bit ones as v x 257 (TPngPixels).
void ExpectFileFollows(const TPngPixels& png, int depth, const TValueRule& value, double t,
                       const std::string& what) {
  ASSERT_EQ(png.Error, "") << what;
  ASSERT_GT(png.Width * png.Height, 0) << what;
  int64_t equal = 0, mostApart = 0;
  for (int64_t y = 0; y < png.Height; ++y) {
    for (int64_t x = 0; x < png.Width; ++x) {
      const double v = value(static_cast<double>(x), static_cast<double>(y), t);
      const int64_t expected = depth == 16 ? static_cast<int64_t>(v * 32767 + 32768)
                                           : static_cast<int64_t>(v * 127 + 128);
      const int64_t level = png.Levels[static_cast<size_t>(y * png.Width + x)];
      const int64_t got = depth == 16 ? level : level / 257;
      equal += got == expected;
      mostApart = std::max(mostApart, std::abs(got - expected));
    }
  }
  EXPECT_LE(mostApart, 1) << what;
  EXPECT_GE(static_cast<double>(equal), 0.999 * static_cast<double>(png.Width * png.Height))
      << what;
}

double CosCycles(double phi) {
  return std::cos(2 * std::numbers::pi * phi);
}

TEST_F(SweepCli, FramesOfEveryCoefficientReadBack) {
  struct TCase {
    std::string Args;
    int Depth;
    double CentreX, CentreY;
    double K[10];  // k0 kx ky kt kxy kxt kyt kx2 ky2 kt2
  };
  const TCase cases[] = {
      {"--width 301 --height 203 --centre 97.3,120.5 --depth 16 --sweep "
       "k0=0.75,kx=0.013,ky=-0.021,kt=0.25,kxy=0.0003,kxt=0.01,kyt=-0.003,kx2=0.002,ky2=0.0031,"
       "kt2=0.05",
       16,
       97.3,
       120.5,
       {0.75, 0.013, -0.021, 0.25, 0.0003, 0.01, -0.003, 0.002, 0.0031, 0.05}},
      {"--width 190 --height 64 --sweep kx2=0.004,ky2=0.004,kt=0.125",
       8,
       95,
       32,
       {0, 0, 0, 0.125, 0, 0, 0, 0.004, 0.004, 0}},
      {"--width 64 --height 190 --centre -20,300 --sweep kxt=0.02,kyt=0.01,kt2=0.5,kxy=-0.002",
       8,
       -20,
       300,
       {0, 0, 0, 0, -0.002, 0.02, 0.01, 0, 0, 0.5}},
  };
  for (const TCase& c : cases) {
    const auto run = Run(c.Args + " --frames 3 --quiet --output f%d.png");
    ASSERT_EQ(run.Status, 0) << c.Args << "\n" << run.Output;
    const auto value = [&](double x, double y, double t) {
      const double* k = c.K;
      const double u = x - c.CentreX, v = y - c.CentreY;
      return CosCycles(k[0] + k[1] * u + k[2] * v + k[3] * t + k[4] * u * v + k[5] * u * t +
                       k[6] * v * t + (k[7] * (u * u) + k[8] * (v * v) + k[9] * (t * t)) / 2);
    };
    for (int t = 0; t < 3; ++t) {
      ExpectFileFollows(ReadPngWithLibpng(Dir() / ("f" + std::to_string(t) + ".png")), c.Depth,
                        value, t, c.Args + ", frame " + std::to_string(t));
    }
  }
}

// Each preset as docs/test-patterns.md states it: X and Y are the distances from the centre to
// the farther side of the frame across and down, F the edge frequency.
TEST_F(SweepCli, PresetsDrawTheirFormulas) {
  struct TCase {
    std::string Args;
    std::function<double(double u, double v, double t, double f, double across, double down)> Value;
  };
  const TCase cases[] = {
      {"--preset circular",
       [](double u, double v, double, double f, double across, double) {
         return CosCycles((f / across * (u * u) + f / across * (v * v)) / 2);
       }},
      {"--preset linear-x", [](double u, double, double, double f, double across,
                               double) { return CosCycles(f / across * (u * u) / 2); }},
      {"--preset linear-y", [](double, double v, double, double f, double,
                               double down) { return CosCycles(f / down * (v * v) / 2); }},
      {"--preset hyperbolic", [](double u, double v, double, double f, double,
                                 double down) { return CosCycles(f / down * u * v); }},
      {"--preset grating",
       [](double u, double, double, double f, double, double) { return CosCycles(f * u); }},
      {"--preset moving-grating", [](double u, double, double t, double f, double,
                                     double) { return CosCycles(f * u - f * t); }},
  };
  const int width = 200, height = 120;
  for (const double f : {0.5, 0.13}) {
    for (const TCase& c : cases) {
      for (const bool offCentre : {false, true}) {
        const double cx = offCentre ? 50.5 : width / 2, cy = offCentre ? 100 : height / 2;
        const std::string args = c.Args + " --edge-frequency " + tessarin::test::ExactText(f) +
                                 " --width 200 --height 120 --frames 2 --depth 16" +
                                 (offCentre ? " --centre 50.5,100" : "");
        const auto run = Run(args + " --quiet --output p%d.png");
        ASSERT_EQ(run.Status, 0) << args << "\n" << run.Output;
        const double across = std::max(cx, width - cx), down = std::max(cy, height - cy);
        for (int t = 0; t < 2; ++t) {
          ExpectFileFollows(
              ReadPngWithLibpng(Dir() / ("p" + std::to_string(t) + ".png")), 16,
              [&](double x, double y, double tt) {
                return c.Value(x - cx, y - cy, tt, f, across, down);
              },
              t, args + ", frame " + std::to_string(t));
        }
      }
    }
  }
  // The eye: a chirp across from the left side, its contrast growing as y^2 down to the last
  // row.
  const auto run = Run("--preset eye --edge-frequency 0.4 --width 300 --height 101 --output e.png");
  ASSERT_EQ(run.Status, 0) << run.Output;
  ExpectFileFollows(
      ReadPngWithLibpng(Dir() / "e.png"), 8,
      [](double x, double y, double) {
        return CosCycles(0.4 / 300 * (x * x) / 2) * (y * y / 10000);
      },
      0, "eye");
}

// Box-filtered sweeps: each pixel the mean of cos(2 pi phi) over its square, by dense
// quadrature of the formula.
TEST_F(SweepCli, BoxFilteredSweepsReadBack) {
  struct TCase {
    std::string Args;
    int Depth;
    double CentreX, CentreY;
    double Kx, Ky, Kt, Kx2, Ky2;
  };
  const TCase cases[] = {
      {"--width 200 --height 120 --depth 16 --preset linear-x --edge-frequency 0.5", 16, 100, 60, 0,
       0, 0, 0.005, 0},
      {"--width 90 --height 70 --centre 20.5,10 --depth 16 --sweep kx=0.0731,kt=-0.0731,ky2=0.004",
       16, 20.5, 10, 0.0731, 0, -0.0731, 0, 0.004},
      {"--width 64 --height 48 --sweep kx=-0.3111,ky=0.1707", 8, 32, 24, -0.3111, 0.1707, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    const auto run = Run(c.Args + " --filter box --frames 2 --quiet --output b%d.png");
    ASSERT_EQ(run.Status, 0) << c.Args << "\n" << run.Output;
    for (int t = 0; t < 2; ++t) {
      const auto phi = [&](double x, double y) {
        const double u = x - c.CentreX, v = y - c.CentreY;
        return c.Kx * u + c.Ky * v + c.Kt * t + (c.Kx2 * (u * u) + c.Ky2 * (v * v)) / 2;
      };
      const auto value = [&](double x, double y, double) {
        const double reachX = std::fabs(c.Kx + c.Kx2 * (x - c.CentreX)) + std::fabs(c.Kx2) / 2;
        const double reachY = std::fabs(c.Ky + c.Ky2 * (y - c.CentreY)) + std::fabs(c.Ky2) / 2;
        return tessarin::test::SquareMeanOfCosine(phi, x, y, reachX, reachY);
      };
      ExpectFileFollows(ReadPngWithLibpng(Dir() / ("b" + std::to_string(t) + ".png")), c.Depth,
                        value, t, c.Args + ", frame " + std::to_string(t));
    }
  }
}

TEST_F(SweepCli, RefusesWhatDoesNotGoWithASweep) {
  struct TCase {
    std::string Args;
    std::string Message;
  };
  const std::string list =
      "--sweep must be a list such as kx2=0.001,kt=0.125 of k0, kx, ky, kt, kxy, kxt, kyt, kx2, "
      "ky2 and kt2, each once, with decimal values, not ";
  const TCase cases[] = {
      {"--sweep kx2=0.01 --period 3",
       "--period cannot be given with --sweep, whose coefficients set the phase (k0, kt, kx2 and "
       "ky2)"},
      {"--sweep kx2=0.01 --phase 0.5",
       "--phase cannot be given with --sweep, whose coefficients set the phase (k0, kt, kx2 and "
       "ky2)"},
      {"--preset circular --frames 2 --phase-step 1 --output x.y4m",
       "--phase-step cannot be given with --preset, whose coefficients set the phase (k0, kt, kx2 "
       "and ky2)"},
      {"--sweep kx=0.1,kxy=0.001 --filter box",
       "--filter box cannot be given with --sweep whose kxy is not 0"},
      {"--preset hyperbolic --filter box",
       "--filter box cannot be given with --preset hyperbolic whose kxy is not 0"},
      {"--preset eye --filter box",
       "--filter box cannot be given with --preset eye, whose gain varies"},
      {"--preset linear-x --filter box --fade 0.3",
       "--filter box and --fade cannot be given together with --preset"},
      {"--sweep kx=0.1 --format pure --output x.svg",
       "--sweep is for raster pictures, not vector masks"},
      {"--edge-frequency 0.3", "--edge-frequency is for --preset only"},
      {"--sweep kx=0.1,kx=0.2", list + "\"kx=0.1,kx=0.2\""},
      {"--sweep kz=0.1", list + "\"kz=0.1\""},
      {"--sweep kx=", list + "\"kx=\""},
      {"--sweep kx=0.1,", list + "\"kx=0.1,\""},
      {"--sweep kx=1e400", list + "\"kx=1e400\""},
      {"--preset spiral",
       "--preset must be circular, linear-x, linear-y, hyperbolic, grating, moving-grating or "
       "eye, not \"spiral\""},
      {"--preset grating --edge-frequency 0",
       "--edge-frequency must be a finite decimal number above 0, not \"0\""},
      {"--sweep kx2=1e30",
       "--sweep gives the samples of frame 0 phases of 2^50 cycles or more, "
       "whose fraction is lost"},
  };
  for (const TCase& c : cases) {
    const bool named = c.Args.find("--output") != std::string::npos;
    const auto run = Run(c.Args + (named ? " --quiet" : " --quiet --output x.png"));
    EXPECT_EQ(run.Status, 2) << c.Args;
    EXPECT_EQ(run.Output, "tessarin-render: " + c.Message + "\n") << c.Args;
    EXPECT_EQ(FilesIn(), 0) << c.Args;
  }
}

}  // namespace
