#pragma once

// A simulation as text: its two curves as CSV and its lines in the design report.
#include <ostream>
#include <string>
#include <vector>

#include "tessarin/simulation/simulate.h"

namespace tessarin::simulation {

// "z_m,intensity": the axial curve, z in metres from the mask, intensity relative to the
// incident plane wave; 9 significant digits.
void WriteAxialCsv(std::ostream& out, const TSimulation& simulation);
// "r_m,intensity,ideal_lens": the profile through the best focus, r in metres from the axis,
// the mask's intensity and the ideal lens's (its Airy profile at its own focus), both relative
// to the incident plane wave.
void WriteFocalCsv(std::ostream& out, const TSimulation& simulation);

// The "simulated:" block of the report, one "name: value" line each, indented under its head.
std::vector<std::string> SimulationReport(const TSimulation& simulation);

}  // namespace tessarin::simulation
