#include "usage.h"

#include <algorithm>
#include <cstdint>

#include "option_table.h"
#include "tessarin/optics/design.h"
#include "tessarin/optics/units.h"

namespace tessarin::cli {
namespace {

std::string OptionLines() {
  std::string text;
  for (const TOptionRule& rule : OptionRules()) {
    std::string head = rule.Name + (rule.Value.empty() ? "" : " " + rule.Value);
    head.resize(std::max<size_t>(head.size(), 19), ' ');
    std::string help = rule.Help;
    for (size_t nl = help.find('\n'); nl != std::string::npos; nl = help.find('\n', nl + 1)) {
      help.insert(nl + 1, 23, ' ');
    }
    text += "  " + head + "  " + help + "\n";
  }
  return text;
}

// The worked designs of plates at physical scale.
std::string PhysicalExamples() {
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
      "report then ends with the file's polygons and vertices (GDSII), entities (DXF) or\n"
      "curves (PDF). With --zones or --diameter a vector mask needs no --pitch or --dpi.\n";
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

}  // namespace

std::string UsageText() {
  return "Usage: tessarin-render [options]\n"
         "Renders a zone plate, or the frames of a moving one, and writes it in the format that\n"
         "the output name's ending names. PNG, TIFF, PGM and PBM files record the program and\n"
         "every setting.\n"
         "\n" +
         OptionLines() +
         "\n"
         "16 bits go to .png, .tif, .pgm and .y4m; 1-bit formats to .bmp, .png, .tif, .pbm, and "
         "to\n"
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
         "    tessarin-render --size 1024 --period 2 --filter box --fade 0.4 --output band.tif\n"
         "  An elliptical plate whose rings move outwards, and a chirp across reaching the\n"
         "  Nyquist frequency at the sides of a 1080p frame:\n"
         "    tessarin-render --width 1920 --height 1080 --sweep kx2=0.0005,ky2=0.001,kt=-0.1 \\\n"
         "      --frames 50 --output sweep.y4m\n"
         "    tessarin-render --width 1920 --height 1080 --preset linear-x --output chirp.png\n" +
         PhysicalExamples() +
         "\n"
         "Numbers: whole numbers are [sign] digits; decimals may have a point and an exponent\n"
         "(2.5, .5, 1e-3); lengths, frequencies and energies carry their unit (633nm, 91.8 eV).\n"
         "\n"
         "Exit status: 0 written, 1 the render or the save failed, 2 a mistake in the arguments.\n";
}

}  // namespace tessarin::cli
