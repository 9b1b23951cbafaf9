#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "pattern_math.h"
#include "reference_renderer.h"
#include "tessarin/synthesis/errors.h"
#include "tessarin/synthesis/renderer.h"
#include "test_support.h"

namespace tessarin::synthesis {
namespace {

using detail::BoxMean;
using detail::BoxScale;
using detail::FadeGain;
using detail::PhaseTurn;
using detail::UnitIntervalMean;
using reference::PreparedBitmap;
using test::CountDifferences;
using test::Pixel;

struct TRendered {
  TIndexedBitmap Bitmap;
  std::vector<int32_t> Progress;
};

TRendered Render(const TZonePlateSettings& settings, TRandomSource& random,
                 const TRenderOptions& options = {}) {
  TRendered out{PreparedBitmap(settings), {}};
  RenderZonePlate(
      settings, out.Bitmap, [&](int32_t p) { out.Progress.push_back(p); }, random, options);
  return out;
}

TRendered Render(const TZonePlateSettings& settings, const TRenderOptions& options = {}) {
  TRandomSource fresh;
  return Render(settings, fresh, options);
}

TRendered RenderFrame(const TZonePlatePattern& pattern, TRandomSource& random,
                      const TRenderOptions& options = {}, int64_t frame = 0) {
  TRendered out{reference::PatternBitmap(pattern), {}};
  RenderPattern(
      pattern, out.Bitmap, [&](int32_t p) { out.Progress.push_back(p); }, random, options, frame);
  return out;
}

TRendered RenderFrame(const TZonePlatePattern& pattern, const TRenderOptions& options = {}) {
  TRandomSource fresh;
  return RenderFrame(pattern, fresh, options);
}

// A width x height frame with its centre at (x, y), every further option at its default.
TZonePlatePattern Frame(int32_t width, int32_t height, double x, double y, float period,
                        TOutputFormat format = zfGreyscale) {
  TZonePlatePattern p = PatternOf(width, height, period, format);
  p.CentreX = x;
  p.CentreY = y;
  return p;
}

std::vector<int> RowBytes(const TIndexedBitmap& bitmap, int y) {
  const uint8_t* row = bitmap.ScanLine(y);
  return std::vector<int>(row, row + bitmap.SignificantBytes());
}

TEST(RandomSource, FirstDrawsAndState) {
  TRandomSource random;
  EXPECT_EQ(random.Next(), 346);
  EXPECT_EQ(random.State(), 0x0000015A00004E36ull);
  for (const int32_t expected : {13854878, 1621890440, 816282396, 1778554774}) {
    EXPECT_EQ(random.Next(), expected);
  }
}

TEST(RandomSource, JumpingAheadEqualsDrawing) {
  for (const uint64_t steps : {0ull, 1ull, 2ull, 7ull, 64ull, 1000ull, 123457ull}) {
    TRandomSource drawn;
    drawn.SetState(0x123456789ABCDEFull);
    for (uint64_t i = 0; i < steps; ++i) drawn.Next();
    EXPECT_EQ(TRandomSource::StateAfter(0x123456789ABCDEFull, steps), drawn.State()) << steps;
  }
}

TEST(Renderer, ProgressReports) {
  struct Case {
    int32_t Size;
    std::vector<int32_t> Expected;
  };
  std::vector<int32_t> reports512;
  for (int y = 0; y < 512; y += 8) reports512.push_back(y * 100 / 512);
  const Case cases[] = {{32, {0, 25, 50, 75}}, {9, {0, 88}}, {8, {0}}, {1, {0}}, {0, {}}, {-5, {}},
                        {512, reports512}};
  for (const auto format : {zfGreyscale, zfTwoToneAntiAliased}) {
    for (const Case& c : cases) {
      for (const int threads : {1, 3}) {
        TZonePlateSettings s{c.Size, 4.0f, format};
        TIndexedBitmap bitmap = c.Size > 0 ? PreparedBitmap(s) : TIndexedBitmap();
        std::vector<int32_t> seen;
        RenderZonePlate(s, bitmap, [&](int32_t p) { seen.push_back(p); }, {threads});
        EXPECT_EQ(seen, c.Expected) << "size " << c.Size << " threads " << threads;
      }
    }
  }
}

TEST(Renderer, ListedGreyscalePixels) {
  struct Case {
    int32_t Size;
    float Period;
    int X, Y, Level;
  };
  const Case cases[] = {
      {32, 4, 16, 16, 255},    {32, 4, 15, 16, 254},     {32, 4, 17, 16, 254},
      {32, 4, 16, 15, 254},    {32, 4, 1, 1, 1},         {32, 4, 31, 1, 1},
      {32, 4, 0, 1, 134},      {32, 4, 2, 1, 97},        {32, 4, 5, 3, 115},
      {32, 4, 10, 20, 22},     {32, 4, 1, 16, 134},      {512, 4, 256, 256, 255},
      {512, 4, 255, 256, 254}, {512, 4, 257, 256, 254},  {512, 4, 1, 0, 128},
      {512, 4, 1, 1, 1},       {512, 4, 511, 511, 1},    {512, 4, 100, 200, 19},
      {512, 4, 300, 10, 1},    {1024, 2.2f, 19, 1, 164}, {1024, 2.2f, 1005, 1, 164},
  };
  for (const Case& c : cases) {
    const TRendered r = Render({c.Size, c.Period, zfGreyscale});
    EXPECT_EQ(Pixel(r.Bitmap, c.X, c.Y), c.Level)
        << "size " << c.Size << " at (" << c.X << ", " << c.Y << ")";
    // The pattern of the same settings, every further option at its default.
    const TRendered p = RenderFrame(PatternOf({c.Size, c.Period, zfGreyscale}));
    EXPECT_EQ(Pixel(p.Bitmap, c.X, c.Y), c.Level)
        << "pattern, size " << c.Size << " at (" << c.X << ", " << c.Y << ")";
  }
  const std::vector<int> row1 = {134, 1,   97,  240, 222, 91,  4,   29,  121, 208, 251,
                                 249, 222, 187, 158, 140, 134, 140, 158, 187, 222, 249,
                                 251, 208, 121, 29,  4,   91,  222, 240, 97,  1};
  EXPECT_EQ(RowBytes(Render({32, 4, zfGreyscale}).Bitmap, 1), row1);
  EXPECT_EQ(RowBytes(RenderFrame(PatternOf({32, 4, zfGreyscale})).Bitmap, 1), row1);
}

TEST(Renderer, ListedOneBitRows) {
  struct Case {
    TOutputFormat Format;
    int Row;
    std::vector<int> Bytes;
  };
  // The random formats as the first render in a random format of the run.
  const Case cases[] = {
      {zfTwoTonePure, 1, {0x31, 0xE0, 0x03, 0xC6}},
      {zfTwoToneAntiAliased, 1, {0x63, 0xC0, 0x01, 0xC6}},
      {zfRandomHalfTone, 0, {0x9E, 0x1F, 0xFE, 0x1D}},
      {zfRandomHalfTone, 1, {0x19, 0xFB, 0x9F, 0xCC}},
  };
  for (const Case& c : cases) {
    for (const int threads : {1, 2}) {
      const TRendered r = Render({32, 4, c.Format}, {threads});
      EXPECT_EQ(RowBytes(r.Bitmap, c.Row), c.Bytes) << c.Format << " row " << c.Row;
      TRandomSource fresh;
      const TRendered p = RenderFrame(PatternOf({32, 4, c.Format}), fresh, {threads});
      EXPECT_EQ(RowBytes(p.Bitmap, c.Row), c.Bytes) << "pattern " << c.Format << " row " << c.Row;
    }
  }
  EXPECT_EQ(Pixel(Render({32, 4, zfTwoTonePure}).Bitmap, 16, 16), 1);
}

TEST(Renderer, MirrorSymmetry) {
  for (const auto format : {zfGreyscale, zfTwoTonePure}) {
    const TRendered even = Render({32, 4, format});
    for (int y = 1; y < 32; ++y) {
      for (int x = 1; x < 32; ++x) {
        EXPECT_EQ(Pixel(even.Bitmap, x, y), Pixel(even.Bitmap, 32 - x, y));
        EXPECT_EQ(Pixel(even.Bitmap, x, y), Pixel(even.Bitmap, x, 32 - y));
      }
    }
    const TRendered odd = Render({33, 4, format});
    for (int y = 0; y < 33; ++y) {
      for (int x = 0; x < 33; ++x) {
        EXPECT_EQ(Pixel(odd.Bitmap, x, y), Pixel(odd.Bitmap, 32 - x, y));
        EXPECT_EQ(Pixel(odd.Bitmap, x, y), Pixel(odd.Bitmap, x, 32 - y));
      }
    }
  }
}

TEST(Renderer, NegativePeriod) {
  for (const int size : {32, 33}) {
    for (const auto format : {zfGreyscale, zfRandomHalfTone}) {
      EXPECT_EQ(RowBytes(Render({size, -4, format}).Bitmap, 5),
                RowBytes(Render({size, 4, format}).Bitmap, 5));
    }
    const TRendered pos = Render({size, 4, zfTwoTonePure});
    const TRendered neg = Render({size, -4, zfTwoTonePure});
    const TRendered posAA = Render({size, 4, zfTwoToneAntiAliased});
    const TRendered negAA = Render({size, -4, zfTwoToneAntiAliased});
    const int c = size / 2;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if (x == c && y == c) {
          EXPECT_EQ(Pixel(neg.Bitmap, x, y), 1);
        } else if (!reference::NearBoundary({size, 4, zfTwoTonePure}, x, y)) {
          EXPECT_EQ(Pixel(neg.Bitmap, x, y), 1 - Pixel(pos.Bitmap, x, y)) << x << "," << y;
        }
      }
    }
    // Anti-aliassed: complement, except where the draw decided a sum of exactly 2.
    int decidedByDraw = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if (Pixel(negAA.Bitmap, x, y) == Pixel(posAA.Bitmap, x, y)) ++decidedByDraw;
      }
    }
    EXPECT_GT(decidedByDraw, 0);
    EXPECT_LT(decidedByDraw, size * size / 4);
  }
}

TEST(Renderer, InfinitePeriodAndSizeOne) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int32_t Size;
    float Period;
  };
  for (const Case c : {Case{1, 4}, Case{7, inf}, Case{16, -inf}}) {
    for (const auto format : {zfGreyscale, zfRandomHalfTone, zfTwoToneAntiAliased, zfTwoTonePure}) {
      TRandomSource random;
      const TRendered r = Render({c.Size, c.Period, format}, random);
      for (int y = 0; y < c.Size; ++y) {
        for (int x = 0; x < c.Size; ++x) {
          EXPECT_EQ(Pixel(r.Bitmap, x, y), format == zfGreyscale ? 255 : 1);
        }
      }
      const bool draws = format == zfRandomHalfTone || format == zfTwoToneAntiAliased;
      EXPECT_EQ(random.State(),
                TRandomSource::StateAfter(
                    1, draws ? static_cast<uint64_t>(c.Size) * static_cast<uint64_t>(c.Size) : 0));
    }
  }
}

TEST(Renderer, FailuresAtTheFirstPixel) {
  struct Case {
    int32_t Size;
    float Period;
    bool ZeroDivide;
    std::string Message;
  };
  const std::string zeroDivide = "Floating point division by zero: the cycle period is 0";
  const std::string beyond = ", beyond the range of sine and cosine";
  const Case cases[] = {
      {32, 0, true, zeroDivide},
      {1, 0, false,
       "Invalid floating point operation: the phase of the only pixel is 0 / 0 because the "
       "cycle period is 0"},
      {512, -0.0f, true, zeroDivide},
      {512, 1e-13f, false,
       "Invalid floating point operation: the cycle period 9.99999982e-14 gives a sample "
       "a phase of 1.61e+16" +
           beyond},
      {16384, 5e-12f, false,
       "Invalid floating point operation: the cycle period 4.99999998e-12 gives a sample "
       "a phase of 1.03e+16" +
           beyond},
      {32, std::numeric_limits<float>::quiet_NaN(), false,
       "Invalid floating point operation: the cycle period nan gives no phase"}};
  for (const Case& c : cases) {
    for (const auto format : {zfGreyscale, zfRandomHalfTone, zfTwoToneAntiAliased}) {
      TZonePlateSettings s{c.Size, c.Period, format};
      TIndexedBitmap bitmap = PreparedBitmap(s);
      if (format != zfGreyscale) std::fill_n(bitmap.ScanLine(0), 4, 0xFF);
      std::vector<int32_t> seen;
      TRandomSource random;
      auto render = [&] {
        RenderZonePlate(
            s, bitmap, [&](int32_t p) { seen.push_back(p); }, random);
      };
      if (c.ZeroDivide) {
        EXPECT_THROW_MSG(render(), EZeroDivide, c.Message);
      } else {
        EXPECT_THROW_MSG(render(), EInvalidOp, c.Message);
      }
      EXPECT_EQ(seen, std::vector<int32_t>{0});
      EXPECT_EQ(random.State(), 1u) << "no draw taken";
      if (format != zfGreyscale) {
        const int significant = (c.Size + 7) / 8;
        for (int i = 0; i < std::min(significant, 4); ++i) EXPECT_EQ(bitmap.ScanLine(0)[i], 0);
        if (significant < 4) {
          EXPECT_EQ(bitmap.ScanLine(0)[significant], 0xFF);
        }
      }
    }
  }
  EXPECT_NO_THROW(Render({512, 1e-12f, zfGreyscale}));
}

TEST(Renderer, RefusesABitmapThatDoesNotFit) {
  TIndexedBitmap small = PreparedBitmap({16, 4, zfGreyscale});
  std::vector<int32_t> seen;
  EXPECT_THROW_MSG(
      RenderZonePlate({32, 4, zfGreyscale}, small, [&](int32_t p) { seen.push_back(p); }),
      EBitmapError, "The bitmap (16 x 16, 8-bit) does not fit a zone plate of size 32");
  TIndexedBitmap oneBit = PreparedBitmap({32, 4, zfTwoTonePure});
  EXPECT_THROW_MSG(RenderZonePlate({32, 4, zfGreyscale}, oneBit, {}), EBitmapError,
                   "The bitmap (32 x 32, 1-bit) does not fit a zone plate of size 32");
  EXPECT_TRUE(seen.empty());
}

// The fast renderer against the plain loop: equal everywhere but at boundary pixels, and
// exactly on the portable unit, which shares the plain loop's cosine; equal to itself bit for
// bit whatever the thread count and vector unit.
TEST(Renderer, MatchesThePlainLoop) {
  struct Case {
    std::vector<int> Sizes;
    std::vector<float> Periods;
    TRenderOptions Options;
    bool Exact;                        // boundary pixels included
    std::vector<TRenderOptions> Same;  // further options that give the very same picture
  };
  const Case cases[] = {
      {{1, 2, 3, 8, 31, 32, 33, 100, 257, 512},
       {4, 2, 2.2f, -3.7f, 1000, 0.3f, 1e-3f},
       {1},
       false,
       {TRenderOptions{2}, TRenderOptions{7}, TRenderOptions{3, TTrigIsa::Avx2}}},
      // A large odd size on every core.
      {{2049}, {-2.5f}, {}, false, {}},
      // The portable unit, to the last pixel.
      {{77}, {2.5f}, {2, TTrigIsa::Scalar}, true, {}},
  };
  for (const auto format : {zfGreyscale, zfRandomHalfTone, zfTwoToneAntiAliased, zfTwoTonePure}) {
    for (const Case& c : cases) {
      for (const int size : c.Sizes) {
        for (const float period : c.Periods) {
          const TZonePlateSettings s{size, period, format};
          TIndexedBitmap expected = PreparedBitmap(s);
          TRandomSource referenceRandom;
          reference::Render(s, expected, referenceRandom);
          const TRendered fast = Render(s, c.Options);
          if (c.Exact) {
            for (int y = 0; y < size; ++y) {
              EXPECT_EQ(RowBytes(fast.Bitmap, y), RowBytes(expected, y))
                  << "format " << format << " size " << size << " row " << y;
            }
          } else {
            EXPECT_EQ(CountDifferences(s, fast.Bitmap, expected).OffBoundary, 0)
                << "format " << format << " size " << size << " period " << period;
          }
          for (const TRenderOptions& options : c.Same) {
            const TRendered other = Render(s, options);
            for (int y = 0; y < size; ++y) {
              ASSERT_EQ(RowBytes(other.Bitmap, y), RowBytes(fast.Bitmap, y))
                  << "threads " << options.Threads << " size " << size << " row " << y;
            }
          }
        }
      }
    }
  }
}

TEST(Renderer, RandomFormatsContinueTheSequence) {
  for (const auto format : {zfRandomHalfTone, zfTwoToneAntiAliased}) {
    const TZonePlateSettings s{45, 3, format};
    TRandomSource plain;
    TIndexedBitmap first = PreparedBitmap(s);
    TIndexedBitmap second = PreparedBitmap(s);
    reference::Render(s, first, plain);
    reference::Render(s, second, plain);

    TRandomSource fast;
    const TRendered fastFirst = Render(s, fast, {3});
    const TRendered fastSecond = Render(s, fast, {2});
    EXPECT_EQ(fast.State(), plain.State());
    bool secondDiffers = false;
    for (int y = 0; y < 45; ++y) {
      EXPECT_EQ(RowBytes(fastFirst.Bitmap, y), RowBytes(first, y));
      EXPECT_EQ(RowBytes(fastSecond.Bitmap, y), RowBytes(second, y));
      secondDiffers |= RowBytes(second, y) != RowBytes(first, y);
    }
    EXPECT_TRUE(secondDiffers);
  }
}

TEST(Renderer, UsesTheRunsGenerator) {
  const uint64_t before = TheRandomSource().State();
  TIndexedBitmap bitmap = PreparedBitmap({10, 4, zfRandomHalfTone});
  RenderZonePlate({10, 4, zfRandomHalfTone}, bitmap, {});
  EXPECT_EQ(TheRandomSource().State(), TRandomSource::StateAfter(before, 100));
}

std::string Describe(const TZonePlatePattern& p) {
  return std::to_string(p.Width) + "x" + std::to_string(p.Height) + " centre (" +
         std::to_string(p.CentreX) + ", " + std::to_string(p.CentreY) + ") period " +
         std::to_string(p.CyclePeriod) + " " + OutputFormatName(p.OutputFormat) + " phase " +
         std::to_string(p.Phase) + " depth " + std::to_string(p.Depth) +
         (p.Filter == ftBox ? " box" : "") + " fade " + std::to_string(p.Fade);
}

// Frames of both parities with W != H, whole, half, fractional and outside centres, the
// listed phases, both depths, the box filter and the fade: every render equals the plain loop
// off the decision boundaries, and exactly on the portable unit, which shares the plain loop's
// cosine; every thread count and vector unit gives the same picture.
TEST(Pattern, MatchesThePlainLoop) {
  struct TFrame {
    int32_t Width, Height;
  };
  const TFrame frames[] = {{33, 20}, {20, 33}, {64, 45}};
  struct TCentre {
    double X, Y;  // NaN: the frame's default (W div 2, H div 2)
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TCentre centres[] = {{nan, nan},   {5, 30},     {10.5, 7.5},
                             {12.3, 8.71}, {-20, 50.5}, {70.25, -9}};
  struct TVariant {
    TOutputFormat Format;
    int Depth;
    TFilter Filter;
    double Fade;
    float Period;
    TLevelRange Range = lrFull;
    double Amplitude = 1;
    double Offset = 0.5;
  };
  const TVariant variants[] = {
      {zfGreyscale, 8, ftPoint, 0, 4},
      {zfGreyscale, 16, ftPoint, 0, -2.5f},
      {zfGreyscale, 8, ftBox, 0, 3},
      {zfGreyscale, 16, ftBox, 0, 0.7f},
      {zfGreyscale, 16, ftPoint, 0.3, 2},
      {zfGreyscale, 8, ftBox, 0.5, -3},
      {zfRandomHalfTone, 8, ftPoint, 0, 3.3f},
      {zfRandomHalfTone, 8, ftPoint, 0.25, 2},
      {zfTwoTonePure, 8, ftPoint, 0, 2.2f},
      {zfTwoToneAntiAliased, 8, ftPoint, 0, 1.7f},
      {zfGreyscale, 10, ftPoint, 0, 3, lrLimited},
      {zfGreyscale, 12, ftBox, 0.4, -2, lrFull, 0.3, 0.6},
      {zfGreyscale, 8, ftPoint, 0, 2.5f, lrLimited, 0.6, 0.3},
  };
  for (const TFrame frame : frames) {
    for (const TCentre centre : centres) {
      for (const double phase : {0.0, 0.5, 1.0, -1.5}) {
        for (const TVariant& v : variants) {
          TZonePlatePattern p =
              Frame(frame.Width, frame.Height, std::isnan(centre.X) ? frame.Width / 2 : centre.X,
                    std::isnan(centre.Y) ? frame.Height / 2 : centre.Y, v.Period, v.Format);
          p.Phase = phase;
          p.Depth = v.Depth;
          p.Filter = v.Filter;
          p.Fade = v.Fade;
          p.Range = v.Range;
          p.Amplitude = v.Amplitude;
          p.Offset = v.Offset;
          TIndexedBitmap plain = reference::PatternBitmap(p);
          TRandomSource plainRandom;
          reference::Render(p, plain, plainRandom);

          const TRendered fast = RenderFrame(p, {1});
          EXPECT_EQ(CountDifferences(p, fast.Bitmap, plain).OffBoundary, 0) << Describe(p);
          const TRendered portable = RenderFrame(p, {2, TTrigIsa::Scalar});
          for (const TRenderOptions options :
               {TRenderOptions{3}, TRenderOptions{7, TTrigIsa::Avx2}}) {
            const TRendered other = RenderFrame(p, options);
            for (int y = 0; y < p.Height; ++y) {
              ASSERT_EQ(RowBytes(portable.Bitmap, y), RowBytes(plain, y))
                  << Describe(p) << " row " << y;
              ASSERT_EQ(RowBytes(other.Bitmap, y), RowBytes(fast.Bitmap, y))
                  << Describe(p) << " threads " << options.Threads << " row " << y;
            }
          }
        }
      }
    }
  }
}

// On settings drawn at random (a fixed seed): each depth, range, amplitude and offset whose
// levels stay in the range. Every level is the documented affine map of the cosine at its
// sample, trunc(cos x A (N / 2 - 1) + low + O N) for the range's N levels from low, computed
// here in double precision apart from the renderer: truncated (never above the exact value,
// less than one level below it) and inside the range.
TEST(Pattern, LevelsAreTheAffineMapOfTheCosine) {
  std::mt19937 random(23);
  std::uniform_real_distribution<double> fraction(0, 1);
  const int depths[] = {8, 10, 12, 16};
  for (int trial = 0; trial < 48; ++trial) {
    TZonePlatePattern p = Frame(29, 18, 13.25, 8.5, 2.7f);
    p.Depth = depths[trial % 4];
    p.Range = (trial / 4) % 2 == 0 ? lrFull : lrLimited;
    p.Amplitude = trial % 12 == 11 ? 1 : fraction(random);
    // |O - 1/2| at most (1 - A) / 2 keeps the levels inside the range.
    const double room = (1 - p.Amplitude) / 2 * 0.999;
    p.Offset = 0.5 + (2 * fraction(random) - 1) * room;
    p.Phase = 4 * fraction(random) - 2;
    const double unit = std::ldexp(1.0, p.Depth - 8);
    const double low = p.Range == lrLimited ? 16 * unit : 0;
    const double top = p.Range == lrLimited ? 235 * unit : 256 * unit - 1;
    const double n = top - low + 1;
    const TRendered r = RenderFrame(p, {2});
    int wrong = 0;
    for (int y = 0; y < p.Height; ++y) {
      for (int x = 0; x < p.Width; ++x) {
        const double r2 = (x - p.CentreX) * (x - p.CentreX) + (y - p.CentreY) * (y - p.CentreY);
        const double phase =
            r2 * std::numbers::pi / (18 * double{p.CyclePeriod} * 0.5) + p.Phase * std::numbers::pi;
        const double exact = std::cos(phase) * p.Amplitude * (n / 2 - 1) + low + p.Offset * n;
        const int level = Pixel(r.Bitmap, x, y);
        const bool fits =
            level >= low && level <= top && level <= exact + 1e-6 && level > exact - 1 - 1e-6;
        if (!fits && ++wrong <= 3) {
          ADD_FAILURE() << "depth " << p.Depth << " range " << p.Range << " A " << p.Amplitude
                        << " O " << p.Offset << " at " << x << "," << y << ": " << level << " for "
                        << exact;
        }
      }
    }
  }
}

// 32-bit float greyscale holds the value itself: the plain loop's value (the cosine, faded or
// box-filtered) rounded to a float, within one float ulp (the vector cosine's few ulps), for a
// point sample the cosine of the phase within 1e-6; every vector unit and thread count gives
// the same floats.
TEST(Pattern, FloatValuesAreTheValuesThemselves) {
  struct TVariant {
    TFilter Filter;
    double Fade;
    double Phase;
  };
  for (const TVariant v : {TVariant{ftPoint, 0, 0}, TVariant{ftPoint, 0, 0.37},
                           TVariant{ftBox, 0, -0.5}, TVariant{ftPoint, 0.4, 1.25}}) {
    TZonePlatePattern p = Frame(37, 22, 17.5, 10.25, 2.3f);
    p.Depth = 32;
    p.Filter = v.Filter;
    p.Fade = v.Fade;
    p.Phase = v.Phase;
    TIndexedBitmap plain = reference::PatternBitmap(p);
    ASSERT_EQ(plain.PixelFormat(), pf32float);
    TRandomSource plainRandom;
    reference::Render(p, plain, plainRandom);
    const TRendered fast = RenderFrame(p, {1});
    int wrong = 0;
    for (int y = 0; y < p.Height; ++y) {
      for (int x = 0; x < p.Width; ++x) {
        float got = 0;
        float expected = 0;
        std::memcpy(&got, fast.Bitmap.ScanLine(y) + 4 * x, 4);
        std::memcpy(&expected, plain.ScanLine(y) + 4 * x, 4);
        bool fits = std::fabs(got - expected) <= std::fabs(expected) * 1.2e-7f + 1e-12f;
        if (v.Filter == ftPoint && v.Fade == 0) {
          const double r2 = (x - p.CentreX) * (x - p.CentreX) + (y - p.CentreY) * (y - p.CentreY);
          const double phase = r2 * std::numbers::pi / (22 * double{p.CyclePeriod} * 0.5) +
                               p.Phase * std::numbers::pi;
          fits = fits && std::fabs(got - std::cos(phase)) <= 1e-6;
        }
        if (!fits && ++wrong <= 3) {
          ADD_FAILURE() << Describe(p) << " at " << x << "," << y << ": " << got << " for "
                        << expected;
        }
      }
    }
    // The portable unit shares the plain loop's cosine, so its floats are the plain loop's.
    const TRendered portable = RenderFrame(p, {2, TTrigIsa::Scalar});
    for (const TRenderOptions options : {TRenderOptions{3}, TRenderOptions{7, TTrigIsa::Avx2}}) {
      const TRendered other = RenderFrame(p, options);
      for (int y = 0; y < p.Height; ++y) {
        ASSERT_EQ(RowBytes(portable.Bitmap, y), RowBytes(plain, y)) << Describe(p) << " row " << y;
        ASSERT_EQ(RowBytes(other.Bitmap, y), RowBytes(fast.Bitmap, y)) << Describe(p);
      }
    }
  }
}

// The pattern of the dialog's settings reproduces the settings' pictures and generator use.
TEST(Pattern, DefaultOptionsGiveTheSettingsPicture) {
  for (const auto format : {zfGreyscale, zfRandomHalfTone, zfTwoToneAntiAliased, zfTwoTonePure}) {
    for (const int32_t size : {1, 31, 64}) {
      const TZonePlateSettings s{size, 2.7f, format};
      TRandomSource a, b;
      a.SetState(99);
      b.SetState(99);
      const TRendered settings = Render(s, a);
      const TRendered pattern = RenderFrame(PatternOf(s), b);
      EXPECT_EQ(a.State(), b.State());
      EXPECT_EQ(settings.Progress, pattern.Progress);
      for (int y = 0; y < size; ++y) {
        ASSERT_EQ(RowBytes(settings.Bitmap, y), RowBytes(pattern.Bitmap, y))
            << format << " " << size;
      }
    }
  }
}

TEST(Pattern, ProgressCountsRowsOfTheFrame) {
  const TZonePlatePattern p = Frame(5, 33, 100, 2, 4);
  std::vector<int32_t> expected;
  for (int y = 0; y < 33; y += 8) expected.push_back(y * 100 / 33);
  EXPECT_EQ(RenderFrame(p, {3}).Progress, expected);
}

// The mean over the unit square is a product of two one-dimensional means; each is checked
// against a plain composite Simpson sum, from the smooth middle to many cycles a pixel and to
// phases where the asymptotic series takes over.
TEST(Pattern, UnitIntervalMeanMatchesNumericalIntegration) {
  auto simpson = [](double a, double t0) {
    constexpr int Intervals = 200000;
    const double h = 1.0 / Intervals;
    std::complex<double> sum = 0;
    for (int i = 0; i <= Intervals; ++i) {
      const double t = t0 - 0.5 + i * h;
      const double weight = i == 0 || i == Intervals ? 1 : i % 2 == 1 ? 4 : 2;
      sum += weight * std::complex<double>(std::cos(a * t * t), std::sin(a * t * t));
    }
    return sum * (h / 3);
  };
  struct Case {
    double A, T0;
  };
  const Case cases[] = {{0.001, 0},    {0.001, 700.3}, {0.2, 0},     {0.2, -3.5}, {-0.2, 3.5},
                        {1.5, 0.25},   {1.5, 12},      {3.0, 40.5},  {25, 0},     {25, 2.5},
                        {0.05, 150.5}, {0.002, -5000}, {1e-9, 1000}, {-7, -11.75}};
  for (const Case& c : cases) {
    const std::complex<double> got = UnitIntervalMean(c.A, c.T0);
    const std::complex<double> want = simpson(c.A, c.T0);
    EXPECT_LT(std::abs(got - want), 1e-10)
        << "a " << c.A << " t0 " << c.T0 << ": " << got << " against " << want;
  }
  EXPECT_EQ(UnitIntervalMean(0, 12.5), std::complex<double>(1, 0));
}

// Whole box-filtered pixels against a two-dimensional Gauss-Legendre sum over the square.
TEST(Pattern, BoxFilteredPixelsMatchNumericalIntegration) {
  TZonePlatePattern p = Frame(40, 30, 12.5, 17.25, 1.3f);
  p.Phase = 0.5;
  p.Depth = 16;
  p.Filter = ftBox;
  const double divisor = (30.0 * static_cast<double>(p.CyclePeriod)) * 0.5;
  // Five-point Gauss-Legendre nodes on [-1, 1], applied on a 24 x 24 grid of cells.
  const double nodes[5] = {0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                           0.9061798459386640};
  const double weights[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                             0.2369268850561891, 0.2369268850561891};
  auto exact = [&](int x, int y) {
    constexpr int Cells = 24;
    double sum = 0;
    for (int i = 0; i < Cells; ++i) {
      for (int j = 0; j < Cells; ++j) {
        for (int k = 0; k < 5; ++k) {
          for (int l = 0; l < 5; ++l) {
            const double u = x - 0.5 + (i + 0.5 + 0.5 * nodes[k]) / Cells;
            const double v = y - 0.5 + (j + 0.5 + 0.5 * nodes[l]) / Cells;
            const double r2 = (u - p.CentreX) * (u - p.CentreX) + (v - p.CentreY) * (v - p.CentreY);
            sum += weights[k] * weights[l] *
                   std::cos(r2 * std::numbers::pi / divisor + p.Phase * std::numbers::pi);
          }
        }
      }
    }
    return sum / (4.0 * Cells * Cells);
  };
  const TRendered r = RenderFrame(p);
  const double a = BoxScale(divisor);
  for (const auto& [x, y] : {std::pair{12, 17}, {0, 0}, {39, 29}, {5, 22}, {30, 3}, {13, 18}}) {
    const std::complex<double> column =
        PhaseTurn(p.Phase * std::numbers::pi) * UnitIntervalMean(a, x - p.CentreX);
    const std::complex<double> row = UnitIntervalMean(a, y - p.CentreY);
    const double mean = BoxMean(column.real(), column.imag(), row.real(), row.imag());
    const double want = exact(x, y);
    EXPECT_LT(std::fabs(mean - want), 1e-9) << x << "," << y;
    EXPECT_EQ(Pixel(r.Bitmap, x, y), static_cast<int>(want * 32767 + 32768)) << x << "," << y;
  }
}

// At r = R the fade's gain is exactly 1/2: the faded value is half the unfaded one, and far
// inside the rings keep nearly their full contrast while far outside they fade to grey.
TEST(Pattern, FadeHalvesTheValueAtItsRadius) {
  TZonePlatePattern p = Frame(64, 80, 32, 40, -4);  // a negative period fades as its magnitude
  p.Depth = 16;
  const TRendered plain = RenderFrame(p);
  p.Fade = 0.25;  // R = 0.25 x 64 x 4 / 2 = 32
  const TRendered faded = RenderFrame(p);
  EXPECT_EQ(FadeGain(32.0, 32.0, 3.2, [](double t) { return std::tanh(t); }), 0.5);
  for (const auto& [x, y] : {std::pair{0, 40}, {32, 8}, {32, 72}}) {  // r = 32
    const double unfaded = Pixel(plain.Bitmap, x, y) - 32768;
    EXPECT_NEAR(Pixel(faded.Bitmap, x, y) - 32768, unfaded / 2, 1.0) << x << "," << y;
  }
  EXPECT_NEAR(Pixel(faded.Bitmap, 32, 40), Pixel(plain.Bitmap, 32, 40), 1.0);  // r = 0
  EXPECT_NEAR(Pixel(faded.Bitmap, 0, 0), 32768, 2.0);                          // r = 51
}

// Frame k is the pattern at phase Phase + k x PhaseStep; the random formats continue the one
// generator from frame to frame, as the plain loop rendering the frames in turn does.
TEST(Pattern, MovingPlateFrames) {
  for (const auto format : {zfGreyscale, zfRandomHalfTone, zfTwoToneAntiAliased}) {
    TZonePlatePattern p = Frame(41, 26, 15, 9.5, 3, format);
    p.Phase = 0.5;
    p.PhaseStep = 0.75;
    TRandomSource plainRandom, fastRandom;
    for (int64_t k = 0; k < 4; ++k) {
      TZonePlatePattern framed = p;
      framed.Phase = 0.5 + static_cast<double>(k) * 0.75;
      TIndexedBitmap plain = reference::PatternBitmap(framed);
      reference::Render(framed, plain, plainRandom);
      const TRendered fast = RenderFrame(p, fastRandom, {2}, k);
      EXPECT_EQ(fastRandom.State(), plainRandom.State());
      EXPECT_EQ(CountDifferences(framed, fast.Bitmap, plain).OffBoundary, 0)
          << format << " frame " << k;
    }
  }
}

// The banded render hands over the picture of the whole-frame render, band by band from the
// top, with the same progress reports and the same use of the generator, whatever the band
// height and the number of threads.
TEST(Pattern, BandsGiveTheWholePicture) {
  TZonePlatePattern offset = Frame(45, 37, 30.5, 9, 2.3f, zfGreyscale);
  offset.Phase = 0.5;
  TZonePlatePattern deep = Frame(23, 70, 11, 35, -3, zfGreyscale);
  deep.Depth = 16;
  TZonePlatePattern box = Frame(31, 29, 15, 14, 2.5f, zfGreyscale);
  box.Filter = ftBox;
  TZonePlatePattern physical = Frame(41, 41, 20, 20, 4, zfTwoTonePure);
  physical.Physical = TPhysicalScale{633e-9, 0.05, 5e-6, false, 18 * 5e-6};
  TZonePlatePattern clippedGrey = physical;
  clippedGrey.OutputFormat = zfGreyscale;
  TZonePlatePattern floats = Frame(27, 40, 13.5, 21, 1.9f, zfGreyscale);
  floats.Depth = 32;
  floats.Fade = 0.6;
  const TZonePlatePattern patterns[] = {offset,
                                        floats,
                                        deep,
                                        box,
                                        physical,
                                        clippedGrey,
                                        Frame(50, 41, 25, 20, 2, zfTwoTonePure),
                                        Frame(9, 66, 4, 60.5, 1.7f, zfRandomHalfTone),
                                        Frame(70, 33, -5, 16.5, 2.2f, zfTwoToneAntiAliased)};
  for (const TZonePlatePattern& p : patterns) {
    TRandomSource wholeRandom;
    wholeRandom.SetState(1234);
    const TRendered whole = RenderFrame(p, wholeRandom, {2});
    const int64_t rowBytes = TIndexedBitmap::SignificantBytes(PixelFormatOf(p), p.Width);
    for (const int64_t bandRows : {int64_t{1}, int64_t{5}, int64_t{16}, int64_t{1000}}) {
      for (const int threads : {1, 3}) {
        const std::string where = Describe(p) + " band rows " + std::to_string(bandRows) +
                                  " threads " + std::to_string(threads);
        TRenderOptions options{threads};
        // Two bands share the bytes; a band takes the whole rows that fit in its half.
        options.BandBytes = 2 * bandRows * rowBytes + rowBytes;
        TRandomSource random;
        random.SetState(1234);
        std::vector<std::vector<int>> rows;
        std::vector<int32_t> progress;
        RenderPatternBands(
            p,
            [&](const uint8_t* band, int64_t first, int64_t count, int64_t stride) {
              EXPECT_EQ(first, static_cast<int64_t>(rows.size())) << where;
              EXPECT_LE(count, bandRows) << where;
              EXPECT_TRUE(count == bandRows || first + count == p.Height) << where;
              for (int64_t i = 0; i < count; ++i) {
                const uint8_t* row = band + i * stride;
                rows.emplace_back(row, row + rowBytes);
              }
            },
            [&](int32_t percent) { progress.push_back(percent); }, random, options);
        ASSERT_EQ(static_cast<int64_t>(rows.size()), p.Height) << where;
        for (int y = 0; y < p.Height; ++y) {
          ASSERT_EQ(rows[static_cast<size_t>(y)], RowBytes(whole.Bitmap, y))
              << where << " row " << y;
        }
        EXPECT_EQ(progress, whole.Progress) << where;
        EXPECT_EQ(random.State(), wholeRandom.State()) << where;
      }
    }
    // Row by row, from every thread at once: each row once, the same bytes, reports and draws.
    for (const int threads : {1, 3}) {
      TRandomSource random;
      random.SetState(1234);
      std::mutex mutex;
      std::vector<std::vector<int>> rows(static_cast<size_t>(p.Height));
      std::vector<int32_t> progress;
      RenderPatternRows(
          p,
          [&](int64_t y, const uint8_t* row) {
            const std::lock_guard lock(mutex);
            EXPECT_TRUE(rows[static_cast<size_t>(y)].empty()) << Describe(p) << " row " << y;
            rows[static_cast<size_t>(y)].assign(row, row + rowBytes);
          },
          [&](int32_t percent) { progress.push_back(percent); }, random, {threads});
      for (int y = 0; y < p.Height; ++y) {
        ASSERT_EQ(rows[static_cast<size_t>(y)], RowBytes(whole.Bitmap, y))
            << Describe(p) << " threads " << threads << " row " << y;
      }
      EXPECT_EQ(progress, whole.Progress) << Describe(p);
      EXPECT_EQ(random.State(), wholeRandom.State()) << Describe(p);
    }
  }
}

// The checks come before the first band, and a sink's failure ends the render.
TEST(Pattern, BandsCheckFirstAndStopOnTheSinksFailure) {
  int bands = 0;
  const TBandSink counting = [&](const uint8_t*, int64_t, int64_t, int64_t) { ++bands; };
  TRandomSource random;
  EXPECT_THROW_MSG(RenderPatternBands(Frame(0, 5, 0, 2, 4), counting, {}, random), EPatternError,
                   "The width must be 1 to 1048576 pixels, not 0");
  EXPECT_THROW_MSG(RenderPatternBands(Frame(5, 5, 2, 2, 0), counting, {}, random), EZeroDivide,
                   "Floating point division by zero: the cycle period is 0");
  EXPECT_EQ(bands, 0);

  TRenderOptions options;
  options.BandBytes = 10;
  EXPECT_THROW_MSG(RenderPatternBands(
                       Frame(10, 40, 5, 20, 3),
                       [&](const uint8_t*, int64_t first, int64_t, int64_t) {
                         ++bands;
                         if (first > 0) throw EFileError("disk full");
                       },
                       {}, random, options),
                   EFileError, "disk full");
  EXPECT_EQ(bands, 2);

  // A row sink that fails on a worker thread stops the render and its failure is raised here.
  for (const int threads : {1, 4}) {
    std::atomic<int> rows{0};
    EXPECT_THROW_MSG(RenderPatternRows(Frame(30, 200, 15, 100, 3),
                                       [&](int64_t y, const uint8_t*) {
                                         ++rows;
                                         if (y == 100)
                                           throw EFileError("disk full");  // the first row
                                       },
                                       {}, random, {threads}),
                     EFileError, "disk full");
    EXPECT_LT(rows.load(), 200) << threads;
  }
}

TEST(Pattern, RefusesWhatCannotBeRendered) {
  struct Case {
    std::function<void(TZonePlatePattern&)> Change;
    std::string Message;
  };
  const Case cases[] = {
      {[](auto& p) { p.Width = 0; }, "The width must be 1 to 1048576 pixels, not 0"},
      {[](auto& p) { p.Height = MaxSide + 1; },
       "The height must be 1 to 1048576 pixels, not 1048577"},
      {[](auto& p) { p.CentreX = std::numeric_limits<double>::quiet_NaN(); },
       "The centre (nan, 256) lies too far from the frame: at most 16777216 pixels from its "
       "middle"},
      {[](auto& p) { p.CentreY = -1e9; },
       "The centre (256, -1000000000) lies too far from the frame: at most 16777216 pixels from "
       "its "
       "middle"},
      {[](auto& p) { p.Phase = std::numeric_limits<double>::infinity(); },
       "The phase and the phase step must be finite numbers"},
      {[](auto& p) { p.Depth = 9; }, "The depth must be 8, 10, 12, 16 or 32 bits, not 9"},
      {[](auto& p) {
         p.Depth = 32;
         p.Amplitude = 0.5;
       },
       "The range, amplitude and offset are for levels, not 32-bit float values"},
      {[](auto& p) {
         p.Depth = 10;
         p.OutputFormat = zfTwoTonePure;
       },
       "10 bits a pixel is for greyscale only, not pure"},
      {[](auto& p) {
         p.Range = lrLimited;
         p.OutputFormat = zfRandomHalfTone;
       },
       "The range, amplitude and offset are for greyscale only, not halftone"},
      {[](auto& p) { p.Amplitude = 1.5; },
       "The amplitude and the offset must be 0 to 1, not 1.5 and 0.5"},
      {[](auto& p) { p.Offset = -0.25; },
       "The amplitude and the offset must be 0 to 1, not 1 and -0.25"},
      {[](auto& p) { p.Offset = 0.75; },
       "The amplitude 1 about the offset 0.75 takes the levels above 255, out of the range 0 to "
       "255"},
      {[](auto& p) {
         p.Range = lrLimited;
         p.Depth = 10;
         p.Amplitude = 0.5;
         p.Offset = 0.125;
       },
       "The amplitude 0.5 about the offset 0.125 takes the levels below 64, out of the range 64 "
       "to 940"},
      {[](auto& p) {
         p.Depth = 16;
         p.OutputFormat = zfRandomHalfTone;
       },
       "16 bits a pixel is for greyscale only, not halftone"},
      {[](auto& p) {
         p.Filter = ftBox;
         p.OutputFormat = zfTwoTonePure;
       },
       "The box filter is for greyscale only, not pure"},
      {[](auto& p) { p.Filter = static_cast<TFilter>(5); }, "Unknown filter 5"},
      {[](auto& p) { p.Fade = 1.5; },
       "The fade must be above 0 and at most 1 cycle a pixel, not 1.5"},
      {[](auto& p) { p.Fade = -0.25; },
       "The fade must be above 0 and at most 1 cycle a pixel, not -0.25"},
      {[](auto& p) {
         p.Fade = 0.5;
         p.OutputFormat = zfTwoToneAntiAliased;
       },
       "The fade is for greyscale and random half-tone only, not antialiased"},
  };
  for (const Case& c : cases) {
    TZonePlatePattern p;
    c.Change(p);
    TIndexedBitmap bitmap;
    bitmap.SetWidth(16);
    bitmap.SetHeight(16);
    std::vector<int32_t> seen;
    TRandomSource random;
    EXPECT_THROW_MSG(RenderPattern(
                         p, bitmap, [&](int32_t v) { seen.push_back(v); }, random),
                     EPatternError, c.Message);
    EXPECT_TRUE(seen.empty()) << c.Message;
  }
  // A format that is no TOutputFormat value, in a pattern or in the dialog's settings.
  TZonePlatePattern unknown;
  unknown.OutputFormat = static_cast<TOutputFormat>(7);
  TIndexedBitmap any;
  TRandomSource untouched;
  EXPECT_THROW_MSG(RenderPattern(unknown, any, {}, untouched), ESettingsError,
                   "Unknown output format 7");
  // The dialog's entry refuses a format that is no TOutputFormat value, before anything.
  TIndexedBitmap bitmap = PreparedBitmap({16, 4, zfGreyscale});
  std::vector<int32_t> seen;
  EXPECT_THROW_MSG(RenderZonePlate({16, 4, static_cast<TOutputFormat>(-3)}, bitmap,
                                   [&](int32_t v) { seen.push_back(v); }),
                   ESettingsError, "Unknown output format -3");
  EXPECT_TRUE(seen.empty());
  // A bitmap of another depth than the pattern's.
  TZonePlatePattern sixteen;
  sixteen.Depth = 16;
  TIndexedBitmap eight = reference::PatternBitmap(TZonePlatePattern{});
  TRandomSource random;
  EXPECT_THROW_MSG(RenderPattern(sixteen, eight, {}, random), EBitmapError,
                   "The bitmap (512 x 512, 8-bit) does not fit a 512 x 512 16-bit zone plate");
}

// The render fails before writing, reporting or drawing anything when the largest phase of any
// sample reaches 2^53, wherever that sample lies, or the divisor is 0.
TEST(Pattern, FailsOnTheLargestPhaseOfAnySample) {
  struct Case {
    int32_t Width, Height;
    double X, Y;
    float Period;
    TOutputFormat Format;
    double Phase;
    bool Fails;
  };
  const Case cases[] = {
      // The last pixel's half-pixel sample lies further out than pixel (0, 0) at odd sizes.
      {3, 3, 1, 1, 7e-16f, zfTwoToneAntiAliased, 0, true},
      {3, 3, 1, 1, 7e-16f, zfTwoTonePure, 0, false},
      {4, 4, 2, 2, 7e-16f, zfTwoToneAntiAliased, 0, true},
      // A centre outside the frame moves the farthest sample.
      {20, 10, 10, 5, 1e-13f, zfGreyscale, 0, false},
      {20, 10, 500, 5, 1e-13f, zfGreyscale, 0, true},
      // The phase offset alone, at the centre or added to the farthest sample.
      {20, 10, 10, 5, 4, zfGreyscale, 2.8e15, false},
      {20, 10, 10, 5, 4, zfGreyscale, 2.9e15, true},
      {20, 10, 10, 5, 4, zfTwoTonePure, -2.9e15, true},
  };
  for (const Case& c : cases) {
    TZonePlatePattern p = Frame(c.Width, c.Height, c.X, c.Y, c.Period, c.Format);
    p.Phase = c.Phase;
    TIndexedBitmap bitmap = reference::PatternBitmap(p);
    std::fill_n(bitmap.ScanLine(0), bitmap.SignificantBytes(), 0xAB);
    std::vector<int32_t> seen;
    TRandomSource random;
    auto render = [&] {
      RenderPattern(
          p, bitmap, [&](int32_t v) { seen.push_back(v); }, random);
    };
    if (c.Fails) {
      EXPECT_THROW(render(), EInvalidOp) << Describe(p);
      EXPECT_TRUE(seen.empty());
      EXPECT_EQ(random.State(), 1u);
      EXPECT_EQ(bitmap.ScanLine(0)[0], 0xAB);
    } else {
      EXPECT_NO_THROW(render()) << Describe(p);
    }
  }
  TZonePlatePattern zero;
  zero.CyclePeriod = 0;
  zero.Fade = 0.5;
  TIndexedBitmap bitmap = reference::PatternBitmap(zero);
  TRandomSource random;
  EXPECT_THROW(RenderPattern(zero, bitmap, {}, random), EZeroDivide);
  // A fade needs a radius: an infinite period has none.
  TZonePlatePattern infinite = zero;
  infinite.CyclePeriod = std::numeric_limits<float>::infinity();
  EXPECT_THROW_MSG(RenderPattern(infinite, bitmap, {}, random), EPatternError,
                   "The fade needs a finite cycle period: with inf its radius is inf pixels");
  infinite.Fade = 0;
  EXPECT_NO_THROW(RenderPattern(infinite, bitmap, {}, random));
  EXPECT_EQ(bitmap.ScanLine(7)[9], 255);  // every phase 0
}

TEST(Pattern, SixteenBitRowsAndFiles) {
  TZonePlatePattern p = Frame(7, 3, 3, 1, 4);
  p.Depth = 16;
  EXPECT_EQ(PixelFormatOf(p), pf16bit);
  TIndexedBitmap bitmap;
  PrepareBitmap(bitmap, p);
  EXPECT_EQ(bitmap.SignificantBytes(), 14);
  EXPECT_TRUE(bitmap.Palette().empty());
  TRandomSource random;
  RenderPattern(p, bitmap, {}, random);
  EXPECT_EQ(Pixel(bitmap, 3, 1), 65535);  // the centre: cos 0 = 1
  EXPECT_THROW(bitmap.SaveToFile("/tmp/tessarin-never-written.bmp"), EFileError);
}
}  // namespace
}  // namespace tessarin::synthesis
