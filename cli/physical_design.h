#pragma once

// The plate at physical scale that the options describe: wavelength (or frequency or energy),
// focal length, pixel pitch (or dpi), and its extent.
#include <optional>

#include "options.h"
#include "tessarin/optics/design.h"

namespace tessarin::cli {

// A length with its unit that must be above 0, read for the option `name`. Raises EUsageError.
double PositiveLength(const std::string& text, const char* name);

// The physical options against each other and against the pixel rules: one of each group,
// what needs --focal-length, what --focal-length needs. Raises EUsageError.
void CheckPhysicalOptions(const TOptions& options);

// The distance between pixel centres in metres from --pitch or --dpi, when one was given.
std::optional<double> PixelPitchOf(const TOptions& options);

// With --focal-length, the plate placed in its frame: --size (or --width and --height) when
// given or when the plate has no extent, else the frame that just holds it. Raises EUsageError
// for a value that makes no plate; a plate or phase whose zone boundaries cannot be counted is
// refused here when the report or the zone table will count them.
std::optional<optics::TPlate> DesignPlate(const TOptions& options, std::optional<double> pitch);

}  // namespace tessarin::cli
