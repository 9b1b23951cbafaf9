#include "option_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <optional>

#include "sweep_options.h"
#include "tessarin/numbers/number_text.h"

namespace tessarin::cli {
namespace {

using synthesis::MaxSide;

// A whole number from `low` to `high`, handed to `store`.
auto WholeFrom(int64_t low, int64_t high, void (*store)(TOptions&, int64_t)) {
  return [=](const std::string& text, TOptions& options) {
    const auto value = numbers::ParseWhole(text);
    if (!value || *value < low || *value > high) return false;
    store(options, *value);
    return true;
  };
}

auto DecimalInto(double TOptions::*field) {
  return [=](const std::string& text, TOptions& options) {
    const auto value = numbers::ParseDecimal(text);
    if (value) options.*field = *value;
    return value.has_value();
  };
}

// A cycle period: a decimal that a 32-bit float holds, other than 0.
bool TakePeriod(const std::string& text, TOptions& options) {
  const auto value = numbers::ParseDecimal(text);
  // Halfway between the largest float and the next power of two: from here on a float
  // conversion would overflow.
  constexpr double FloatLimit = 0x1.ffffffp127;
  if (!value || !(std::fabs(*value) < FloatLimit)) return false;
  const auto period = static_cast<float>(*value);
  if (period == 0.0f) return false;
  options.Settings.CyclePeriod = period;
  return true;
}

// "X,Y": the centre in pixels.
bool TakeCentre(const std::string& text, TOptions& options) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const auto x = numbers::ParseDecimal(std::string_view(text).substr(0, comma));
  const auto y = numbers::ParseDecimal(std::string_view(text).substr(comma + 1));
  if (!x || !y) return false;
  options.CentreX = *x;
  options.CentreY = *y;
  return true;
}

// The rates of television's 1000/1001 family as people write them, 23.976, 29.97, 59.94 and the
// like, mean N x 1000 / 1001 exactly: the numerator of that fraction, for a decimal of at most
// three decimals that rounds N x 1000 / 1001 to its own decimals.
std::optional<int64_t> BroadcastRate(const std::string& text) {
  const size_t dot = text.find('.');
  const auto value = numbers::ParseDecimal(text);
  if (!value || dot == std::string::npos) return {};
  const size_t decimals = text.size() - dot - 1;
  if (decimals == 0 || decimals > 3 || text.find_first_of("eE") != std::string::npos) return {};
  const double scale = std::pow(10.0, static_cast<double>(decimals));
  for (const int64_t n : {24, 30, 48, 60, 120}) {
    const double rate = static_cast<double>(n) * 1000 / 1001;
    if (std::round(rate * scale) == std::round(*value * scale)) return n * 1000;
  }
  return {};
}

// A frame rate: a fraction N/M of whole numbers, or a decimal such as 25 or 29.97, above 0, kept
// in lowest terms as a fraction of 32-bit numbers for the stream's header: a decimal exactly
// where such a fraction holds it, else the nearest one.
bool TakeFps(const std::string& text, TOptions& options) {
  constexpr int64_t Most = 2147483647;
  int64_t numerator = 0;
  int64_t denominator = 1;
  const size_t slash = text.find('/');
  if (slash != std::string::npos) {
    const auto n = numbers::ParseWhole(std::string_view(text).substr(0, slash));
    const auto d = numbers::ParseWhole(std::string_view(text).substr(slash + 1));
    if (!n || !d || *n > Most || *d > Most) return false;
    numerator = *n;
    denominator = *d;
  } else if (const auto broadcast = BroadcastRate(text)) {
    numerator = *broadcast;
    denominator = 1001;
  } else {
    const auto fraction = numbers::ParseNearestFraction(text, Most);
    if (!fraction) return false;
    numerator = fraction->Numerator;
    denominator = fraction->Denominator;
  }
  if (numerator <= 0 || denominator <= 0) return false;
  const int64_t common = std::gcd(numerator, denominator);
  options.FpsNumerator = static_cast<int32_t>(numerator / common);
  options.FpsDenominator = static_cast<int32_t>(denominator / common);
  options.FpsText = text;
  return true;
}

// One of the names of `choices`, each with its value.
template <typename T, size_t N>
auto OneOf(const std::pair<const char*, T> (&choices)[N], T TOptions::*field) {
  return [&choices, field](const std::string& text, TOptions& options) {
    for (const auto& [name, value] : choices) {
      if (text == name) {
        options.*field = value;
        return true;
      }
    }
    return false;
  };
}

constexpr std::pair<const char*, synthesis::TFilter> Filters[] = {{"point", synthesis::ftPoint},
                                                                  {"box", synthesis::ftBox}};
constexpr std::pair<const char*, synthesis::TLevelRange> Ranges[] = {
    {"full", synthesis::lrFull}, {"limited", synthesis::lrLimited}};
constexpr std::pair<const char*, writers::TChromaSiting> Sitings[] = {
    {"jpeg", writers::csJpeg}, {"mpeg2", writers::csMpeg2}, {"paldv", writers::csPaldv}};

constexpr std::pair<const char*, synthesis::TColourMatrix> Matrices[] = {
    {"bt601", synthesis::mxBt601}, {"bt709", synthesis::mxBt709}, {"bt2020", synthesis::mxBt2020}};

// "FG,BG": two colours, hexadecimal or named.
bool TakeColours(const std::string& text, TOptions& options) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const std::string_view fg = std::string_view(text).substr(0, comma);
  const std::string_view bg = std::string_view(text).substr(comma + 1);
  const auto foreground = synthesis::ParseColour(fg);
  const auto background = synthesis::ParseColour(bg);
  if (!foreground || !background) return false;
  options.Colours = {*foreground, *background};
  // Twelve digits, with or without the #, give 16 bits a component.
  options.WideColours = fg.size() >= 12 || bg.size() >= 12;
  options.ColoursText = text;
  return true;
}

constexpr std::pair<const char*, writers::TFieldOrder> FieldOrders[] = {
    {"tff", writers::foTopFirst}, {"bff", writers::foBottomFirst}};

// A decimal from 0 to 1.
auto FractionInto(double TOptions::*field) {
  return [=](const std::string& text, TOptions& options) {
    const auto value = numbers::ParseDecimal(text);
    if (!value || !(*value >= 0 && *value <= 1)) return false;
    options.*field = *value;
    return true;
  };
}

// "deflate" is the earlier name of the default, kept for the command lines that use it.
constexpr std::pair<const char*, writers::TCompression> Compressions[] = {
    {"fast", writers::cmFast},
    {"small", writers::cmSmall},
    {"none", writers::cmNone},
    {"group4", writers::cmGroup4},
    {"deflate", writers::cmFast}};

constexpr std::pair<const char*, TOptions::TSimulationMethod> SimulationMethods[] = {
    {"auto", TOptions::smAuto}, {"radial", TOptions::smRadial}, {"grid", TOptions::smGrid}};

// The values of --output-format: the name endings the writers know, and "tif" beside "tiff".
constexpr const char* FileFormats[] = {"bmp", "png", "tif", "tiff", "pgm", "pbm", "y4m", "raw"};

// A physical or vector option: its text is kept for ParseOptions to read once every option is
// known.
auto Keep(std::optional<std::string> TPhysicalOptions::*field) {
  return [field](const std::string& value, TOptions& o) {
    o.Physical.*field = value;
    return true;
  };
}

auto Flag(bool TPhysicalOptions::*field) {
  return [field](const std::string&, TOptions& o) { return o.Physical.*field = true; };
}

std::vector<TOptionRule> MakeRules() {
  using P = TPhysicalOptions;
  const std::string sides = "must be a whole number from 1 to " + std::to_string(MaxSide);
  return {
      {"--size", "N", "side of a square frame in pixels, 1 to 1048576 (default 512)", sides,
       WholeFrom(1, MaxSide,
                 [](TOptions& o, int64_t v) { o.Settings.Size = static_cast<int32_t>(v); })},
      {"--width", "W", "width of the frame in pixels, 1 to 1048576 (default: the size)", sides,
       WholeFrom(1, MaxSide, [](TOptions& o, int64_t v) { o.Width = static_cast<int32_t>(v); })},
      {"--height", "H", "height of the frame in pixels, 1 to 1048576 (default: the size)", sides,
       WholeFrom(1, MaxSide, [](TOptions& o, int64_t v) { o.Height = static_cast<int32_t>(v); })},
      {"--period", "P",
       "ring period in pixels at distance min(W, H) / 2 from the centre, a 32-bit\n"
       "float; negative periods invert the two-tone formats (default 4)",
       "must be a finite decimal number other than 0 within the 32-bit float range", TakePeriod},
      {"--format", "F", "greyscale, halftone, antialiased or pure (default greyscale)",
       "must be greyscale, halftone, antialiased or pure",
       [](const std::string& text, TOptions& o) {
         for (const auto format : {synthesis::zfGreyscale, synthesis::zfRandomHalfTone,
                                   synthesis::zfTwoToneAntiAliased, synthesis::zfTwoTonePure}) {
           if (text == synthesis::OutputFormatName(format)) {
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
      {"--depth", "B",
       "bits a pixel of greyscale, 8, 16, or 32: the exact cos(phase) as 32-bit\n"
       "floats in a .tif (default 8)",
       "must be 8, 16 or 32",
       [](const std::string& text, TOptions& o) {
         const auto depth = numbers::ParseWhole(text);
         if (!depth || (*depth != 8 && *depth != 16 && *depth != 32)) return false;
         o.Depth = static_cast<int>(*depth);
         return true;
       }},
      {"--range", "R",
       "levels of greyscale: full, or limited (video's 16 to 235 at 8 bits, times\n"
       "2^(bits - 8) above); recorded in a .y4m stream (default full)",
       "must be full or limited", OneOf(Ranges, &TOptions::Range)},
      {"--amplitude", "A",
       "modulation depth of greyscale, 0 to 1: level = trunc(cos x A (N/2 - 1) +\n"
       "low + O N) for the N levels of the range from low (default 1)",
       "must be a decimal number from 0 to 1", FractionInto(&TOptions::Amplitude)},
      {"--offset", "O", "mean level of greyscale as a fraction of the range, 0 to 1 (default 0.5)",
       "must be a decimal number from 0 to 1", FractionInto(&TOptions::Offset)},
      {"--filter", "K",
       "point: the value at each pixel's sample; box: the mean over the pixel's\n"
       "square, greyscale only (default point)",
       "must be point or box", OneOf(Filters, &TOptions::Filter)},
      {"--fade", "F",
       "fade the rings out to grey where they reach F cycles a pixel, 0 < F <= 1\n"
       "(greyscale and halftone; default: no fade)",
       "must be a decimal number above 0 and at most 1",
       [](const std::string& text, TOptions& o) {
         const auto fade = numbers::ParseDecimal(text);
         if (!fade || !(*fade > 0 && *fade <= 1)) return false;
         o.Fade = *fade;
         return true;
       }},
      {"--frames", "N",
       "frames of a moving zone plate, 1 to 2147483647 (default 1); needs an output\n"
       "name with %d or %0Nd (one file a frame, numbered from 0), a .y4m or .raw\n"
       "name or -",
       "must be a whole number from 1 to 2147483647",
       WholeFrom(1, 2147483647, [](TOptions& o, int64_t v) { o.Frames = v; })},
      {"--phase-step", "D", "phase added from one frame to the next in units of pi (default 0.25)",
       "must be a finite decimal number", DecimalInto(&TOptions::PhaseStep)},
      {"--sweep", "K=V,...",
       "the general phase in cycles, from x, y (pixels from the centre) and t (the\n"
       "frame): k0 + kx x + ky y + kt t + kxy x y + kxt x t + kyt y t\n"
       "+ (kx2 x^2 + ky2 y^2 + kt2 t^2) / 2, any of them given (the others 0):\n"
       "kx2=0.001,ky2=0.001,kt=0.125; replaces --period, --phase, --phase-step",
       "must be a list such as kx2=0.001,kt=0.125 of k0, kx, ky, kt, kxy, kxt, kyt, kx2, ky2 "
       "and kt2, each once, with decimal values",
       [](const std::string& text, TOptions& o) {
         o.SweepTerms = ParseSweepTerms(text);
         return o.SweepTerms.has_value();
       }},
      {"--preset", "NAME",
       "a sweep by name: circular, linear-x, linear-y, hyperbolic, grating,\n"
       "moving-grating or eye (see docs/test-patterns.md); --sweep then sets the\n"
       "coefficients it names",
       "must be circular, linear-x, linear-y, hyperbolic, grating, moving-grating or eye",
       [](const std::string& text, TOptions& o) {
         const bool known = std::any_of(std::begin(PresetNames), std::end(PresetNames),
                                        [&](const char* name) { return text == name; });
         if (known) o.Preset = text;
         return known;
       }},
      {"--edge-frequency", "F",
       "the preset's frequency at the frame's edge in cycles a pixel, above 0\n"
       "(default 0.5, the Nyquist frequency)",
       "must be a finite decimal number above 0",
       [](const std::string& text, TOptions& o) {
         const auto value = numbers::ParseDecimal(text);
         if (!value || !(*value > 0 && std::isfinite(*value))) return false;
         o.EdgeFrequency = *value;
         return true;
       }},
      {"--fps", "R",
       "frames a second of a .y4m stream: 25, 30000/1001 ... (default 25); 23.976,\n"
       "29.97, 59.94 (and 47.952, 119.88) mean 24000/1001, 30000/1001, 60000/1001",
       "must be a frame rate above 0 such as 25, 29.97 or 30000/1001", TakeFps},
      {"--pixel-format", "F",
       "planes and bits of a .y4m stream or raw video by FFmpeg's names: gray,\n"
       "gray10le, gray12le, gray16le, yuv420p, yuv422p, yuv444p and their p10le,\n"
       "p12le and p16le (the le may be left out); chroma is grey (default gray,\n"
       "gray16le at --depth 16, written as Cmono and Cmono16)",
       "must be one of " + writers::VideoFormatNames(),
       [](const std::string& text, TOptions& o) {
         o.VideoFormat = writers::VideoFormatFromName(text);
         return o.VideoFormat.has_value();
       }},
      {"--chroma-siting", "S",
       "where the chroma of yuv420p sits, recorded as C420jpeg, C420mpeg2 or\n"
       "C420paldv: jpeg, mpeg2 or paldv (default jpeg)",
       "must be jpeg, mpeg2 or paldv", OneOf(Sitings, &TOptions::Siting)},
      {"--interlace", "O",
       "interlaced frames of a .y4m stream, tff (top field first) or bff: each\n"
       "field rendered at its own time, the second half a phase step after the first",
       "must be tff or bff", OneOf(FieldOrders, &TOptions::FieldOrder)},
      {"--colours", "FG,BG",
       "a colour plate: FG at cos(phase) = 1, BG at -1, each plane the grey rule's\n"
       "map between them; #RRGGBB, #RRRRGGGGBBBB or a name (black, white, red,\n"
       "green, blue, cyan, magenta, yellow, grey); an RGB .png or .tif, Y'CbCr in\n"
       "a yuv .y4m or raw video, or the two colours of a two-tone .png, .tif, .bmp",
       std::string("must be two colours FG,BG, each #RRGGBB, #RRRRGGGGBBBB or one of ") +
           synthesis::ColourNames(),
       TakeColours},
      {"--matrix", "M",
       "Y'CbCr of --colours in a yuv .y4m or raw video: bt601, bt709 or bt2020\n"
       "(default bt709; not recorded in the stream)",
       "must be bt601, bt709 or bt2020", OneOf(Matrices, &TOptions::Matrix)},
      {"--chroma", "P",
       "a chroma plate in a yuv .y4m or raw video: the plate in the cb or cr plane,\n"
       "luma flat at the offset's level, the other plane at its mid level",
       "must be cb or cr",
       [](const std::string& text, TOptions& o) {
         if (text != "cb" && text != "cr") return false;
         o.ChromaPlate = text == "cb" ? synthesis::cpCb : synthesis::cpCr;
         return true;
       }},
      {"--output", "FILE",
       "the file to write, its format by its ending: .bmp, .png, .tif, .tiff, .pgm,\n"
       ".pbm, .y4m, .raw, any other name BMP; - for standard output (default\n"
       "zoneplate.bmp)",
       "must be a file name",
       [](const std::string& text, TOptions& o) {
         o.Output = text;
         return !text.empty();
       }},
      {"--output-format", "E",
       "the format of --output -: bmp, png, tif, tiff, pgm, pbm, y4m or raw (raw\n"
       "video: the planes of the frames alone); y4m, raw or pgm (one PGM file a\n"
       "frame) for more than one frame (default bmp, y4m for more than one frame)",
       "must be bmp, png, tif, tiff, pgm, pbm, y4m or raw",
       [](const std::string& text, TOptions& o) {
         const bool known = std::find(std::begin(FileFormats), std::end(FileFormats), text) !=
                            std::end(FileFormats);
         if (known) o.OutputFormat = text;
         return known;
       }},
      {"--compress", "C",
       "compression of a .png or .tif file: fast (Deflate, default), small\n"
       "(Deflate, smaller, several times the time), none, or group4 (CCITT Group 4,\n"
       ".tif of 1-bit formats only); deflate is the same as fast",
       "must be fast, small, none or group4", OneOf(Compressions, &TOptions::Compression)},
      {"--bands", "",
       "render and write band by band in a few MiB even when the picture would fit\n"
       "in memory at once, as every picture above 512 MiB and every compressed 8-bit\n"
       "or 16-bit PNG is (not for BMP)",
       "", [](const std::string&, TOptions& o) { return o.Bands = true; }},
      {"--threads", "N",
       "worker threads, 1 to 1024 (default: one per processor core); a .gds file\n"
       "is the same whatever their number",
       "must be a whole number from 1 to 1024",
       WholeFrom(1, 1024, [](TOptions& o, int64_t v) { o.Threads = static_cast<int>(v); })},
      {"--quiet", "", "print nothing but errors", "",
       [](const std::string&, TOptions& o) { return o.Quiet = true; }},
      {"--help", "", "show this text", "",
       [](const std::string&, TOptions& o) { return o.Help = true; }},
      {"--version", "", "show the version", "",
       [](const std::string&, TOptions& o) { return o.Version = true; }},
      {"--focal-length", "L",
       "focal length with its unit (150mm): draws the plate at physical scale,\n"
       "with the exact phase 2pi/lambda (sqrt(r^2 + f^2) - f)",
       "", Keep(&P::FocalLength)},
      {"--outermost-zone", "W",
       "instead of --focal-length: the outermost zone's width, with --diameter\n"
       "or --zones; the focal length is then D W / lambda (D = 4 N W for N zones)",
       "", Keep(&P::OutermostZone)},
      {"--wavelength", "L", "wavelength: pm, A (Å), nm, um, mm, cm or m (633nm); or", "",
       Keep(&P::Wavelength)},
      {"--frequency", "F", "frequency: Hz, kHz, MHz, GHz or THz (30GHz); or", "",
       Keep(&P::Frequency)},
      {"--energy", "E", "photon energy: eV or keV (8keV)", "", Keep(&P::Energy)},
      {"--pitch", "L", "distance between pixel centres (5nm); or", "", Keep(&P::Pitch)},
      {"--dpi", "N",
       "pixels an inch (2400); without --focal-length it records the resolution\n"
       "in raster files and sets the scale of a PDF (default 96)",
       "", Keep(&P::Dpi)},
      {"--zones", "N", "the plate ends at zone boundary N; or", "", Keep(&P::Zones)},
      {"--diameter", "L",
       "the plate's diameter; either frames it in 2 ceil(R / pitch) + 1 pixels\n"
       "unless --size is given",
       "", Keep(&P::Diameter)},
      {"--central-stop", "L",
       "an opaque disc of this diameter at the centre; zones under it are not\n"
       "drawn, and in layered masks it is on its own layer",
       "", Keep(&P::CentralStop)},
      {"--off-axis", "X,Y",
       "two lengths: the plate's axis lies this far right and up from the frame's\n"
       "centre, and only the part inside the frame (or --aperture) is drawn",
       "", Keep(&P::OffAxis)},
      {"--aperture", "WxH",
       "two lengths: without --pitch or --dpi, the rectangle drawn, centred on the\n"
       "frame, in place of the square the plate fills",
       "", Keep(&P::Aperture)},
      {"--array", "NxM",
       "N columns and M rows of the plate (or its part), written as one plate\n"
       "referenced at every place: .gds (AREF), .dxf (INSERT), .svg (use) and .pdf\n"
       "(a form drawn at every place); in a raster picture rendered once and tiled",
       "", Keep(&P::Array)},
      {"--array-pitch", "P", "the array's spacing: one length, or two as PxQ", "",
       Keep(&P::ArrayPitch)},
      {"--struts", "N",
       "N radial bars (2 to 1000) from the centre, or the stop, to the plate's\n"
       "edge, the first along +x; in layered masks also on a layer of their own;\n"
       "about the axis of an --off-axis part, cut by its frame",
       "", Keep(&P::Struts)},
      {"--strut-width", "L", "the bars' width, with --struts", "", Keep(&P::StrutWidth)},
      {"--struts-join", "Z",
       "the zones the bars cross: clear (default: opaque bars holding the opaque\n"
       "rings of a free-standing plate) or opaque (clear bars joining the clear rings)",
       "", Keep(&P::StrutsJoin)},
      {"--bias", "L",
       "widen every clear zone by this length, half on each side (negative\n"
       "narrows); refused where it would close a zone",
       "", Keep(&P::Bias)},
      {"--duty", "F",
       "instead of --bias: each period of the phase is clear over this share of\n"
       "it, 0 < F < 1 (an area share in the paraxial formula)",
       "", Keep(&P::Duty)},
      {"--marks", "",
       "clear alignment crosses at the frame's four corners, on a layer of their\n"
       "own in layered masks",
       "", Flag(&P::Marks)},
      {"--mark-size", "L", "the crosses' extent, arm end to arm end (default 1/20 of the frame)",
       "", Keep(&P::MarkSize)},
      {"--mark-width", "L",
       "the crosses' bar width (default 4 outermost zones, at most 1/5 of the size)", "",
       Keep(&P::MarkWidth)},
      {"--label", "TEXT",
       "clear text in a stroke font along the frame's bottom edge, outside the\n"
       "plate: 1 to 64 printable ASCII characters, on a layer of its own",
       "", Keep(&P::Label)},
      {"--label-height", "L", "the label's capitals' height (default 1/50 of the frame)", "",
       Keep(&P::LabelHeight)},
      {"--label-design", "",
       "the design line (wavelength, f, zones or diameter, outermost zone) at the\n"
       "bottom right, on the label's layer",
       "", Flag(&P::LabelDesign)},
      {"--levels", "L",
       "a phase plate of L levels (2, 4, 8 or 16) in place of the two-tone\n"
       "amplitude plate: log2(L) etch layers in .gds, .dxf and .svg, L grey levels\n"
       "in a greyscale picture; 2 is a binary phase plate",
       "", Keep(&P::Levels)},
      {"--index", "N",
       "with --levels: the material's refractive index (above 1), for the etch\n"
       "depths in the report",
       "", Keep(&P::Index)},
      {"--paraxial", "", "the paraxial phase pi r^2 / (lambda f) instead of the exact one", "",
       Flag(&P::Paraxial)},
      {"--report", "", "print the design report; without --output no picture is written", "",
       Flag(&P::Report)},
      {"--zone-table", "FILE", "write every zone boundary's radius and width as CSV", "",
       Keep(&P::ZoneTable)},
      {"--simulate", "PREFIX",
       "simulate a plane wave through the zones: PREFIX-axial.csv, PREFIX-focal.csv,\n"
       "PREFIX.svg and PREFIX.png, and a simulated block after the report; without\n"
       "--output no picture is written",
       "", Keep(&P::Simulate)},
      {"--simulate-method", "M",
       "auto (default): the rings' closed forms for a round mask, a grid of\n"
       "samples (angular spectrum) for one the frame cuts, with struts or a part\n"
       "off the axis; radial: the frame's inscribed circle alone; grid: the grid\n"
       "for any mask",
       "must be auto, radial or grid", OneOf(SimulationMethods, &TOptions::SimulationMethod)},
      {"--tolerance", "T",
       "GDSII and PDF: largest gap between a drawn edge and its circle (GDSII\n"
       "default 1/100 of the outermost zone width and at least the database unit,\n"
       "0.01 pixel without --focal-length; PDF 1/1000 of the outermost zone width)",
       "", Keep(&P::Tolerance)},
      {"--layer", "L", "GDSII layer, 0 to 32767 (default 1)", "", Keep(&P::Layer)},
      {"--db-unit", "L", "GDSII database unit (default 1nm)", "", Keep(&P::DatabaseUnit)},
      {"--cell", "NAME",
       "GDSII cell (structure) name, 1 to 32 of A-Z a-z 0-9 _ ? $ (default\nZONEPLATE)", "",
       Keep(&P::Cell)},
      {"--datatype", "D", "GDSII datatype, 0 to 32767 (default 0)", "", Keep(&P::DataType)},
      {"--max-vertices", "N", "GDSII: most vertices of a polygon, 64 to 8190 (default 4094)", "",
       Keep(&P::MaxVertices)},
      {"--allow-large", "",
       "write a vector file estimated above 2 GB (refused otherwise, naming a\n"
       "tolerance that would bring it under)",
       "", Flag(&P::AllowLarge)},
  };
}

}  // namespace

const std::vector<TOptionRule>& OptionRules() {
  static const std::vector<TOptionRule> All = MakeRules();
  return All;
}

const TOptionRule* FindOptionRule(std::string_view name) {
  for (const TOptionRule& rule : OptionRules()) {
    if (rule.Name == name) return &rule;
  }
  return nullptr;
}

}  // namespace tessarin::cli
