#include "physical_design.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "tessarin/numbers/number_text.h"
#include "tessarin/optics/marks.h"
#include "tessarin/optics/units.h"
#include "usage_error.h"

namespace tessarin::cli {
namespace {

using TText = std::optional<std::string> TPhysicalOptions::*;

struct TNamed {
  const char* Name;
  TText Field;
};
constexpr TNamed Sources[] = {{"--wavelength", &TPhysicalOptions::Wavelength},
                              {"--frequency", &TPhysicalOptions::Frequency},
                              {"--energy", &TPhysicalOptions::Energy}};
constexpr TNamed Sampling[] = {{"--pitch", &TPhysicalOptions::Pitch},
                               {"--dpi", &TPhysicalOptions::Dpi}};
constexpr TNamed Extents[] = {{"--zones", &TPhysicalOptions::Zones},
                              {"--diameter", &TPhysicalOptions::Diameter}};

// The name of the one option of a group that was given, or null; a mistake when two were.
template <std::size_t N>
const char* OneOf(const TPhysicalOptions& o, const TNamed (&group)[N]) {
  const char* chosen = nullptr;
  for (const TNamed& option : group) {
    if (!(o.*option.Field)) continue;
    if (chosen) {
      throw EUsageError(std::string(chosen) + " and " + option.Name + " cannot be given together");
    }
    chosen = option.Name;
  }
  return chosen;
}

// Two values of an option, "A,B" or "AxB", each read by `read`.
template <typename TRead>
std::array<double, 2> Pair(const std::string& text, char separator, const char* name, TRead read) {
  const std::size_t at = text.find(separator);
  if (at == std::string::npos) {
    throw EUsageError(std::string(name) + " must be two lengths " +
                      (separator == ',' ? "X,Y" : "WxH") + ", not \"" + Printable(text) + "\"");
  }
  return {read(text.substr(0, at)), read(text.substr(at + 1))};
}

double Wavelength(const TPhysicalOptions& p, const char* source) {
  if (p.Wavelength) return PositiveLength(*p.Wavelength, "--wavelength");
  double metres = 0;
  AsUsageError([&] {
    metres = p.Frequency ? optics::ParseFrequencyAsWavelength(*p.Frequency, source)
                         : optics::ParseEnergyAsWavelength(*p.Energy, source);
  });
  return metres;
}

// The bars run from the centre to the plate's edge, drawn whole: the plate needs an edge inside
// its frame, and the bars must leave room between them at that edge.
void SetStruts(const TPhysicalOptions& p, optics::TPlate& plate) {
  if (!p.Struts) {
    if (p.StrutWidth) throw EUsageError("--strut-width needs --struts");
    if (p.StrutsJoin) throw EUsageError("--struts-join needs --struts");
    return;
  }
  const auto count = numbers::ParseWhole(*p.Struts);
  if (!count || *count < 2 || *count > 1000) {
    throw EUsageError("--struts must be a whole number of 2 to 1000, not \"" +
                      Printable(*p.Struts) + "\"");
  }
  if (!p.StrutWidth) throw EUsageError("--struts needs --strut-width");
  const double width = PositiveLength(*p.StrutWidth, "--strut-width");
  bool acrossOpaque = false;
  if (p.StrutsJoin) {
    if (*p.StrutsJoin != "clear" && *p.StrutsJoin != "opaque") {
      throw EUsageError("--struts-join must be clear or opaque, not \"" + Printable(*p.StrutsJoin) +
                        "\"");
    }
    acrossOpaque = *p.StrutsJoin == "opaque";
  }
  if (!plate.ApertureRadius) {
    throw EUsageError("--struts needs a plate with an edge: --zones or --diameter");
  }
  const double radius = *plate.ApertureRadius;
  const double pitch = plate.Design.Pitch;
  // The bars run about the plate's axis: an off-axis part or a window holds the pieces of them
  // that it cuts out; a plate about the frame's centre is drawn whole.
  if (pitch > 0 && !optics::DrawsPart(plate)) {
    // The plate's centre is the middle of pixel (W div 2, H div 2).
    for (const std::int64_t side : {plate.Width, plate.Height}) {
      const double before = (static_cast<double>(side / 2) + 0.5) * pitch;
      const double after = static_cast<double>(side) * pitch - before;
      if (std::min(before, after) < radius) {
        throw EUsageError("--struts needs the whole plate inside the frame");
      }
    }
  }
  if (!(width / 2 < radius * std::sin(std::numbers::pi / static_cast<double>(*count)))) {
    throw EUsageError("--strut-width " + Printable(*p.StrutWidth) + ": " + std::to_string(*count) +
                      " bars that wide cover the plate's edge");
  }
  plate.Design.Struts = *count;
  plate.Design.StrutWidth = width;
  plate.Design.StrutsAcrossOpaque = acrossOpaque;
}

// A bias or a duty, refused (naming the zone) where a bias closes one.
// Crosses and a label on the frame, each length through the number grammar; where they do not
// fit the plate's frame, the drawing says so naming the option.
void SetMarks(const TPhysicalOptions& p, optics::TPlate& plate) {
  if (!p.Marks) {
    if (p.MarkSize) throw EUsageError("--mark-size needs --marks");
    if (p.MarkWidth) throw EUsageError("--mark-width needs --marks");
  }
  if (!p.Label && !p.LabelDesign && p.LabelHeight) {
    throw EUsageError("--label-height needs --label or --label-design");
  }
  optics::TMarkRequest request;
  request.Marks = p.Marks;
  if (p.MarkSize) request.MarkSize = PositiveLength(*p.MarkSize, "--mark-size");
  if (p.MarkWidth) request.MarkWidth = PositiveLength(*p.MarkWidth, "--mark-width");
  if (p.Label) {
    if (p.Label->empty()) throw EUsageError("--label needs a text of 1 to 64 characters");
    request.Text = *p.Label;
  }
  request.Design = p.LabelDesign;
  if (p.LabelHeight) request.LabelHeight = PositiveLength(*p.LabelHeight, "--label-height");
  optics::TFrameMarks marks;
  try {
    marks = optics::MakeFrameMarks(plate, request);
  } catch (const optics::EOpticsError& e) {
    throw EUsageError(Printable(e.what()));
  }
  plate.Marks = std::move(marks);
}

void SetZoneWidths(const TOptions& options, optics::TPlate& plate) {
  const TPhysicalOptions& p = options.Physical;
  if (p.Duty) {
    const std::optional<double> duty = numbers::ParseDecimal(*p.Duty);
    if (!duty || !(*duty > 0 && *duty < 1)) {
      throw EUsageError("--duty must be a number between 0 and 1, not \"" + Printable(*p.Duty) +
                        "\"");
    }
    plate.Design.Duty = *duty;
  }
  if (!p.Bias) return;
  double bias = 0;
  AsUsageError([&] { bias = optics::ParseSignedLength(*p.Bias, "--bias"); });
  if (!std::isfinite(bias)) {
    throw EUsageError("--bias must be a finite length, not \"" + Printable(*p.Bias) + "\"");
  }
  plate.Design.Bias = bias;
  std::optional<optics::TZoneRow> closed;
  AsUsageError([&] { closed = optics::FirstClosedZone(plate); });
  if (!closed) return;
  const auto shown = [](double metres) {
    const optics::TScaledLength length = optics::ScaleLength(metres);
    return numbers::Significant(length.Value, 4) + " " + length.Unit;
  };
  throw EUsageError(
      "--bias " + Printable(*p.Bias) + (closed->Width == std::fabs(bias) ? " closes" : " inverts") +
      " zone " + std::to_string(closed->N) + " (" + (closed->Clear ? "clear" : "opaque") + ", " +
      shown(closed->Width) + " wide, ending at a radius of " + shown(closed->Radius) + ")");
}

// Phase levels and the material's index; the options that draw two-tone geometry refused
// beside them, naming both.
void SetLevels(const TOptions& options, optics::TPlate& plate) {
  const TPhysicalOptions& p = options.Physical;
  if (!p.Levels) {
    if (p.Index) throw EUsageError("--index needs --levels");
    return;
  }
  const auto levels = numbers::ParseWhole(*p.Levels);
  if (!levels || (*levels != 2 && *levels != 4 && *levels != 8 && *levels != 16)) {
    throw EUsageError("--levels must be 2, 4, 8 or 16, not \"" + Printable(*p.Levels) + "\"");
  }
  plate.Design.Levels = *levels;
  if (p.Index) {
    const std::optional<double> index = numbers::ParseDecimal(*p.Index);
    if (!index || !(*index > 1) || !std::isfinite(*index)) {
      throw EUsageError("--index must be a refractive index above 1, not \"" + Printable(*p.Index) +
                        "\"");
    }
    plate.Design.Index = *index;
  }
}

}  // namespace

// The unit parser refuses a missing or unknown unit and a negative
// length with its own words, 0 is refused here.
double PositiveLength(const std::string& text, const char* name) {
  double metres = 0;
  AsUsageError([&] { metres = optics::ParseLength(text, name); });
  if (!(metres > 0) || !std::isfinite(metres)) {
    throw EUsageError(std::string(name) + " must be a length above 0, not \"" + Printable(text) +
                      "\"");
  }
  return metres;
}

void CheckPhysicalOptions(const TOptions& options) {
  const TPhysicalOptions& p = options.Physical;
  const char* source = OneOf(p, Sources);
  const char* sampling = OneOf(p, Sampling);
  const char* extent = OneOf(p, Extents);
  if (p.FocalLength && p.OutermostZone) {
    throw EUsageError("--focal-length and --outermost-zone cannot be given together");
  }
  if (p.OutermostZone && !extent) {
    throw EUsageError(
        "--outermost-zone needs --diameter or --zones: the focal length follows from them");
  }
  if (!p.FocalLength && !p.OutermostZone) {
    for (const char* name : {source, extent}) {
      if (name) throw EUsageError(std::string(name) + " needs --focal-length");
    }
    if (p.Paraxial) throw EUsageError("--paraxial needs --focal-length");
    if (p.CentralStop) throw EUsageError("--central-stop needs --focal-length");
    if (p.OffAxis) throw EUsageError("--off-axis needs --focal-length");
    if (p.Aperture) throw EUsageError("--aperture needs --focal-length");
    if (p.Array) throw EUsageError("--array needs --focal-length");
    if (p.Struts) throw EUsageError("--struts needs --focal-length");
    if (p.StrutWidth) throw EUsageError("--strut-width needs --focal-length");
    if (p.StrutsJoin) throw EUsageError("--struts-join needs --focal-length");
    if (p.Bias) throw EUsageError("--bias needs --focal-length");
    if (p.Duty) throw EUsageError("--duty needs --focal-length");
    if (p.Marks) throw EUsageError("--marks needs --focal-length");
    if (p.MarkSize) throw EUsageError("--mark-size needs --focal-length");
    if (p.MarkWidth) throw EUsageError("--mark-width needs --focal-length");
    if (p.Label) throw EUsageError("--label needs --focal-length");
    if (p.LabelHeight) throw EUsageError("--label-height needs --focal-length");
    if (p.LabelDesign) throw EUsageError("--label-design needs --focal-length");
    if (p.Levels) throw EUsageError("--levels needs --focal-length");
    if (p.Index) throw EUsageError("--index needs --focal-length and --levels");
    if (p.ZoneTable) throw EUsageError("--zone-table needs --focal-length");
    if (p.Simulate) throw EUsageError("--simulate needs --focal-length");
    if (p.Report && !options.VectorOutput()) {
      throw EUsageError(
          "--report needs --focal-length, or a vector output (.svg, .pdf, .dxf or .gds)");
    }
    return;
  }
  if (p.Bias && p.Duty) throw EUsageError("--bias and --duty cannot be given together");
  if (p.Levels) {
    // The levels are whole rings of phase about the axis, drawn as etch layers or grey levels.
    for (const char* name :
         {"--bias", "--duty", "--struts", "--off-axis", "--aperture", "--array"}) {
      if (options.Given(name)) {
        throw EUsageError(std::string("--levels cannot be used with ") + name);
      }
    }
    if (options.VectorOutput() == vector::vfPdf) {
      throw EUsageError(
          "--levels cannot be written as .pdf: its etch layers go into .gds, .dxf "
          "or .svg");
    }
    if (options.WritesPicture() && !options.VectorOutput() &&
        options.Settings.OutputFormat != synthesis::zfGreyscale) {
      throw EUsageError(std::string("--levels draws grey levels: the picture needs --format "
                                    "greyscale, not ") +
                        synthesis::OutputFormatName(options.Settings.OutputFormat));
    }
    if (options.WritesPicture() && !options.VectorOutput() && options.Depth == 32) {
      throw EUsageError("--levels draws whole grey levels: --depth 32 has none");
    }
  }
  // Both change the widths of two-tone zones: a picture in grey levels or dots has none.
  for (const char* name : {"--bias", "--duty"}) {
    if (options.Given(name) && options.WritesPicture() &&
        options.Settings.OutputFormat != synthesis::zfTwoTonePure) {
      throw EUsageError(std::string(name) + " draws two-tone zones: the picture needs --format " +
                        "pure, not " + synthesis::OutputFormatName(options.Settings.OutputFormat));
    }
  }
  if (options.Given("--period")) {
    throw EUsageError(
        "--period cannot be used with --focal-length: the wavelength and focal length set the "
        "zones");
  }
  const std::string physical = p.FocalLength ? "--focal-length" : "--outermost-zone";
  if (!source) throw EUsageError(physical + " needs --wavelength, --frequency or --energy");
  if (!sampling) {
    // A vector mask, or the report and zone table alone, of a plate with an extent is geometry
    // with no pixels: the frame is the square the plate fills. A frame of pixels needs their
    // pitch.
    const bool framed =
        options.Given("--size") || options.Given("--width") || options.Given("--height");
    const bool geometry =
        (options.VectorOutput() || !options.WritesPicture()) && (extent || p.Aperture);
    if (geometry && framed) {
      throw EUsageError(
          std::string(options.Given("--size") ? "--size" : "--width or --height") +
          " with --focal-length needs --pitch or --dpi: a frame is counted in pixels");
    }
    if (!geometry) throw EUsageError(physical + " needs --pitch or --dpi");
    if (p.OffAxis && !p.Aperture) {
      throw EUsageError("--off-axis without --pitch or --dpi needs --aperture: the part drawn");
    }
  } else {
    if (p.Aperture) {
      throw EUsageError(
          "--aperture is the rectangle of a plate drawn without pixels; with --pitch or --dpi "
          "the frame is --size, or --width and --height");
    }
    const bool framed =
        options.Given("--size") || options.Given("--width") || options.Given("--height");
    if (p.OffAxis && !framed) {
      throw EUsageError("--off-axis needs a frame: --size, or --width and --height");
    }
  }
  if (p.Array.has_value() != p.ArrayPitch.has_value()) {
    throw EUsageError(p.Array ? "--array needs --array-pitch" : "--array-pitch needs --array");
  }
  // A raster array is the plate rendered once and tiled: one picture of one plate's pixels.
  if (p.Array && !options.VectorOutput()) {
    if (!options.WritesPicture()) throw EUsageError("--array needs an output: a picture or a mask");
    if (options.Frames > 1) throw EUsageError("--array is one picture: it cannot have --frames");
  }
  // The simulation takes the zones; crosses and a label on the frame are not its to sample.
  if (p.Simulate && (p.Marks || p.Label || p.LabelDesign)) {
    throw EUsageError(std::string(p.Marks   ? "--marks"
                                  : p.Label ? "--label"
                                            : "--label-design") +
                      " cannot be used with --simulate: the simulation does not take the marks "
                      "or the label");
  }
  // An array's frame holds every plate: a grid fine enough for one plate's zones across all
  // of them would not fit the memory.
  if (p.Simulate && p.Array) {
    throw EUsageError(
        "--array cannot be used with --simulate: the grid would span the whole array; simulate "
        "one plate, without --array and --array-pitch");
  }
}

std::optional<double> PixelPitchOf(const TOptions& options) {
  const TPhysicalOptions& p = options.Physical;
  if (p.Pitch) return PositiveLength(*p.Pitch, "--pitch");
  if (!p.Dpi) return {};
  double pitch = 0;
  AsUsageError([&] { pitch = optics::ParseDpiAsPitch(*p.Dpi, "--dpi"); });
  return pitch;
}

std::optional<optics::TPlate> DesignPlate(const TOptions& options, std::optional<double> pitch) {
  const TPhysicalOptions& p = options.Physical;
  if (!p.FocalLength && !p.OutermostZone) return {};
  optics::TPhysicalDesign design;
  design.Wavelength = Wavelength(p, OneOf(p, Sources));
  design.Pitch = pitch.value_or(0);
  design.Formula = p.Paraxial ? optics::fmParaxial : optics::fmExact;
  design.Phase = options.Phase;
  if (p.Zones) {
    const auto zones = numbers::ParseWhole(*p.Zones);
    if (!zones || *zones < 1) {
      throw EUsageError("--zones must be a whole number of 1 or more, not \"" +
                        Printable(*p.Zones) + "\"");
    }
    design.Zones = *zones;
  }
  if (p.Diameter) design.Diameter = PositiveLength(*p.Diameter, "--diameter");
  if (p.FocalLength) {
    design.FocalLength = PositiveLength(*p.FocalLength, "--focal-length");
  } else {
    // As X-ray and EUV plates are specified: D = 4 N Δr and f = D Δr ÷ λ, the paraxial
    // relations that the drawn plate then follows with its own formula.
    const double width = PositiveLength(*p.OutermostZone, "--outermost-zone");
    const double diameter =
        design.Diameter ? *design.Diameter : 4 * static_cast<double>(*design.Zones) * width;
    design.FocalLength = diameter * width / design.Wavelength;
    if (!std::isfinite(design.FocalLength) || !(design.FocalLength > 0)) {
      throw EUsageError("--outermost-zone " + Printable(*p.OutermostZone) +
                        " gives no focal length that a number holds");
    }
  }
  if (options.Given("--centre")) {
    throw EUsageError(
        "--centre cannot be used with --focal-length: the plate is centred in its frame");
  }
  // Without an extent the frame is filled, as in the pixel rules: --size or its default.
  const bool frameGiven =
      options.Given("--size") || options.Given("--width") || options.Given("--height");
  const std::int64_t width = options.Width.value_or(options.Settings.Size);
  const std::int64_t height = options.Height.value_or(options.Settings.Size);
  std::optional<optics::TPlate> plate;
  std::optional<std::array<double, 2>> window;
  if (p.Aperture) {
    window = Pair(*p.Aperture, 'x', "--aperture",
                  [](const std::string& side) { return PositiveLength(side, "--aperture"); });
  }
  AsUsageError([&] {
    plate = window ? optics::MakePlateInWindow(design, (*window)[0], (*window)[1])
            : frameGiven || !(design.Zones || design.Diameter)
                ? optics::MakePlate(design, width, height)
                : optics::MakePlate(design);
  });
  if (p.OffAxis) {
    plate->Axis = Pair(*p.OffAxis, ',', "--off-axis", [](const std::string& place) {
      double metres = 0;
      AsUsageError([&] { metres = optics::ParseSignedLength(place, "--off-axis"); });
      return metres;
    });
    if (!(optics::DrawnPart(*plate).Area > 0)) {
      throw EUsageError("--off-axis " + Printable(*p.OffAxis) +
                        " puts the plate wholly outside the frame: nothing would be drawn");
    }
  }
  AsUsageError([&] {
    // The report, the zone table and the simulation count the plate's boundaries: a plate or a
    // phase beyond
    // counting is refused here, before anything is written.
    if (p.Report || p.ZoneTable || p.Simulate) {
      static_cast<void>(optics::LastBoundaryWithin(plate->Design, optics::PlateExtent(*plate)));
    }
  });
  if (p.CentralStop) {
    const double stop = PositiveLength(*p.CentralStop, "--central-stop");
    const double plateDiameter = 2 * optics::PlateExtent(*plate);
    if (!(stop < plateDiameter)) {
      const optics::TScaledLength across = optics::ScaleLength(plateDiameter);
      char value[32];
      std::snprintf(value, sizeof value, "%g", across.Value);
      throw EUsageError("--central-stop " + Printable(*p.CentralStop) +
                        " covers the whole plate, " + value + " " + across.Unit + " across");
    }
    plate->Design.CentralStop = stop;
  }
  SetStruts(p, *plate);
  SetZoneWidths(options, *plate);
  SetMarks(p, *plate);
  SetLevels(options, *plate);
  return plate;
}

}  // namespace tessarin::cli
