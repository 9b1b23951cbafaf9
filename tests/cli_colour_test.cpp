// tessarin-render's colour and chroma plates as FFmpeg decodes them: RGB pictures against the
// grey plate, Y'CbCr against the two colours converted here from the published matrices, chroma
// plates against the zone plate computed here at each chroma sample's place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using tessarin::test::ReadFile;
using tessarin::test::RunCommand;
using tessarin::test::TCommandRun;

class CliColour : public tessarin::test::TTempDir {
 protected:
  void SetUp() override {
    TTempDir::SetUp();
    ASSERT_TRUE(tessarin::test::ReaderRuns(tessarin::test::readers::Ffmpeg));
  }

  TCommandRun Render(const std::string& args) const {
    return RunCommand("cd '" + Dir().string() + "' && '" TESSARIN_RENDER "' --quiet " + args +
                      " </dev/null 2>&1");
  }

  std::string Path(const std::string& name) const { return (Dir() / name).string(); }

  // The file's samples as FFmpeg decodes them to raw `pixelFormat` (16-bit ones little-endian).
  std::vector<uint16_t> Decode(const std::string& name, const std::string& pixelFormat,
                               int bytes) const {
    const std::string raw = Path(name + ".raw-decoded");
    const TCommandRun run = RunCommand("ffmpeg -nostdin -v error -y -i '" + Path(name) +
                                       "' -f rawvideo -pix_fmt " + pixelFormat + " '" + raw + "'");
    EXPECT_EQ(run.Status, 0) << run.Output;
    const std::string data = ReadFile(raw);
    std::vector<uint16_t> samples;
    for (size_t at = 0; at + static_cast<size_t>(bytes) <= data.size();
         at += static_cast<size_t>(bytes)) {
      uint16_t v = static_cast<uint8_t>(data[at]);
      if (bytes == 2) v = static_cast<uint16_t>(v | static_cast<uint8_t>(data[at + 1]) << 8);
      samples.push_back(v);
    }
    return samples;
  }

  std::string Probe(const std::string& name, const std::string& entries) const {
    return RunCommand("ffprobe -v error -show_entries stream=" + entries + " -of default=nw=1 '" +
                      Path(name) + "'")
        .Output;
  }
};

// White on black is the grey plate itself, in every channel and at every depth, range,
// amplitude and filter; the file is RGB of the depth asked for.
TEST_F(CliColour, WhiteOnBlackIsTheGreyPlate) {
  struct TCase {
    std::string Args;
    std::string Ending;
    std::string Probed;  // ffprobe's pix_fmt
    int Bytes;
  };
  const TCase cases[] = {
      {"--size 37 --period 3.1", "png", "rgb24", 1},
      {"--size 37 --depth 16 --range limited --amplitude 0.7 --offset 0.4", "tif", "rgb48le", 2},
      {"--width 20 --height 9 --depth 16 --filter box --fade 0.3", "png", "rgb48be", 2},
      {"--width 30 --height 11 --period -2.5 --phase 0.3", "tif", "rgb24", 1},
  };
  for (const TCase& c : cases) {
    const std::string grey = "grey." + c.Ending;
    const std::string colour = "colour." + c.Ending;
    ASSERT_EQ(Render(c.Args + " --output " + grey).Status, 0) << c.Args;
    const TCommandRun run = Render(c.Args + " --colours white,black --output " + colour);
    ASSERT_EQ(run.Status, 0) << c.Args << ": " << run.Output;
    EXPECT_EQ(Probe(colour, "pix_fmt"), "pix_fmt=" + c.Probed + "\n") << c.Args;
    const auto g = Decode(grey, c.Bytes == 2 ? "gray16le" : "gray", c.Bytes);
    const auto rgb = Decode(colour, c.Bytes == 2 ? "rgb48le" : "rgb24", c.Bytes);
    ASSERT_EQ(rgb.size(), 3 * g.size()) << c.Args;
    int64_t differences = 0;
    for (size_t i = 0; i < g.size(); ++i) {
      for (size_t ch = 0; ch < 3; ++ch) differences += rgb[3 * i + ch] != g[i];
    }
    EXPECT_EQ(differences, 0) << c.Args;
  }
}

// Two colours: each channel is the grey fraction's blend of the two within a level, and the
// plate's brightest and darkest pixels are the foreground and the background.
TEST_F(CliColour, ChannelsBlendTheTwoColours) {
  struct TCase {
    std::string Args;
    std::string Colours;
    int Fg[3];  // in levels of the file's depth
    int Bg[3];
    int Top;
  };
  const TCase cases[] = {
      {"--size 41 --period 5 --output c.png",
       "'#FF8000,#2040C0'",
       {255, 128, 0},
       {32, 64, 192},
       255},
      {"--size 41 --period 5 --depth 16 --output c.tif",
       "ff8000,2040c0",
       {65535, 32896, 0},
       {8224, 16448, 49344},
       65535},
      {"--size 41 --period 5 --depth 16 --output c.png",
       "'#0000FFFF8000,magenta'",
       {0, 65535, 32768},
       {65535, 0, 65535},
       65535},
  };
  for (const TCase& c : cases) {
    const std::string ending = c.Args.substr(c.Args.size() - 3);
    const int bytes = c.Top > 255 ? 2 : 1;
    const std::string greyArgs = c.Args.substr(0, c.Args.size() - 5) + "g." + ending;
    ASSERT_EQ(Render(greyArgs).Status, 0);
    const TCommandRun run = Render(c.Args + " --colours " + c.Colours);
    ASSERT_EQ(run.Status, 0) << c.Args << ": " << run.Output;
    const auto g = Decode("g." + ending, bytes == 2 ? "gray16le" : "gray", bytes);
    const auto rgb = Decode("c." + ending, bytes == 2 ? "rgb48le" : "rgb24", bytes);
    ASSERT_EQ(rgb.size(), 3 * g.size());
    for (size_t i = 0; i < g.size(); ++i) {
      const double t = g[i] / static_cast<double>(c.Top);
      for (size_t ch = 0; ch < 3; ++ch) {
        // The grey level is itself truncated: it tells the fraction to within 1 / Top.
        const double span = c.Fg[ch] - c.Bg[ch];
        const double expected = c.Bg[ch] + t * span;
        ASSERT_LE(std::fabs(rgb[3 * i + ch] - expected), 1.0 + std::fabs(span) / c.Top)
            << c.Args << " pixel " << i << " channel " << ch;
      }
    }
    const size_t centre = 20 * 41 + 20;  // cos = 1
    for (size_t ch = 0; ch < 3; ++ch) {
      EXPECT_LE(std::abs(rgb[3 * centre + ch] - c.Fg[ch]), 1) << c.Args;
    }
  }
}

// The published matrices: E'Y = Kr R + (1 - Kr - Kb) G + Kb B, E'Cb = (B - E'Y) / (2 (1 - Kb)),
// E'Cr = (R - E'Y) / (2 (1 - Kr)), quantised as BT.709 and H.273 state for full and narrow
// range.
struct TYcc {
  double Y, Cb, Cr;
};
TYcc Expected(const double rgb[3], double kr, double kb, int bits, bool limited) {
  const double y = kr * rgb[0] + (1 - kr - kb) * rgb[1] + kb * rgb[2];
  const double cb = (rgb[2] - y) / (2 * (1 - kb));
  const double cr = (rgb[0] - y) / (2 * (1 - kr));
  const double unit = std::ldexp(1.0, bits - 8);
  if (limited) return {(219 * y + 16) * unit, (224 * cb + 128) * unit, (224 * cr + 128) * unit};
  const double top = std::ldexp(1.0, bits) - 1;
  const double mid = std::ldexp(1.0, bits - 1);
  return {top * y, top * cb + mid, top * cr + mid};
}

// Y'CbCr streams of two colours: on the flat middle of a slow plate, cos = 1 (phase 0) gives the
// foreground and cos = -1 (phase 1) the background, each plane within a level of the published
// matrix, for every matrix, range, depth and subsampling.
TEST_F(CliColour, YuvPlatesHitTheTwoColoursAfterTheMatrix) {
  struct TCase {
    std::string Args;
    std::string PixelFormat;
    int Bits;
    bool Limited;
    int StepX, StepY;
  };
  const TCase cases[] = {
      {"--pixel-format yuv444p --matrix bt601", "yuv444p", 8, false, 1, 1},
      {"--pixel-format yuv420p10 --range limited", "yuv420p10le", 10, true, 2, 2},
      {"--pixel-format yuv422p12 --matrix bt2020 --range full", "yuv422p12le", 12, false, 2, 1},
      {"--pixel-format yuv420p --chroma-siting mpeg2 --range limited --matrix bt2020", "yuv420p", 8,
       true, 2, 2},
      {"--pixel-format yuv444p16 --range limited --matrix bt709", "yuv444p16le", 16, true, 1, 1},
  };
  struct TPair {
    std::string Text;
    double Fg[3], Bg[3];
  };
  const TPair pairs[] = {
      {"blue,yellow", {0, 0, 1}, {1, 1, 0}},
      {"'#C08040,#204060'",
       {192 / 255.0, 128 / 255.0, 64 / 255.0},
       {32 / 255.0, 64 / 255.0, 96 / 255.0}},
  };
  for (const TCase& c : cases) {
    const std::string m = c.Args.find("bt601") != std::string::npos    ? "bt601"
                          : c.Args.find("bt2020") != std::string::npos ? "bt2020"
                                                                       : "bt709";
    const double kr = m == "bt601" ? 0.299 : m == "bt709" ? 0.2126 : 0.2627;
    const double kb = m == "bt601" ? 0.114 : m == "bt709" ? 0.0722 : 0.0593;
    for (const TPair& pair : pairs) {
      for (const int phase : {0, 1}) {
        const TCommandRun run =
            Render(c.Args + " --size 64 --period 64 --phase " + std::to_string(phase) +
                   " --colours " + pair.Text + " --output v.y4m");
        ASSERT_EQ(run.Status, 0) << c.Args << ": " << run.Output;
        const auto planes = Decode("v.y4m", c.PixelFormat, c.Bits > 8 ? 2 : 1);
        const size_t cw = static_cast<size_t>(64 / c.StepX);
        const size_t ch = static_cast<size_t>(64 / c.StepY);
        ASSERT_EQ(planes.size(), 64 * 64 + 2 * cw * ch) << c.Args;
        const TYcc e = Expected(phase == 0 ? pair.Fg : pair.Bg, kr, kb, c.Bits, c.Limited);
        const size_t chroma =
            (32 / static_cast<size_t>(c.StepY)) * cw + 32 / static_cast<size_t>(c.StepX);
        const std::string what = c.Args + " " + pair.Text + " phase " + std::to_string(phase);
        EXPECT_LE(std::fabs(planes[32 * 64 + 32] - e.Y), 1.0) << what << " Y' " << e.Y;
        EXPECT_LE(std::fabs(planes[64 * 64 + chroma] - e.Cb), 1.0) << what << " Cb " << e.Cb;
        EXPECT_LE(std::fabs(planes[64 * 64 + cw * ch + chroma] - e.Cr), 1.0)
            << what << " Cr " << e.Cr;
      }
    }
  }
}

// White on black in Y'CbCr is the grey stream: the same luma, chroma exactly at its mid level.
TEST_F(CliColour, WhiteOnBlackStreamIsTheGreyStream) {
  for (const std::string args : {"--pixel-format yuv420p10 --range limited --amplitude 0.9",
                                 "--pixel-format yuv422p --offset 0.45 --amplitude 0.5"}) {
    const std::string common = args + " --width 19 --height 11 --frames 3 --output ";
    ASSERT_EQ(Render(common + "g.y4m").Status, 0);
    ASSERT_EQ(Render(common + "c.y4m --colours white,black --matrix bt601").Status, 0);
    const std::string g = ReadFile(Path("g.y4m"));
    const std::string c = ReadFile(Path("c.y4m"));
    EXPECT_EQ(g, c) << args;
  }
}

// A chroma plate: luma exactly flat at the offset's level, the other chroma plane exactly at its
// mid level, and the plate's plane the zone plate computed here at each chroma sample's place
// (as the siting puts it), within a level.
TEST_F(CliColour, ChromaPlateLiesInItsPlaneAtTheChromaSamples) {
  struct TCase {
    std::string Args;
    std::string PixelFormat;
    int Bits;
    bool Limited;
    bool Cb;
    int StepX, StepY;
    double Dx, Dy;  // the first chroma sample's place from the first luma sample
    double Amplitude, Offset;
  };
  const TCase cases[] = {
      {"--pixel-format yuv444p --chroma cb", "yuv444p", 8, false, true, 1, 1, 0, 0, 1, 0.5},
      {"--pixel-format yuv420p --chroma cr --amplitude 0.5 --offset 0.4", "yuv420p", 8, false,
       false, 2, 2, 0.5, 0.5, 0.5, 0.4},
      {"--pixel-format yuv420p --chroma-siting mpeg2 --chroma cb", "yuv420p", 8, false, true, 2, 2,
       0, 0.5, 1, 0.5},
      {"--pixel-format yuv420p --chroma-siting paldv --chroma cr", "yuv420p", 8, false, false, 2, 2,
       0, 0, 1, 0.5},
      {"--pixel-format yuv422p10 --range limited --chroma cr", "yuv422p10le", 10, true, false, 2, 1,
       0, 0, 1, 0.5},
      {"--pixel-format yuv420p16 --chroma cb --offset 0.6 --amplitude 0.7", "yuv420p16le", 16,
       false, true, 2, 2, 0.5, 0.5, 0.7, 0.6},
  };
  constexpr int W = 21, H = 15;
  constexpr double Period = 3, Cx = 10, Cy = 7;
  for (const TCase& c : cases) {
    const TCommandRun run = Render(c.Args + " --width 21 --height 15 --period 3 --output v.y4m");
    ASSERT_EQ(run.Status, 0) << c.Args << ": " << run.Output;
    const auto planes = Decode("v.y4m", c.PixelFormat, c.Bits > 8 ? 2 : 1);
    const int cw = (W + c.StepX - 1) / c.StepX;
    const int ch = (H + c.StepY - 1) / c.StepY;
    ASSERT_EQ(planes.size(), static_cast<size_t>(W * H + 2 * cw * ch)) << c.Args;
    const double unit = std::ldexp(1.0, c.Bits - 8);
    const double lumaLevels = c.Limited ? 219 * unit + 1 : std::ldexp(1.0, c.Bits);
    const double lumaLow = c.Limited ? 16 * unit : 0;
    const auto flat = static_cast<uint16_t>(lumaLow + c.Offset * lumaLevels);
    const double chromaLevels = c.Limited ? 224 * unit + 1 : std::ldexp(1.0, c.Bits);
    const double chromaLow = c.Limited ? 16 * unit : 0;
    const auto mid = static_cast<uint16_t>(std::ldexp(1.0, c.Bits - 1));
    for (int i = 0; i < W * H; ++i) ASSERT_EQ(planes[static_cast<size_t>(i)], flat) << c.Args;
    const size_t plate = static_cast<size_t>(W * H + (c.Cb ? 0 : cw * ch));
    const size_t other = static_cast<size_t>(W * H + (c.Cb ? cw * ch : 0));
    int exact = 0;
    for (int j = 0; j < ch; ++j) {
      for (int i = 0; i < cw; ++i) {
        const size_t at = static_cast<size_t>(j * cw + i);
        ASSERT_EQ(planes[other + at], mid) << c.Args;
        const double dx = c.StepX * i + c.Dx - Cx;
        const double dy = c.StepY * j + c.Dy - Cy;
        const double v = std::cos((dx * dx + dy * dy) * M_PI / (std::min(W, H) * Period * 0.5));
        const double level = std::trunc(v * c.Amplitude * (chromaLevels / 2 - 1) + chromaLow +
                                        c.Offset * chromaLevels);
        ASSERT_LE(std::fabs(planes[plate + at] - level), 1.0)
            << c.Args << " sample " << i << "," << j;
        exact += planes[plate + at] == level;
      }
    }
    EXPECT_GE(exact, cw * ch * 9 / 10) << c.Args;
  }
}

// A two-tone plate's two values are the two colours exactly: RGB in a .png, the palette of a BMP.
TEST_F(CliColour, TwoTonePlatesTakeTheTwoColours) {
  for (const std::string ending : {"png", "bmp", "tif"}) {
    const std::string common = "--format pure --width 33 --height 17 --period 2.7 --output ";
    ASSERT_EQ(Render(common + "g.png").Status, 0);
    const TCommandRun run = Render(common + "c." + ending + " --colours 'red,#2040C0'");
    ASSERT_EQ(run.Status, 0) << ending << ": " << run.Output;
    const auto g = Decode("g.png", "gray", 1);
    const auto rgb = Decode("c." + ending, "rgb24", 1);
    ASSERT_EQ(rgb.size(), 3 * g.size()) << ending;
    for (size_t i = 0; i < g.size(); ++i) {
      const bool white = g[i] == 255;
      const uint16_t expected[3] = {static_cast<uint16_t>(white ? 255 : 32),
                                    static_cast<uint16_t>(white ? 0 : 64),
                                    static_cast<uint16_t>(white ? 0 : 192)};
      for (size_t ch = 0; ch < 3; ++ch) ASSERT_EQ(rgb[3 * i + ch], expected[ch]) << ending << i;
    }
  }
}

// What does not go together is refused before any work: status 2, one line naming the option.
TEST_F(CliColour, ConflictsAreRefused) {
  struct TCase {
    std::string Args;
    std::string Line;
  };
  const TCase cases[] = {
      {"--colours red,blue --chroma cb --pixel-format yuv444p --output x.y4m",
       "--colours cannot be given with --chroma, whose luma is flat"},
      {"--chroma cb --pixel-format gray10 --output x.y4m",
       "--chroma needs a yuv --pixel-format (yuv420p, yuv422p, yuv444p ...), not gray10le"},
      {"--chroma cr --output x.png",
       "--chroma needs a yuv --pixel-format (yuv420p, yuv422p, yuv444p ...), not gray"},
      {"--colours red,mauve --output x.png",
       "--colours must be two colours FG,BG, each #RRGGBB, #RRRRGGGGBBBB or one of black, white, "
       "red, green, blue, cyan, magenta, yellow, grey, gray, not \"red,mauve\""},
      {"--colours '#12345,black' --output x.png",
       "--colours must be two colours FG,BG, each #RRGGBB, #RRRRGGGGBBBB or one of black, white, "
       "red, green, blue, cyan, magenta, yellow, grey, gray, not \"#12345,black\""},
      {"--colours red,blue --matrix bt601 --output x.png",
       "--matrix converts --colours to Y'CbCr: it needs --colours and a yuv --pixel-format"},
      {"--matrix bt2020 --pixel-format yuv420p --output x.y4m",
       "--matrix converts --colours to Y'CbCr: it needs --colours and a yuv --pixel-format"},
      {"--colours red,blue --output x.bmp",
       "--colours in a BMP is for the two-tone formats only (a palette of the two colours); "
       "write a greyscale colour plate as .png or .tif"},
      {"--colours red,blue --output x.y4m",
       "--colours in a .y4m stream or raw video needs a yuv --pixel-format, not gray"},
      {"--colours red,blue --output x.pgm",
       "--colours cannot be written as PGM or PBM, which hold grey; write .png or .tif"},
      {"--colours red,blue --pixel-format yuv420p --interlace tff --output x.y4m",
       "--colours cannot be given with --interlace"},
      {"--colours red,blue --depth 32 --output x.tif",
       "--colours is for levels, not the float values of --depth 32"},
  };
  for (const TCase& c : cases) {
    const TCommandRun run = Render(c.Args);
    EXPECT_EQ(run.Status, 2) << c.Args;
    EXPECT_EQ(run.Output, "tessarin-render: " + c.Line + "\n") << c.Args;
    EXPECT_FALSE(std::filesystem::exists(Dir() / "x.y4m")) << c.Args;
  }
}

}  // namespace
