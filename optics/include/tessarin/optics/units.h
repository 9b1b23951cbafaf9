#pragma once

#include <stdexcept>
#include <string_view>

namespace tessarin::optics {

// Bad physical input: a number without its unit, an unknown unit, a value out of range. The
// message is one line meant for the user, naming the quantity as the caller called it.
class EOpticsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Speed of light in vacuum (m/s) and the product of Planck's constant and it (eV·m).
inline constexpr double SpeedOfLight = 299792458.0;
inline constexpr double PlanckTimesC = 1.239841984e-6;

// Each parser reads a number with its unit after it ("633nm", "30GHz", "8keV", "150 mm"; spaces
// around and between are allowed) and returns metres. `what` names the quantity in the error
// texts, e.g. "--wavelength".
//
// Units are read in any case ("KeV", "NM"). Length units: pm, Å, nm, um, µm, mm, cm, m.
// Negative lengths are refused; 0 is accepted here, since
// whether 0 makes sense depends on the quantity (see TPhysicalDesign's checks).
double ParseLength(std::string_view text, std::string_view what);
// A length that may be negative: a place along an axis ("-2.5mm"), a change of width.
double ParseSignedLength(std::string_view text, std::string_view what);
// Frequency units Hz, kHz, MHz, GHz, THz; returns the wavelength c ÷ f. Must be above 0.
double ParseFrequencyAsWavelength(std::string_view text, std::string_view what);
// Energy units eV, keV; returns the wavelength h·c ÷ E. Must be above 0.
double ParseEnergyAsWavelength(std::string_view text, std::string_view what);
// Dots per inch, a plain number with an optional "dpi" after it; returns the pitch 25.4 mm ÷ dpi.
// Must be above 0.
double ParseDpiAsPitch(std::string_view text, std::string_view what);

// A length in metres expressed in the unit among nm, µm, mm, m that puts its value between 1 and
// 1000 where one does, for reports.
struct TScaledLength {
  double Value;
  const char* Unit;
};
TScaledLength ScaleLength(double metres);

}  // namespace tessarin::optics
