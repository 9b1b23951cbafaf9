#pragma once

// What a tessarin-render command line asks for, read and checked by ParseOptions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessarin/optics/design.h"
#include "tessarin/synthesis/colour.h"
#include "tessarin/synthesis/pattern.h"
#include "tessarin/synthesis/settings.h"
#include "tessarin/vector/layout.h"
#include "tessarin/vector/writers.h"
#include "tessarin/writers/image_writer.h"

namespace tessarin::cli {

// The options of plates at physical scale (wavelength, focal length, sampling, extent, report,
// zone table) and of vector masks (tolerance, layer, database unit). Their texts are kept as
// given and read once the whole command line is known, since what a value means (a tolerance
// in pixels or in metres, a frame from the plate or from --size) depends on the others.
struct TPhysicalOptions {
  std::optional<std::string> Wavelength;
  std::optional<std::string> Frequency;
  std::optional<std::string> Energy;
  std::optional<std::string> FocalLength;
  std::optional<std::string> OutermostZone;  // with --diameter or --zones: f = D Δr ÷ λ
  std::optional<std::string> Pitch;
  std::optional<std::string> Dpi;
  std::optional<std::string> Zones;
  std::optional<std::string> Diameter;
  std::optional<std::string> CentralStop;
  std::optional<std::string> OffAxis;     // "X,Y": the axis from the frame's centre
  std::optional<std::string> Aperture;    // "WxH": the window of a plate drawn without pixels
  std::optional<std::string> Array;       // "NxM": columns and rows of plates
  std::optional<std::string> ArrayPitch;  // "P" or "PxQ": their spacing
  std::optional<std::string> Struts;
  std::optional<std::string> StrutWidth;
  std::optional<std::string> StrutsJoin;  // "clear" (the default) or "opaque"
  std::optional<std::string> Bias;        // a signed length
  std::optional<std::string> Duty;
  std::optional<std::string> MarkSize;
  std::optional<std::string> MarkWidth;
  std::optional<std::string> Label;
  std::optional<std::string> LabelHeight;
  std::optional<std::string> Levels;  // phase levels: 2, 4, 8 or 16
  std::optional<std::string> Index;   // the material's refractive index, for etch depths
  std::optional<std::string> ZoneTable;
  std::optional<std::string> Simulate;  // the prefix of the simulation's files
  std::optional<std::string> Tolerance;
  std::optional<std::string> Layer;
  std::optional<std::string> DatabaseUnit;
  std::optional<std::string> Cell;
  std::optional<std::string> DataType;
  std::optional<std::string> MaxVertices;
  bool Paraxial = false;
  bool Marks = false;        // alignment crosses at the frame's corners
  bool LabelDesign = false;  // the design line along the frame's bottom edge
  bool Report = false;
  bool AllowLarge = false;  // a vector file beyond MaxVectorBytes is written all the same

  // What the texts came to, set by ParseOptions.
  std::optional<optics::TPlate> Plate;        // physical mode
  std::optional<double> PixelPitch;           // metres, from --pitch or --dpi
  std::optional<vector::TZoneLayout> Layout;  // the mask of a vector output
  vector::TVectorOptions VectorOptions;
  vector::TVectorEstimate Estimate;  // of the vector output, worked out before writing
  // An array in a raster picture: the plate rendered once and tiled, Columns × Rows copies
  // StepX and StepY pixels apart, the first at the top left; the gaps opaque.
  struct TRasterArray {
    int64_t Columns = 1, Rows = 1;
    int64_t StepX = 0, StepY = 0;
    int64_t PlateWidth = 0, PlateHeight = 0;
    int64_t Width() const { return (Columns - 1) * StepX + PlateWidth; }
    int64_t Height() const { return (Rows - 1) * StepY + PlateHeight; }
  };
  std::optional<TRasterArray> RasterArray;

  // Pixels a metre to record in a raster file; 0 when no pitch was given.
  double PixelsPerMetre() const { return PixelPitch ? 1 / *PixelPitch : 0; }
};

struct TOptions {
  synthesis::TZonePlateSettings Settings{512, 4.0f, synthesis::zfGreyscale};
  // The frame when --width or --height is given; each side is Settings.Size otherwise.
  std::optional<int32_t> Width;
  std::optional<int32_t> Height;
  std::optional<double> CentreX;  // both or neither; (width div 2, height div 2) without them
  std::optional<double> CentreY;
  double Phase = 0;  // in units of pi, --invert already added
  int Depth = 8;
  synthesis::TFilter Filter = synthesis::ftPoint;
  double Fade = 0;  // 0: none
  // The levels of greyscale: the range and the amplitude and offset within it.
  synthesis::TLevelRange Range = synthesis::lrFull;
  double Amplitude = 1;
  double Offset = 0.5;
  // The planes and samples of a .y4m stream (--pixel-format), when given; the chroma siting of
  // yuv420p.
  std::optional<writers::TVideoFormat> VideoFormat;
  writers::TChromaSiting Siting = writers::csJpeg;
  // A colour plate: the foreground (at cos = 1) and the background (at cos = -1), and whether
  // either was given with 16 bits a component; the matrix of its Y'CbCr (bt709 unless given).
  std::optional<std::pair<synthesis::TColour, synthesis::TColour>> Colours;
  bool WideColours = false;
  std::string ColoursText;  // as given, for the recorded settings
  synthesis::TColourMatrix Matrix = synthesis::mxBt709;
  // A chroma plate: the plate in the Cb or the Cr plane, luma flat.
  std::optional<synthesis::TColourPlane> ChromaPlate;
  // Fields of a .y4m stream: each frame's two fields rendered half a phase step apart.
  writers::TFieldOrder FieldOrder = writers::foProgressive;
  int64_t Frames = 1;
  double PhaseStep = 0.25;
  // The general phase: --sweep's coefficients as given, --preset and its --edge-frequency in
  // cycles a pixel; PatternOf turns them into the pattern's sweep.
  std::optional<std::vector<std::pair<std::string, double>>> SweepTerms;
  std::optional<std::string> Preset;
  double EdgeFrequency = 0.5;
  int32_t FpsNumerator = 25;
  int32_t FpsDenominator = 1;
  std::string FpsText = "25";  // as given, for the summary and the recorded settings
  std::string Output = "zoneplate.bmp";
  std::optional<std::string> OutputFormat;  // "bmp", "png" ...: the format of --output -
  writers::TCompression Compression = writers::cmFast;  // of a PNG file or TIFF strips
  // How --simulate propagates: the rings' closed forms when the drawn mask has radial symmetry
  // and a grid otherwise, or either one asked for.
  enum TSimulationMethod { smAuto, smRadial, smGrid };
  TSimulationMethod SimulationMethod = smAuto;
  bool Bands = false;  // band by band even when the whole bitmap would fit the memory bound
  int Threads = 0;
  bool Quiet = false;
  bool Help = false;
  bool Version = false;
  std::vector<std::string> GivenNames;  // the options given, each once, in the table's order
  std::vector<std::string> Arguments;   // the command line as given, recorded in vector files
  TPhysicalOptions Physical;

  // Whether `name` was on the command line.
  bool Given(std::string_view name) const;
  bool PhysicalMode() const { return Physical.Plate.has_value(); }
  // False for --report or --simulate without --output: the report or the simulation alone.
  bool WritesPicture() const {
    return Given("--output") || !(Physical.Report || Physical.Simulate);
  }
  // The vector format of the picture, when it is a vector mask.
  std::optional<vector::TVectorFormat> VectorOutput() const;
  // Whether the run is the vector mask, zone table and report path rather than the raster one
  // (a raster picture of a physical plate takes the raster path).
  bool RunsPhysical() const { return VectorOutput().has_value() || !WritesPicture(); }
};

// Reads the command line strictly: every option at most once, every value checked, options
// that do not go together refused. A mistake raises EUsageError with one printable line that
// names it; --help and --version are returned before any check of the others.
TOptions ParseOptions(const std::vector<std::string>& args);

}  // namespace tessarin::cli
