// Times the simulation of a two-tone plate of 1000 zones (633 nm, f = 50 mm, NA 0.11): the
// goal is the whole job of --simulate (the axial curve, the best focus and the orders, the focal
// profile and its figures, both CSV files and both plots) under a second. Then the same plate
// cropped by a frame of 3271 x 3271 pixels of 1 µm, which puts it on a grid of 4096 x 4096
// samples: the goal is its simulation within a few seconds (5 s). Then a plate of 158 zones with
// four opaque struts of 20 µm, whose bars put it on the grid, also 4096 x 4096, to the same
// goal.
//   build/bench/tessarin-simulation-bench [threads]   (default: one per processor core)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tessarin/optics/design.h"
#include "tessarin/simulation/grid.h"
#include "tessarin/simulation/planar_mask.h"
#include "tessarin/simulation/plot.h"
#include "tessarin/simulation/radial_mask.h"
#include "tessarin/simulation/simulate.h"
#include "tessarin/simulation/tables.h"
#include "timing.h"

int main(int argc, char** argv) {
  using namespace tessarin;
  const int threads = argc > 1 ? std::atoi(argv[1]) : 0;
  optics::TPhysicalDesign design;
  design.Wavelength = 633e-9;
  design.FocalLength = 0.05;
  design.Pitch = 1e-6;
  design.Zones = 1000;
  const optics::TPlate plate = optics::MakePlate(design);
  simulation::TSimulation result;
  const simulation::TDrawnMask drawn = simulation::DrawnMask(plate);
  const double simulate = bench::Best(3, [&] {
    result = simulation::Simulate(drawn.Mask, design.Wavelength, design.FocalLength, threads);
  });
  size_t bytes = 0;
  const double whole = bench::Best(3, [&] {
    const simulation::TDrawnMask mask = simulation::DrawnMask(plate);
    const simulation::TSimulation s =
        simulation::Simulate(mask.Mask, design.Wavelength, design.FocalLength, threads);
    std::ostringstream axial, focal, svg, png;
    simulation::WriteAxialCsv(axial, s);
    simulation::WriteFocalCsv(focal, s);
    simulation::WritePlotSvg(svg, s, mask.Mask);
    simulation::WritePlotPng(png, s, mask.Mask);
    bytes = axial.str().size() + focal.str().size() + svg.str().size() + png.str().size();
  });
  std::printf(
      "1000-zone plate, 633 nm, f = 50 mm: %zu axial samples, %zu focal samples, %zu "
      "quadrature nodes\n",
      result.Axial.size(), result.Focal.size(), result.QuadratureNodes);
  std::printf("simulation %.3f s; with both CSV files and both plots %.3f s (%zu bytes)\n",
              simulate, whole, bytes);
  const bool met = whole < 1;
  std::printf("goal (the whole job < 1 s): %s\n", met ? "met" : "NOT met");

  const simulation::TPlanarMask cropped =
      simulation::PlanarMask(optics::MakePlate(design, 3271, 3271));
  simulation::TGridPlan plan;
  simulation::TSimulation grid;
  const double onGrid = bench::Best(3, [&] {
    plan = simulation::PlanGrid(cropped, design.Wavelength, design.FocalLength);
    grid = simulation::SimulateGrid(cropped, design.Wavelength, design.FocalLength, plan, threads);
  });
  std::printf(
      "cropped to 3271 x 3271 pixels of 1 µm: a grid of %zu x %zu samples (%.0f MB), %zu axial "
      "samples; simulation %.3f s\n",
      plan.Samples, plan.Samples, static_cast<double>(plan.Bytes) / 1e6, grid.Axial.size(),
      onGrid);
  const bool gridMet = onGrid < 5;
  std::printf("goal (a 4096 x 4096 grid < 5 s): %s\n", gridMet ? "met" : "NOT met");

  optics::TPhysicalDesign barred = design;
  barred.Zones = 158;
  barred.Struts = 4;
  barred.StrutWidth = 20e-6;
  const simulation::TPlanarMask struts = simulation::PlanarMask(optics::MakePlate(barred));
  simulation::TGridPlan strutsPlan;
  const double withStruts = bench::Best(3, [&] {
    strutsPlan = simulation::PlanGrid(struts, design.Wavelength, design.FocalLength);
    grid = simulation::SimulateGrid(struts, design.Wavelength, design.FocalLength, strutsPlan,
                                    threads);
  });
  std::printf(
      "158 zones with 4 struts of 20 µm: a grid of %zu x %zu samples (%.0f MB), %zu axial "
      "samples; simulation %.3f s\n",
      strutsPlan.Samples, strutsPlan.Samples, static_cast<double>(strutsPlan.Bytes) / 1e6,
      grid.Axial.size(), withStruts);
  const bool strutsMet = withStruts < 5;
  std::printf("goal (with struts, a 4096 x 4096 grid < 5 s): %s\n", strutsMet ? "met" : "NOT met");
  return met && gridMet && strutsMet ? 0 : 1;
}
