#include "simulation_output.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "console.h"
#include "option_pairs.h"
#include "run_record.h"
#include "stream_file.h"
#include "tessarin/optics/units.h"
#include "tessarin/simulation/grid.h"
#include "tessarin/simulation/planar_mask.h"
#include "tessarin/simulation/plot.h"
#include "tessarin/simulation/radial_mask.h"
#include "tessarin/simulation/simulate.h"
#include "tessarin/simulation/tables.h"
#include "tessarin/synthesis/errors.h"
#include "usage_error.h"

namespace tessarin::cli {

void CheckSimulationFiles(const TOptions& options) {
  const auto& prefix = options.Physical.Simulate;
  if (!prefix) return;
  for (const std::string& name : SimulationFileNames(*prefix)) synthesis::TOutputFile::Check(name);
}

namespace {

void DrawProgress(int percent) {
  constexpr int Width = 40;
  const int filled = percent * Width / 100;
  std::fprintf(stderr, "\rSimulating [%s%s] %3d%%",
               std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(Width - filled), ' ').c_str(), percent);
  std::fflush(stderr);
}

}  // namespace

namespace {

bool OnGrid(const TOptions& options, const simulation::TPlanarMask& planar) {
  return options.SimulationMethod == TOptions::smGrid ||
         (options.SimulationMethod == TOptions::smAuto && !planar.Radial());
}

simulation::TGridPlan PlanOrRefuse(const TOptions& options, const simulation::TPlanarMask& planar) {
  const TPhysicalOptions& p = options.Physical;
  try {
    return simulation::PlanGrid(planar, p.Plate->Design.Wavelength, p.Plate->Design.FocalLength);
  } catch (const simulation::EGridTooLarge& e) {
    // The ways out: what makes the grid smaller, and the rings where they can stand for it.
    std::string wayOut =
        "; draw fewer zones or a smaller frame, or give --simulate-method radial "
        "for the frame's inscribed circle alone";
    if (p.Struts) wayOut = "; draw fewer zones (the struts are simulated on the grid alone)";
    if (!planar.HoldsAxis()) {
      // The window reaches from the part to its focus on the axis, and the zones there are
      // the narrowest: the axis's distance is the first cost.
      const simulation::TClipRectangle box = planar.OutlineBox();
      const optics::TScaledLength away =
          optics::ScaleLength(std::hypot((box.Left + box.Right) / 2, (box.Bottom + box.Top) / 2));
      char distance[40];
      std::snprintf(distance, sizeof distance, "%.4g %s", away.Value, away.Unit);
      wayOut = std::string("; the grid must reach the focus on the axis, ") + distance +
               " from the part's middle: draw a smaller part nearer the axis (" +
               (p.OffAxis ? "--off-axis, " : "") +
               (p.Aperture ? "--aperture" : "--size, --width or --height") + ")";
    }
    throw EUsageError(std::string("--simulate: ") + e.what() + wayOut);
  } catch (const simulation::ESimulationError& e) {
    throw EUsageError(std::string("--simulate: ") + e.what());
  }
}

}  // namespace

void CheckSimulationGrid(const TOptions& options) {
  const TPhysicalOptions& p = options.Physical;
  if (!p.Simulate || !p.Plate) return;
  const simulation::TPlanarMask planar = simulation::PlanarMask(*p.Plate);
  if (options.SimulationMethod == TOptions::smRadial) {
    // The rings stand for a plate about its axis that a frame cuts, not for bars or a part.
    if (planar.Bars) {
      throw EUsageError(
          "--simulate-method radial cannot take --struts: the bars break the plate's radial "
          "symmetry; give grid or auto");
    }
    if (optics::DrawsPart(*p.Plate) && !planar.Radial()) {
      throw EUsageError(p.OffAxis ? "--simulate-method radial cannot take --off-axis: a part "
                                    "drawn off the axis has no rings about it; give grid or auto"
                                  : "--simulate-method radial cannot take --aperture: the "
                                    "window's part of the plate is simulated on the grid; give "
                                    "grid or auto");
    }
  }
  if (OnGrid(options, planar)) static_cast<void>(PlanOrRefuse(options, planar));
}

namespace {

// The rings' closed forms within the largest circle that the drawing holds as a whole.
simulation::TSimulation SimulateRadial(const TOptions& options, const simulation::TDrawnMask& drawn,
                                       const simulation::TSimulationProgress& progress,
                                       std::string& maskLine) {
  const optics::TPhysicalDesign& design = options.Physical.Plate->Design;
  const optics::TScaledLength radius = optics::ScaleLength(drawn.Radius);
  char line[160];
  std::snprintf(
      line, sizeof line, "  mask: the zones within a radius of %.6g %s%s", radius.Value,
      radius.Unit,
      drawn.FrameBeyond ? ", the frame's inscribed circle (the frame beyond is left out)" : "");
  maskLine = line;
  return simulation::Simulate(drawn.Mask, design.Wavelength, design.FocalLength, options.Threads,
                              progress);
}

// The mask as drawn, frame and all, on a grid of samples.
simulation::TSimulation SimulateOnGrid(const TOptions& options,
                                       const simulation::TPlanarMask& planar,
                                       const simulation::TSimulationProgress& progress,
                                       std::string& maskLine) {
  const optics::TPhysicalDesign& design = options.Physical.Plate->Design;
  const simulation::TGridPlan plan = PlanOrRefuse(options, planar);
  auto length = [](double metres) {
    const optics::TScaledLength scaled = optics::ScaleLength(metres);
    char text[40];
    std::snprintf(text, sizeof text, "%.6g %s", scaled.Value, scaled.Unit);
    return std::string(text);
  };
  const simulation::TClipRectangle& frame = planar.Frame;
  std::string what = "the zones as drawn";
  if (planar.Bars) {
    what += " with " + std::to_string(planar.Bars->Count) +
            (planar.Bars->Clear ? " clear struts " : " opaque struts ") +
            length(2 * planar.Bars->HalfWidth) + " wide";
  }
  if (planar.HoldsAxis()) {
    maskLine = "  mask: " + what + ", out to a radius of " + length(planar.Rings.ApertureRadius()) +
               " within the frame of " + length(frame.Right - frame.Left) + " x " +
               length(frame.Top - frame.Bottom) + ", on a grid";
  } else {
    // The part's frame, and where its middle (the grid's) lies from the axis.
    maskLine = "  mask: the part drawn" + what.substr(std::string("the zones as drawn").size()) +
               ", a frame of " + length(frame.Right - frame.Left) + " x " +
               length(frame.Top - frame.Bottom) + " whose zones reach " +
               length(planar.Rings.ApertureRadius()) + " from the axis, on a grid about its " +
               "middle at " + length(plan.CentreX) + ", " + length(plan.CentreY) +
               " from the axis; the focal plane about the axis";
  }
  return simulation::SimulateGrid(planar, design.Wavelength, design.FocalLength, plan,
                                  options.Threads, progress);
}

}  // namespace

TPreparedSimulation PrepareSimulation(const TOptions& options) {
  TPreparedSimulation prepared;
  const TPhysicalOptions& p = options.Physical;
  if (!p.Simulate || !p.Plate) return prepared;
  const simulation::TPlanarMask planar = simulation::PlanarMask(*p.Plate);
  const bool onGrid = OnGrid(options, planar);
  // The rings within the largest circle the drawing holds, for the radial method alone.
  const simulation::TDrawnMask drawn =
      onGrid ? simulation::TDrawnMask{} : simulation::DrawnMask(*p.Plate);
  simulation::TSimulation result;
  std::string maskLine;
  // Progress on a terminal, as the picture's: a plate of many thousand zones takes seconds.
  const bool showProgress = !options.Quiet && ::isatty(STDERR_FILENO);
  const simulation::TSimulationProgress progress =
      showProgress ? DrawProgress : simulation::TSimulationProgress{};
  try {
    result = onGrid ? SimulateOnGrid(options, planar, progress, maskLine)
                    : SimulateRadial(options, drawn, progress, maskLine);
    if (showProgress) std::fputc('\n', stderr);
  } catch (const simulation::ESimulationError& e) {
    // Only the simulation finds that the mask as asked cannot focus anything.
    throw EUsageError(std::string("--simulate: ") + e.what());
  }
  // The plot's cross-section: the rings along a line from the centre, out to the drawing's
  // reach on the grid.
  const simulation::TRadialMask& section = onGrid ? planar.Rings : drawn.Mask;
  const std::vector<std::string> names = SimulationFileNames(*p.Simulate);
  using TWrite =
      void (*)(std::ostream&, const simulation::TSimulation&, const simulation::TRadialMask&);
  const TWrite writers[] = {
      [](std::ostream& out, const simulation::TSimulation& s, const simulation::TRadialMask&) {
        simulation::WriteAxialCsv(out, s);
      },
      [](std::ostream& out, const simulation::TSimulation& s, const simulation::TRadialMask&) {
        simulation::WriteFocalCsv(out, s);
      },
      simulation::WritePlotSvg, simulation::WritePlotPng};
  for (size_t i = 0; i < names.size(); ++i) {
    auto file = PrepareFile(names[i], [&](std::ostream& out) { writers[i](out, result, section); });
    if (file) prepared.Files.push_back(std::move(file));
  }
  prepared.Lines = simulation::SimulationReport(result);
  prepared.Lines.insert(prepared.Lines.begin() + 1, maskLine);
  return prepared;
}

void CommitSimulation(TPreparedSimulation& simulation) {
  for (auto& file : simulation.Files) {
    try {
      file->Commit();
    } catch (const synthesis::EFileError& e) {
      throw synthesis::EFileError(std::string(e.what()) + "; " + WrittenNote());
    }
  }
  simulation.Files.clear();
}

void PrintSimulation(const TOptions& options, const TPreparedSimulation& simulation) {
  if (simulation.Lines.empty() || (options.Quiet && !options.Physical.Report)) return;
  FILE* const console = ConsoleOf(options);
  for (const std::string& line : simulation.Lines) std::fprintf(console, "%s\n", line.c_str());
}

}  // namespace tessarin::cli
