// Y4M streams in every pixel format, read back by FFmpeg and GStreamer: the header's tags, the
// luma as written, grey chroma planes of the right size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tessarin/writers/image_writer.h"
#include "test_support.h"

namespace tessarin::writers {
namespace {

using test::ReadFile;
using test::RunCommand;
using test::ShellQuote;

class Y4m : public test::TTempDir {};

// A luma sample of frame `frame` that runs through every level of `bits`.
uint32_t Luma(int bits, int64_t x, int64_t y, int frame) {
  return static_cast<uint32_t>((x * 37 + y * 101 + frame * 13) % (int64_t{1} << bits));
}

// Rows of `frames` frames in the writers' input layout (one byte, or one host-order uint16, a
// sample), 3 bytes apart beyond their samples.
struct TFrames {
  TFrames(int bits, int64_t width, int64_t height, int frames)
      : Bytes(bits > 8 ? 2 : 1), Stride(width * Bytes + 3) {
    Data.assign(static_cast<size_t>(Stride * height * frames), 0xEE);
    for (int64_t row = 0; row < height * frames; ++row) {
      for (int64_t x = 0; x < width; ++x) {
        const auto v = static_cast<uint16_t>(Luma(bits, x, row % height, int(row / height)));
        uint8_t* at = Data.data() + row * Stride + x * Bytes;
        if (Bytes == 1) {
          *at = static_cast<uint8_t>(v);
        } else {
          std::memcpy(at, &v, 2);
        }
      }
    }
  }
  int64_t Bytes;
  int64_t Stride;
  std::vector<uint8_t> Data;
};

// The planes FFmpeg gives for the stream as raw video of its own pixel format: luma as written,
// then both chroma planes at the mid level, sample by sample little-endian; `lumaStride` and
// `chromaStride` are the bytes a row takes (GStreamer pads its rows).
std::string ExpectedPlanes(TVideoFormat format, int64_t width, int64_t height, int frames,
                           int64_t lumaStride = 0, int64_t chromaStride = 0) {
  const int64_t bytes = format.Bits > 8 ? 2 : 1;
  const int64_t cw = format.Chroma == ch444 ? width : (width + 1) / 2;
  const int64_t ch = format.Chroma == ch420 ? (height + 1) / 2 : height;
  if (lumaStride == 0) lumaStride = width * bytes;
  if (chromaStride == 0) chromaStride = cw * bytes;
  std::string planes;
  const auto put = [&](uint32_t v) {
    planes += static_cast<char>(v & 0xFF);
    if (bytes == 2) planes += static_cast<char>(v >> 8);
  };
  for (int frame = 0; frame < frames; ++frame) {
    for (int64_t y = 0; y < height; ++y) {
      for (int64_t x = 0; x < width; ++x) put(Luma(format.Bits, x, y, frame));
      planes.append(static_cast<size_t>(lumaStride - width * bytes), '\0');
    }
    if (format.Chroma == chMono) continue;
    for (int plane = 0; plane < 2; ++plane) {
      for (int64_t y = 0; y < ch; ++y) {
        for (int64_t x = 0; x < cw; ++x) put(1u << (format.Bits - 1));
        planes.append(static_cast<size_t>(chromaStride - cw * bytes), '\0');
      }
    }
  }
  return planes;
}

std::string WriteStream(const std::string& name, TVideoFormat format, int64_t width, int64_t height,
                        int frames, TColourRange range, TChromaSiting siting = csJpeg) {
  TImageInfo info;
  info.Width = width;
  info.Height = height;
  info.BitsPerPixel = format.Bits > 8 ? 16 : 8;
  info.SampleBits = format.Bits;
  info.Chroma = format.Chroma;
  info.Range = range;
  info.Siting = siting;
  const TFrames rows(format.Bits, width, height, frames);
  auto writer = OpenImageWriter(name, ifY4m, info);
  writer->WriteRows(rows.Data.data(), height * frames, rows.Stride);
  writer->Finish();
  const std::string file = ReadFile(name);
  return file.substr(0, file.find('\n') + 1);
}

// Every pixel format at an odd frame size (chroma halves rounded up), either range and each
// siting: the header's tags, what ffprobe reads from them, and the planes FFmpeg decodes.
TEST_F(Y4m, FfmpegReadsEveryPixelFormat) {
  ASSERT_TRUE(test::ReaderRuns(test::readers::Ffmpeg));
  struct TCase {
    const char* Name;
    TColourRange Range;
    TChromaSiting Siting;
    const char* Tags;      // after "A1:1 "
    const char* Location;  // ffprobe's chroma_location
  };
  const TCase cases[] = {
      {"gray", crFull, csJpeg, "Cmono XCOLORRANGE=FULL", "unspecified"},
      {"gray10le", crLimited, csJpeg, "Cmono10 XCOLORRANGE=LIMITED", "unspecified"},
      {"gray12le", crFull, csJpeg, "Cmono12 XCOLORRANGE=FULL", "unspecified"},
      {"gray16le", crLimited, csJpeg, "Cmono16 XCOLORRANGE=LIMITED", "unspecified"},
      {"yuv420p", crFull, csJpeg, "C420jpeg XYSCSS=420JPEG XCOLORRANGE=FULL", "center"},
      {"yuv420p", crLimited, csMpeg2, "C420mpeg2 XYSCSS=420MPEG2 XCOLORRANGE=LIMITED", "left"},
      {"yuv420p", crFull, csPaldv, "C420paldv XYSCSS=420PALDV XCOLORRANGE=FULL", "topleft"},
      {"yuv422p", crLimited, csJpeg, "C422 XYSCSS=422 XCOLORRANGE=LIMITED", "unspecified"},
      {"yuv444p", crFull, csJpeg, "C444 XYSCSS=444 XCOLORRANGE=FULL", "unspecified"},
      {"yuv420p10le", crLimited, csJpeg, "C420p10 XYSCSS=420P10 XCOLORRANGE=LIMITED",
       "unspecified"},
      {"yuv422p10le", crFull, csJpeg, "C422p10 XYSCSS=422P10 XCOLORRANGE=FULL", "unspecified"},
      {"yuv444p10le", crLimited, csJpeg, "C444p10 XYSCSS=444P10 XCOLORRANGE=LIMITED",
       "unspecified"},
      {"yuv420p12le", crFull, csJpeg, "C420p12 XYSCSS=420P12 XCOLORRANGE=FULL", "unspecified"},
      {"yuv422p12le", crLimited, csJpeg, "C422p12 XYSCSS=422P12 XCOLORRANGE=LIMITED",
       "unspecified"},
      {"yuv444p12le", crFull, csJpeg, "C444p12 XYSCSS=444P12 XCOLORRANGE=FULL", "unspecified"},
      {"yuv420p16le", crLimited, csJpeg, "C420p16 XYSCSS=420P16 XCOLORRANGE=LIMITED",
       "unspecified"},
      {"yuv422p16le", crFull, csJpeg, "C422p16 XYSCSS=422P16 XCOLORRANGE=FULL", "unspecified"},
      {"yuv444p16le", crLimited, csJpeg, "C444p16 XYSCSS=444P16 XCOLORRANGE=LIMITED",
       "unspecified"},
  };
  constexpr int64_t Width = 37;
  constexpr int64_t Height = 11;
  constexpr int Frames = 3;
  for (const TCase& c : cases) {
    const auto format = VideoFormatFromName(c.Name);
    ASSERT_TRUE(format) << c.Name;
    EXPECT_EQ(VideoFormatName(*format), c.Name);
    const std::string name = Path("v.y4m");
    const std::string header = WriteStream(name, *format, Width, Height, Frames, c.Range, c.Siting);
    EXPECT_EQ(header, std::string("YUV4MPEG2 W37 H11 F25:1 Ip A1:1 ") + c.Tags + "\n");

    const test::TCommandRun probe = RunCommand(
        "ffprobe -v error -show_entries "
        "stream=pix_fmt,color_range,chroma_location,field_order,nb_read_frames -count_frames "
        "-of default=nw=1 " +
        ShellQuote(name));
    ASSERT_EQ(probe.Status, 0) << probe.Output;
    const std::string range = c.Range == crFull ? "pc" : "tv";
    EXPECT_EQ(probe.Output, std::string("pix_fmt=") + c.Name + "\ncolor_range=" + range +
                                "\nchroma_location=" + c.Location +
                                "\nfield_order=progressive\nnb_read_frames=3\n")
        << c.Name;

    const std::string raw = Path("v.raw");
    const test::TCommandRun decode =
        RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(name) + " -f rawvideo -pix_fmt " +
                   c.Name + " " + ShellQuote(raw));
    ASSERT_EQ(decode.Status, 0) << decode.Output;
    EXPECT_TRUE(ReadFile(raw) == ExpectedPlanes(*format, Width, Height, Frames)) << c.Name;
  }
}

// GStreamer's y4mdec takes 4:2:0 and 4:2:2 at 8 bits (I420 and Y42B, rows padded to four bytes).
TEST_F(Y4m, GstreamerDecodesFourTwoZeroAndFourTwoTwo) {
  ASSERT_TRUE(test::ReaderRuns(test::readers::Gstreamer));
  constexpr int64_t Width = 38;   // chroma rows of 19 samples, padded to 20
  constexpr int64_t Height = 10;  // GStreamer pads an odd height of I420 with a row
  for (const TVideoFormat format : {TVideoFormat{ch420, 8}, TVideoFormat{ch422, 8}}) {
    const std::string name = Path("g.y4m");
    const std::string raw = Path("g.raw");
    WriteStream(name, format, Width, Height, 2, crLimited);
    const test::TCommandRun run =
        RunCommand("gst-launch-1.0 -q filesrc location=" + ShellQuote(name) +
                   " ! y4mdec ! filesink location=" + ShellQuote(raw));
    ASSERT_EQ(run.Status, 0) << run.Output;
    EXPECT_TRUE(ReadFile(raw) == ExpectedPlanes(format, Width, Height, 2, 40, 20))
        << VideoFormatName(format) << ": " << ReadFile(raw).size() << " bytes";
  }
}

// 1-bit rows in samples of any depth are 0 and the top level; a format that cannot hold the rows
// or a siting it cannot record is refused before the file is touched.
TEST_F(Y4m, OneBitRowsAndRefusals) {
  TImageInfo info;
  info.Width = 10;
  info.Height = 2;
  info.BitsPerPixel = 1;
  info.SampleBits = 10;
  info.Chroma = ch422;
  const uint8_t rows[2][2] = {{0xA0, 0x40}, {0x00, 0xC0}};
  auto writer = OpenImageWriter(Path("b.y4m"), ifY4m, info);
  writer->WriteRows(rows, 2, 2);
  writer->Finish();
  const std::string file = ReadFile(Path("b.y4m"));
  const size_t data = file.find("FRAME\n") + 6;
  ASSERT_EQ(file.size(), data + 2 * (10 * 2 + 2 * 5 * 2));
  const auto sample = [&](size_t i) {
    return static_cast<uint8_t>(file[data + 2 * i]) | static_cast<uint8_t>(file[data + 2 * i + 1])
                                                          << 8;
  };
  const int expected[20] = {1023, 0, 1023, 0, 0, 0, 0, 0, 0,    1023,  //
                            0,    0, 0,    0, 0, 0, 0, 0, 1023, 1023};
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(sample(i), expected[i]) << i;
  for (size_t i = 20; i < 40; ++i) EXPECT_EQ(sample(i), 512) << i;

  struct TRefusal {
    int Bits;
    int SampleBits;
    TChroma Chroma;
    TChromaSiting Siting;
    const char* Message;
  };
  const TRefusal refusals[] = {
      {8, 10, ch420, csJpeg, "Y4M cannot hold an 8-bit picture in samples of 10 bits"},
      {16, 8, chMono, csJpeg, "Y4M cannot hold a 16-bit picture in samples of 8 bits"},
      {16, 9, ch444, csJpeg, "Y4M cannot hold a 16-bit picture in samples of 9 bits"},
      {8, 8, ch422, csMpeg2, "Y4M records the chroma siting of 8-bit 4:2:0 only"},
      {16, 10, ch420, csPaldv, "Y4M records the chroma siting of 8-bit 4:2:0 only"},
  };
  for (const TRefusal& r : refusals) {
    TImageInfo bad;
    bad.Width = 4;
    bad.Height = 4;
    bad.BitsPerPixel = r.Bits;
    bad.SampleBits = r.SampleBits;
    bad.Chroma = r.Chroma;
    bad.Siting = r.Siting;
    EXPECT_THROW_MSG(OpenImageWriter(Path("r.y4m"), ifY4m, bad), EFormatError, r.Message);
  }
  EXPECT_FALSE(std::filesystem::exists(Path("r.y4m")));
  EXPECT_FALSE(VideoFormatFromName("yuv420p10be"));
  EXPECT_FALSE(VideoFormatFromName("nv12"));
  EXPECT_EQ(VideoFormatFromName("yuv420p10")->Bits, 10);
}

}  // namespace
}  // namespace tessarin::writers
