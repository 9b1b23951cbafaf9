#include "physical_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "options.h"
#include "tessarin/optics/units.h"
#include "tessarin/synthesis/pattern.h"

namespace tessarin::cli {

using namespace synthesis;
using namespace writers;
namespace {

using Text = std::optional<std::string> TPhysicalOptions::*;

auto Keep(Text field) {
  return [field](const std::string& value, TPhysicalOptions& o) { o.*field = value; };
}

// The options that only mean something for a plate at physical scale.
struct TNamed {
  const char* Name;
  Text Field;
};
constexpr TNamed Sources[] = {{"--wavelength", &TPhysicalOptions::Wavelength},
                              {"--frequency", &TPhysicalOptions::Frequency},
                              {"--energy", &TPhysicalOptions::Energy}};
constexpr TNamed Sampling[] = {{"--pitch", &TPhysicalOptions::Pitch},
                               {"--dpi", &TPhysicalOptions::Dpi}};
constexpr TNamed Extents[] = {{"--zones", &TPhysicalOptions::Zones},
                              {"--diameter", &TPhysicalOptions::Diameter}};

// The name of the one option of a group that was given; a mistake when two were.
template <std::size_t N>
std::optional<std::string> OneOf(const TPhysicalOptions& o, const TNamed (&group)[N],
                                 const char** chosen) {
  *chosen = nullptr;
  for (const TNamed& option : group) {
    if (!(o.*option.Field)) continue;
    if (*chosen) {
      return std::string(*chosen) + " and " + option.Name + " cannot be given together";
    }
    *chosen = option.Name;
  }
  return std::nullopt;
}

// A length that must be above 0: the parser refuses a missing or unknown unit and a negative
// length with its own words, 0 is refused here.
double PositiveLength(const std::string& text, const char* name) {
  const double metres = optics::ParseLength(text, name);
  if (!(metres > 0) || !std::isfinite(metres)) {
    throw optics::EOpticsError(std::string(name) + " must be a length above 0, not \"" +
                               Printable(text) + "\"");
  }
  return metres;
}

std::optional<long> Whole(const std::string& text) {
  long value = 0;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value);
  if (text.empty() || error != std::errc() || end != last) return std::nullopt;
  return value;
}

// The format with its article, for error lines: "an SVG", "a PDF", "a DXF", "a GDSII".
std::string FormatEnding(vector::TVectorFormat format) {
  return (format == vector::vfSvg ? "an " : "a ") + std::string(vector::VectorFormatName(format));
}

// Distance from a centre to the farthest corner of a width × height frame.
double FarthestCorner(double width, double height, double cx, double cy) {
  return std::hypot(std::max(std::fabs(cx), std::fabs(width - cx)),
                    std::max(std::fabs(cy), std::fabs(height - cy)));
}

// A vector mask holds every boundary: past a million the files grow beyond what the tools
// that read them take, and the drawing beyond any use.
constexpr double MaxBoundaries = 1e6;
void CheckBoundaryCount(double count) {
  if (!(count <= MaxBoundaries)) {
    char number[32];
    std::snprintf(number, sizeof number, "%.3g", count);
    throw optics::EOpticsError(std::string("the mask would have about ") + number +
                               " zone boundaries, more than the 1000000 a vector file can hold");
  }
}

// The phase offset F in units of π that the picture takes, --invert included.
double PhaseOf(const TOptions& options) {
  return options.Phase;
}

// Reads everything; throws EOpticsError with the line for the user.
void Finish(TOptions& options, const std::function<bool(std::string_view)>& given) {
  TPhysicalOptions& p = options.Physical;
  const bool physical = p.FocalLength.has_value();
  const char* source = nullptr;
  const char* sampling = nullptr;
  const char* extent = nullptr;
  for (const auto& mistake :
       {OneOf(p, Sources, &source), OneOf(p, Sampling, &sampling), OneOf(p, Extents, &extent)}) {
    if (mistake) throw optics::EOpticsError(*mistake);
  }

  const bool outputGiven = given("--output");
  p.WritePicture = outputGiven || !p.Report;
  if (p.WritePicture) p.Vector = vector::VectorFormatFromName(options.Output);

  if (!physical) {
    for (const char* name : {source, extent}) {
      if (name) throw optics::EOpticsError(std::string(name) + " needs --focal-length");
    }
    if (p.Paraxial) throw optics::EOpticsError("--paraxial needs --focal-length");
    if (p.ZoneTable) throw optics::EOpticsError("--zone-table needs --focal-length");
    if (p.Report && !p.Vector) {
      throw optics::EOpticsError(
          "--report needs --focal-length, or a vector output (.svg, .pdf, .dxf or .gds)");
    }
  } else {
    if (given("--period")) {
      throw optics::EOpticsError(
          "--period cannot be used with --focal-length: the wavelength and focal length set "
          "the zones");
    }
    if (!source) {
      throw optics::EOpticsError("--focal-length needs --wavelength, --frequency or --energy");
    }
    if (!sampling) throw optics::EOpticsError("--focal-length needs --pitch or --dpi");
  }

  if (p.Pitch) p.PixelPitch = PositiveLength(*p.Pitch, "--pitch");
  if (p.Dpi) p.PixelPitch = optics::ParseDpiAsPitch(*p.Dpi, "--dpi");

  const bool frameGiven = given("--size") || given("--width") || given("--height");
  const std::int64_t width = options.Width.value_or(options.Settings.Size);
  const std::int64_t height = options.Height.value_or(options.Settings.Size);
  if (physical) {
    optics::TPhysicalDesign design;
    if (p.Wavelength) design.Wavelength = PositiveLength(*p.Wavelength, "--wavelength");
    if (p.Frequency) design.Wavelength = optics::ParseFrequencyAsWavelength(*p.Frequency, source);
    if (p.Energy) design.Wavelength = optics::ParseEnergyAsWavelength(*p.Energy, source);
    design.FocalLength = PositiveLength(*p.FocalLength, "--focal-length");
    design.Pitch = *p.PixelPitch;
    design.Formula = p.Paraxial ? optics::fmParaxial : optics::fmExact;
    design.Phase = PhaseOf(options);
    if (p.Zones) {
      const auto zones = Whole(*p.Zones);
      if (!zones || *zones < 1) {
        throw optics::EOpticsError("--zones must be a whole number of 1 or more, not \"" +
                                   Printable(*p.Zones) + "\"");
      }
      design.Zones = *zones;
    }
    if (p.Diameter) design.Diameter = PositiveLength(*p.Diameter, "--diameter");
    if (given("--centre")) {
      throw optics::EOpticsError(
          "--centre cannot be used with --focal-length: the plate is centred in its frame");
    }
    // Without an extent the frame is filled, as in the pixel rules: --size or its default.
    const bool extentGiven = design.Zones || design.Diameter;
    if (frameGiven || !extentGiven) {
      p.Plate = optics::MakePlate(design, width, height);
    } else {
      p.Plate = optics::MakePlate(design);
    }
    // The report and the zone table count the plate's boundaries: a plate or a phase beyond
    // counting is refused here, before anything is written.
    if (p.Report || p.ZoneTable) {
      static_cast<void>(optics::LastBoundaryWithin(p.Plate->Design, optics::PlateExtent(*p.Plate)));
    }
    const bool raster = p.WritePicture && !p.Vector;
    if (raster) {
      if (p.Plate->Width > MaxSide || p.Plate->Height > MaxSide) {
        throw optics::EOpticsError("the plate needs a frame of " + std::to_string(p.Plate->Width) +
                                   " x " + std::to_string(p.Plate->Height) +
                                   " pixels, more than the " + std::to_string(MaxSide) +
                                   " a side that a picture can have");
      }
      // The checks of the pixel rules again, now for the plate's own frame and scale.
      const TZonePlatePattern pattern = PatternOf(options);
      const auto name = ParseOutputName(options.Output);
      TImageInfo info;
      info.Width = pattern.Width;
      info.Height = pattern.Height;
      info.BitsPerPixel = PixelFormatOf(pattern) == pf16bit  ? 16
                          : PixelFormatOf(pattern) == pf8bit ? 8
                                                             : 1;
      info.PixelsPerMetre = p.PixelsPerMetre();
      try {
        ValidatePattern(pattern);
        if (name) CheckImageInfo(FileFormatOf(options, name->Frame(0)), info);
      } catch (const std::runtime_error& e) {
        throw optics::EOpticsError(e.what());
      }
    }
  }

  if (p.Vector) {
    if (options.Settings.OutputFormat != zfTwoTonePure) {
      throw optics::EOpticsError(std::string("a vector mask is the pure two-tone plate: ") +
                                 FormatEnding(*p.Vector) + " file needs --format pure, not " +
                                 OutputFormatName(options.Settings.OutputFormat));
    }
    if (options.Frames > 1) {
      throw optics::EOpticsError("a vector mask is one picture: --frames needs a raster output");
    }
    if (p.Plate) {
      const double pitch = p.Plate->Design.Pitch;
      const double reach = std::min(
          p.Plate->ApertureRadius.value_or(HUGE_VAL),
          FarthestCorner(static_cast<double>(p.Plate->Width), static_cast<double>(p.Plate->Height),
                         static_cast<double>(p.Plate->Width / 2) + 0.5,
                         static_cast<double>(p.Plate->Height / 2) + 0.5) *
              pitch);
      CheckBoundaryCount(static_cast<double>(optics::LastBoundaryWithin(p.Plate->Design, reach)) -
                         static_cast<double>(optics::FirstBoundary(p.Plate->Design)));
      p.Layout = vector::LayoutFromPlate(*p.Plate);
    } else {
      const TZonePlatePattern pattern = PatternOf(options);
      const double reach = FarthestCorner(pattern.Width, pattern.Height, pattern.CentreX + 0.5,
                                          pattern.CentreY + 0.5);
      // The phase reaches π r² ÷ (S |P| ÷ 2) at the reach: that many boundaries, give or take
      // one.
      CheckBoundaryCount(
          reach * reach /
          (pattern.ReferenceLength() * std::fabs(static_cast<double>(pattern.CyclePeriod)) / 2));
      p.Layout =
          vector::LayoutFromPixelRules(pattern.Width, pattern.Height, pattern.CentreX,
                                       pattern.CentreY, pattern.CyclePeriod, PhaseOf(options));
      if (p.PixelPitch && *p.Vector != vector::vfPdf) {
        throw optics::EOpticsError(
            std::string(sampling) +
            " sets the scale of a PDF or the resolution of a raster "
            "picture; " +
            FormatEnding(*p.Vector) +
            " file in pixels has none (give --focal-length for a plate at physical scale)");
      }
      if (p.PixelPitch) p.VectorOptions.Dpi = 25.4e-3 / *p.PixelPitch;
    }
  }

  const bool gds = p.Vector == vector::vfGds;
  for (const auto& [text, name] :
       {std::pair{&p.Tolerance, "--tolerance"}, std::pair{&p.Layer, "--layer"},
        std::pair{&p.DatabaseUnit, "--db-unit"}}) {
    if (*text && !gds) throw optics::EOpticsError(std::string(name) + " needs a .gds output");
  }
  vector::TGdsOptions& gdsOptions = p.VectorOptions.Gds;
  if (p.Layer) {
    const auto layer = Whole(*p.Layer);
    if (!layer || *layer < 0 || *layer > 32767) {
      throw optics::EOpticsError("--layer must be a whole number from 0 to 32767, not \"" +
                                 Printable(*p.Layer) + "\"");
    }
    gdsOptions.Layer = static_cast<std::int16_t>(*layer);
  }
  if (p.DatabaseUnit) gdsOptions.DatabaseUnit = PositiveLength(*p.DatabaseUnit, "--db-unit");
  if (p.Tolerance) {
    const double tolerance = vector::ParseTolerance(*p.Tolerance, *p.Layout, "--tolerance");
    if (!(tolerance > 0)) {
      throw optics::EOpticsError("--tolerance must be above 0, not \"" + Printable(*p.Tolerance) +
                                 "\"");
    }
    gdsOptions.Tolerance = tolerance;
  }

  if (p.ZoneTable) {
    if (p.ZoneTable->empty()) throw optics::EOpticsError("--zone-table must be a file name");
    if (*p.ZoneTable == "-" && p.WritePicture && options.Output == "-") {
      throw optics::EOpticsError("--zone-table and --output cannot both write to standard output");
    }
    if (*p.ZoneTable != "-" && p.WritePicture && *p.ZoneTable == options.Output) {
      throw optics::EOpticsError("--zone-table and --output name the same file");
    }
  }
}

}  // namespace

const std::vector<TPhysicalRule>& PhysicalRules() {
  using P = TPhysicalOptions;
  static const std::vector<TPhysicalRule> All = {
      {"--focal-length", "L",
       "focal length with its unit (150mm): draws the plate at physical scale,\n"
       "with the exact phase 2pi/lambda (sqrt(r^2 + f^2) - f)",
       Keep(&P::FocalLength)},
      {"--wavelength", "L", "wavelength: nm, um, mm, cm or m (633nm); or", Keep(&P::Wavelength)},
      {"--frequency", "F", "frequency: Hz, kHz, MHz, GHz or THz (30GHz); or", Keep(&P::Frequency)},
      {"--energy", "E", "photon energy: eV or keV (8keV)", Keep(&P::Energy)},
      {"--pitch", "L", "distance between pixel centres (5nm); or", Keep(&P::Pitch)},
      {"--dpi", "N",
       "pixels an inch (2400); without --focal-length it records the resolution\n"
       "in raster files and sets the scale of a PDF (default 96)",
       Keep(&P::Dpi)},
      {"--zones", "N", "the plate ends at zone boundary N; or", Keep(&P::Zones)},
      {"--diameter", "L",
       "the plate's diameter; either frames it in 2 ceil(R / pitch) + 1 pixels\n"
       "unless --size is given",
       Keep(&P::Diameter)},
      {"--paraxial", "", "the paraxial phase pi r^2 / (lambda f) instead of the exact one",
       [](const std::string&, P& o) { o.Paraxial = true; }},
      {"--report", "", "print the design report; without --output no picture is written",
       [](const std::string&, P& o) { o.Report = true; }},
      {"--zone-table", "FILE", "write every zone boundary's radius and width as CSV",
       Keep(&P::ZoneTable)},
      {"--tolerance", "T",
       "GDSII: largest gap between a polygon edge and its circle\n"
       "(default 1nm, or 0.01 pixel without --focal-length)",
       Keep(&P::Tolerance)},
      {"--layer", "L", "GDSII layer, 0 to 32767 (default 1)", Keep(&P::Layer)},
      {"--db-unit", "L", "GDSII database unit (default 1nm)", Keep(&P::DatabaseUnit)},
  };
  return All;
}

std::optional<std::string> FinishPhysicalOptions(
    TOptions& options, const std::function<bool(std::string_view name)>& given) {
  try {
    Finish(options, given);
  } catch (const optics::EOpticsError& e) {
    return Printable(e.what());
  } catch (const vector::EVectorError& e) {
    return Printable(e.what());
  }
  return std::nullopt;
}

std::string PhysicalSettings(const optics::TPlate& plate) {
  const auto metres = [](double value) {
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr) + "m";
  };
  const optics::TPhysicalDesign& d = plate.Design;
  std::string line = " --wavelength " + metres(d.Wavelength) + " --focal-length " +
                     metres(d.FocalLength) + " --pitch " + metres(d.Pitch);
  if (d.Zones) line += " --zones " + std::to_string(*d.Zones);
  if (d.Diameter) line += " --diameter " + metres(*d.Diameter);
  if (d.Formula == optics::fmParaxial) line += " --paraxial";
  return line;
}

std::string PhysicalUsageText() {
  struct TExample {
    const char* Title;
    const char* Command;
    double Wavelength;
    double FocalLength;
    double Pitch;
    std::int64_t Zones;
  };
  // The reports are worked out here by the same code that --report runs, so the text cannot
  // drift from what the program prints.
  const TExample examples[] = {
      {"A pinhole-style camera plate for green light, printed at 2400 dpi:",
       "--wavelength 550nm --focal-length 50mm --zones 15 --dpi 2400 --format pure \\\n"
       "      --output camera.pdf --report",
       550e-9, 0.05, 25.4e-3 / 2400, 15},
      {"An 8 keV X-ray plate at a 5 nm pitch, for electron-beam lithography:",
       "--energy 8keV --focal-length 100mm --zones 500 --pitch 5nm --format pure \\\n"
       "      --output xray.gds --report",
       optics::PlanckTimesC / 8e3, 0.1, 5e-9, 500},
      {"A 30 GHz antenna plate printed at 300 dpi:",
       "--frequency 30GHz --focal-length 100mm --zones 10 --dpi 300 --format pure \\\n"
       "      --output antenna.svg --report --zone-table antenna.csv",
       optics::SpeedOfLight / 30e9, 0.1, 25.4e-3 / 300, 10},
  };
  std::string text =
      "\nPlates at physical scale: give --focal-length, one of --wavelength, --frequency and\n"
      "--energy, and --pitch or --dpi; every length with its unit. Vector masks: --format pure\n"
      "with an output ending in .svg, .pdf, .dxf or .gds (pixel rules or physical scale); the\n"
      "report then ends with the file's polygons and vertices (GDSII) or entities (DXF).\n";
  for (const TExample& example : examples) {
    optics::TPhysicalDesign design;
    design.Wavelength = example.Wavelength;
    design.FocalLength = example.FocalLength;
    design.Pitch = example.Pitch;
    design.Zones = example.Zones;
    text += "\n  " + std::string(example.Title) + "\n    tessarin-render " + example.Command + "\n";
    for (const std::string& line : optics::DesignReport(optics::MakePlate(design))) {
      text += "      " + line + "\n";
    }
  }
  text +=
      "\n  Pixel rules as exact geometry:\n"
      "    tessarin-render --size 1024 --period 3 --format pure --output mask.dxf\n";
  return text;
}

}  // namespace tessarin::cli
