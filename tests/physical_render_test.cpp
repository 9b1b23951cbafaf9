// Plates at physical scale: the renderer against the plain per-pixel loop, whose phase comes
// from the optics library, and against the pixel rules that a paraxial plate reproduces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reference_renderer.h"
#include "tessarin/optics/design.h"
#include "tessarin/synthesis/errors.h"
#include "tessarin/synthesis/renderer.h"
#include "test_support.h"

namespace tessarin::synthesis {
namespace {

using test::CountDifferences;
using test::Pixel;

constexpr TOutputFormat Formats[] = {zfGreyscale, zfRandomHalfTone, zfTwoToneAntiAliased,
                                     zfTwoTonePure};

TIndexedBitmap Fast(const TZonePlatePattern& p, const TRenderOptions& options = {}) {
  TIndexedBitmap bitmap = reference::PatternBitmap(p);
  TRandomSource random;
  RenderPattern(p, bitmap, {}, random, options);
  return bitmap;
}

TIndexedBitmap Plain(const TZonePlatePattern& p) {
  TIndexedBitmap bitmap = reference::PatternBitmap(p);
  TRandomSource random;
  reference::Render(p, bitmap, random);
  return bitmap;
}

bool SameRows(const TIndexedBitmap& a, const TIndexedBitmap& b) {
  for (int32_t y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<size_t>(a.SignificantBytes())) != 0) {
      return false;
    }
  }
  return true;
}

optics::TPhysicalDesign Design(double wavelength, double focalLength, double pitch,
                               optics::TFormula formula) {
  optics::TPhysicalDesign d;
  d.Wavelength = wavelength;
  d.FocalLength = focalLength;
  d.Pitch = pitch;
  d.Formula = formula;
  return d;
}

std::string Describe(const TZonePlatePattern& p) {
  const TPhysicalScale& s = *p.Physical;
  return std::to_string(p.Width) + "x" + std::to_string(p.Height) + " lambda " +
         std::to_string(s.Wavelength) + " f " + std::to_string(s.FocalLength) + " pitch " +
         std::to_string(s.Pitch) + (s.Paraxial ? " paraxial" : " exact") + " aperture " +
         (s.ApertureRadius ? std::to_string(*s.ApertureRadius) : "none") + " phase " +
         std::to_string(p.Phase) + " " + OutputFormatName(p.OutputFormat) + " depth " +
         std::to_string(p.Depth);
}

// Small plates, exact and paraxial, with an aperture from zones or a diameter or none, in odd
// and even frames, at several phases and in every format: the renderer equals the plain loop
// off the decision boundaries (the aperture's edge among them), on every thread count and
// vector unit alike. A 30 GHz antenna and a 20 um lens are far from paraxial, so the two
// formulas draw different rings.
TEST(PhysicalPlate, MatchesThePlainLoop) {
  struct TCase {
    optics::TPhysicalDesign Design;
    std::optional<std::int64_t> Zones;
    std::optional<double> Diameter;
    std::optional<std::int64_t> Width, Height;  // the frame, else the plate's own
  };
  std::vector<TCase> cases;
  for (const auto formula : {optics::fmExact, optics::fmParaxial}) {
    const auto antenna = Design(0.00999308, 0.1, 0.002, formula);  // 30 GHz, 2 mm pixels
    const auto lens = Design(633e-9, 20e-6, 0.25e-6, formula);     // 20 um focal length
    cases.push_back({antenna, 10, {}, {}, {}});                    // 113 x 113
    cases.push_back({lens, {}, 25e-6, {}, {}});                    // 101 x 101
    cases.push_back({lens, 12, {}, 64, 50});                       // a frame of its own
    cases.push_back({antenna, {}, {}, 90, 71});                    // no extent: filled
  }
  for (const TCase& c : cases) {
    for (const double phase : {0.0, 0.5, 1.0, -0.75}) {
      optics::TPhysicalDesign design = c.Design;
      design.Phase = phase;
      design.Zones = c.Zones;
      design.Diameter = c.Diameter;
      const optics::TPlate plate = optics::MakePlate(design, c.Width, c.Height);
      for (const TOutputFormat format : Formats) {
        for (const int depth : {8, 16}) {
          if (depth == 16 && format != zfGreyscale) continue;
          TZonePlatePattern p = PatternOf(plate, format);
          p.Depth = depth;
          const TIndexedBitmap plain = Plain(p);
          const TIndexedBitmap fast = Fast(p, {1});
          EXPECT_EQ(CountDifferences(p, fast, plain).OffBoundary, 0) << Describe(p);
          for (const TRenderOptions options :
               {TRenderOptions{3, TTrigIsa::Scalar}, TRenderOptions{2, TTrigIsa::Avx2}}) {
            EXPECT_TRUE(SameRows(Fast(p, options), fast)) << Describe(p) << " " << options.Threads;
          }
        }
      }
    }
  }
}

// What the rules say at the plate's centre and outside its aperture, read off the picture
// without the plain loop: phase 0 at the centre, opaque (or mid-grey) in the corners.
TEST(PhysicalPlate, CentreAndOutsideTheAperture) {
  optics::TPhysicalDesign design = Design(633e-9, 0.2e-3, 1.1e-6, optics::fmExact);
  design.Zones = 8;
  const optics::TPlate plate = optics::MakePlate(design);
  ASSERT_EQ(plate.Width % 2, 1);
  const int64_t c = plate.Width / 2;
  struct TExpected {
    TOutputFormat Format;
    int Depth;
    int Centre, Corner;
  };
  const TExpected table[] = {{zfGreyscale, 8, 255, 128},
                             {zfGreyscale, 16, 65535, 32768},
                             {zfRandomHalfTone, 8, 1, 0},
                             {zfTwoTonePure, 8, 1, 0},
                             {zfTwoToneAntiAliased, 8, -1, 0}};
  for (const TExpected& e : table) {
    TZonePlatePattern p = PatternOf(plate, e.Format);
    p.Depth = e.Depth;
    const TIndexedBitmap picture = Fast(p);
    if (e.Centre >= 0) {
      EXPECT_EQ(Pixel(picture, c, c), e.Centre) << OutputFormatName(e.Format);
    }
    const int64_t last = plate.Width - 1;
    for (const auto& [x, y] :
         {std::pair<int64_t, int64_t>{0, 0}, {last, 0}, {0, last}, {last, last}, {1, 2}}) {
      EXPECT_EQ(Pixel(picture, x, y), e.Corner) << OutputFormatName(e.Format) << " " << x;
    }
  }
}

// A paraxial plate whose lambda f is S x P x pitch^2 / 2 draws the rings of the pixel rules with
// period P: the whole pictures agree off the decision boundaries, in every format, frame
// parity and phase, with a pitch whose square is not a power of two.
TEST(PhysicalPlate, ParaxialPlateEqualsThePixelRules) {
  struct TFrame {
    int32_t Width, Height;
  };
  for (const TFrame frame : {TFrame{64, 64}, TFrame{77, 77}, TFrame{90, 61}}) {
    for (const float period : {4.0f, 2.2f, 7.5f}) {
      for (const double pitch : {42.3e-6, 1.0 / 300 * 0.0254, 5e-9}) {
        for (const double phase : {0.0, 0.5, -1.25}) {
          for (const TOutputFormat format : Formats) {
            TZonePlatePattern pixels = PatternOf(frame.Width, frame.Height, period, format);
            pixels.Phase = phase;
            const double lambdaF =
                optics::EquivalentLambdaF(pixels.ReferenceLength(), period, pitch);
            optics::TPhysicalDesign design =
                Design(550e-9, lambdaF / 550e-9, pitch, optics::fmParaxial);
            design.Phase = phase;
            const TZonePlatePattern physical =
                PatternOf(optics::MakePlate(design, frame.Width, frame.Height), format);
            EXPECT_EQ(CountDifferences(pixels, Fast(physical), Fast(pixels)).OffBoundary, 0)
                << Describe(physical) << " period " << period;
          }
        }
      }
    }
  }
}

TEST(PhysicalPlate, RefusesWhatCannotBeRendered) {
  struct TCase {
    std::function<void(TZonePlatePattern&)> Change;
    std::string Message;
  };
  const TCase cases[] = {
      {[](auto& p) { p.Physical->Wavelength = 0; },
       "The wavelength must be a finite length above 0, not 0"},
      {[](auto& p) { p.Physical->FocalLength = -1; },
       "The focal length must be a finite length above 0, not -1"},
      {[](auto& p) { p.Physical->Pitch = INFINITY; },
       "The pixel pitch must be a finite length above 0, not inf"},
      {[](auto& p) { p.Physical->ApertureRadius = 0; },
       "The aperture radius must be a finite length above 0, not 0"},
      {[](auto& p) { p.Filter = ftBox; },
       "The box filter does not go with a plate at physical scale"},
      {[](auto& p) { p.Fade = 0.5; }, "The fade does not go with a plate at physical scale"},
  };
  optics::TPhysicalDesign design = Design(633e-9, 0.05, 10e-6, optics::fmExact);
  design.Zones = 3;
  for (const TCase& c : cases) {
    TZonePlatePattern p = PatternOf(optics::MakePlate(design), zfGreyscale);
    c.Change(p);
    TIndexedBitmap bitmap = reference::PatternBitmap(p);
    TRandomSource random;
    EXPECT_THROW_MSG(RenderPattern(p, bitmap, {}, random), EPatternError, c.Message);
  }
  const optics::TPlate wide{design, int64_t{MaxSide} + 1, 5, {}, {}, {}};
  EXPECT_THROW_MSG(PatternOf(wide, zfTwoTonePure), EPatternError,
                   "The width must be 1 to 1048576 pixels, not 1048577");
}

// The largest phase of any sample decides whether a plate can be rendered; samples beyond
// the aperture take none, so an aperture brings such a plate back into range.
TEST(PhysicalPlate, FailsOnTheLargestPhaseOfAnySample) {
  // 1 nm light focussed at 1 m, sampled every 10 km: the corner's phase is about 1e19.
  const optics::TPhysicalDesign design = Design(1e-9, 1, 1e4, optics::fmParaxial);
  for (const TOutputFormat format : Formats) {
    TZonePlatePattern p = PatternOf(optics::MakePlate(design, 9, 9), format);
    TIndexedBitmap bitmap = reference::PatternBitmap(p);
    TRandomSource random;
    // The anti-aliassed samples reach half a pixel further: (4.5^2 + 4.5^2) pixels^2.
    EXPECT_THROW_MSG(RenderPattern(p, bitmap, {}, random), EInvalidOp,
                     std::string("Invalid floating point operation: the plate gives a sample a "
                                 "phase of ") +
                         (format == zfTwoToneAntiAliased ? "1.27e+19" : "1.01e+19") +
                         ", beyond the range of sine and cosine");
    p.Physical->ApertureRadius = 1e-3;  // only the centre pixel inside
    EXPECT_NO_THROW(RenderPattern(p, bitmap, {}, random));
    // The anti-aliassed centre pixel has one sample inside: a sum of 1 is never enough.
    const int centre = format == zfGreyscale ? 255 : format == zfTwoToneAntiAliased ? 0 : 1;
    EXPECT_EQ(Pixel(bitmap, 4, 4), centre) << OutputFormatName(format);
  }
}

}  // namespace
}  // namespace tessarin::synthesis
