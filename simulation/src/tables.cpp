#include "tessarin/simulation/tables.h"

#include <cmath>
#include <cstdio>

#include "tessarin/numbers/number_text.h"
#include "tessarin/optics/units.h"

namespace tessarin::simulation {
namespace {

std::string Number(double value, int digits = 6) {
  return numbers::Significant(value, digits);
}

std::string Length(double metres, int digits = 6) {
  const optics::TScaledLength scaled = optics::ScaleLength(metres);
  return Number(scaled.Value, digits) + " " + scaled.Unit;
}

std::string Percent(double share) {
  return Number(100 * share, 4) + " %";
}

std::string Signed(double value, int digits) {
  return (value >= 0 ? "+" : "") + Number(value, digits);
}

}  // namespace

void WriteAxialCsv(std::ostream& out, const TSimulation& simulation) {
  out << "z_m,intensity\n";
  for (const TSample& sample : simulation.Axial) {
    out << Number(sample.Position, 9) << ',' << Number(sample.Intensity, 9) << '\n';
  }
}

void WriteFocalCsv(std::ostream& out, const TSimulation& simulation) {
  out << "r_m,intensity,ideal_lens\n";
  for (const TSample& sample : simulation.Focal) {
    const double ideal = simulation.IdealPeak * AiryProfile(simulation.NumericalAperture,
                                                            simulation.Wavelength, sample.Position);
    out << Number(sample.Position, 9) << ',' << Number(sample.Intensity, 9) << ','
        << Number(ideal, 9) << '\n';
  }
}

std::vector<std::string> SimulationReport(const TSimulation& s) {
  const double f = s.FocalLength;
  const double shift = (s.BestFocus - f) / f;
  std::vector<std::string> lines{
      "simulated:",
      "  best focus: " + Length(s.BestFocus, 10) + " (" + Signed(100 * shift, 3) + " % from f, " +
          (s.BestFocus < f ? "-" : "+") + Length(std::fabs(s.BestFocus - f)) + ")",
      "  peak intensity: " + Number(s.PeakIntensity) + " x the incident, " +
          Number(s.PeakIntensity / s.IdealPeak, 4) + " of the ideal lens's (NA " +
          Number(s.NumericalAperture) + ")",
      "  FWHM: " + (s.Fwhm ? Length(*s.Fwhm) : std::string("beyond the profile")) +
          " (ideal lens " + Length(s.IdealFwhm) + ")",
      "  first zero: " + (s.FirstZero ? Length(*s.FirstZero) : std::string("none in the profile")) +
          " (ideal lens 1.22 λ/(2 NA) = " + Length(s.IdealFirstZero) + ")",
      "  encircled to the first zero: " + Percent(s.EncircledFirstZero) +
          " of the incident power (ideal lens " + Percent(s.IdealEncircledFirstZero) + ")",
      "  encircled within " + Length(s.Reach) + " (3 λ/NA): " + Percent(s.EncircledReach) +
          " (ideal lens " + Percent(s.IdealEncircledReach) + ")",
      "  first-order efficiency: " + Percent(s.FirstOrderEfficiency) +
          " (to the first zero, over the ideal lens's)",
  };
  for (const TOrder& order : s.Orders) {
    if (order.Order == 1) continue;
    lines.push_back("  order " + std::to_string(order.Order) + ": " + Length(order.Position) +
                    " (f/" + Number(f / order.Position, 4) + "), peak " + Number(order.Intensity) +
                    " x the incident, " + Percent(order.PeakRatio) + " of the ideal lens's there");
  }
  if (s.ExpansionErrorFirstZero > 0.1) {
    lines.push_back("  warning: the focal plane's expansion in r leaves out up to " +
                    Number(s.ExpansionErrorFirstZero, 2) +
                    " rad of phase at the first zero; the spot is approximate");
  }
  return lines;
}

}  // namespace tessarin::simulation
