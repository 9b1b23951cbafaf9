#pragma once

// The picture the options ask for, and the options that make it again.
#include <string>
#include <vector>

#include "options.h"
#include "tessarin/synthesis/pattern.h"
#include "tessarin/vector/writers.h"

namespace tessarin::cli {

// The picture the options ask for; with none of the frame, centre, phase, depth, filter and
// fade options it is the picture of Settings, bit for bit. A physical plate (once ParseOptions
// has designed it) gives its own frame, centre, scale, aperture and phase.
synthesis::TZonePlatePattern PatternOf(const TOptions& options);

// The pattern of the second field of every interlaced frame: half a phase step after the first.
synthesis::TZonePlatePattern SecondFieldOf(const synthesis::TZonePlatePattern& pattern);

// The bits of a greyscale level: the --pixel-format's when given, else --depth's.
int DepthOf(const TOptions& options);

// The levels the options ask for: the format, depth, range, amplitude and offset of a pattern.
void SetLevels(const TOptions& options, synthesis::TZonePlatePattern& pattern);

// The options of a command line that makes the same pictures (threads, output and quiet
// aside), every setting written out, the compression of a PNG or TIFF file among them:
// recorded in the files that hold text.
std::string SettingsLine(const TOptions& options);

// "tessarin-render" and the arguments as given, each quoted where it needs it, so that the line
// pasted into bash (or any shell of POSIX.1-2024) runs the same command: 'single quotes', or
// $'...' with \xHH escapes for control characters, and with `ascii` for every byte beyond ASCII
// too (else valid UTF-8 stays as it is).
std::string CommandLine(const std::vector<std::string>& args, bool ascii);

// What a vector file records of its making: the command line and the design report's lines.
vector::TDesignRecord DesignRecordOf(const TOptions& options);

}  // namespace tessarin::cli
