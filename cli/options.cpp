#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <numeric>
#include <stdexcept>

namespace tessarin::cli {

using namespace synthesis;
using namespace writers;
namespace {

// One option of the command line; adding an option is adding one rule. `Value` names the
// value in the usage text and is empty for a flag; `Must` says what a value must be, for the
// error line; `Take` stores a value in the options, or returns false to refuse it.
struct TRule {
  std::string Name;
  std::string Value;
  std::string Help;
  std::string Must;
  std::function<bool(const std::string& value, TOptions& options)> Take;
};

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

// Decimal digits with an optional sign, as the dialog's size field: no spaces, no
// hexadecimal, nothing after the number.
std::optional<long> WholeNumber(const std::string& text) {
  const bool sign = !text.empty() && (text[0] == '+' || text[0] == '-');
  if (text.size() == (sign ? 1u : 0u) || !std::all_of(text.begin() + sign, text.end(), IsDigit)) {
    return {};
  }
  long value = 0;
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return {};
  return value;
}

// [sign] digits [. digits] [e [sign] digits], with at least one digit before the exponent:
// the decimal form of the dialog's period field, with "." whatever the locale.
bool IsDecimal(std::string_view text) {
  size_t i = 0;
  auto digits = [&] {
    const size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

std::optional<float> Period(const std::string& text) {
  if (!IsDecimal(text)) return {};
  double value = 0;
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  if (std::from_chars(first, last, value).ec != std::errc()) return {};
  // Halfway between the largest float and the next power of two: from here on a float
  // conversion would overflow.
  constexpr double FloatLimit = 0x1.ffffffp127;
  if (!(std::fabs(value) < FloatLimit)) return {};
  const auto period = static_cast<float>(value);
  if (period == 0.0f) return {};
  return period;
}

auto WholeFrom(long low, long high, void (*store)(TOptions&, long)) {
  return [=](const std::string& text, TOptions& options) {
    const auto value = WholeNumber(text);
    if (!value || *value < low || *value > high) return false;
    store(options, *value);
    return true;
  };
}

// A finite double written in decimal.
std::optional<double> Decimal(std::string_view text) {
  if (!IsDecimal(text)) return {};
  double value = 0;
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || !std::isfinite(value)) return {};
  return value;
}

auto DecimalInto(double TOptions::*field) {
  return [=](const std::string& text, TOptions& options) {
    const auto value = Decimal(text);
    if (value) options.*field = *value;
    return value.has_value();
  };
}

// "X,Y": the centre in pixels.
bool TakeCentre(const std::string& text, TOptions& options) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const auto x = Decimal(std::string_view(text).substr(0, comma));
  const auto y = Decimal(std::string_view(text).substr(comma + 1));
  if (!x || !y) return false;
  options.CentreX = *x;
  options.CentreY = *y;
  return true;
}

// A frame rate: a whole number, a fraction N/M or a decimal such as 29.97, above 0, kept as a
// fraction of 32-bit numbers for the stream's header.
bool TakeFps(const std::string& text, TOptions& options) {
  long numerator = 0;
  long denominator = 1;
  const size_t slash = text.find('/');
  if (slash != std::string::npos) {
    const auto n = WholeNumber(text.substr(0, slash));
    const auto d = WholeNumber(text.substr(slash + 1));
    if (!n || !d || text[0] == '-' || text[0] == '+' || text[slash + 1] == '-' ||
        text[slash + 1] == '+') {
      return false;
    }
    numerator = *n;
    denominator = *d;
  } else {
    if (!IsDecimal(text) || text.find_first_of("eE+-") != std::string::npos) return false;
    const size_t dot = text.find('.');
    std::string digits = text;
    if (dot != std::string::npos) {
      digits.erase(dot, 1);
      // At most nine decimals, checked before the scaling so that it cannot overflow.
      if (text.size() - 1 - dot > 9) return false;
      for (size_t i = dot; i < text.size() - 1; ++i) denominator *= 10;
    }
    const auto n = WholeNumber(digits);
    if (!n) return false;
    numerator = *n;
  }
  constexpr long Most = 2147483647;
  if (numerator <= 0 || denominator <= 0 || numerator > Most || denominator > Most) return false;
  const long common = std::gcd(numerator, denominator);
  options.FpsNumerator = static_cast<int32_t>(numerator / common);
  options.FpsDenominator = static_cast<int32_t>(denominator / common);
  options.FpsText = text;
  return true;
}

// The values of --output-format: the name endings the writers know, and "tif" beside "tiff".
constexpr const char* FileFormats[] = {"bmp", "png", "tif", "tiff", "pgm", "pbm", "y4m"};

std::vector<TRule> WithPhysicalRules(std::vector<TRule> rules) {
  for (const TPhysicalRule& rule : PhysicalRules()) {
    rules.push_back(
        {rule.Name, rule.Value, rule.Help, "", [&rule](const std::string& value, TOptions& o) {
           rule.Take(value, o.Physical);
           return true;
         }});
  }
  return rules;
}

const std::vector<TRule>& Rules() {
  static const std::vector<TRule> All = WithPhysicalRules({
      {"--size", "N", "side of a square frame in pixels, 1 to 1048576 (default 512)",
       "must be a whole number from 1 to 1048576",
       WholeFrom(1, MaxSide,
                 [](TOptions& o, long v) { o.Settings.Size = static_cast<int32_t>(v); })},
      {"--width", "W", "width of the frame in pixels, 1 to 1048576 (default: the size)",
       "must be a whole number from 1 to 1048576",
       WholeFrom(1, MaxSide, [](TOptions& o, long v) { o.Width = static_cast<int32_t>(v); })},
      {"--height", "H", "height of the frame in pixels, 1 to 1048576 (default: the size)",
       "must be a whole number from 1 to 1048576",
       WholeFrom(1, MaxSide, [](TOptions& o, long v) { o.Height = static_cast<int32_t>(v); })},
      {"--period", "P",
       "ring period in pixels at distance min(W, H) / 2 from the centre, a 32-bit\n"
       "float; negative periods invert the two-tone formats (default 4)",
       "must be a finite decimal number other than 0 within the 32-bit float range",
       [](const std::string& text, TOptions& o) {
         const auto period = Period(text);
         if (period) o.Settings.CyclePeriod = *period;
         return period.has_value();
       }},
      {"--format", "F", "greyscale, halftone, antialiased or pure (default greyscale)",
       "must be greyscale, halftone, antialiased or pure",
       [](const std::string& text, TOptions& o) {
         for (const auto format :
              {zfGreyscale, zfRandomHalfTone, zfTwoToneAntiAliased, zfTwoTonePure}) {
           if (text == OutputFormatName(format)) {
             o.Settings.OutputFormat = format;
             return true;
           }
         }
         return false;
       }},
      {"--centre", "X,Y",
       "centre of the rings in pixels, decimals allowed, inside or outside the\n"
       "frame (default: W div 2, H div 2)",
       "must be two decimal numbers X,Y", TakeCentre},
      {"--phase", "F", "phase offset of every ring in units of pi (default 0)",
       "must be a finite decimal number", DecimalInto(&TOptions::Phase)},
      {"--invert", "", "swap light and dark: the same as adding 1 to the phase", "",
       [](const std::string&, TOptions&) { return true; }},
      {"--depth", "B", "bits a pixel of greyscale, 8 or 16 (default 8)", "must be 8 or 16",
       [](const std::string& text, TOptions& o) {
         if (text != "8" && text != "16") return false;
         o.Depth = text == "8" ? 8 : 16;
         return true;
       }},
      {"--filter", "K",
       "point: the value at each pixel's sample; box: the mean over the pixel's\n"
       "square, greyscale only (default point)",
       "must be point or box",
       [](const std::string& text, TOptions& o) {
         if (text != "point" && text != "box") return false;
         o.Filter = text == "box" ? ftBox : ftPoint;
         return true;
       }},
      {"--fade", "F",
       "fade the rings out to grey where they reach F cycles a pixel, 0 < F <= 1\n"
       "(greyscale and halftone; default: no fade)",
       "must be a decimal number above 0 and at most 1",
       [](const std::string& text, TOptions& o) {
         const auto fade = Decimal(text);
         if (!fade || !(*fade > 0 && *fade <= 1)) return false;
         o.Fade = *fade;
         return true;
       }},
      {"--frames", "N",
       "frames of a moving zone plate, 1 to 2147483647 (default 1); needs an output\n"
       "name with %d or %0Nd (one file a frame, numbered from 0), a .y4m name or -",
       "must be a whole number from 1 to 2147483647",
       WholeFrom(1, 2147483647, [](TOptions& o, long v) { o.Frames = v; })},
      {"--phase-step", "D", "phase added from one frame to the next in units of pi (default 0.25)",
       "must be a finite decimal number", DecimalInto(&TOptions::PhaseStep)},
      {"--fps", "R", "frames a second of a .y4m stream: 25, 29.97, 30000/1001 ... (default 25)",
       "must be a frame rate above 0 such as 25, 29.97 or 30000/1001", TakeFps},
      {"--output", "FILE",
       "the file to write, its format by its ending: .bmp, .png, .tif, .tiff, .pgm,\n"
       ".pbm, .y4m, any other name BMP; - for standard output (default zoneplate.bmp)",
       "must be a file name",
       [](const std::string& text, TOptions& o) {
         o.Output = text;
         return !text.empty();
       }},
      {"--output-format", "E",
       "the format of --output -: bmp, png, tif, tiff, pgm, pbm or y4m (default bmp,\n"
       "y4m for more than one frame)",
       "must be bmp, png, tif, tiff, pgm, pbm or y4m",
       [](const std::string& text, TOptions& o) {
         const bool known = std::find(std::begin(FileFormats), std::end(FileFormats), text) !=
                            std::end(FileFormats);
         if (known) o.OutputFormat = text;
         return known;
       }},
      {"--compress", "C",
       "compression of a .tif file: deflate, group4 (CCITT Group 4, 1-bit formats\n"
       "only) or none (default deflate)",
       "must be deflate, group4 or none",
       [](const std::string& text, TOptions& o) {
         const std::pair<const char*, TTiffCompression> names[] = {
             {"deflate", tcDeflate}, {"group4", tcGroup4}, {"none", tcNone}};
         for (const auto& [name, compression] : names) {
           if (text == name) {
             o.Compression = compression;
             return true;
           }
         }
         return false;
       }},
      {"--bands", "",
       "render and write band by band in a few MiB even when the picture would fit\n"
       "in memory at once, as every picture above 512 MiB is (not for BMP)",
       "", [](const std::string&, TOptions& o) { return o.Bands = true; }},
      {"--threads", "N", "worker threads, 1 to 1024 (default: one per processor core)",
       "must be a whole number from 1 to 1024",
       WholeFrom(1, 1024, [](TOptions& o, long v) { o.Threads = static_cast<int>(v); })},
      {"--quiet", "", "print nothing but errors", "",
       [](const std::string&, TOptions& o) { return o.Quiet = true; }},
      {"--help", "", "show this text", "",
       [](const std::string&, TOptions& o) { return o.Help = true; }},
      {"--version", "", "show the version", "",
       [](const std::string&, TOptions& o) { return o.Version = true; }},
  });
  return All;
}

const TRule* FindRule(std::string_view name) {
  for (const TRule& rule : Rules()) {
    if (rule.Name == name) return &rule;
  }
  return nullptr;
}

// A flag written with a value (--quiet=yes); the parser below would take some such values.
std::optional<std::string> FlagWithValue(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    const TRule* rule = FindRule(std::string_view(args[i]).substr(0, eq));
    if (rule && eq != std::string::npos && rule->Value.empty()) return rule->Name;
    if (rule && eq == std::string::npos && !rule->Value.empty()) ++i;  // skip its value
  }
  return {};
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string shown;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\n') {
      shown += "\\n";
    } else if (ch == '\t') {
      shown += "\\t";
    } else if (ch == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      shown += escape;
    } else {
      shown += ch;
    }
  }
  return shown;
}

std::string UsageText() {
  std::string text =
      "Usage: tessarin-render [options]\n"
      "Renders a zone plate, or the frames of a moving one, and writes it in the format that\n"
      "the output name's ending names. PNG, TIFF, PGM and PBM files record the program and\n"
      "every setting.\n"
      "\n";
  for (const TRule& rule : Rules()) {
    std::string head = rule.Name + (rule.Value.empty() ? "" : " " + rule.Value);
    head.resize(std::max<size_t>(head.size(), 19), ' ');
    std::string help = rule.Help;
    for (size_t nl = help.find('\n'); nl != std::string::npos; nl = help.find('\n', nl + 1)) {
      help.insert(nl + 1, 23, ' ');
    }
    text += "  " + head + "  " + help + "\n";
  }
  text +=
      "\n"
      "16 bits go to .png, .tif, .pgm and .y4m; 1-bit formats to .bmp, .png, .tif, .pbm, and to\n"
      ".pgm and .y4m as 0 and 255.\n"
      "\n"
      "Examples:\n"
      "  A video frame, the centre in the middle of the picture:\n"
      "    tessarin-render --width 1920 --height 1080 --centre 960,540 --output frame.png\n"
      "  A moving zone plate piped into FFmpeg:\n"
      "    tessarin-render --width 1280 --height 720 --frames 100 --phase-step 0.1 \\\n"
      "      --output - | ffmpeg -i - -c:v libx264 -pix_fmt yuv420p moving.mp4\n"
      "  A 16-bit PNG:\n"
      "    tessarin-render --size 4096 --depth 16 --output deep.png\n"
      "  A band-limited pattern, box-filtered and faded out before it aliases:\n"
      "    tessarin-render --size 1024 --period 2 --filter box --fade 0.4 --output band.tif\n";
  text += PhysicalUsageText();
  text +=
      "\n"
      "Exit status: 0 written, 1 the render or the save failed, 2 a mistake in the arguments.\n";
  return text;
}

namespace {

bool Given(const TOptions& options, std::string_view name) {
  return std::find(options.Given.begin(), options.Given.end(), name) != options.Given.end();
}

// The first pair of options that does not go together, or nothing.
std::optional<std::string> Conflict(const TOptions& options) {
  const char* format = OutputFormatName(options.Settings.OutputFormat);
  const bool greyscale = options.Settings.OutputFormat == zfGreyscale;
  if (Given(options, "--size") && (Given(options, "--width") || Given(options, "--height"))) {
    return "--size cannot be given with --width or --height";
  }
  if (options.Depth == 16 && !greyscale) {
    return std::string("--depth 16 is for --format greyscale only, not ") + format;
  }
  if (options.Filter == ftBox && !greyscale) {
    return std::string("--filter box is for --format greyscale only, not ") + format;
  }
  if (Given(options, "--fade") && !greyscale && options.Settings.OutputFormat != zfRandomHalfTone) {
    return std::string("--fade is for --format greyscale or halftone only, not ") + format;
  }
  const auto name = ParseOutputName(options.Output);
  if (!name) {
    return "--output may hold one %d or %0Nd, not more: \"" + Printable(options.Output) + "\"";
  }
  const bool stream =
      options.Output == "-" || (!name->Numbered && ImageFormatFromName(options.Output) == ifY4m);
  if (name->Numbered && options.Frames == 1) {
    return "--output \"" + Printable(options.Output) +
           "\" numbers frames: it needs --frames above 1";
  }
  if (options.Frames > 1 && !name->Numbered && !stream) {
    return "--frames above 1 needs an --output name with %d or %0Nd, a .y4m name or -";
  }
  if (Given(options, "--phase-step") && options.Frames == 1) {
    return "--phase-step is for --frames above 1";
  }
  if (Given(options, "--output-format") && options.Output != "-") {
    return "--output-format is for --output - only";
  }
  const TImageFormat file = FileFormatOf(options, name->Frame(0));
  if (options.Output == "-" && options.Frames > 1 && file != ifY4m) {
    return "--output - with --frames above 1 writes a y4m stream, not " + *options.OutputFormat;
  }
  if (Given(options, "--fps") && file != ifY4m) return "--fps is for a .y4m stream only";
  if (Given(options, "--compress") && file != ifTiff) return "--compress is for a .tif output only";
  if (options.Bands && file == ifBmp) {
    return "--bands cannot write BMP, whose rows are stored bottom-up; write .png, .tif, .pgm, "
           ".pbm or .y4m";
  }
  TImageInfo info;
  info.Compression = options.Compression;
  const TZonePlatePattern pattern = PatternOf(options);
  info.Width = pattern.Width;
  info.Height = pattern.Height;
  info.BitsPerPixel = options.Depth == 16 ? 16 : greyscale ? 8 : 1;
  try {
    CheckImageInfo(file, info);
    ValidatePattern(pattern);
  } catch (const std::runtime_error& e) {
    return Printable(e.what());
  }
  return {};
}

// The shortest text that reads back as the same number.
template <typename T>
std::string Shortest(T value) {
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

TImageFormat FileFormatOf(const TOptions& options, const std::string& target) {
  if (target == "-") {
    std::string ending = ".";  // built in steps: GCC 12 warns falsely on "." + string
    ending += options.OutputFormat.value_or(options.Frames > 1 ? "y4m" : "bmp");
    return ImageFormatFromName(ending).value_or(ifBmp);
  }
  return ImageFormatFromName(target).value_or(ifBmp);
}

TZonePlatePattern PatternOf(const TOptions& options) {
  const TZonePlateSettings& s = options.Settings;
  if (options.Physical.Plate) {
    // The plate's frame, centre, scale, aperture and phase (--invert included).
    TZonePlatePattern pattern = synthesis::PatternOf(*options.Physical.Plate, s.OutputFormat);
    pattern.PhaseStep = options.PhaseStep;
    pattern.Depth = options.Depth;
    pattern.Filter = options.Filter;
    pattern.Fade = options.Fade;
    return pattern;
  }
  TZonePlatePattern pattern =
      synthesis::PatternOf(options.Width.value_or(s.Size), options.Height.value_or(s.Size),
                           s.CyclePeriod, s.OutputFormat);
  if (options.CentreX && options.CentreY) {
    pattern.CentreX = *options.CentreX;
    pattern.CentreY = *options.CentreY;
  }
  pattern.Phase = options.Phase;
  pattern.PhaseStep = options.PhaseStep;
  pattern.Depth = options.Depth;
  pattern.Filter = options.Filter;
  pattern.Fade = options.Fade;
  return pattern;
}

std::string SettingsLine(const TOptions& options) {
  const TZonePlatePattern p = PatternOf(options);
  // A physical plate is centred in its frame and scaled by its own design instead of a period.
  const std::string scale = options.Physical.Plate
                                ? PhysicalSettings(*options.Physical.Plate)
                                : " --centre " + Shortest(p.CentreX) + "," + Shortest(p.CentreY) +
                                      " --period " + Shortest(p.CyclePeriod);
  std::string line =
      "--width " + std::to_string(p.Width) + " --height " + std::to_string(p.Height) + scale +
      " --format " + OutputFormatName(p.OutputFormat) + " --phase " + Shortest(p.Phase) +
      " --depth " + std::to_string(p.Depth) + " --filter " + (p.Filter == ftBox ? "box" : "point");
  if (p.Fade != 0) line += " --fade " + Shortest(p.Fade);
  if (options.Frames > 1) {
    line +=
        " --frames " + std::to_string(options.Frames) + " --phase-step " + Shortest(p.PhaseStep);
  }
  return line;
}

std::string TOutputName::Frame(int64_t frame) const {
  if (!Numbered) return Prefix;
  std::string number = std::to_string(frame);
  if (static_cast<int>(number.size()) < Digits) {
    number.insert(0, static_cast<size_t>(Digits) - number.size(), '0');
  }
  return Prefix + number + Suffix;
}

std::optional<TOutputName> ParseOutputName(const std::string& name) {
  TOutputName parsed;
  std::string* part = &parsed.Prefix;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%' || i + 1 == name.size()) {
      *part += name[i];
      continue;
    }
    if (name[i + 1] == '%') {
      *part += '%';
      ++i;
      continue;
    }
    size_t end = i + 1;
    int digits = 0;
    if (name[end] == '0') {
      ++end;
      while (end < name.size() && IsDigit(name[end]) && digits < 100) {
        digits = digits * 10 + (name[end] - '0');
        ++end;
      }
      if (end == i + 2) end = i + 1;  // "%0" followed by no width: not a number
    }
    if (end < name.size() && name[end] == 'd' && digits <= 99) {
      if (parsed.Numbered) return {};
      parsed.Numbered = true;
      parsed.Digits = digits;
      part = &parsed.Suffix;
      i = end;
    } else {
      *part += '%';
    }
  }
  if (!parsed.Numbered) parsed.Prefix = name;  // taken as it stands, %% and all
  return parsed;
}

std::optional<TOptions> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  if (const auto flag = FlagWithValue(args)) {
    error = *flag + " takes no value";
    return {};
  }
  TOptions options;
  std::string refused;  // the first value a rule refused
  CLI::App app;
  app.set_help_flag();  // --help is one of the rules
  for (const TRule& rule : Rules()) {
    CLI::Option* option = nullptr;
    if (rule.Value.empty()) {
      option = app.add_flag_callback(rule.Name, [&] { rule.Take("", options); });
    } else {
      option = app.add_option_function<std::string>(rule.Name, [&](const std::string& value) {
        if (refused.empty() && !rule.Take(value, options)) {
          refused = rule.Name + " " + rule.Must + ", not \"" + Printable(value) + "\"";
        }
      });
    }
    option->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  }

  try {
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));  // CLI11 takes them reversed
  } catch (const CLI::ExtrasError&) {
    const std::string first = app.remaining().empty() ? "" : app.remaining().front();
    error = first.size() > 1 && first[0] == '-'
                ? "unknown option \"" + Printable(first.substr(0, first.find('='))) + "\""
                : "unexpected argument \"" + Printable(first) + "\"";
    error += " (see --help)";
    return {};
  } catch (const CLI::ArgumentMismatch& e) {
    for (const TRule& rule : Rules()) {
      if (app.get_option(rule.Name)->count() > 1) {
        error = rule.Name + " is given more than once";
        return {};
      }
    }
    for (const TRule& rule : Rules()) {
      if (std::string_view(e.what()).starts_with(rule.Name + ":")) {
        error = rule.Name + " needs a value";
        return {};
      }
    }
    error = Printable(e.what());
    return {};
  } catch (const CLI::ParseError& e) {
    error = Printable(e.what());
    return {};
  }
  if (!refused.empty()) {
    error = refused;
    return {};
  }
  for (const TRule& rule : Rules()) {
    if (app.get_option(rule.Name)->count() > 0) options.Given.push_back(rule.Name);
  }
  if (Given(options, "--invert")) options.Phase += 1;
  if (options.Help || options.Version) return options;
  if (const auto conflict = Conflict(options)) {
    error = *conflict;
    return {};
  }
  if (const auto mistake = FinishPhysicalOptions(
          options, [&](std::string_view name) { return Given(options, name); })) {
    error = *mistake;
    return {};
  }
  return options;
}

}  // namespace tessarin::cli
