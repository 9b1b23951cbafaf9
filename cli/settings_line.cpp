#include "settings_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "output_name.h"
#include "sweep_options.h"

namespace tessarin::cli {
namespace {

// Length of the valid UTF-8 sequence of two to four bytes at `at`, 0 when there is none.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = (lead >> 5) == 6    ? 2
                             : (lead >> 4) == 14 ? 3
                             : (lead >> 3) == 30 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size() || (length == 2 && lead < 0xC2)) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// One argument as a shell reads it back.
std::string ShellWord(const std::string& word, bool ascii) {
  const auto plain = [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           std::string_view("_@%+=:,./-").find(ch) != std::string_view::npos;
  };
  if (!word.empty() && std::all_of(word.begin(), word.end(), plain)) return word;
  // Bytes that single quotes cannot carry as text: control characters, and beyond ASCII
  // anything that is not UTF-8 (or everything, for ASCII alone).
  bool escaped = false;
  for (std::size_t i = 0; i < word.size() && !escaped;) {
    const auto byte = static_cast<unsigned char>(word[i]);
    if (byte < 0x20 || byte == 0x7F) escaped = true;
    if (byte < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8Length(word, i);
    escaped = ascii || length == 0;
    i += std::max<std::size_t>(length, 1);
  }
  if (!escaped) {
    std::string quoted = "'";
    for (const char ch : word) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
  }
  std::string quoted = "$'";
  for (std::size_t i = 0; i < word.size();) {
    const auto byte = static_cast<unsigned char>(word[i]);
    const std::size_t length = byte >= 0x80 && !ascii ? Utf8Length(word, i) : 0;
    if (length > 0) {
      quoted += word.substr(i, length);
      i += length;
      continue;
    }
    if (word[i] == '\'' || word[i] == '\\') {
      quoted += '\\';
      quoted += word[i];
    } else if (byte >= 0x20 && byte < 0x7F) {
      quoted += word[i];
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
      quoted += hex;
    }
    ++i;
  }
  return quoted + "'";
}

// The shortest text that reads back as the same number.
template <typename T>
std::string Shortest(T value) {
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The options that make the same plate again (lengths in metres, shortest exact form), each
// after a space.
std::string PhysicalSettings(const optics::TPlate& plate) {
  const auto metres = [](double value) { return Shortest(value) + "m"; };
  const optics::TPhysicalDesign& d = plate.Design;
  std::string line = " --wavelength " + metres(d.Wavelength) + " --focal-length " +
                     metres(d.FocalLength) + " --pitch " + metres(d.Pitch);
  if (d.Zones) line += " --zones " + std::to_string(*d.Zones);
  if (d.Diameter) line += " --diameter " + metres(*d.Diameter);
  if (d.Formula == optics::fmParaxial) line += " --paraxial";
  return line;
}

// A sweep as every one of its coefficients; the preset, when there is one, gives the gain of
// its eye.
std::string SweepSettings(const TOptions& options, const synthesis::TSweep& sweep) {
  std::string line;
  if (options.Preset) {
    line += " --preset " + *options.Preset + " --edge-frequency " + Shortest(options.EdgeFrequency);
  }
  line += " --sweep ";
  for (const synthesis::TSweepTerm& term : synthesis::SweepTerms) {
    line += std::string(term.Name) + "=" + Shortest(sweep.*term.Field) +
            (&term == &synthesis::SweepTerms[9] ? "" : ",");
  }
  return line;
}

}  // namespace

synthesis::TZonePlatePattern SecondFieldOf(const synthesis::TZonePlatePattern& pattern) {
  synthesis::TZonePlatePattern second = pattern;
  second.Phase = pattern.Phase + 0.5 * pattern.PhaseStep;
  // A sweep's second field lies half a frame later.
  if (second.Sweep) second.Sweep->Time += 0.5;
  return second;
}

int DepthOf(const TOptions& options) {
  const bool greyscale = options.Settings.OutputFormat == synthesis::zfGreyscale;
  return options.VideoFormat && greyscale ? options.VideoFormat->Bits : options.Depth;
}

void SetLevels(const TOptions& options, synthesis::TZonePlatePattern& pattern) {
  pattern.OutputFormat = options.Settings.OutputFormat;
  pattern.Depth = DepthOf(options);
  pattern.Range = options.Range;
  pattern.Amplitude = options.Amplitude;
  pattern.Offset = options.Offset;
}

synthesis::TZonePlatePattern PatternOf(const TOptions& options) {
  const synthesis::TZonePlateSettings& s = options.Settings;
  synthesis::TZonePlatePattern pattern;
  if (options.Physical.Plate) {
    // The plate's frame, centre, scale, aperture and phase (--invert included).
    pattern = synthesis::PatternOf(*options.Physical.Plate, s.OutputFormat);
  } else {
    pattern = synthesis::PatternOf(options.Width.value_or(s.Size), options.Height.value_or(s.Size),
                                   s.CyclePeriod, s.OutputFormat);
    if (options.CentreX && options.CentreY) {
      pattern.CentreX = *options.CentreX;
      pattern.CentreY = *options.CentreY;
    }
    pattern.Phase = options.Phase;
  }
  pattern.PhaseStep = options.PhaseStep;
  SetLevels(options, pattern);
  pattern.Filter = options.Filter;
  pattern.Fade = options.Fade;
  if (!options.Physical.Plate) pattern.Sweep = SweepOf(options, pattern);
  return pattern;
}

std::string SettingsLine(const TOptions& options) {
  const synthesis::TZonePlatePattern p = PatternOf(options);
  // A physical plate is centred in its frame and scaled by its own design instead of a period.
  std::string scale = options.Physical.Plate
                          ? PhysicalSettings(*options.Physical.Plate)
                          : " --centre " + Shortest(p.CentreX) + "," + Shortest(p.CentreY) +
                                (p.Sweep ? SweepSettings(options, *p.Sweep)
                                         : " --period " + Shortest(p.CyclePeriod));
  std::string line =
      "--width " + std::to_string(p.Width) + " --height " + std::to_string(p.Height) + scale +
      " --format " + synthesis::OutputFormatName(p.OutputFormat) +
      (p.Sweep ? "" : " --phase " + Shortest(p.Phase)) + " --depth " + std::to_string(p.Depth) +
      " --filter " + (p.Filter == synthesis::ftBox ? "box" : "point");
  if (p.Fade != 0) line += " --fade " + Shortest(p.Fade);
  if (p.Range == synthesis::lrLimited) line += " --range limited";
  if (p.Amplitude != 1) line += " --amplitude " + Shortest(p.Amplitude);
  if (p.Offset != 0.5) line += " --offset " + Shortest(p.Offset);
  if (options.Colours) line += " --colours " + options.ColoursText;
  if (options.Given("--matrix")) {
    line += options.Matrix == synthesis::mxBt601   ? " --matrix bt601"
            : options.Matrix == synthesis::mxBt709 ? " --matrix bt709"
                                                   : " --matrix bt2020";
  }
  if (options.ChromaPlate)
    line += options.ChromaPlate == synthesis::cpCb ? " --chroma cb" : " --chroma cr";
  if (options.Frames > 1) {
    line += " --frames " + std::to_string(options.Frames);
    if (!p.Sweep) line += " --phase-step " + Shortest(p.PhaseStep);
  }
  // The compression of a file that has one: it changes the file, not the picture, but a file
  // made again from these options is then the same file.
  if (const auto name = ParseOutputName(options.Output)) {
    const writers::TImageFormat file = FileFormatOf(options, name->Frame(0));
    if (file == writers::ifPng || file == writers::ifTiff) {
      line += std::string(" --compress ") + writers::CompressionName(options.Compression);
    }
  }
  return line;
}

std::string CommandLine(const std::vector<std::string>& args, bool ascii) {
  std::string line = "tessarin-render";
  for (const std::string& word : args) line += " " + ShellWord(word, ascii);
  return line;
}

vector::TDesignRecord DesignRecordOf(const TOptions& options) {
  vector::TDesignRecord record;
  record.Command = CommandLine(options.Arguments, false);
  record.AsciiCommand = CommandLine(options.Arguments, true);
  if (options.Physical.Plate) record.Figures = optics::DesignReport(*options.Physical.Plate);
  return record;
}

}  // namespace tessarin::cli
