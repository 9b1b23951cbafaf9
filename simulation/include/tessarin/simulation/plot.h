#pragma once

// The simulation drawn with cairo: the axial curve with its orders marked, the focal profile
// beside the ideal lens's on a linear and on a logarithmic scale, and the mask's cross-section.
#include <ostream>

#include "tessarin/simulation/radial_mask.h"
#include "tessarin/simulation/simulate.h"

namespace tessarin::simulation {

// An SVG file (1000 x 1000 pt) and a PNG picture (1000 x 1000 pixels) of the same drawing.
// Throws ESimulationError when cairo fails; a failing stream only goes bad.
void WritePlotSvg(std::ostream& out, const TSimulation& simulation, const TRadialMask& mask);
void WritePlotPng(std::ostream& out, const TSimulation& simulation, const TRadialMask& mask);

}  // namespace tessarin::simulation
