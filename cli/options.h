#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "physical_options.h"
#include "tessarin/synthesis/pattern.h"
#include "tessarin/synthesis/settings.h"
#include "tessarin/writers/image_writer.h"

namespace tessarin::cli {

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
  int64_t Frames = 1;
  double PhaseStep = 0.25;
  int32_t FpsNumerator = 25;
  int32_t FpsDenominator = 1;
  std::string FpsText = "25";  // as given, for the summary and the recorded settings
  std::string Output = "zoneplate.bmp";
  std::optional<std::string> OutputFormat;  // "bmp", "png" ...: the format of --output -
  writers::TTiffCompression Compression = writers::tcDeflate;  // of TIFF strips
  bool Bands = false;  // band by band even when the whole bitmap would fit the memory bound
  int Threads = 0;
  bool Quiet = false;
  bool Help = false;
  bool Version = false;
  std::vector<std::string> Given;  // the options given, each once, in the rules' order
  TPhysicalOptions Physical;
};

// Reads the command line strictly: every option at most once, every value checked, options
// that do not go together refused. On a mistake returns nothing and sets `error` to one
// printable line that names it.
std::optional<TOptions> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The picture the options ask for; with none of the frame, centre, phase, depth, filter and
// fade options it is the picture of Settings, bit for bit.
synthesis::TZonePlatePattern PatternOf(const TOptions& options);

// The file format of `target`, the whole run's output or one frame's file: by the name's
// ending, BMP for a name without a known one, --output-format's for standard output.
writers::TImageFormat FileFormatOf(const TOptions& options, const std::string& target);

// The options of a command line that makes the same pictures (threads, output and quiet
// aside), every setting written out: recorded in the files that hold text.
std::string SettingsLine(const TOptions& options);

// The text of --help, built from the same list of options that the parser reads.
std::string UsageText();

// The text with every control character shown as an escape (\n, \t, \x1b ...), so that
// whatever a user typed stays on one harmless line of an error message.
std::string Printable(std::string_view text);

// Where the frames of a run go: one name for a single picture or a stream, or a printf-style
// pattern (one %d or %0Nd, %% for a percent sign) that numbers one file per frame.
struct TOutputName {
  std::string Prefix;  // everything before the number, %% already made %
  std::string Suffix;  // everything after it
  int Digits = 0;      // the N of %0Nd, 0 for %d
  bool Numbered = false;

  std::string Frame(int64_t frame) const;
};
// Raises nothing: a name without %d or %0Nd is taken as it stands (Numbered false). Returns
// nothing for a name with more than one number in it.
std::optional<TOutputName> ParseOutputName(const std::string& name);

}  // namespace tessarin::cli
