#pragma once

#include "options.h"

namespace tessarin::cli {

// Runs what the physical and vector options ask for when no raster picture is written: the
// vector mask, the zone table and the design report. Returns the exit status. A mask that
// cannot be drawn as asked (a tolerance too fine, a plate beyond the format's coordinates)
// raises EUsageError, a mistake in the arguments, and leaves no file behind. File failures
// raise EFileError.
int RunPhysical(const TOptions& options);

}  // namespace tessarin::cli
