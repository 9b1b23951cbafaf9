#pragma once

// Options that do not go together, each refused with the line that names them.
#include "options.h"

namespace tessarin::cli {

// The pixel rules' options against each other and against the output: the frame given twice,
// a depth, filter or fade that the format cannot take, frames against the output name,
// options for an output that is not there. Raises EUsageError.
void CheckOptionPairs(const TOptions& options);

// The zone table against the picture's output: not both to standard output, not one file.
void CheckZoneTableTarget(const TOptions& options);

// The names of the simulation's files from its prefix: PREFIX-axial.csv, PREFIX-focal.csv,
// PREFIX.svg, PREFIX.png.
std::vector<std::string> SimulationFileNames(const std::string& prefix);

// The simulation against the others: a prefix that names files, none of them the picture's or
// the zone table's, and a picture (when one is written) of the two-tone zones it simulates.
void CheckSimulationTarget(const TOptions& options);

}  // namespace tessarin::cli
