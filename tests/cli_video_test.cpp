// tessarin-render's video streams: every pixel format, range, amplitude and offset as FFmpeg
// decodes them, and the encoders that take a 10-bit 4:2:0 stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tessarin/synthesis/renderer.h"
#include "tessarin/writers/image_writer.h"
#include "test_support.h"

namespace {

using namespace tessarin::synthesis;
using tessarin::test::ReadFile;
using tessarin::test::RunCommand;
using tessarin::test::TCommandRun;

class CliVideo : public tessarin::test::TTempDir {
 protected:
  // tessarin-render with `args` in the test folder, everything it prints caught.
  TCommandRun Render(const std::string& args) const {
    return RunCommand("cd '" + Dir().string() + "' && '" TESSARIN_RENDER "' " + args +
                      " </dev/null 2>&1");
  }
};

// The levels of frames 0 .. frames - 1 as the library renders them, one sample each.
std::vector<uint16_t> LibraryLevels(const TZonePlatePattern& pattern, int frames) {
  TIndexedBitmap bitmap;
  PrepareBitmap(bitmap, pattern);
  TRandomSource random;
  std::vector<uint16_t> levels;
  for (int frame = 0; frame < frames; ++frame) {
    RenderPattern(pattern, bitmap, {}, random, {}, frame);
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
      for (int32_t x = 0; x < bitmap.Width(); ++x) {
        levels.push_back(static_cast<uint16_t>(tessarin::test::Pixel(bitmap, x, y)));
      }
    }
  }
  return levels;
}

struct TDecoded {
  std::vector<uint16_t> Luma;
  std::vector<uint16_t> Chroma;
};

// The stream as FFmpeg decodes it to raw video of its own pixel format, split into planes;
// `input` tells FFmpeg what the file is where it cannot tell by itself.
TDecoded Decode(const std::string& file, const std::string& pixelFormat, int64_t width,
                int64_t height, int frames, const std::string& input = "") {
  const std::string raw = file + ".decoded";
  const TCommandRun run = RunCommand("ffmpeg -nostdin -v error -y " + input + " -i '" + file +
                                     "' -f rawvideo -pix_fmt " + pixelFormat + " '" + raw + "'");
  EXPECT_EQ(run.Status, 0) << run.Output;
  const auto format = tessarin::writers::VideoFormatFromName(pixelFormat);
  const int64_t bytes = format->Bits > 8 ? 2 : 1;
  int64_t chroma = 0;
  if (format->Chroma == tessarin::writers::ch420)
    chroma = 2 * ((width + 1) / 2) * ((height + 1) / 2);
  if (format->Chroma == tessarin::writers::ch422) chroma = 2 * ((width + 1) / 2) * height;
  if (format->Chroma == tessarin::writers::ch444) chroma = 2 * width * height;
  const std::string data = ReadFile(raw);
  TDecoded decoded;
  if (static_cast<int64_t>(data.size()) != frames * (width * height + chroma) * bytes) {
    ADD_FAILURE() << file << ": " << data.size() << " bytes decoded";
    return decoded;
  }
  size_t at = 0;
  const auto sample = [&] {
    uint16_t v = static_cast<uint8_t>(data[at++]);
    if (bytes == 2) v = static_cast<uint16_t>(v | static_cast<uint8_t>(data[at++]) << 8);
    return v;
  };
  for (int frame = 0; frame < frames; ++frame) {
    for (int64_t i = 0; i < width * height; ++i) decoded.Luma.push_back(sample());
    for (int64_t i = 0; i < chroma; ++i) decoded.Chroma.push_back(sample());
  }
  return decoded;
}

// Each pixel format with levels of every kind: the luma FFmpeg decodes is the library's picture
// at the format's depth, range, amplitude and offset; chroma is exactly the mid level; ffprobe
// reads the pixel format and the range.
TEST_F(CliVideo, PixelFormatsAndLevelsAsFfmpegDecodesThem) {
  ASSERT_TRUE(tessarin::test::ReaderRuns(tessarin::test::readers::Ffmpeg));
  struct TCase {
    std::string Args;
    std::string PixelFormat;  // FFmpeg's name, as ffprobe says it
    const char* Range;        // ffprobe's color_range
    int Bits;
    TOutputFormat Format;
    TLevelRange Levels;
    double Amplitude;
    double Offset;
  };
  const TCase cases[] = {
      {"--pixel-format yuv420p", "yuv420p", "pc", 8, zfGreyscale, lrFull, 1, 0.5},
      {"--pixel-format yuv422p --range limited", "yuv422p", "tv", 8, zfGreyscale, lrLimited, 1,
       0.5},
      {"--pixel-format yuv444p --amplitude 0.25 --offset 0.3", "yuv444p", "pc", 8, zfGreyscale,
       lrFull, 0.25, 0.3},
      {"--pixel-format gray10le --range limited --amplitude 0.8 --offset 0.45", "gray10le", "tv",
       10, zfGreyscale, lrLimited, 0.8, 0.45},
      {"--pixel-format yuv420p10 --range limited", "yuv420p10le", "tv", 10, zfGreyscale, lrLimited,
       1, 0.5},
      {"--pixel-format yuv422p12le --amplitude 0.5 --offset 0.7", "yuv422p12le", "pc", 12,
       zfGreyscale, lrFull, 0.5, 0.7},
      {"--pixel-format gray12 --range full", "gray12le", "pc", 12, zfGreyscale, lrFull, 1, 0.5},
      {"--pixel-format yuv444p16 --range limited --offset 0.55 --amplitude 0.9", "yuv444p16le",
       "tv", 16, zfGreyscale, lrLimited, 0.9, 0.55},
      {"--depth 16 --range limited", "gray16le", "tv", 16, zfGreyscale, lrLimited, 1, 0.5},
      {"--pixel-format yuv420p12 --format halftone", "yuv420p12le", "pc", 12, zfRandomHalfTone,
       lrFull, 1, 0.5},
  };
  constexpr int Width = 23;
  constexpr int Height = 13;
  for (const TCase& c : cases) {
    const TCommandRun run = Render(c.Args +
                                   " --width 23 --height 13 --frames 2 --phase-step 0.3 "
                                   "--quiet --output - >v.y4m");
    ASSERT_EQ(run.Status, 0) << c.Args << ": " << run.Output;
    const std::string file = (Dir() / "v.y4m").string();
    const TCommandRun probe =
        RunCommand("ffprobe -v error -show_entries stream=pix_fmt,color_range -of default=nw=1 '" +
                   file + "'");
    EXPECT_EQ(probe.Output, "pix_fmt=" + c.PixelFormat + "\ncolor_range=" + c.Range + "\n")
        << c.Args;

    TZonePlatePattern p = PatternOf(Width, Height, 4, c.Format);
    p.PhaseStep = 0.3;
    p.Depth = c.Format == zfGreyscale ? c.Bits : 8;
    p.Range = c.Levels;
    p.Amplitude = c.Amplitude;
    p.Offset = c.Offset;
    std::vector<uint16_t> expected = LibraryLevels(p, 2);
    if (c.Format != zfGreyscale) {
      for (uint16_t& v : expected) v = static_cast<uint16_t>(v * ((1 << c.Bits) - 1));
    }
    const TDecoded decoded = Decode(file, c.PixelFormat, Width, Height, 2);
    EXPECT_TRUE(decoded.Luma == expected) << c.Args;
    int notMid = 0;
    for (const uint16_t v : decoded.Chroma) notMid += v != (1 << (c.Bits - 1)) ? 1 : 0;
    EXPECT_EQ(notMid, 0) << c.Args;
  }
}

// Interlaced frames: each field equals, on its own rows, the progressive frame at the field's
// time (the second field half a phase step after the first), and FFmpeg reads the field order.
TEST_F(CliVideo, InterlacedFieldsAtTheirOwnTimes) {
  ASSERT_TRUE(tessarin::test::ReaderRuns(tessarin::test::readers::Ffmpeg));
  constexpr int Width = 19;
  constexpr int Height = 12;
  constexpr int Frames = 3;
  struct TCase {
    const char* Order;
    const char* Probe;  // ffprobe's field_order
    int FirstParity;    // the rows of the first field: even (top) or odd (bottom)
  };
  for (const TCase& c : {TCase{"tff", "tt", 0}, TCase{"bff", "bb", 1}}) {
    const TCommandRun run =
        Render(std::string("--width 19 --height 12 --frames 3 --phase 0.1 --phase-step 0.4 ") +
               "--pixel-format yuv420p --quiet --output v.y4m --interlace " + c.Order);
    ASSERT_EQ(run.Status, 0) << run.Output;
    const std::string file = (Dir() / "v.y4m").string();
    const TCommandRun probe = RunCommand(
        "ffprobe -v error -show_entries stream=field_order -of default=nw=1 '" + file + "'");
    EXPECT_EQ(probe.Output, std::string("field_order=") + c.Probe + "\n");
    TZonePlatePattern first = PatternOf(Width, Height, 4, zfGreyscale);
    first.Phase = 0.1;
    first.PhaseStep = 0.4;
    TZonePlatePattern second = first;
    second.Phase = 0.1 + 0.2;
    const std::vector<uint16_t> early = LibraryLevels(first, Frames);
    const std::vector<uint16_t> late = LibraryLevels(second, Frames);
    const TDecoded decoded = Decode(file, "yuv420p", Width, Height, Frames);
    ASSERT_EQ(decoded.Luma.size(), early.size());
    int wrong = 0;
    int changed = 0;
    for (size_t i = 0; i < early.size(); ++i) {
      const int y = static_cast<int>(i / Width) % Height;
      wrong += decoded.Luma[i] != (y % 2 == c.FirstParity ? early[i] : late[i]) ? 1 : 0;
      changed += early[i] != late[i] ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << c.Order;
    EXPECT_GT(changed, Width * Height) << "the fields must differ for the test to tell them apart";
  }
}

// Several frames on standard output as raw video and as PGM files one after the other: exactly
// the frames asked for, each the library's, as FFmpeg reads them.
TEST_F(CliVideo, RawAndPgmStreamsCarryEveryFrame) {
  ASSERT_TRUE(tessarin::test::ReaderRuns(tessarin::test::readers::Ffmpeg));
  struct TCase {
    std::string Args;
    std::string Input;  // how FFmpeg is told what it reads
    std::string PixelFormat;
    int Bits;
  };
  const std::string size = " -video_size 21x13";
  const TCase cases[] = {
      {"--output-format raw", "-f rawvideo -pixel_format gray" + size, "gray", 8},
      {"--output-format raw --pixel-format yuv422p10 --range limited",
       "-f rawvideo -pixel_format yuv422p10le" + size, "yuv422p10le", 10},
      {"--output-format raw --depth 16", "-f rawvideo -pixel_format gray16le" + size, "gray16le",
       16},
      {"--output-format pgm", "-f pgm_pipe", "gray", 8},
      {"--output-format pgm --depth 16 --amplitude 0.5", "-f pgm_pipe", "gray16le", 16},
  };
  constexpr int Frames = 7;
  for (const TCase& c : cases) {
    const TCommandRun run =
        Render(c.Args +
               " --width 21 --height 13 --frames 7 --phase-step 0.3 --quiet --output - "
               ">s.out");
    ASSERT_EQ(run.Status, 0) << c.Args << ": " << run.Output;
    const std::string file = (Dir() / "s.out").string();
    const TCommandRun probe = RunCommand(
        "ffprobe -v error " + c.Input +
        " -count_frames -show_entries stream=nb_read_frames -of default=nw=1 '" + file + "'");
    EXPECT_EQ(probe.Output, "nb_read_frames=7\n") << c.Args;
    TZonePlatePattern p = PatternOf(21, 13, 4, zfGreyscale);
    p.PhaseStep = 0.3;
    p.Depth = c.Bits;
    p.Range = c.Args.find("limited") != std::string::npos ? lrLimited : lrFull;
    p.Amplitude = c.Args.find("0.5") != std::string::npos ? 0.5 : 1;
    const TDecoded decoded = Decode(file, c.PixelFormat, 21, 13, Frames, c.Input);
    EXPECT_TRUE(decoded.Luma == LibraryLevels(p, Frames)) << c.Args;
    // Raw video decoded as it is written is itself: no byte beyond the last frame.
    if (c.Input.starts_with("-f rawvideo")) {
      EXPECT_TRUE(ReadFile(file) == ReadFile(file + ".decoded")) << c.Args;
    }
  }
}

// The encoders of 10-bit video take the 10-bit 4:2:0 stream: x264 (High 10) and vpxenc (VP9
// profile 2), each coding every frame.
TEST_F(CliVideo, EncodersTakeTenBitFourTwoZero) {
  ASSERT_TRUE(tessarin::test::ReaderRuns(tessarin::test::readers::X264));
  ASSERT_TRUE(tessarin::test::ReaderRuns(tessarin::test::readers::Vpxenc));
  ASSERT_TRUE(tessarin::test::ReaderRuns(tessarin::test::readers::Ffmpeg));
  const TCommandRun run = Render(
      "--width 64 --height 48 --frames 4 --pixel-format yuv420p10 --range limited --quiet "
      "--output v.y4m");
  ASSERT_EQ(run.Status, 0) << run.Output;
  const std::string folder = "'" + Dir().string() + "/";
  const TCommandRun x264 = RunCommand("x264 --quiet --output-depth 10 --input-range tv -o " +
                                      folder + "v.264' " + folder + "v.y4m' 2>&1");
  ASSERT_EQ(x264.Status, 0) << x264.Output;
  const TCommandRun vpx = RunCommand(
      "vpxenc --quiet --codec=vp9 --profile=2 --bit-depth=10 --input-bit-depth=10 --limit=4 -o " +
      folder + "v.webm' " + folder + "v.y4m' 2>&1");
  ASSERT_EQ(vpx.Status, 0) << vpx.Output;
  for (const char* coded : {"v.264", "v.webm"}) {
    const TCommandRun probe = RunCommand(
        "ffprobe -v error -count_frames -show_entries stream=pix_fmt,nb_read_frames -of "
        "default=nw=1 " +
        folder + coded + "'");
    EXPECT_EQ(probe.Output, "pix_fmt=yuv420p10le\nnb_read_frames=4\n") << coded;
  }
}

}  // namespace
