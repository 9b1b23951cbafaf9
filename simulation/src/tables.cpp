#include "tessarin/simulation/tables.h"

#include <algorithm>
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
  std::string text(value >= 0 ? "+" : "");
  text += Number(value, digits);
  return text;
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
  if (s.Grid) {
    const TGridFigures& g = *s.Grid;
    const TGridPlan& plan = g.Plan;
    const std::string side = std::to_string(plan.Samples);
    std::string grid = "  grid: ";
    grid += side + " x " + side + " samples " + Length(plan.Spacing, 4);
    grid += " apart (" + Number(plan.SamplesPerZone, 3) + " across the narrowest zone, ";
    grid += Length(plan.ZoneWidth, 4) + "), a window of " + Length(plan.Window, 4);
    grid += ", waves to sin θ = " + Number(std::min(plan.Band, 1.0), 4);
    grid += "; sampled clear area " + Signed(g.AreaError, 2) + " of the exact, intensity on ";
    grid += "the axis at the best focus " + Signed(g.AxisError, 2);
    lines.push_back(grid);
    auto along = [&](const std::string& name, double reach, double na,
                     const std::optional<double>& fwhm, const std::optional<double>& zero) {
      std::string line = "  along the ";
      line += name + ": reach " + Length(reach) + ", NA " + Number(na);
      line += ", FWHM " + (fwhm ? Length(*fwhm) : std::string("beyond the profile"));
      line += ", first zero " + (zero ? Length(*zero) : std::string("none in the profile"));
      lines.push_back(line);
    };
    along("sides", g.ReachAlongSides, g.NaAlongSides, g.FwhmAlongSides, g.FirstZeroAlongSides);
    along("diagonals", g.ReachAlongDiagonals, g.NaAlongDiagonals, g.FwhmAlongDiagonals,
          g.FirstZeroAlongDiagonals);
  }
  if (s.ExpansionErrorFirstZero > 0.1) {
    lines.push_back("  warning: the focal plane's expansion in r leaves out up to " +
                    Number(s.ExpansionErrorFirstZero, 2) +
                    " rad of phase at the first zero; the spot is approximate");
  }
  return lines;
}

}  // namespace tessarin::simulation
