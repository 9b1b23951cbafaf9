#pragma once

// The options of plates at physical scale (wavelength, focal length, sampling, extent, report,
// zone table) and of vector masks (tolerance, layer, database unit). Their texts are kept as
// given and read once the whole command line is known, since what a value means (a tolerance
// in pixels or in metres, a frame from the plate or from --size) depends on the others.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessarin/optics/design.h"
#include "tessarin/vector/layout.h"
#include "tessarin/vector/writers.h"

namespace tessarin::cli {

struct TOptions;

struct TPhysicalOptions {
  std::optional<std::string> Wavelength;
  std::optional<std::string> Frequency;
  std::optional<std::string> Energy;
  std::optional<std::string> FocalLength;
  std::optional<std::string> Pitch;
  std::optional<std::string> Dpi;
  std::optional<std::string> Zones;
  std::optional<std::string> Diameter;
  std::optional<std::string> ZoneTable;
  std::optional<std::string> Tolerance;
  std::optional<std::string> Layer;
  std::optional<std::string> DatabaseUnit;
  bool Paraxial = false;
  bool Report = false;

  // What the texts came to, set by FinishPhysicalOptions.
  std::optional<optics::TPlate> Plate;          // physical mode
  std::optional<double> PixelPitch;             // metres, from --pitch or --dpi
  std::optional<vector::TVectorFormat> Vector;  // a vector output
  std::optional<vector::TZoneLayout> Layout;    // the mask of a vector output
  vector::TVectorOptions VectorOptions;
  bool WritePicture = true;  // false for --report without --output

  bool PhysicalMode() const { return Plate.has_value(); }
  // Pixels a metre to record in a raster file; 0 when no pitch was given.
  double PixelsPerMetre() const { return PixelPitch ? 1 / *PixelPitch : 0; }
  // Whether this module runs the program instead of the raster path.
  // (vector masks and reports alone; a raster picture of a physical plate takes the raster path).
  bool Handles() const { return Vector.has_value() || !WritePicture; }
};

// One option row, shaped like the command line's own rules: the value's name in the usage text
// (empty for a flag), the help text, and where the text goes.
struct TPhysicalRule {
  std::string Name;
  std::string Value;
  std::string Help;
  std::function<void(const std::string& value, TPhysicalOptions& options)> Take;
};
const std::vector<TPhysicalRule>& PhysicalRules();

// Reads the kept texts against the rest of the command line. `given` tells whether an option
// was on the command line. Returns the one line that names the first mistake, if any.
std::optional<std::string> FinishPhysicalOptions(
    TOptions& options, const std::function<bool(std::string_view name)>& given);

// The options that make the same plate again (lengths in metres, shortest exact form), each
// after a space: for the settings recorded in the files.
std::string PhysicalSettings(const optics::TPlate& plate);

// The worked designs for the usage text.
std::string PhysicalUsageText();

}  // namespace tessarin::cli
