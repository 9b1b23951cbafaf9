#include "simulation_output.h"

#include <unistd.h>

#include <cstdio>

#include "console.h"
#include "option_pairs.h"
#include "run_record.h"
#include "stream_file.h"
#include "tessarin/optics/units.h"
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

TPreparedSimulation PrepareSimulation(const TOptions& options) {
  TPreparedSimulation prepared;
  const TPhysicalOptions& p = options.Physical;
  if (!p.Simulate || !p.Plate) return prepared;
  const simulation::TDrawnMask drawn = simulation::DrawnMask(*p.Plate);
  simulation::TSimulation result;
  // Progress on a terminal, as the picture's: a plate of many thousand zones takes seconds.
  const bool showProgress = !options.Quiet && ::isatty(STDERR_FILENO);
  try {
    result = simulation::Simulate(drawn.Mask, p.Plate->Design.Wavelength,
                                  p.Plate->Design.FocalLength, options.Threads,
                                  showProgress ? DrawProgress : simulation::TSimulationProgress{});
    if (showProgress) std::fputc('\n', stderr);
  } catch (const simulation::ESimulationError& e) {
    // Only the simulation finds that the mask as asked cannot focus anything.
    throw EUsageError(std::string("--simulate: ") + e.what());
  }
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
    auto file =
        PrepareFile(names[i], [&](std::ostream& out) { writers[i](out, result, drawn.Mask); });
    if (file) prepared.Files.push_back(std::move(file));
  }
  const optics::TScaledLength radius = optics::ScaleLength(drawn.Radius);
  char mask[160];
  std::snprintf(
      mask, sizeof mask, "  mask: the zones within a radius of %.6g %s%s", radius.Value,
      radius.Unit,
      drawn.FrameBeyond ? ", the frame's inscribed circle (the frame beyond is left out)" : "");
  prepared.Lines = simulation::SimulationReport(result);
  prepared.Lines.insert(prepared.Lines.begin() + 1, mask);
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
