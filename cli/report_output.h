#pragma once

// The zone table and the design report of a plate at physical scale.
#include <memory>
#include <string>
#include <vector>

#include "options.h"
#include "tessarin/synthesis/output_file.h"

namespace tessarin::cli {

// The zone table written whole but not yet in place, or null when none is asked for. It is
// made before the picture and committed after it (CommitZoneTable), so that a table that
// cannot be written leaves the picture's old file alone.
std::unique_ptr<synthesis::TOutputFile> PrepareZoneTable(const TOptions& options);

// Puts the prepared table in place; a failure says what the run had written already.
void CommitZoneTable(std::unique_ptr<synthesis::TOutputFile> table);

// Prints the design report when asked, with `extra` lines after it (a vector file's counts),
// on the run's console; without it, unless --quiet, the report's warnings on standard error.
void PrintReport(const TOptions& options, const std::vector<std::string>& extra = {});

}  // namespace tessarin::cli
