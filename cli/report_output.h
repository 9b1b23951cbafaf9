#pragma once

// The zone table and the design report of a plate at physical scale.
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"

namespace tessarin::cli {

// Where the console lines of a run go: standard output, or standard error when a file (the
// picture or the zone table) goes to standard output.
FILE* ConsoleOf(const TOptions& options);

// Writes the zone table when asked, then prints the report when asked, with `extra` lines
// after it (a vector file's counts), on the run's console.
void WriteZoneTableAndReport(const TOptions& options, const std::vector<std::string>& extra = {});

}  // namespace tessarin::cli
