#pragma once

// The simulation of a plate at physical scale: its four files and its block of the report.
#include <memory>
#include <string>
#include <vector>

#include "options.h"
#include "tessarin/synthesis/output_file.h"

namespace tessarin::cli {

// The simulation's files written whole but not yet in place, and its lines for the report.
struct TPreparedSimulation {
  std::vector<std::unique_ptr<synthesis::TOutputFile>> Files;
  std::vector<std::string> Lines;
};

// Raises EFileError, before any work, when a file of the simulation cannot be written.
void CheckSimulationFiles(const TOptions& options);

// Raises EUsageError, before any work, when the mask needs a grid beyond the limit of memory,
// or when --simulate-method radial is asked of bars or of a part drawn off the axis.
void CheckSimulationGrid(const TOptions& options);

// Simulates the plate as drawn and writes its files, none in place yet; nothing when no
// simulation is asked for. Made before the picture and committed after it, as the zone table.
TPreparedSimulation PrepareSimulation(const TOptions& options);

// Puts the prepared files in place; a failure says what the run had written already.
void CommitSimulation(TPreparedSimulation& simulation);

// Prints the simulated block on the run's console: after the report with --report, else
// unless --quiet.
void PrintSimulation(const TOptions& options, const TPreparedSimulation& simulation);

}  // namespace tessarin::cli
