// Masks without radial symmetry: the geometry of a frame that cuts the rings, worked out in
// closed form; a round plate through the grid and through the rings' integrals, which must agree;
// and a square crop against the theory of a square lens, whose spot follows the drawn zones.
// The square crop against a direct two-dimensional diffraction sum is in cli_simulation_test.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "planar_axis.h"
#include "tessarin/optics/design.h"
#include "tessarin/simulation/grid.h"
#include "tessarin/simulation/planar_mask.h"
#include "tessarin/simulation/radial_field.h"
#include "tessarin/simulation/radial_mask.h"
#include "tessarin/simulation/simulate.h"

namespace {

using namespace tessarin;
using namespace tessarin::simulation;
constexpr double Pi = std::numbers::pi;

optics::TPlate Plate(double wavelength, double focalLength, int64_t zones, double pitch,
                     int64_t frame = 0, optics::TFormula formula = optics::fmExact) {
  optics::TPhysicalDesign design;
  design.Wavelength = wavelength;
  design.FocalLength = focalLength;
  design.Pitch = pitch;
  design.Formula = formula;
  design.Zones = zones;
  return frame > 0 ? optics::MakePlate(design, frame, frame) : optics::MakePlate(design);
}

// The part of a disc of radius r beyond a chord at distance d from its centre.
double Segment(double r, double d) {
  return r * r * std::acos(d / r) - d * std::sqrt(r * r - d * d);
}

TEST(PlanarMask, DiscInRectangleAndCircleShareFollowTheirClosedForms) {
  struct TCase {
    const char* Name;
    double Radius;
    TClipRectangle Rectangle;
    double Area;
    double Share;  // of the circle of that radius
  };
  const double r = 1.2;
  const TCase cases[] = {
      {"disc inside", 1, {-2, 2, -2, 2}, Pi, 1},
      {"half plane", 1, {0, 2, -2, 2}, Pi / 2, 0.5},
      {"quadrant", 1, {0, 2, 0, 2}, Pi / 4, 0.25},
      {"square inside the disc", 2, {-1, 1, -1, 1}, 4, 0},
      {"one chord", 1, {-0.5, 2, -2, 2}, Pi - Segment(1, 0.5), 1 - std::acos(0.5) / Pi},
      {"square cutting the disc",
       r,
       {-1, 1, -1, 1},
       Pi * r * r - 4 * Segment(r, 1),
       1 - 4 * std::acos(1 / r) / Pi},
      {"rectangle off centre",
       1,
       {-0.5, 0.8, -0.9, 2},
       // Three segments that do not meet: the rectangle's corners lie outside the circle.
       Pi - Segment(1, 0.5) - Segment(1, 0.8) - Segment(1, 0.9),
       1 - (std::acos(0.5) + std::acos(0.8) + std::acos(0.9)) / Pi},
      // Rectangles that do not hold the centre, as a part drawn off the axis: the circle of
      // radius 2 beyond x = 1 keeps |θ| < acos(1/2); the unit circle within x, y ≥ 1/2 keeps
      // π/6 < θ < π/3, and the disc there is ∫ from 1/2 to √3/2 of √(1 − x²) − 1/2.
      {"beside the centre", 2, {1, 3, -5, 5}, Segment(2, 1), 1.0 / 3},
      {"a corner's quadrant off the centre",
       1,
       {0.5, 2, 0.5, 2},
       (std::sqrt(0.75) * 0.5 + std::asin(std::sqrt(0.75))) / 2 -
           (0.5 * std::sqrt(0.75) + std::asin(0.5)) / 2 - 0.5 * (std::sqrt(0.75) - 0.5),
       1.0 / 12},
      {"corner inside the disc",
       1,
       {-2, 0.6, -2, 0.6},
       // Two segments that overlap beyond the corner (0.6, 0.6): that piece is
       // ∫ from 0.6 to 0.8 of √(1 − x²) − 0.6, with ∫√(1 − x²) = (x √(1 − x²) + asin x) ÷ 2; on the
       // circle, arcs of 2 acos 0.6 each that overlap by 2 acos 0.6 − π/2.
       Pi - 2 * Segment(1, 0.6) + (0.8 * 0.6 + std::asin(0.8)) / 2 -
           (0.6 * 0.8 + std::asin(0.6)) / 2 - 0.6 * 0.2,
       1 - (2 * std::acos(0.6) + Pi / 2) / (2 * Pi)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_NEAR(DiscInRectangle(c.Radius, c.Rectangle), c.Area, 1e-12);
    EXPECT_NEAR(detail::CircleShareIn(c.Radius, c.Rectangle), c.Share, 1e-14);
  }
  // Past a corner, arcs beyond two sides overlap: the share of a circle through the corners of
  // a square about its centre is 0, and half-way to them what the four arcs leave.
  EXPECT_NEAR(detail::CircleShareIn(std::sqrt(2.0), {-1, 1, -1, 1}), 0, 1e-7);
  const TClipRectangle corner{-1, 1, -1, 1};
  const double rho = 1.3;  // beyond the corner of neither: arcs of 2 acos(1/ρ) < π/2 each
  EXPECT_NEAR(detail::CircleShareIn(rho, corner), 1 - 4 * std::acos(1 / rho) / Pi, 1e-14);
}

TEST(PlanarMask, IsThePlateAsTheWritersDrawIt) {
  const double pitch = 1e-6;
  // In its own frame the plate is its rings, with radial symmetry.
  const optics::TPlate own = Plate(633e-9, 0.05, 20, pitch);
  const TPlanarMask round = PlanarMask(own);
  EXPECT_TRUE(round.Radial());
  const TRadialMask drawn = DrawnMask(own).Mask;
  ASSERT_EQ(round.Rings.Annuli.size(), drawn.Annuli.size());
  double area = 0;
  for (size_t i = 0; i < drawn.Annuli.size(); ++i) {
    EXPECT_NEAR(round.Rings.Annuli[i].Inner, drawn.Annuli[i].Inner, 1e-18);
    EXPECT_NEAR(round.Rings.Annuli[i].Outer, drawn.Annuli[i].Outer, 1e-18);
    area += Pi * (std::pow(drawn.Annuli[i].Outer, 2) - std::pow(drawn.Annuli[i].Inner, 2));
  }
  EXPECT_NEAR(round.ClearArea() / area, 1, 1e-12);

  // Cropped by an odd and by an even frame: the frame's edges are its pixels' edges about the
  // middle of pixel (W div 2, H div 2), the rings reach its farthest corner.
  struct TCase {
    int64_t Width, Height;
    TClipRectangle Frame;
  };
  const TCase cases[] = {
      {101, 121, {-50.5 * pitch, 50.5 * pitch, -60.5 * pitch, 60.5 * pitch}},
      {100, 100, {-50.5 * pitch, 49.5 * pitch, -49.5 * pitch, 50.5 * pitch}},
  };
  for (const TCase& c : cases) {
    const TPlanarMask cut = PlanarMask(optics::MakePlate(own.Design, c.Width, c.Height));
    EXPECT_FALSE(cut.Radial());
    EXPECT_NEAR(cut.Frame.Left, c.Frame.Left, 1e-15);
    EXPECT_NEAR(cut.Frame.Right, c.Frame.Right, 1e-15);
    EXPECT_NEAR(cut.Frame.Bottom, c.Frame.Bottom, 1e-15);
    EXPECT_NEAR(cut.Frame.Top, c.Frame.Top, 1e-15);
    const double corner =
        std::hypot(std::max(-c.Frame.Left, c.Frame.Right), std::max(-c.Frame.Bottom, c.Frame.Top));
    EXPECT_NEAR(cut.Rings.ApertureRadius(), corner, 1e-15);
  }
}

// The grid's choices: the spacing from the narrowest zone drawn, the window twice the clear
// area's extent, and a refusal that names the grid beyond the limit of memory.
TEST(GridPlan, ResolvesTheNarrowestZoneAndRefusesBeyondTheMemory) {
  const optics::TPlate plate = Plate(633e-9, 0.05, 60, 1e-6, 1501);
  const TPlanarMask mask = PlanarMask(plate);
  const TGridPlan plan = PlanGrid(mask, 633e-9, 0.05);
  // The narrowest zone is the last whole one before the frame's corner: λ f ÷ 2ρ at the corner
  // to a few per cent.
  const double corner = mask.Rings.ApertureRadius();
  EXPECT_NEAR(plan.ZoneWidth / (633e-9 * 0.05 / (2 * corner)), 1, 0.05);
  EXPECT_DOUBLE_EQ(plan.Spacing, plan.ZoneWidth / 3);
  EXPECT_DOUBLE_EQ(plan.Band, 633e-9 / (2 * plan.Spacing));
  // Copies a window apart send the band's steepest waves past the focal spot at f.
  const double sine = plan.Band;
  EXPECT_GE(plan.Window - 750.5e-6, 0.05 * sine / std::sqrt(1 - sine * sine));
  EXPECT_GE(plan.Window, 4 * 750.5e-6);
  EXPECT_EQ(plan.Bytes, 16 * plan.Samples * plan.Samples);
  EXPECT_THROW(PlanGrid(mask, 633e-9, 0.05, 3, plan.Bytes - 1), EGridTooLarge);
  EXPECT_NO_THROW(PlanGrid(mask, 633e-9, 0.05, 3, plan.Bytes));
  EXPECT_THROW(PlanGrid(mask, 0, 0.05), ESimulationError);
}

// A round plate forced onto the grid: the same axis (the closed forms), and a spot, efficiency
// and encircled power that agree with the rings' Hankel integral within the grid's error: 0.5 %
// at a small NA; 1 % at NA 0.6, where the grid's band reaches grazing waves, which no window
// holds back wholly, and the rings' focal plane has an expansion error of its own.
TEST(SimulateGrid, RoundPlateAgreesWithTheRings) {
  struct TCase {
    const char* Name;
    optics::TPlate Plate;
    double Tolerance;
  };
  const TCase cases[] = {
      {"visible, 60 zones", Plate(633e-9, 0.05, 60, 1e-6), 0.005},
      {"green paraxial, 40 zones", Plate(532e-9, 0.5, 40, 1e-6, 0, optics::fmParaxial), 0.005},
      {"30 GHz, 12 zones, NA 0.6", Plate(0.01, 0.1, 12, 1e-3), 0.01},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const double lambda = c.Plate.Design.Wavelength;
    const double f = c.Plate.Design.FocalLength;
    const TSimulation rings = Simulate(DrawnMask(c.Plate).Mask, lambda, f);
    const TPlanarMask mask = PlanarMask(c.Plate);
    const TSimulation grid = SimulateGrid(mask, lambda, f, PlanGrid(mask, lambda, f));
    ASSERT_TRUE(grid.Grid && grid.Fwhm && grid.FirstZero && rings.Fwhm && rings.FirstZero);
    // The golden sections of two sums of the same closed forms, whose radii passed through the
    // writers' millimetres, end within their tolerance of 1e-9 f each.
    EXPECT_NEAR(grid.BestFocus / rings.BestFocus, 1, 3e-9);
    EXPECT_NEAR(grid.PeakIntensity / rings.PeakIntensity, 1, 1e-9);
    EXPECT_NEAR(grid.NumericalAperture / rings.NumericalAperture, 1, 1e-9);
    const double tolerance = c.Tolerance;
    EXPECT_NEAR(*grid.Fwhm / *rings.Fwhm, 1, tolerance);
    EXPECT_NEAR(*grid.FirstZero / *rings.FirstZero, 1, tolerance);
    EXPECT_NEAR(grid.FirstOrderEfficiency / rings.FirstOrderEfficiency, 1, tolerance);
    EXPECT_NEAR(grid.EncircledReach / rings.EncircledReach, 1, 2 * tolerance);
    // The grid's own figures of its error, and its spot alike along the sides and diagonals.
    EXPECT_LT(std::fabs(grid.Grid->AreaError), 1e-4);
    EXPECT_LT(std::fabs(grid.Grid->AxisError), tolerance);
    ASSERT_TRUE(grid.Grid->FwhmAlongSides && grid.Grid->FwhmAlongDiagonals);
    EXPECT_NEAR(*grid.Grid->FwhmAlongDiagonals / *grid.Grid->FwhmAlongSides, 1, tolerance);
  }
}

// A plate cropped by a square frame well inside its aperture is, in its first order, a square
// lens of side 2s: an on-axis peak (4 s² ÷ λ f)² ÷ π², a spot sinc²(k s x ÷ f) sinc²(k s y ÷ f)
// whose first zero lies at λ f ÷ 2s along the sides and √2 times that along the diagonals, and
// (4/π)² the peak of the plate cut to its inscribed circle.
TEST(SimulateGrid, SquareCropFocusesAsASquareLens) {
  const double lambda = 633e-9;
  const double f = 0.05;
  const optics::TPlate plate = Plate(lambda, f, 400, 1e-6, 2001);
  const TPlanarMask mask = PlanarMask(plate);
  ASSERT_FALSE(mask.Radial());
  const double s = 1000.5e-6;
  const TSimulation grid = SimulateGrid(mask, lambda, f, PlanGrid(mask, lambda, f));
  const TSimulation circle = Simulate(DrawnMask(plate).Mask, lambda, f);
  ASSERT_TRUE(grid.Grid);
  const TGridFigures& g = *grid.Grid;

  // The half-width u of sinc(u)^p = 1/2 by bisection, for the FWHM along a side (p = 2) and
  // along a diagonal, where both factors fall at once (p = 4, u along each axis).
  auto half = [](int p) {
    double low = 0.1;
    double high = 3;
    while (high - low > 1e-12) {
      const double mid = (low + high) / 2;
      (std::pow(std::sin(mid) / mid, p) > 0.5 ? low : high) = mid;
    }
    return low;
  };
  const double scale = lambda * f / (2 * Pi * s);  // x per unit of u = k s x ÷ f
  struct TFigure {
    const char* Name;
    std::optional<double> Value;
    double Expected;
  };
  const TFigure figures[] = {
      {"first zero along the sides", g.FirstZeroAlongSides, lambda * f / (2 * s)},
      {"first zero along the diagonals", g.FirstZeroAlongDiagonals,
       std::sqrt(2.0) * lambda * f / (2 * s)},
      {"FWHM along the sides", g.FwhmAlongSides, 2 * half(2) * scale},
      {"FWHM along the diagonals", g.FwhmAlongDiagonals, 2 * std::sqrt(2.0) * half(4) * scale},
      {"peak", grid.PeakIntensity, std::pow(4 * s * s / (lambda * f), 2) / (Pi * Pi)},
      {"peak over the inscribed circle's", grid.PeakIntensity / circle.PeakIntensity,
       16 / (Pi * Pi)},
  };
  for (const TFigure& figure : figures) {
    ASSERT_TRUE(figure.Value) << figure.Name;
    EXPECT_NEAR(*figure.Value / figure.Expected, 1, 0.03) << figure.Name;
  }
  EXPECT_NEAR(g.NaAlongDiagonals / g.NaAlongSides, std::sqrt(2.0), 1e-3);
  EXPECT_LT(std::fabs(g.AxisError), 5e-3);
}

// Bars as the writers draw them: each the half-strip |p·n| ≤ h, p·d ≥ 0 about its ray. The
// share of a circle they cover, counted point by point on the circle against that definition,
// and their area on the grid, whose rows sample them, against the closed form.
TEST(PlanarMask, BarsCoverTheirHalfStrips) {
  struct TCase {
    std::int64_t Count;
    double HalfWidth;
  };
  const TCase cases[] = {{2, 0.1}, {3, 0.05}, {4, 0.2}, {12, 0.01}};
  for (const TCase& c : cases) {
    const TBars bars{c.Count, c.HalfWidth, false, 0};
    for (const double rho : {0.5 * bars.Meet(), 1.01 * bars.Meet(), 0.3, 1.0}) {
      SCOPED_TRACE(std::to_string(c.Count) + " bars at " + std::to_string(rho));
      constexpr int Points = 200000;
      int covered = 0;
      for (int i = 0; i < Points; ++i) {
        const double theta = 2 * Pi * (i + 0.5) / Points;
        const double x = rho * std::cos(theta);
        const double y = rho * std::sin(theta);
        bool in = false;
        for (std::int64_t k = 0; k < c.Count && !in; ++k) {
          const double angle = 2 * Pi * static_cast<double>(k) / static_cast<double>(c.Count);
          const double along = x * std::cos(angle) + y * std::sin(angle);
          const double across = -x * std::sin(angle) + y * std::cos(angle);
          in = along >= 0 && std::fabs(across) <= c.HalfWidth;
        }
        covered += in ? 1 : 0;
      }
      EXPECT_NEAR(bars.Share(rho), static_cast<double>(covered) / Points, 2e-5);
    }
  }
}

optics::TPlate WithStruts(optics::TPlate plate, std::int64_t count, double width, bool clear) {
  plate.Design.Struts = count;
  plate.Design.StrutWidth = width;
  plate.Design.StrutsAcrossOpaque = clear;
  return plate;
}

// Bars over the clear zones, or clear bars over the opaque ones, take no part in the first
// order: its amplitude at the focus is that of the zones outside the bars, 1 − s of the bare
// plate's, s the bars' share of the plate's area (the first-order term of the zones'
// transmission in ρ², 1/π, integrated over the area the bars leave), and the peak falls to
// (1 − s)². That holds as the zones grow many; the other orders' light at the focus, which the
// bars change too, leaves a remainder that falls as 1/N (measured on the exact axis: 0.8 % of
// the peak at 40 zones, 0.2 % at 160, 0.11 % at 300, for 2 bars of 3.4 % of the area). The
// power within the first zero follows (1 − s)² less closely, the bars' own pattern reshaping
// the spot's edge: within 2.5 % here.
TEST(SimulateGrid, StrutsTakeTheirShareOfTheFirstOrder) {
  const double lambda = 633e-9;
  const double f = 0.05;
  const optics::TPlate bare = Plate(lambda, f, 40, 1e-6);
  const TSimulation plain = Simulate(DrawnMask(bare).Mask, lambda, f);
  struct TCase {
    std::int64_t Count;
    double Width;
    bool Clear;
  };
  const TCase cases[] = {{4, 20e-6, false}, {3, 30e-6, true}, {12, 10e-6, false}, {2, 60e-6, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Count) + (c.Clear ? " clear bars" : " opaque bars"));
    const TPlanarMask mask = PlanarMask(WithStruts(bare, c.Count, c.Width, c.Clear));
    ASSERT_TRUE(mask.Bars);
    EXPECT_FALSE(mask.Radial());
    const TSimulation grid = SimulateGrid(mask, lambda, f, PlanGrid(mask, lambda, f));
    ASSERT_TRUE(grid.Grid);
    const double a = *bare.ApertureRadius;
    const double s = optics::StrutAreaWithin(c.Count, c.Width / 2, a) / (Pi * a * a);
    const double open = (1 - s) * (1 - s);
    EXPECT_NEAR(grid.PeakIntensity / plain.PeakIntensity / open, 1, 0.01);
    EXPECT_NEAR(grid.FirstOrderEfficiency / plain.FirstOrderEfficiency / open, 1, 0.025);
    // The rows take the bars' width exactly where they run along x, so the sampled area is the
    // closed form's to the rounding of the rings' edges.
    EXPECT_LT(std::fabs(grid.Grid->AreaError), 3e-5);
    EXPECT_LT(std::fabs(grid.Grid->AxisError), 3e-3);
  }
}

// A part of a plate drawn off its axis: the grid about the part's middle, the focus on the
// axis, where the part of a square 2s across focuses as a square lens would (its first zero at
// λ f ÷ 2s along the sides, its peak (4 s² ÷ λ f)² ÷ π²), and the grid's intensity there is
// the exact axis's.
TEST(SimulateGrid, APartFocusesOnTheAxis) {
  const double lambda = 633e-9;
  const double f = 0.05;
  optics::TPlate plate = Plate(lambda, f, 400, 1e-6, 601);
  plate.Axis = std::array{0.8e-3, 0.5e-3};
  const TPlanarMask mask = PlanarMask(plate);
  EXPECT_FALSE(mask.HoldsAxis());
  const TGridPlan plan = PlanGrid(mask, lambda, f);
  EXPECT_NEAR(plan.CentreX, -0.8e-3, 1e-12);
  EXPECT_NEAR(plan.CentreY, -0.5e-3, 1e-12);
  const TSimulation grid = SimulateGrid(mask, lambda, f, plan);
  ASSERT_TRUE(grid.Grid && grid.Grid->FirstZeroAlongSides);
  const double s = 300.5e-6;
  EXPECT_NEAR(*grid.Grid->FirstZeroAlongSides / (lambda * f / (2 * s)), 1, 0.03);
  EXPECT_NEAR(grid.PeakIntensity / (std::pow(4 * s * s / (lambda * f), 2) / (Pi * Pi)), 1, 0.03);
  EXPECT_NEAR(grid.Grid->ReachAlongSides, s, 1e-12);
  EXPECT_LT(std::fabs(grid.Grid->AreaError), 1e-5);
  EXPECT_LT(std::fabs(grid.Grid->AxisError), 3e-3);

  // Struts on a part, cut by its frame: a bar along −x across the part and one at 240° through
  // its corner. The rows' area against the bars' closed form within the rectangle, and the
  // grid's axis against the exact one, whose circles meet the bars' arcs with the part's (the
  // bare part's grid is off by 3.2e-3 there: the bars add nothing to it).
  plate.Axis = std::array{0.35e-3, 0.1e-3};
  for (const bool clear : {false, true}) {
    for (const std::int64_t count : {std::int64_t{3}, std::int64_t{4}}) {
      SCOPED_TRACE(std::to_string(count) + (clear ? " clear bars" : " opaque bars"));
      const TPlanarMask barred = PlanarMask(WithStruts(plate, count, 30e-6, clear));
      ASSERT_TRUE(barred.Bars);
      EXPECT_FALSE(barred.HoldsAxis());
      const TSimulation cut = SimulateGrid(barred, lambda, f, PlanGrid(barred, lambda, f));
      ASSERT_TRUE(cut.Grid);
      EXPECT_LT(std::fabs(cut.Grid->AreaError), 1e-5);
      EXPECT_LT(std::fabs(cut.Grid->AxisError), 5e-3);
    }
  }
}

}  // namespace
