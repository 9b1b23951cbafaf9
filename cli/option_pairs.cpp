#include "option_pairs.h"

#include <cstdio>

#include "output_name.h"
#include "settings_line.h"
#include "tessarin/numbers/number_text.h"
#include "usage_error.h"

namespace tessarin::cli {
namespace {

using namespace synthesis;

void Refuse(const std::string& line) {
  throw EUsageError(line);
}

std::string Number(double value) {
  return numbers::Significant(value, 9);
}

// Every level of the amplitude about the offset inside the range: the levels of cos = -1 and
// cos = 1, formed as the renderer forms them.
void CheckLevels(const TOptions& options) {
  TZonePlatePattern pattern;
  SetLevels(options, pattern);
  const TLevelMap map = LevelMapOf(pattern);
  const double lowest = -1.0 * map.Scale + map.Mid;
  const double highest = 1.0 * map.Scale + map.Mid;
  if (lowest >= map.Low && highest < static_cast<double>(map.Top) + 1) return;
  Refuse(
      "--amplitude " + Number(options.Amplitude) + " about --offset " + Number(options.Offset) +
      " takes the levels " +
      (lowest < map.Low ? "below " + std::to_string(map.Low) : "above " + std::to_string(map.Top)) +
      ", out of the range " + std::to_string(map.Low) + " to " + std::to_string(map.Top));
}

// The levels and samples the format cannot take.
void CheckLevelsAndSamples(const TOptions& options) {
  const std::string format = OutputFormatName(options.Settings.OutputFormat);
  const bool greyscale = options.Settings.OutputFormat == zfGreyscale;
  for (const char* name : {"--range", "--amplitude", "--offset"}) {
    if (options.Given(name) && !greyscale) {
      Refuse(std::string(name) + " is for --format greyscale only, not " + format);
    }
    if (options.Given(name) && options.Depth == 32) {
      Refuse(std::string(name) + " is for levels, not the float values of --depth 32");
    }
  }
  if (options.VideoFormat && greyscale && options.Given("--depth") &&
      options.Depth != options.VideoFormat->Bits) {
    Refuse("--depth " + std::to_string(options.Depth) + " does not match --pixel-format " +
           writers::VideoFormatName(*options.VideoFormat) + ", whose samples have " +
           std::to_string(options.VideoFormat->Bits) + " bits");
  }
  if (options.Given("--chroma-siting") &&
      !(options.VideoFormat && options.VideoFormat->Chroma == writers::ch420 &&
        options.VideoFormat->Bits == 8)) {
    Refuse("--chroma-siting is for --pixel-format yuv420p only");
  }
  if (greyscale && DepthOf(options) != 32) CheckLevels(options);
}

// The frame given twice, or what the format cannot take.
void CheckFrameAndFormat(const TOptions& options) {
  const std::string format = OutputFormatName(options.Settings.OutputFormat);
  const bool greyscale = options.Settings.OutputFormat == zfGreyscale;
  if (options.Given("--size") && (options.Given("--width") || options.Given("--height"))) {
    Refuse("--size cannot be given with --width or --height");
  }
  if (options.Depth != 8 && !greyscale) {
    Refuse("--depth " + std::to_string(options.Depth) + " is for --format greyscale only, not " +
           format);
  }
  if (options.Filter == ftBox && !greyscale) {
    Refuse("--filter box is for --format greyscale only, not " + format);
  }
  if (options.Given("--fade") && !greyscale && options.Settings.OutputFormat != zfRandomHalfTone) {
    Refuse("--fade is for --format greyscale or halftone only, not " + format);
  }
}

// Frames against the output name, and the options that only one kind of output takes.
void CheckOutput(const TOptions& options) {
  const auto name = ParseOutputName(options.Output);
  if (!name) {
    Refuse("--output may hold one %d or %0Nd, not more: \"" + Printable(options.Output) + "\"");
  }
  if (!name->Unreadable.empty()) {
    Refuse("--output \"" + Printable(options.Output) + "\": a frame number is %d, or %0Nd for N " +
           "digits with N from 1 to 99, not " + Printable(name->Unreadable));
  }
  const bool stream =
      options.Output == "-" ||
      (!name->Numbered && (writers::ImageFormatFromName(options.Output) == writers::ifY4m ||
                           writers::ImageFormatFromName(options.Output) == writers::ifRaw));
  if (name->Numbered && options.Frames == 1) {
    Refuse("--output \"" + Printable(options.Output) +
           "\" numbers frames: it needs --frames above 1");
  }
  if (options.Frames > 1 && !name->Numbered && !stream) {
    Refuse("--frames above 1 needs an --output name with %d or %0Nd, a .y4m or .raw name or -");
  }
  if (options.Given("--phase-step") && options.Frames == 1 && !options.Given("--interlace")) {
    Refuse("--phase-step is for --frames above 1 or --interlace");
  }
  if (options.Given("--output-format") && options.Output != "-") {
    Refuse("--output-format is for --output - only");
  }
  const writers::TImageFormat file = FileFormatOf(options, name->Frame(0));
  if (options.Output == "-" && options.Frames > 1 && file != writers::ifY4m &&
      file != writers::ifRaw && file != writers::ifPgm) {
    Refuse("--output - with --frames above 1 writes a y4m, raw or pgm stream, not " +
           *options.OutputFormat);
  }
  if (options.Given("--fps") && file != writers::ifY4m) Refuse("--fps is for a .y4m stream only");
  if (options.VideoFormat && file != writers::ifY4m && file != writers::ifRaw) {
    Refuse("--pixel-format is for a .y4m stream or raw video only");
  }
  if (options.Given("--chroma-siting") && file != writers::ifY4m) {
    Refuse("--chroma-siting is for a .y4m stream only");
  }
  if (options.Given("--interlace") && file != writers::ifY4m) {
    Refuse("--interlace is for a .y4m stream only");
  }
  // A sweep's phase takes whole frames, so its second field would repeat the first.
  if (options.Given("--interlace") && (options.Given("--sweep") || options.Given("--preset"))) {
    Refuse("--interlace cannot be given with --sweep or --preset, whose time is whole frames");
  }
  if (options.Given("--compress") && file != writers::ifTiff && file != writers::ifPng) {
    Refuse("--compress is for a .png or .tif output only");
  }
  if (options.Compression == writers::cmGroup4 && file == writers::ifPng) {
    Refuse("--compress group4 is for a .tif output only; a .png takes fast, small or none");
  }
  if (options.Bands && options.VectorOutput()) {
    Refuse(std::string("--bands renders a raster picture band by band; a vector mask (") +
           vector::VectorFormatName(*options.VectorOutput()) + ") is drawn whole");
  }
  if (options.Bands && file == writers::ifBmp) {
    Refuse(
        "--bands cannot write BMP, whose rows are stored bottom-up; write .png, .tif, .pgm, "
        ".pbm or .y4m");
  }
}

// A colour or chroma plate against the format and the other options.
void CheckColour(const TOptions& options) {
  const bool colours = options.Given("--colours");
  const bool chroma = options.Given("--chroma");
  const auto name = ParseOutputName(options.Output);
  const writers::TImageFormat file = FileFormatOf(options, name->Frame(0));
  const bool video = file == writers::ifY4m || file == writers::ifRaw;
  const bool yuv = options.VideoFormat && options.VideoFormat->Chroma != writers::chMono;
  const bool greyscale = options.Settings.OutputFormat == zfGreyscale;
  const std::string format = OutputFormatName(options.Settings.OutputFormat);
  if (colours && chroma) Refuse("--colours cannot be given with --chroma, whose luma is flat");
  if (options.Given("--matrix") && !(colours && yuv)) {
    Refuse("--matrix converts --colours to Y'CbCr: it needs --colours and a yuv --pixel-format");
  }
  if (chroma && !yuv) {
    Refuse("--chroma needs a yuv --pixel-format (yuv420p, yuv422p, yuv444p ...), not " +
           (options.VideoFormat ? writers::VideoFormatName(*options.VideoFormat)
                                : std::string("gray")));
  }
  if (chroma && !greyscale) Refuse("--chroma is for --format greyscale only, not " + format);
  for (const char* option : {"--colours", "--chroma"}) {
    if (!options.Given(option)) continue;
    if (options.Given("--interlace")) {
      Refuse(std::string(option) + " cannot be given with --interlace");
    }
    if (options.Bands)
      Refuse(std::string(option) + " renders whole frames: --bands cannot be given");
  }
  if (!colours) return;
  if (options.Depth == 32) Refuse("--colours is for levels, not the float values of --depth 32");
  if (video && !greyscale) {
    Refuse("--colours in a .y4m stream or raw video is for --format greyscale only, not " + format);
  }
  if (video && !yuv) {
    Refuse("--colours in a .y4m stream or raw video needs a yuv --pixel-format, not " +
           (options.VideoFormat ? writers::VideoFormatName(*options.VideoFormat)
                                : std::string("gray")));
  }
  if (file == writers::ifPgm || file == writers::ifPbm) {
    Refuse("--colours cannot be written as PGM or PBM, which hold grey; write .png or .tif");
  }
  if (file == writers::ifBmp && greyscale) {
    Refuse(
        "--colours in a BMP is for the two-tone formats only (a palette of the two colours); "
        "write a greyscale colour plate as .png or .tif");
  }
}

}  // namespace

void CheckOptionPairs(const TOptions& options) {
  CheckFrameAndFormat(options);
  CheckLevelsAndSamples(options);
  CheckOutput(options);
  CheckColour(options);
}

void CheckZoneTableTarget(const TOptions& options) {
  const auto& table = options.Physical.ZoneTable;
  if (!table) return;
  if (table->empty()) Refuse("--zone-table must be a file name");
  if (*table == "-" && options.WritesPicture() && options.Output == "-") {
    Refuse("--zone-table and --output cannot both write to standard output");
  }
  if (*table != "-" && options.WritesPicture() && *table == options.Output) {
    Refuse("--zone-table and --output name the same file");
  }
}

std::vector<std::string> SimulationFileNames(const std::string& prefix) {
  return {prefix + "-axial.csv", prefix + "-focal.csv", prefix + ".svg", prefix + ".png"};
}

void CheckSimulationTarget(const TOptions& options) {
  const auto& prefix = options.Physical.Simulate;
  if (!prefix && options.Given("--simulate-method")) Refuse("--simulate-method needs --simulate");
  if (!prefix) return;
  if (prefix->empty()) Refuse("--simulate must be a prefix of file names");
  if (*prefix == "-") Refuse("--simulate writes four files, not standard output: give a prefix");
  for (const std::string& name : SimulationFileNames(*prefix)) {
    if (options.WritesPicture() && name == options.Output) {
      Refuse("--simulate and --output name the same file " + Printable(name));
    }
    if (options.Physical.ZoneTable && name == *options.Physical.ZoneTable) {
      Refuse("--simulate and --zone-table name the same file " + Printable(name));
    }
  }
  // The simulation takes the zones as clear or opaque: a picture in grey levels or dots is
  // another mask.
  if (options.WritesPicture() && options.Settings.OutputFormat != zfTwoTonePure) {
    Refuse("--simulate simulates the two-tone zones: the picture needs --format pure, not " +
           std::string(OutputFormatName(options.Settings.OutputFormat)));
  }
}

}  // namespace tessarin::cli
