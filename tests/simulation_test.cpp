// The simulation of masks with radial symmetry, against what diffraction theory says of zone
// plates and apertures (worked out independently of the code's integrals), and its own two
// paths against each other: the closed form on the axis and the quadrature of the focal plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tessarin/optics/design.h"
#include "tessarin/simulation/plot.h"
#include "tessarin/simulation/radial_field.h"
#include "tessarin/simulation/radial_mask.h"
#include "tessarin/simulation/simulate.h"
#include "tessarin/simulation/tables.h"
#include "test_support.h"

namespace {

using namespace tessarin;
using namespace tessarin::simulation;
constexpr double Pi = std::numbers::pi;

optics::TPlate Plate(double wavelength, double focalLength, int64_t zones,
                     optics::TFormula formula = optics::fmExact, double phase = 0) {
  optics::TPhysicalDesign design;
  design.Wavelength = wavelength;
  design.FocalLength = focalLength;
  design.Pitch = 1e-7;
  design.Formula = formula;
  design.Phase = phase;
  design.Zones = zones;
  return optics::MakePlate(design);
}

// A plate whose period in ρ² is 2 λ f (the paraxial zone pair), each period cut into steps:
// the step from `starts[j]` (a fraction of the period) to the next has transmission `t[j]`.
TRadialMask Periodic(double wavelength, double focalLength, int periods,
                     const std::vector<double>& starts,
                     const std::vector<std::complex<double>>& t) {
  TRadialMask mask;
  const double period = 2 * wavelength * focalLength;
  for (int p = 0; p < periods; ++p) {
    for (size_t j = 0; j < starts.size(); ++j) {
      const double from = (p + starts[j]) * period;
      const double to = (p + (j + 1 < starts.size() ? starts[j + 1] : 1.0)) * period;
      mask.Annuli.push_back({std::sqrt(from), std::sqrt(to), t[j]});
    }
  }
  mask.Aperture = std::sqrt(periods * period);
  return mask;
}

TEST(RadialMask, RefusesRingsThatMakeNoMask) {
  struct TCase {
    TRadialMask Mask;
    const char* Message;
  };
  const TCase cases[] = {
      {{{{-1, 1, 1.0}}}, "a ring of the mask must have radii from 0 up, inner below outer"},
      {{{{2, 1, 1.0}}}, "a ring of the mask must have radii from 0 up, inner below outer"},
      {{{{0, INFINITY, 1.0}}}, "a ring of the mask must have radii from 0 up, inner below outer"},
      {{{{0, 2, 1.0}, {1, 3, 1.0}}}, "the rings of the mask overlap"},
      {{{{0, 1, std::complex<double>(NAN, 0)}}},
       "a ring of the mask has a transmission that is not a number"},
      {{{{0, 2, 1.0}}, 1.0},
       "the aperture of the mask must hold every ring that lets light through"},
  };
  for (const TCase& c : cases) EXPECT_THROW_MSG(Validate(c.Mask), ESimulationError, c.Message);
  EXPECT_THROW_MSG(Simulate({{{0, 1e-3, 0.0}}}, 633e-9, 0.1), ESimulationError,
                   "the mask lets no light through");
  EXPECT_THROW_MSG(Simulate({{{0, 1e-3, 1.0}}}, 0, 0.1), ESimulationError,
                   "the wavelength must be above 0");
  EXPECT_THROW_MSG(Simulate({{{0, 1e-3, 1.0}}}, 633e-9, -1), ESimulationError,
                   "the focal length must be above 0");
}

TEST(RadialMask, DrawnPlateIsItsClearZonesWithinTheCircleTheFrameHolds) {
  // With its own frame the aperture is the plate's edge: 20 zones, 10 of them clear, the first
  // at the centre; inverted, the centre is opaque and the clear rings are the others.
  const optics::TPlate plate = Plate(633e-9, 0.05, 20);
  const TDrawnMask drawn = DrawnMask(plate);
  ASSERT_EQ(drawn.Mask.Annuli.size(), 10u);
  EXPECT_FALSE(drawn.FrameBeyond);
  EXPECT_DOUBLE_EQ(drawn.Radius, *plate.ApertureRadius);
  EXPECT_DOUBLE_EQ(drawn.Mask.ApertureRadius(), *plate.ApertureRadius);
  for (size_t i = 0; i < drawn.Mask.Annuli.size(); ++i) {
    const auto n = static_cast<int64_t>(2 * i);
    EXPECT_DOUBLE_EQ(drawn.Mask.Annuli[i].Inner,
                     n == 0 ? 0 : optics::BoundaryRadius(plate.Design, n));
    EXPECT_DOUBLE_EQ(drawn.Mask.Annuli[i].Outer, optics::BoundaryRadius(plate.Design, n + 1));
  }
  const TDrawnMask inverted = DrawnMask(Plate(633e-9, 0.05, 20, optics::fmExact, 1));
  ASSERT_EQ(inverted.Mask.Annuli.size(), 10u);
  EXPECT_DOUBLE_EQ(inverted.Mask.Annuli[0].Inner, optics::BoundaryRadius(plate.Design, 1));
  EXPECT_DOUBLE_EQ(inverted.Mask.Annuli.back().Outer, *plate.ApertureRadius);

  // A frame smaller than the aperture, or no aperture at all: the inscribed circle, and the
  // frame beyond it is said to be left out.
  optics::TPhysicalDesign design = plate.Design;
  const optics::TPlate cropped = optics::MakePlate(design, 101, 121);
  const TDrawnMask inCrop = DrawnMask(cropped);
  EXPECT_TRUE(inCrop.FrameBeyond);
  EXPECT_DOUBLE_EQ(inCrop.Radius, 50.5 * design.Pitch);
  EXPECT_LE(inCrop.Mask.OuterRadius(), inCrop.Radius);
  design.Zones.reset();
  const TDrawnMask filled = DrawnMask(optics::MakePlate(design, 300, 200));
  EXPECT_TRUE(filled.FrameBeyond);
  EXPECT_DOUBLE_EQ(filled.Radius, 99.5 * design.Pitch);
}

// The focal plane's quadrature on the axis against the closed form, for a zone plate, a plate
// of phase steps and a plain disc, at the focus and far from it: two independent ways to the
// same integral.
TEST(RadialField, QuadratureOnTheAxisAgreesWithTheClosedForm) {
  const double lambda = 633e-9;
  const double f = 0.05;
  const TRadialMask masks[] = {
      DrawnMask(Plate(lambda, f, 200)).Mask,
      Periodic(lambda, f, 40, {0, 0.25, 0.5, 0.75},
               {1.0, std::polar(1.0, -Pi / 2), -1.0, std::polar(1.0, Pi / 2)}),
      TRadialMask{{{0, 1e-3, 1.0}}},
      TRadialMask{{{2e-4, 1e-3, std::complex<double>(0.3, 0.4)}}},
  };
  for (const TRadialMask& mask : masks) {
    const TRadialField field(mask, lambda);
    for (const double z : {f, f / 3, 0.73 * f, 1.9 * f, 0.11 * f}) {
      const std::complex<double> closed = field.OnAxis(z);
      const std::complex<double> integral = field.Plane(z, 1e-5).At(0);
      EXPECT_LT(std::abs(closed - integral), 1e-9 * std::max(1.0, std::abs(closed)))
          << "z = " << z << ": " << closed << " against " << integral;
    }
  }
}

// A clear disc of radius a on its axis, in the paraxial regime: the intensity is
// 4 sin²(π N ÷ 2) with N = a² ÷ λ z the number of Fresnel zones it holds, 4 for odd N, 0 for
// even N; and the plane wave for a disc far larger than the zones.
TEST(RadialField, DiscOnItsAxisFollowsItsFresnelZones) {
  const double lambda = 500e-9;
  const double a = 1e-3;
  const TRadialField disc({{{0, a, 1.0}}}, lambda);
  for (const double n : {1.0, 2.0, 3.0, 4.0, 7.0, 1.5, 2.5}) {
    const double z = a * a / (lambda * n);
    const double expected = 4 * std::pow(std::sin(Pi * n / 2), 2);
    EXPECT_NEAR(std::norm(disc.OnAxis(z)), expected, 2e-3) << n << " zones";
  }
  // An opaque disc in a clear annulus so wide that its outer edge, seen at a slant of 1/1000,
  // adds a ripple of 0.2 % at most: Poisson's spot, as bright as the incident wave.
  const TRadialField spot({{{a, 500, 1.0}}}, lambda);
  for (const double z : {0.1, 0.5, 0.37}) EXPECT_NEAR(std::norm(spot.OnAxis(z)), 1.0, 0.003) << z;
}

struct TDesign {
  const char* Name;
  optics::TPlate Plate;
};

// Two-tone amplitude plates with equal numbers of clear and opaque zones, from 50 to 1000
// zones, from X-rays to millimetre waves.
std::vector<TDesign> TwoTonePlates() {
  return {
      {"visible, 50 zones", Plate(633e-9, 0.05, 50)},
      {"visible, 1000 zones", Plate(633e-9, 0.05, 1000)},
      {"green paraxial, 64 zones", Plate(532e-9, 2, 64, optics::fmParaxial)},
      {"X-ray, 400 zones", Plate(0.155e-9, 0.1, 400)},
      {"30 GHz, 50 zones", Plate(0.01, 10, 50)},
  };
}

// What the theory of the zone plate says: the first order at f, the third and fifth at f/3 and
// f/5, 1/π² of the light in the first order, a spot of the ideal lens's size.
TEST(Simulate, TwoTonePlateFocusesAsTheTheorySays) {
  for (const TDesign& d : TwoTonePlates()) {
    SCOPED_TRACE(d.Name);
    const TRadialMask mask = DrawnMask(d.Plate).Mask;
    const double f = d.Plate.Design.FocalLength;
    const TSimulation s = Simulate(mask, d.Plate.Design.Wavelength, f);
    EXPECT_NEAR(s.BestFocus / f, 1, 0.005);
    EXPECT_NEAR(s.FirstOrderEfficiency, 1 / (Pi * Pi), 0.003);
    EXPECT_NEAR(s.PeakIntensity / s.IdealPeak, 1 / (Pi * Pi), 0.003);
    ASSERT_TRUE(s.Fwhm && s.FirstZero);
    EXPECT_NEAR(*s.Fwhm / s.IdealFwhm, 1, 0.03);
    EXPECT_NEAR(*s.FirstZero / s.IdealFirstZero, 1, 0.03);
    // The spot holds 83.8 % of the first order's light within its first zero.
    EXPECT_NEAR(s.EncircledFirstZero, 0.838 / (Pi * Pi), 0.003);
    // The even orders are missing. The odd ones lie at f ÷ m where the plate is thin enough
    // for them to be unaberrated: at NA 0.22 the fifth order's zones are a fifth as wide and
    // its focus moves by 3 %.
    int odd = 0;
    for (const TOrder& order : s.Orders) {
      odd += order.Order % 2;
      if (order.Order % 2 == 0) {
        EXPECT_LT(order.PeakRatio, 1e-3) << "order " << order.Order;
      } else if (s.NumericalAperture < 0.15) {
        EXPECT_NEAR(order.Position * order.Order / f, 1, 0.01) << "order " << order.Order;
      }
    }
    EXPECT_EQ(odd, 3);
  }
}

// In the paraxial regime at a small NA the higher orders are unaberrated and carry
// 1 ÷ (m π)² each; a binary phase plate puts 4/π² in its first order, a plate of duty cycle F
// sin²(π F)/π², a four-level phase plate sinc²(1/4) = 81 %.
TEST(Simulate, EfficienciesFollowTheGratingFormulas) {
  const double lambda = 633e-9;
  const double f = 2;
  const TSimulation twoTone = Simulate(Periodic(lambda, f, 40, {0, 0.5}, {1.0, 0.0}), lambda, f);
  ASSERT_GE(twoTone.Orders.size(), 3u);
  for (const TOrder& order : twoTone.Orders) {
    const double expected = order.Order % 2 ? 1 / std::pow(order.Order * Pi, 2) : 0;
    EXPECT_NEAR(order.PeakRatio, expected, 0.03 * expected + 1e-5) << "order " << order.Order;
  }
  struct TCase {
    const char* Name;
    TRadialMask Mask;
    double Efficiency;
  };
  const TCase cases[] = {
      {"binary phase", Periodic(lambda, f, 40, {0, 0.5}, {1.0, -1.0}), 4 / (Pi * Pi)},
      {"duty cycle 1/4", Periodic(lambda, f, 40, {0, 0.25}, {1.0, 0.0}),
       std::pow(std::sin(Pi / 4) / Pi, 2)},
      {"duty cycle 0.7", Periodic(lambda, f, 40, {0, 0.7}, {1.0, 0.0}),
       std::pow(std::sin(0.7 * Pi) / Pi, 2)},
      {"four levels",
       Periodic(lambda, f, 40, {0, 0.25, 0.5, 0.75},
                {1.0, std::polar(1.0, -Pi / 2), -1.0, std::polar(1.0, Pi / 2)}),
       std::pow(std::sin(Pi / 4) / (Pi / 4), 2)},
  };
  for (const TCase& c : cases) {
    const TSimulation s = Simulate(c.Mask, lambda, f);
    EXPECT_NEAR(s.FirstOrderEfficiency, c.Efficiency, 0.005) << c.Name;
    EXPECT_NEAR(s.PeakIntensity / s.IdealPeak, c.Efficiency, 0.005) << c.Name;
  }
}

// Unlike a lens of low Fresnel number, a zone plate of few zones keeps its focus at f: on the
// axis its field is a sum of e^{iπ n f ÷ z} over its boundaries n (paraxially), symmetric in
// 1 ÷ z about 1 ÷ f, with no 1 ÷ z before it that would pull the maximum nearer.
TEST(Simulate, FewZonesFocusAtFToo) {
  for (const int64_t zones : {2, 4, 8, 16}) {
    const TSimulation s = Simulate(DrawnMask(Plate(633e-9, 0.05, zones)).Mask, 633e-9, 0.05);
    EXPECT_NEAR(s.BestFocus / 0.05, 1, 1e-4) << zones;
  }
}

// The curves as their files hold them: the axial one evenly in 1 ÷ z from 0.1 f to 2 f, the
// focal one from the axis out to 3 λ ÷ NA; the plots as cairo wrote them, read back.
TEST(Simulate, CurvesAndPlots) {
  const optics::TPlate plate = Plate(633e-9, 0.05, 100);
  const TRadialMask mask = DrawnMask(plate).Mask;
  // Progress: rising, each value once, never 100 before the end, from one thread at a time.
  std::vector<int> percents;
  const TSimulation s =
      Simulate(mask, 633e-9, 0.05, 2, [&](int percent) { percents.push_back(percent); });
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());
  EXPECT_GE(percents.front(), 0);
  EXPECT_EQ(percents.back(), 99);
  ASSERT_GT(s.Axial.size(), 2000u);
  EXPECT_DOUBLE_EQ(s.Axial.front().Position, 0.005);
  EXPECT_NEAR(s.Axial.back().Position, 0.1, 1e-15);
  const double step = 1 / s.Axial[0].Position - 1 / s.Axial[1].Position;
  for (size_t i = 1; i < s.Axial.size(); ++i) {
    ASSERT_NEAR(1 / s.Axial[i - 1].Position - 1 / s.Axial[i].Position, step, 1e-6 * step);
  }
  // The peak's central lobe, 4 λ ÷ a² wide in 1 ÷ z, has at least 8 samples.
  EXPECT_LE(step, 4 * 633e-9 / std::pow(s.ApertureRadius, 2) / 8);
  EXPECT_EQ(s.Focal.front().Position, 0);
  EXPECT_NEAR(s.Focal.back().Position, 3 * 633e-9 / s.NumericalAperture, 1e-15);

  std::ostringstream axial, focal, svg, png;
  WriteAxialCsv(axial, s);
  WriteFocalCsv(focal, s);
  EXPECT_EQ(axial.str().substr(0, 14), "z_m,intensity\n");
  EXPECT_EQ(focal.str().substr(0, 25), "r_m,intensity,ideal_lens\n");
  const std::string axialText = axial.str();
  EXPECT_EQ(std::count(axialText.begin(), axialText.end(), '\n'),
            static_cast<long>(s.Axial.size() + 1));
  WritePlotSvg(svg, s, mask);
  WritePlotPng(png, s, mask);
  EXPECT_EQ(svg.str().substr(0, 5), "<?xml");
  EXPECT_EQ(png.str().substr(1, 3), "PNG");
}

}  // namespace
