// The general phase against an independent statement of it: phi in plain double precision
// from the formula, its cosine by std::cos, the level trunc(cos x 127 + 128) (or x 32767 +
// 32768), read from the library's bitmaps and from files that tessarin-render wrote, read back
// by libpng.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "png_reader.h"
#include "reference_renderer.h"
#include "square_mean.h"
#include "tessarin/synthesis/random_source.h"
#include "tessarin/synthesis/renderer.h"
#include "test_support.h"

namespace {

using namespace tessarin::synthesis;
using tessarin::test::Pixel;

double Phi(const TSweep& k, double x, double y, double t) {
  return k.K0 + k.Kx * x + k.Ky * y + k.Kt * t + k.Kxy * x * y + k.Kxt * x * t + k.Kyt * y * t +
         (k.Kx2 * (x * x) + k.Ky2 * (y * y) + k.Kt2 * (t * t)) / 2;
}

double Cosine(double phi) {
  return std::cos(2 * std::numbers::pi * phi);
}

int LevelOf(double value, int depth) {
  return depth == 16 ? static_cast<int>(value * 32767 + 32768)
                     : static_cast<int>(value * 127 + 128);
}

// How a picture agrees with the formula.
struct TAgreement {
  int64_t Pixels = 0;
  int64_t Equal = 0;
  int64_t MostApart = 0;

  void Add(int64_t got, int64_t expected) {
    ++Pixels;
    Equal += got == expected;
    MostApart = std::max(MostApart, std::abs(got - expected));
  }
};

// Every pixel within one level, at least 99.9 % equal.
void ExpectClose(const TAgreement& a, const std::string& what) {
  EXPECT_GT(a.Pixels, 0) << what;
  EXPECT_LE(a.MostApart, 1) << what;
  EXPECT_GE(static_cast<double>(a.Equal), 0.999 * static_cast<double>(a.Pixels))
      << what << ": " << a.Pixels - a.Equal << " of " << a.Pixels << " differ";
}

struct TCase {
  const char* Name;
  TSweep Sweep;
  int32_t Width;
  int32_t Height;
  double CentreX;  // NAN: the default centre
  double CentreY;
};

TSweep With(std::initializer_list<std::pair<double TSweep::*, double>> terms) {
  TSweep s;
  for (const auto& [field, value] : terms) s.*field = value;
  return s;
}

// Each coefficient alone, with values that land on quarter cycles (where the cosine is 0 and
// only the rounding of 2 pi phi decides the level) and with values that do not; then all
// together, off-centre, non-square, with phases of hundreds of thousands of cycles, and along
// a row of 40001 pixels.
std::vector<TCase> Cases() {
  const double n = NAN;
  return {
      {"k0 a quarter", With({{&TSweep::K0, 0.25}}), 64, 48, n, n},
      {"k0 three quarters", With({{&TSweep::K0, 0.75}}), 64, 48, n, n},
      {"k0 a half", With({{&TSweep::K0, -0.5}}), 64, 48, n, n},
      {"k0", With({{&TSweep::K0, 0.3141}}), 64, 48, n, n},
      {"kx", With({{&TSweep::Kx, 0.125}}), 203, 67, n, n},
      {"kx odd", With({{&TSweep::Kx, 0.0371}}), 203, 67, 11.5, 3},
      {"ky", With({{&TSweep::Ky, 0.25}}), 67, 203, n, n},
      {"ky odd", With({{&TSweep::Ky, -0.413}}), 67, 203, n, -9.25},
      {"kt", With({{&TSweep::Kt, 0.25}}), 40, 30, n, n},
      {"kt odd", With({{&TSweep::Kt, 0.1234567}}), 40, 30, n, n},
      {"kxy", With({{&TSweep::Kxy, 0.001}}), 255, 129, n, n},
      {"kxy quarters", With({{&TSweep::Kxy, 0.25}}), 64, 64, n, n},
      {"kxt", With({{&TSweep::Kxt, 0.05}}), 160, 90, n, n},
      {"kyt", With({{&TSweep::Kyt, -0.0625}}), 90, 160, 30.5, 70.25},
      {"kx2", With({{&TSweep::Kx2, 0.0025}}), 257, 100, n, n},
      {"ky2", With({{&TSweep::Ky2, 0.0037}}), 100, 257, n, n},
      {"kt2", With({{&TSweep::Kt2, 0.3}}), 33, 17, n, n},
      {"circular, as --period 4 at 512",
       With({{&TSweep::Kx2, 1.0 / 1024}, {&TSweep::Ky2, 1.0 / 1024}}), 512, 512, n, n},
      {"every coefficient, off-centre and non-square",
       With({{&TSweep::K0, 0.75},
             {&TSweep::Kx, 0.013},
             {&TSweep::Ky, -0.021},
             {&TSweep::Kt, 0.25},
             {&TSweep::Kxy, 0.0003},
             {&TSweep::Kxt, 0.01},
             {&TSweep::Kyt, -0.003},
             {&TSweep::Kx2, 0.002},
             {&TSweep::Ky2, 0.0031},
             {&TSweep::Kt2, 0.05}}),
       301, 203, 97.3, 120.5},
      {"every coefficient, centre outside the frame",
       With({{&TSweep::K0, -3.5},
             {&TSweep::Kx, -0.2},
             {&TSweep::Ky, 0.07},
             {&TSweep::Kt, -0.3},
             {&TSweep::Kxy, -0.00071},
             {&TSweep::Kxt, 0.002},
             {&TSweep::Kyt, 0.004},
             {&TSweep::Kx2, -0.0013},
             {&TSweep::Ky2, 0.0009},
             {&TSweep::Kt2, -0.02}}),
       173, 311, -40, 400.75},
      {"large phases", With({{&TSweep::Kx2, 0.7}, {&TSweep::Ky2, 0.9}, {&TSweep::Kxy, 0.3}}), 700,
       500, n, n},
      // Rows of tens of thousands of samples, each taking its phases from one quadratic.
      {"a chirp across a wide row",
       With({{&TSweep::Kx, 0.01}, {&TSweep::Kxy, 1e-4}, {&TSweep::Kx2, 6e-5}}), 40001, 3, 20000.25,
       n},
  };
}

TZonePlatePattern PatternOfCase(const TCase& c, TOutputFormat format, int depth) {
  TZonePlatePattern p = PatternOf(c.Width, c.Height, 4.0f, format);
  if (!std::isnan(c.CentreX)) p.CentreX = c.CentreX;
  if (!std::isnan(c.CentreY)) p.CentreY = c.CentreY;
  p.Depth = depth;
  p.Sweep = c.Sweep;
  return p;
}

constexpr int Frames = 4;

TEST(Sweep, GreyLevelsFollowTheDoublePrecisionCosine) {
  for (const TCase& c : Cases()) {
    for (const int depth : {8, 16}) {
      const TZonePlatePattern p = PatternOfCase(c, zfGreyscale, depth);
      for (int t = 0; t < Frames; ++t) {
        TIndexedBitmap bitmap;
        PrepareBitmap(bitmap, p);
        TRandomSource random;
        RenderPattern(p, bitmap, nullptr, random, {}, t);
        TAgreement a;
        for (int y = 0; y < p.Height; ++y) {
          for (int x = 0; x < p.Width; ++x) {
            const double phi = Phi(c.Sweep, x - p.CentreX, y - p.CentreY, t);
            a.Add(Pixel(bitmap, x, y), LevelOf(Cosine(phi), depth));
          }
        }
        ExpectClose(a, std::string(c.Name) + ", " + std::to_string(depth) + " bits, frame " +
                           std::to_string(t));
      }
    }
  }
}

// Every vector unit gives the same picture, in each kind of value the sweep's kernel makes:
// levels, the pure format's signs and the anti-aliassed codes.
TEST(Sweep, EveryVectorUnitAgrees) {
  const std::vector<TCase> cases = Cases();
  for (const TCase& c : {cases[18], cases.back()}) {
    for (const TOutputFormat format : {zfGreyscale, zfTwoTonePure, zfTwoToneAntiAliased}) {
      const TZonePlatePattern p = PatternOfCase(c, format, format == zfGreyscale ? 16 : 8);
      TIndexedBitmap first;
      bool have = false;
      for (const TTrigIsa isa : {TTrigIsa::Scalar, TTrigIsa::Avx2, TTrigIsa::Avx512}) {
        TIndexedBitmap bitmap;
        PrepareBitmap(bitmap, p);
        TRandomSource random;
        TRenderOptions options;
        options.Isa = isa;
        RenderPattern(p, bitmap, nullptr, random, options, 2);
        if (have) {
          for (int y = 0; y < p.Height; ++y) {
            ASSERT_EQ(0, std::memcmp(first.ScanLine(y), bitmap.ScanLine(y),
                                     static_cast<size_t>(first.SignificantBytes())))
                << c.Name << ", " << OutputFormatName(format) << ", row " << y;
          }
        }
        first = bitmap;
        have = true;
      }
    }
  }
}

// The two-tone formats take the sign of the same cosine: pure sets a pixel where it is 0 or
// more; the half-tone compares its level with the pixel's draw; the anti-aliassed format adds
// trunc(cos + 1) of four sub-samples and the draw's low bit, and sets the pixel above 2. A
// pixel may differ only where a cosine lies within 1e-9 of its decision boundary.
TEST(Sweep, TwoToneFormatsFollowTheSign) {
  constexpr double Boundary = 1e-9;
  for (const TCase& c : Cases()) {
    for (const TOutputFormat format : {zfTwoTonePure, zfRandomHalfTone, zfTwoToneAntiAliased}) {
      const TZonePlatePattern p = PatternOfCase(c, format, 8);
      const int t = 3;
      TIndexedBitmap bitmap;
      PrepareBitmap(bitmap, p);
      TRandomSource random;
      TRandomSource draws = random;
      RenderPattern(p, bitmap, nullptr, random, {}, t);
      int64_t unsure = 0;
      for (int y = 0; y < p.Height; ++y) {
        for (int x = 0; x < p.Width; ++x) {
          const auto cosAt = [&](double dx, double dy) {
            return Cosine(Phi(c.Sweep, x + dx - p.CentreX, y + dy - p.CentreY, t));
          };
          bool on = false;
          bool nearBoundary = false;
          if (format == zfTwoTonePure) {
            on = cosAt(0, 0) >= 0;
            nearBoundary = std::fabs(cosAt(0, 0)) < Boundary;
          } else if (format == zfRandomHalfTone) {
            const double level = cosAt(0, 0) * 127 + 128;
            const int draw = draws.Next() % 256;
            on = static_cast<int>(level) >= draw;
            nearBoundary = std::fabs(level - std::round(level)) < Boundary;
          } else {
            int sum = draws.Next() % 2;
            for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {0.5, 0.0}, {0.0, 0.5}, {0.5, 0.5}}) {
              const double value = cosAt(dx, dy);
              sum += static_cast<int>(value + 1);
              nearBoundary |= std::fabs(value) < Boundary || 1 - value < Boundary;
            }
            on = sum > 2;
          }
          if (Pixel(bitmap, x, y) == static_cast<int>(on)) continue;
          ++unsure;
          EXPECT_TRUE(nearBoundary)
              << c.Name << ", " << OutputFormatName(format) << " at (" << x << ", " << y << ")";
        }
      }
      EXPECT_LE(unsure, int64_t{p.Width} * p.Height / 1000) << c.Name;
    }
  }
}

// The fade halves the values where the local frequency |grad phi| reaches F cycles a pixel.
TEST(Sweep, FadesByTheLocalFrequency) {
  const TCase c = Cases()[18];
  TZonePlatePattern p = PatternOfCase(c, zfGreyscale, 16);
  p.Fade = 0.3;
  TIndexedBitmap bitmap;
  PrepareBitmap(bitmap, p);
  TRandomSource random;
  RenderPattern(p, bitmap, nullptr, random, {}, 1);
  const TSweep& k = c.Sweep;
  TAgreement a;
  for (int y = 0; y < p.Height; ++y) {
    for (int x = 0; x < p.Width; ++x) {
      const double u = x - p.CentreX, v = y - p.CentreY, t = 1;
      const double fx = k.Kx + k.Kxy * v + k.Kxt * t + k.Kx2 * u;
      const double fy = k.Ky + k.Kxy * u + k.Kyt * t + k.Ky2 * v;
      const double gain = 0.5 * std::tanh((p.Fade - std::hypot(fx, fy)) / (p.Fade / 10)) + 0.5;
      a.Add(Pixel(bitmap, x, y), LevelOf(Cosine(Phi(k, u, v, t)) * gain, 16));
    }
  }
  ExpectClose(a, "faded");
}

// The box filter: each pixel the mean of cos(2 pi phi) over its square, as dense quadrature of
// the formula finds it, for sweeps without a cross term (whose means part into a column's and a
// row's). The slopes cover each way the one-dimensional means are found: gentle phases, steep
// ones (aliased gratings) with no, slight and strong curvature.
TEST(Sweep, BoxFilterAveragesEachPixelSquare) {
  const double n = NAN;
  const TCase cases[] = {
      {"linear-x chirp", With({{&TSweep::Kx2, 0.004}}), 160, 90, n, n},
      {"circular, off-centre and non-square", With({{&TSweep::Kx2, 0.003}, {&TSweep::Ky2, 0.003}}),
       150, 100, 40.5, 70.25},
      // Gratings whose quarter cycles miss the pixel centres: where one lands there a mean is
      // exactly 0, on the edge of two levels, and a whole column shares it.
      {"grating", With({{&TSweep::Kx, 0.13137}, {&TSweep::Ky, -0.07071}}), 64, 48, n, n},
      {"moving grating near Nyquist", With({{&TSweep::Kx, 0.4471}, {&TSweep::Kt, -0.4471}}), 64, 40,
       n, n},
      {"every separable coefficient, centre outside the frame",
       With({{&TSweep::K0, 0.3},
             {&TSweep::Kx, -0.05},
             {&TSweep::Ky, 0.02},
             {&TSweep::Kt, 0.125},
             {&TSweep::Kxt, 0.01},
             {&TSweep::Kyt, -0.02},
             {&TSweep::Kx2, 0.0021},
             {&TSweep::Ky2, -0.0017},
             {&TSweep::Kt2, 0.05}}),
       120, 80, -30.5, 95},
      {"steep grating, tiny curvature",
       With({{&TSweep::Kx, 12.3}, {&TSweep::Kx2, 1e-6}, {&TSweep::Ky, 0.05}}), 90, 30, n, n},
      {"steep grating, slight curvature",
       With({{&TSweep::Kx, 12.3}, {&TSweep::Kx2, 0.008}, {&TSweep::Ky, 0.05}}), 90, 30, n, n},
      {"steep and strongly curved", With({{&TSweep::Kx2, 0.2}, {&TSweep::Ky2, 0.03}}), 130, 40, n,
       n},
      {"steep slope far from the curvature's centre",
       With({{&TSweep::Kx, -11.7}, {&TSweep::Kx2, 0.015}}), 100, 20, 30, n},
  };
  for (const TCase& c : cases) {
    for (const int depth : {8, 16}) {
      TZonePlatePattern p = PatternOfCase(c, zfGreyscale, depth);
      p.Filter = ftBox;
      for (const int t : {0, 3}) {
        TIndexedBitmap bitmap;
        PrepareBitmap(bitmap, p);
        TRandomSource random;
        RenderPattern(p, bitmap, nullptr, random, {}, t);
        const TSweep& k = c.Sweep;
        const auto phi = [&](double x, double y) {
          return Phi(k, x - p.CentreX, y - p.CentreY, t);
        };
        TAgreement a;
        for (int y = 0; y < p.Height; ++y) {
          for (int x = 0; x < p.Width; ++x) {
            const double u = x - p.CentreX, v = y - p.CentreY;
            const double reachX = std::fabs(k.Kx + k.Kxt * t + k.Kx2 * u) + std::fabs(k.Kx2) / 2;
            const double reachY = std::fabs(k.Ky + k.Kyt * t + k.Ky2 * v) + std::fabs(k.Ky2) / 2;
            const double mean = tessarin::test::SquareMeanOfCosine(phi, x, y, reachX, reachY);
            a.Add(Pixel(bitmap, x, y), LevelOf(mean, depth));
          }
        }
        ExpectClose(a, std::string(c.Name) + ", " + std::to_string(depth) + " bits, frame " +
                           std::to_string(t));
      }
    }
  }
}

TEST(Sweep, RefusesWhatItCannotDraw) {
  TZonePlatePattern p = PatternOf(64, 64, 4.0f, zfGreyscale);
  p.Sweep = With({{&TSweep::Kxy, NAN}});
  EXPECT_THROW_MSG(ValidatePattern(p), EPatternError,
                   "The sweep's kxy must be a finite number, not nan");
  p.Sweep = With({{&TSweep::Kx2, 1e20}});
  EXPECT_THROW(CheckPattern(p, 0), EInvalidOp);
  p.Sweep = With({{&TSweep::Kt2, 1}});
  EXPECT_NO_THROW(CheckPattern(p, 1000));
  EXPECT_THROW(CheckPattern(p, 100000000), EInvalidOp);
  p.Filter = ftBox;
  p.Sweep = With({{&TSweep::Kxy, 0.001}});
  EXPECT_THROW_MSG(ValidatePattern(p), EPatternError,
                   "The box filter does not go with a sweep whose kxy is not 0");
  p.Sweep = With({{&TSweep::Kx2, 0.001}, {&TSweep::GainY2, 0.01}});
  EXPECT_THROW_MSG(ValidatePattern(p), EPatternError,
                   "The box filter does not go with a sweep's gain");
  p.Sweep = With({{&TSweep::Kx2, 0.001}});
  p.Fade = 0.3;
  EXPECT_THROW_MSG(ValidatePattern(p), EPatternError,
                   "The box filter's fade does not go with a sweep");
}

}  // namespace
