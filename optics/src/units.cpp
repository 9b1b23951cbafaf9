#include "tessarin/optics/units.h"

#include <array>
#include <cmath>
#include <string>

#include "tessarin/numbers/number_text.h"

namespace tessarin::optics {
namespace {

// The micro sign (U+00B5) and the Greek mu (U+03BC) look alike; both are accepted.
// Sub-units divide by an exact power of ten, so "633nm" gives the double nearest to 633e-9, as
// the literal would.
struct TUnit {
  std::string_view Name;
  double Multiplier;
  double Divisor;
};

// The ångström has a letter of its own (U+00C5) and a sign that looks the same (U+212B).
constexpr std::array LengthUnits{
    TUnit{"pm", 1, 1e12}, TUnit{"\u00c5", 1, 1e10}, TUnit{"\u212b", 1, 1e10}, TUnit{"nm", 1, 1e9},
    TUnit{"um", 1, 1e6},  TUnit{"µm", 1, 1e6},      TUnit{"\u03bcm", 1, 1e6}, TUnit{"mm", 1, 1e3},
    TUnit{"cm", 1, 1e2},  TUnit{"m", 1, 1}};
constexpr std::array FrequencyUnits{TUnit{"Hz", 1, 1}, TUnit{"kHz", 1e3, 1}, TUnit{"MHz", 1e6, 1},
                                    TUnit{"GHz", 1e9, 1}, TUnit{"THz", 1e12, 1}};
constexpr std::array EnergyUnits{TUnit{"eV", 1, 1}, TUnit{"keV", 1e3, 1}};

constexpr std::string_view LengthList = "pm, Å, nm, um, µm, mm, cm or m";
constexpr std::string_view FrequencyList = "Hz, kHz, MHz, GHz or THz";
constexpr std::string_view EnergyList = "eV or keV";

[[noreturn]] void OutOfRange(std::string_view text, std::string_view what) {
  throw EOpticsError(std::string(what) + ": \"" + std::string(text) +
                     "\" is beyond the range of numbers");
}

// The number and the unit after it, in the grammar of every number we read; `expected` says
// what the text should have been.
numbers::TNumberWithUnit Split(std::string_view text, std::string_view what,
                               std::string_view expected = "a number followed by a unit") {
  const numbers::TNumberWithUnit parsed = numbers::ParseNumberWithUnit(text);
  if (parsed.Status == numbers::TNumberWithUnit::nsOutOfRange) OutOfRange(text, what);
  if (parsed.Status != numbers::TNumberWithUnit::nsOk) {
    throw EOpticsError(std::string(what) + ": \"" + std::string(text) + "\" is not " +
                       std::string(expected));
  }
  return parsed;
}

// λ from c ÷ f or h c ÷ E, the pitch from 25.4 mm ÷ dpi: a quotient that overflows or vanishes
// is no length.
double Quotient(double metres, std::string_view text, std::string_view what) {
  if (!std::isfinite(metres) || !(metres > 0)) OutOfRange(text, what);
  return metres;
}

template <std::size_t N>
double Scaled(std::string_view text, std::string_view what, const std::array<TUnit, N>& units,
              std::string_view list) {
  const auto parsed = Split(text, what);
  const double number = parsed.Number;
  const std::string_view unit = parsed.Unit;
  if (unit.empty()) {
    throw EOpticsError(std::string(what) + ": \"" + std::string(text) + "\" has no unit (use " +
                       std::string(list) + ")");
  }
  // Unit words in any case: "KeV", "NM", "thz". No two units of a quantity differ only in case
  // (there is no millihertz or megametre here).
  const auto lower = [](std::string_view word) {
    std::string result(word);
    for (char& ch : result) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return result;
  };
  for (const TUnit& candidate : units) {
    if (lower(candidate.Name) == lower(unit)) {
      const double value = number * candidate.Multiplier / candidate.Divisor;
      if (!std::isfinite(value)) OutOfRange(text, what);
      return value;
    }
  }
  throw EOpticsError(std::string(what) + ": unknown unit \"" + std::string(unit) + "\" in \"" +
                     std::string(text) + "\" (use " + std::string(list) + ")");
}

void RequirePositive(double value, std::string_view text, std::string_view what,
                     std::string_view quantity) {
  if (!(value > 0)) {
    throw EOpticsError(std::string(what) + ": the " + std::string(quantity) +
                       " must be above 0 (\"" + std::string(text) + "\")");
  }
}

}  // namespace

double ParseLength(std::string_view text, std::string_view what) {
  const double metres = Scaled(text, what, LengthUnits, LengthList);
  if (metres < 0) {
    throw EOpticsError(std::string(what) + ": a length cannot be negative (\"" + std::string(text) +
                       "\")");
  }
  return metres + 0.0;  // no negative zero
}

double ParseSignedLength(std::string_view text, std::string_view what) {
  return Scaled(text, what, LengthUnits, LengthList) + 0.0;
}

double ParseFrequencyAsWavelength(std::string_view text, std::string_view what) {
  const double hertz = Scaled(text, what, FrequencyUnits, FrequencyList);
  RequirePositive(hertz, text, what, "frequency");
  return Quotient(SpeedOfLight / hertz, text, what);
}

double ParseEnergyAsWavelength(std::string_view text, std::string_view what) {
  const double electronVolts = Scaled(text, what, EnergyUnits, EnergyList);
  RequirePositive(electronVolts, text, what, "energy");
  return Quotient(PlanckTimesC / electronVolts, text, what);
}

double ParseDpiAsPitch(std::string_view text, std::string_view what) {
  const auto parsed = Split(text, what, "a number of dots per inch");
  const double dpi = parsed.Number;
  const std::string_view unit = parsed.Unit;
  if (!unit.empty() && unit != "dpi") {
    throw EOpticsError(std::string(what) + ": unknown unit \"" + std::string(unit) + "\" in \"" +
                       std::string(text) + "\" (use dpi or no unit)");
  }
  RequirePositive(dpi, text, what, "resolution");
  return Quotient(25.4e-3 / dpi, text, what);
}

TScaledLength ScaleLength(double metres) {
  const double magnitude = std::fabs(metres);
  if (magnitude >= 1 || magnitude == 0) return {metres, "m"};
  if (magnitude >= 1e-3) return {metres * 1e3, "mm"};
  if (magnitude >= 1e-6) return {metres * 1e6, "µm"};
  return {metres * 1e9, "nm"};
}

}  // namespace tessarin::optics
