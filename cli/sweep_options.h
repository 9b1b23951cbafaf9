#pragma once

// The general phase on the command line: --sweep's coefficients, the presets that engineers ask
// for by name, and the frequency at an edge that scales them to any frame.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessarin/synthesis/pattern.h"

namespace tessarin::cli {

// "kx2=0.001,ky2=0.001,kt=0.125": each of k0, kx, ky, kt, kxy, kxt, kyt, kx2, ky2 and kt2 at
// most once, as a decimal; nothing when the text is not such a list.
std::optional<std::vector<std::pair<std::string, double>>> ParseSweepTerms(const std::string& text);

// The names --preset takes, in the order the help lists them.
extern const char* const PresetNames[7];

struct TOptions;

// The sweep of a raster picture: the preset's coefficients scaled to the pattern's frame and
// centre, with the coefficients that --sweep names put in their place; nothing without either
// option. The eye preset's centre, when --centre is not given, is the top left corner pixel:
// `pattern` is moved there.
std::optional<synthesis::TSweep> SweepOf(const TOptions& options,
                                         synthesis::TZonePlatePattern& pattern);

// Refuses what does not go with a sweep: the options of today's rings, the box filter, a plate
// at physical scale, a vector mask, and --edge-frequency without --preset.
void CheckSweepOptions(const TOptions& options);

}  // namespace tessarin::cli
