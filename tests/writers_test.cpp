#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "deflate_pieces.h"
#include "png_reader.h"
#include "tessarin/synthesis/errors.h"
#include "tessarin/writers/image_writer.h"
#include "tessarin/writers/png_row_file.h"
#include "test_support.h"

namespace tessarin::writers {

using namespace synthesis;
namespace {

using test::ReadFile;

// Each test's own folder.
class TempDir : public test::TTempDir {};

// The level of pixel (x, y) of frame `frame` in a test picture, at the picture's own depth
// (1-bit pictures: 1 is white). Values run through the whole range of each depth.
uint32_t Level(int bits, int64_t x, int64_t y, int frame = 0) {
  switch (bits) {
    case 1:
      return (x * 3 + y + frame) % 5 < 2 ? 1 : 0;
    case 8:
      return static_cast<uint32_t>((x * 37 + y * 11 + frame * 5) & 0xFF);
    default:
      return static_cast<uint32_t>((x * 4099 + y * 257 + frame * 13) & 0xFFFF);
  }
}

// The level as an 8- or 16-bit grey: 1-bit white is full scale.
uint32_t Grey(int bits, uint32_t level) {
  return bits == 1 ? level * 255 : level;
}

// Rows of a test picture in the writers' input layout, `Stride` bytes apart; the bytes past each
// row and the bits past the last 1-bit pixel are set, which no file may show.
struct TRaster {
  TRaster(int bits, int64_t width, int64_t height, int frames = 1)
      : RowBytes(bits == 1 ? (width + 7) / 8 : width * bits / 8), Stride(RowBytes + 3) {
    Bytes.assign(static_cast<size_t>(Stride * height * frames), 0xFF);
    for (int64_t row = 0; row < height * frames; ++row) {
      uint8_t* out = Bytes.data() + row * Stride;
      const auto frame = static_cast<int>(row / height);
      for (int64_t x = 0; x < width; ++x) {
        const uint32_t v = Level(bits, x, row % height, frame);
        if (bits == 1) {
          if (v == 0) out[x / 8] = static_cast<uint8_t>(out[x / 8] & ~(0x80 >> (x % 8)));
        } else if (bits == 8) {
          out[x] = static_cast<uint8_t>(v);
        } else {
          const auto sample = static_cast<uint16_t>(v);
          std::memcpy(out + 2 * x, &sample, 2);
        }
      }
    }
  }
  const uint8_t* Row(int64_t row) const { return Bytes.data() + row * Stride; }
  int64_t RowBytes;
  int64_t Stride;
  std::vector<uint8_t> Bytes;
};

TImageInfo Info(int bits, int64_t width, int64_t height) {
  TImageInfo info;
  info.Width = width;
  info.Height = height;
  info.BitsPerPixel = bits;
  info.Software = "tessarin-render 1.0";
  info.Description = "tessarin-render --size 13 --period 4\nsecond line";
  info.PixelsPerMetre = 3937.0;
  return info;
}

void WriteFile(const std::string& name, const TImageInfo& info, const TRaster& raster,
               int frames = 1) {
  auto writer = OpenImageWriter(name, info);
  writer->WriteRows(raster.Row(0), info.Height * frames, raster.Stride);
  writer->Finish();
}

uint32_t QtGrey(const QImage& image, int x, int y) {
  if (image.depth() == 16) return image.pixelColor(x, y).rgba64().green();
  return static_cast<uint32_t>(qGray(image.pixel(x, y)));
}

void ExpectPicture(const QImage& image, int bits, int64_t width, int64_t height) {
  ASSERT_FALSE(image.isNull());
  ASSERT_EQ(image.width(), width);
  ASSERT_EQ(image.height(), height);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (QtGrey(image, x, y) != Grey(bits, Level(bits, x, y)) && ++wrong <= 3) {
        ADD_FAILURE() << "pixel " << x << ", " << y << " is " << QtGrey(image, x, y);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

struct TQtCase {
  const char* Name;
  int Bits;
  int Depth;  // of the image Qt reads
};

class QtReadBack : public TempDir, public ::testing::WithParamInterface<TQtCase> {};

// Each format and depth that Qt reads, at an odd width (a partial last 1-bit byte) and with rows
// given apart from their storage stride.
TEST_P(QtReadBack, PixelsAsWritten) {
  const TQtCase& c = GetParam();
  constexpr int64_t Width = 13;
  constexpr int64_t Height = 7;
  const std::string name = Path(c.Name);
  WriteFile(name, Info(c.Bits, Width, Height), TRaster(c.Bits, Width, Height));
  QImageReader reader(QString::fromStdString(name));
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(image.depth(), c.Depth);
  ExpectPicture(image, c.Bits, Width, Height);
}

INSTANTIATE_TEST_SUITE_P(Formats, QtReadBack,
                         ::testing::Values(TQtCase{"a.png", 1, 1}, TQtCase{"b.png", 8, 8},
                                           TQtCase{"c.png", 16, 16}, TQtCase{"d.pgm", 1, 8},
                                           TQtCase{"e.pgm", 8, 8}, TQtCase{"g.pbm", 1, 1},
                                           TQtCase{"h.bmp", 8, 8}, TQtCase{"i.BMP", 1, 1}),
                         [](const auto& param) { return std::string(1, param.param.Name[0]); });

TEST_F(TempDir, PngRecordsTextAndResolution) {
  TImageInfo info = Info(8, 5, 3);
  info.Description = "Zone plate, 5 \xC3\x97 3, phase 0.5 \xCF\x80";  // UTF-8: iTXt
  const std::string name = Path("text.png");
  WriteFile(name, info, TRaster(8, 5, 3));
  const QImage image(QString::fromStdString(name));
  EXPECT_EQ(image.text("Software").toStdString(), info.Software);
  EXPECT_EQ(image.text("Description").toStdString(), info.Description);
  EXPECT_EQ(image.dotsPerMeterX(), 3937);
  EXPECT_EQ(image.dotsPerMeterY(), 3937);
  EXPECT_NE(ReadFile(name).find("iTXt"), std::string::npos);

  const std::string plain = Path("plain.png");
  TImageInfo bare = Info(1, 5, 3);
  bare.Software.clear();
  bare.Description.clear();
  bare.PixelsPerMetre = 0;
  WriteFile(plain, bare, TRaster(1, 5, 3));
  const std::string bytes = ReadFile(plain);
  for (const char* chunk : {"pHYs", "tEXt", "iTXt"}) {
    EXPECT_EQ(bytes.find(chunk), std::string::npos) << chunk;
  }
  ExpectPicture(QImage(QString::fromStdString(plain)), 1, 5, 3);
}

TEST_F(TempDir, NetpbmCommentsAndLayout) {
  const std::string pgm = Path("a.pgm");
  const std::string pbm = Path("a.pbm");
  WriteFile(pgm, Info(16, 2, 1), TRaster(16, 2, 1));
  WriteFile(pbm, Info(1, 10, 1), TRaster(1, 10, 1));
  const std::string comments =
      "# tessarin-render 1.0\n# tessarin-render --size 13 --period 4\n# second line\n";
  // Samples 0 and 4099, big-endian.
  EXPECT_EQ(ReadFile(pgm), "P5\n" + comments + "2 1\n65535\n" + std::string("\x00\x00\x10\x03", 4));
  // Pixels 0..9 are white where (3x) % 5 < 2: x = 0, 2, 5, 7; black is a set bit, and the bits
  // past the tenth pixel stay clear.
  EXPECT_EQ(ReadFile(pbm), "P4\n" + comments + "10 1\n" + std::string("\x5A\xC0", 2));
}

// TIFF read back through libtiff's reading side, tags and pixels.
struct TTiffCase {
  int Bits;
  TCompression Compression;
  uint16_t Tag;
};

class TiffReadBack : public TempDir, public ::testing::WithParamInterface<TTiffCase> {};

TEST_P(TiffReadBack, TagsAndPixels) {
  const TTiffCase& c = GetParam();
  // Tall enough for several strips, and for several rounds of parallel Deflate strips at 1 bit.
  const int64_t width = c.Bits == 1 ? 8195 : 1029;
  const int64_t height = c.Bits == 1 ? 9000 : 3500;
  TImageInfo info = Info(c.Bits, width, height);
  info.Compression = c.Compression;
  const std::string name = Path("t.tif");
  const TRaster raster(c.Bits, width, height);
  WriteFile(name, info, raster);

  TIFF* tiff = TIFFOpen(name.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, unit = 0;
  float xres = 0, yres = 0;
  char* software = nullptr;
  char* description = nullptr;
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits));
  EXPECT_TRUE(TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_SOFTWARE, &software));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description));
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  EXPECT_EQ(bits, c.Bits);
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
  EXPECT_EQ(compression, c.Tag);
  EXPECT_FLOAT_EQ(xres, 39.37f);
  EXPECT_FLOAT_EQ(yres, 39.37f);
  EXPECT_EQ(unit, RESUNIT_CENTIMETER);
  EXPECT_STREQ(software, info.Software.c_str());
  EXPECT_STREQ(description, info.Description.c_str());
  EXPECT_GT(TIFFNumberOfStrips(tiff), 2u);

  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff)));
  ASSERT_EQ(static_cast<int64_t>(row.size()), raster.RowBytes);
  int wrong = 0;
  for (uint32_t y = 0; y < h; ++y) {
    ASSERT_EQ(TIFFReadScanline(tiff, row.data(), y), 1);
    std::vector<uint8_t> expected(raster.Row(y), raster.Row(y) + raster.RowBytes);
    if (c.Bits == 1 && width % 8 != 0)
      expected.back() &= static_cast<uint8_t>(0xFF00 >> (width % 8));
    if (row != expected && ++wrong <= 3) ADD_FAILURE() << "row " << y << " differs";
  }
  EXPECT_EQ(wrong, 0);
  TIFFClose(tiff);
}

INSTANTIATE_TEST_SUITE_P(Depths, TiffReadBack,
                         ::testing::Values(TTiffCase{1, cmFast, COMPRESSION_ADOBE_DEFLATE},
                                           TTiffCase{1, cmSmall, COMPRESSION_ADOBE_DEFLATE},
                                           TTiffCase{1, cmNone, COMPRESSION_NONE},
                                           TTiffCase{1, cmGroup4, COMPRESSION_CCITTFAX4},
                                           TTiffCase{8, cmFast, COMPRESSION_ADOBE_DEFLATE},
                                           TTiffCase{8, cmSmall, COMPRESSION_ADOBE_DEFLATE},
                                           TTiffCase{8, cmNone, COMPRESSION_NONE},
                                           TTiffCase{16, cmFast, COMPRESSION_ADOBE_DEFLATE}),
                         [](const auto& param) {
                           return std::to_string(param.param.Bits) + "bit" +
                                  CompressionName(param.param.Compression);
                         });

// libtiff's own command-line reader accepts the file whole.
TEST_F(TempDir, TiffinfoReadsTheFile) {
  ASSERT_TRUE(test::ReaderRuns(test::readers::Tiffinfo));
  const std::string name = Path("t.tiff");
  WriteFile(name, Info(8, 300, 200), TRaster(8, 300, 200));
  const std::string report = Path("report.txt");
  ASSERT_EQ(std::system(("tiffinfo -D '" + name + "' >'" + report + "' 2>&1").c_str()), 0);
  const std::string text = ReadFile(report);
  EXPECT_NE(text.find("Image Width: 300 Image Length: 200"), std::string::npos) << text;
  EXPECT_NE(text.find("Software: tessarin-render 1.0"), std::string::npos) << text;
  EXPECT_EQ(text.find("rror"), std::string::npos) << text;
}

// Rows pushed one at a time, in odd bands and all at once give the same file, across several
// parallel pieces of the PNG Deflate stream and several rounds of parallel TIFF strips; Qt reads
// the joined PNG streams.
TEST_F(TempDir, BandsEqualWhole) {
  struct TCase {
    const char* Ending;
    int Bits;
    int64_t Height;
  };
  for (const TCase& c : {TCase{".png", 8, 1800}, TCase{".png", 16, 1800}, TCase{".tif", 8, 6000},
                         TCase{".y4m", 1, 1800}}) {
    const int64_t width = 1500;
    const TRaster raster(c.Bits, width, c.Height);
    const TImageInfo info = Info(c.Bits, width, c.Height);
    const std::string whole = Path(std::string("whole") + c.Ending);
    const std::string bands = Path(std::string("bands") + c.Ending);
    WriteFile(whole, info, raster);
    auto writer = OpenImageWriter(bands, info);
    int64_t row = 0;
    for (int64_t band = 1; row < c.Height; band = band * 3 % 97 + 1) {
      const int64_t count = std::min(band, c.Height - row);
      if (count == 1) {
        writer->WriteRow(raster.Row(row));
      } else {
        writer->WriteRows(raster.Row(row), count, raster.Stride);
      }
      row += count;
    }
    writer->Finish();
    EXPECT_TRUE(ReadFile(whole) == ReadFile(bands)) << c.Ending << " " << c.Bits;
    if (std::string(c.Ending) == ".png") {
      ExpectPicture(QImage(QString::fromStdString(bands)), c.Bits, width, c.Height);
    }
  }
}

// The zlib stream of a PNG file's IDAT chunks, inflated: the rows behind their filter bytes;
// empty when it does not inflate to at most `most` bytes.
std::vector<uint8_t> InflatedImageData(const std::string& png, size_t most) {
  std::vector<uint8_t> stream;
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = 0;
    for (size_t i = 0; i < 4; ++i) length = length << 8 | static_cast<uint8_t>(png[at + i]);
    if (png.compare(at + 4, 4, "IDAT") == 0) {
      stream.insert(stream.end(), png.begin() + static_cast<ptrdiff_t>(at + 8),
                    png.begin() + static_cast<ptrdiff_t>(at + 8 + length));
    }
    at += 12 + length;
  }
  std::vector<uint8_t> data(most);
  uLongf size = data.size();
  if (uncompress(data.data(), &size, stream.data(), stream.size()) != Z_OK) return {};
  data.resize(size);
  return data;
}

// PNG at every compression and depth, at the smallest size, at an odd one and across several
// pieces (the rows' padding bits set, which the file must not carry), written whole and in odd
// bands: libpng reads every chunk and check sum back to the
// pixels written. Stored files are the largest, "small" ones the smallest.
TEST_F(TempDir, PngAtEveryCompressionReadsBack) {
  struct TSize {
    int64_t Width;
    int64_t Height;
  };
  for (const int bits : {1, 8, 16}) {
    // 1-bit rows are short: only a wide picture spans several pieces.
    for (const TSize size : {TSize{1, 1}, TSize{13, 7}, TSize{1500, 1800},
                             bits == 1 ? TSize{20001, 1700} : TSize{3, 2}}) {
      const TRaster raster(bits, size.Width, size.Height);
      std::vector<uintmax_t> bytes;
      for (const TCompression compression : {cmNone, cmFast, cmSmall}) {
        const std::string what = std::string(CompressionName(compression)) + " " +
                                 std::to_string(bits) + " bits " + std::to_string(size.Width) +
                                 " x " + std::to_string(size.Height);
        TImageInfo info = Info(bits, size.Width, size.Height);
        info.Compression = compression;
        const std::string whole = Path("whole.png");
        const std::string bands = Path("bands.png");
        WriteFile(whole, info, raster);
        auto writer = OpenImageWriter(bands, info);
        for (int64_t row = 0, band = 1; row < size.Height; band = band * 5 % 101 + 1) {
          const int64_t count = std::min(band, size.Height - row);
          writer->WriteRows(raster.Row(row), count, raster.Stride);
          row += count;
        }
        writer->Finish();
        EXPECT_TRUE(ReadFile(whole) == ReadFile(bands)) << what;
        const test::TPngPixels png = test::ReadPngWithLibpng(whole);
        ASSERT_EQ(png.Error, "") << what;
        ASSERT_EQ(png.Width, size.Width) << what;
        ASSERT_EQ(png.Height, size.Height) << what;
        EXPECT_EQ(png.Bits, bits) << what;
        int wrong = 0;
        for (int64_t y = 0; y < size.Height; ++y) {
          for (int64_t x = 0; x < size.Width; ++x) {
            const uint32_t grey = Grey(bits, Level(bits, x, y));
            const uint32_t expected = bits == 16 ? grey : grey * 257;
            if (png.Levels[static_cast<size_t>(y * size.Width + x)] != expected && ++wrong <= 3) {
              ADD_FAILURE() << what << ": pixel " << x << ", " << y;
            }
          }
        }
        EXPECT_EQ(wrong, 0) << what;
        if (bits == 1 && size.Width % 8 != 0) {
          const auto filtered = static_cast<size_t>(raster.RowBytes + 1);
          const std::vector<uint8_t> data =
              InflatedImageData(ReadFile(whole), filtered * static_cast<size_t>(size.Height));
          ASSERT_EQ(data.size(), filtered * static_cast<size_t>(size.Height)) << what;
          const auto padding = static_cast<uint8_t>(0xFF >> (size.Width % 8));
          for (size_t end = filtered; end <= data.size(); end += filtered) {
            ASSERT_EQ(data[end - 1] & padding, 0) << what << ": row " << end / filtered - 1;
          }
        }
        bytes.push_back(std::filesystem::file_size(whole));
      }
      if (size.Width * size.Height > 1000000) {
        EXPECT_GT(bytes[0], bytes[1]) << bits << " bits";
        EXPECT_GT(bytes[1], bytes[2]) << bits << " bits";
      }
    }
  }
}

// Stored rows put in place from several threads in a scattered order give the streaming
// writer's file byte for byte: rows across several pieces, rows wider than a stored block,
// 1-bit rows with padding bits set, resolution and text, and a file of one pixel. libpng
// reads the pixels back. What the rows cannot be put in place for is refused.
TEST_F(TempDir, StoredPngRowsInPlaceAreTheWritersFile) {
  struct TCase {
    int Bits;
    int64_t Width;
    int64_t Height;
  };
  for (const TCase c : {TCase{1, 20001, 1700}, TCase{8, 1500, 3000}, TCase{8, 70001, 40},
                        TCase{1, 1, 1}, TCase{8, 13, 7}}) {
    const std::string what = std::to_string(c.Bits) + " bits " + std::to_string(c.Width) + " x " +
                             std::to_string(c.Height);
    const TRaster raster(c.Bits, c.Width, c.Height);
    TImageInfo info = Info(c.Bits, c.Width, c.Height);
    info.Compression = cmNone;
    info.PixelsPerMetre = 11811;
    info.Description = "zone plate \u00b5m";
    const std::string streamed = Path("streamed.png");
    const std::string placed = Path("placed.png");
    WriteFile(streamed, info, raster);
    ASSERT_TRUE(TPngRowFile::Takes(info)) << what;
    {
      synthesis::TOutputFile file(placed);
      TPngRowFile png(file, info);
      std::vector<std::jthread> threads;
      for (int64_t t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
          // Each thread takes every third row, from the bottom up.
          for (int64_t y = c.Height - 1 - t; y >= 0; y -= 3) png.WriteRow(y, raster.Row(y));
        });
      }
      threads.clear();
      png.Finish();
      file.Commit();
    }
    EXPECT_TRUE(ReadFile(placed) == ReadFile(streamed)) << what;
    const test::TPngPixels back = test::ReadPngWithLibpng(placed);
    ASSERT_EQ(back.Error, "") << what;
    int wrong = 0;
    for (int64_t y = 0; y < c.Height; ++y) {
      for (int64_t x = 0; x < c.Width; ++x) {
        const uint32_t expected = Grey(c.Bits, Level(c.Bits, x, y)) * 257;
        if (back.Levels[static_cast<size_t>(y * c.Width + x)] != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << what;
  }

  TImageInfo info = Info(8, 100, 100);
  info.Compression = cmNone;
  synthesis::TOutputFile file(Path("refused.png"));
  {
    TPngRowFile png(file, info);
    png.WriteRow(0, std::vector<uint8_t>(100).data());
    EXPECT_THROW(png.Finish(), std::logic_error);  // 99 rows missing
  }
  for (const auto& [bits, compression] :
       {std::pair{8, cmFast}, std::pair{8, cmSmall}, std::pair{16, cmNone}}) {
    TImageInfo other = Info(bits, 100, 100);
    other.Compression = compression;
    EXPECT_FALSE(TPngRowFile::Takes(other)) << bits << " " << CompressionName(compression);
    EXPECT_THROW(TPngRowFile(file, other), EFormatError);
  }
}

TEST_F(TempDir, SaveImageOfABitmap) {
  TIndexedBitmap bitmap;
  bitmap.SetPixelFormat(pf1bit);
  bitmap.SetWidth(21);
  bitmap.SetHeight(4);
  AssignPalette(bitmap);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 21; ++x) {
      if (Level(1, x, y) != 0) bitmap.ScanLine(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  // BMP is the bitmap's own file, byte for byte, with the info's resolution.
  bitmap.SaveToFile(Path("own.bmp"), Info(16, 1, 1).PixelsPerMetre);
  SaveImage(bitmap, Path("saved.bmp"), Info(16, 1, 1));
  EXPECT_EQ(ReadFile(Path("own.bmp")), ReadFile(Path("saved.bmp")));
  // Size and depth come from the bitmap, whatever the info says.
  SaveImage(bitmap, Path("saved.pbm"), Info(16, 1, 1));
  ExpectPicture(QImage(QString::fromStdString(Path("saved.pbm"))), 1, 21, 4);

  TIndexedBitmap deep;
  deep.SetPixelFormat(pf16bit);
  deep.SetWidth(5);
  deep.SetHeight(3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const auto level = static_cast<uint16_t>(Level(16, x, y));
      std::memcpy(deep.ScanLine(y) + 2 * x, &level, 2);
    }
  }
  SaveImage(deep, Path("deep.png"), Info(1, 1, 1));
  ExpectPicture(QImage(QString::fromStdString(Path("deep.png"))), 16, 5, 3);
}

// Frames decoded by FFmpeg equal the frames written: Y4M at every depth, 16-bit PGM, which Qt
// reads only at 8 bits, and PNG, for a second reader of our chunks besides Qt's.
TEST_F(TempDir, FfmpegDecodes) {
  ASSERT_TRUE(test::ReaderRuns(test::readers::Ffmpeg));
  constexpr int64_t Width = 37;
  constexpr int64_t Height = 11;
  struct TCase {
    const char* Name;
    int Bits;
    int Frames;
  };
  for (const TCase& c : {TCase{"v1.y4m", 1, 3}, TCase{"v8.y4m", 8, 3}, TCase{"v16.y4m", 16, 3},
                         TCase{"p16.pgm", 16, 1}, TCase{"n1.png", 1, 1}, TCase{"n16.png", 16, 1}}) {
    TImageInfo info = Info(c.Bits, Width, Height);
    info.FrameRate = {30000, 1001};
    const std::string name = Path(c.Name);
    WriteFile(name, info, TRaster(c.Bits, Width, Height, c.Frames), c.Frames);
    const std::string raw = Path("v.raw");
    const std::string log = Path("ffmpeg.log");
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + name +
                                "' -f rawvideo -pix_fmt " + (c.Bits == 16 ? "gray16le" : "gray") +
                                " '" + raw + "' 2>'" + log + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(log);
    const std::string decoded = ReadFile(raw);
    const int bytes = c.Bits == 16 ? 2 : 1;
    ASSERT_EQ(decoded.size(), static_cast<size_t>(Width * Height * c.Frames * bytes)) << c.Name;
    int wrong = 0;
    for (int frame = 0; frame < c.Frames; ++frame) {
      for (int64_t y = 0; y < Height; ++y) {
        for (int64_t x = 0; x < Width; ++x) {
          const size_t at = static_cast<size_t>(((frame * Height + y) * Width + x) * bytes);
          uint32_t v = static_cast<uint8_t>(decoded[at]);
          if (bytes == 2) v |= static_cast<uint32_t>(static_cast<uint8_t>(decoded[at + 1])) << 8;
          if (v != Grey(c.Bits, Level(c.Bits, x, y, frame))) ++wrong;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << c.Name;
    if (c.Frames > 1) {
      const std::string probe = Path("probe.txt");
      ASSERT_EQ(std::system(("ffprobe -v error -show_entries stream=r_frame_rate -of "
                             "default=nw=1 '" +
                             name + "' >'" + probe + "'")
                                .c_str()),
                0);
      EXPECT_EQ(ReadFile(probe), "r_frame_rate=30000/1001\n");
    }
  }
}

// Pieces of every compression, compressed apart and written one after the other, inflate
// through zlib to the data they were made from: noise that must be stored, one long run, few
// symbols with short and far matches, repeats across the whole window, cut into pieces of
// every size down to nothing. Compressed data shrinks, and "small" shrinks it most.
TEST(DeflatePieces, JoinIntoOneStream) {
  std::mt19937 random(7);
  std::vector<uint8_t> data;
  const auto noise = [&](size_t n) {
    for (size_t i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>(random()));
  };
  noise(200000);
  data.insert(data.end(), 70000, 0x55);
  for (int i = 0; i < 300000; ++i) {
    const int64_t jitter = random() % 4 == 0 ? static_cast<int64_t>(random() % 3) : 0;
    data.push_back(static_cast<uint8_t>((int64_t{i} * i / 7 + jitter) % 23));
  }
  for (int i = 0; i < 2000; ++i) {
    const size_t from = data.size() - 1 - random() % 32768;
    const size_t length = 3 + random() % 300;
    for (size_t k = 0; k < length; ++k) data.push_back(data[from + k]);
    noise(random() % 5);
  }
  std::vector<size_t> cuts = {0, 0, 1, 3, 4, 100, 131072, 131073, 400000, 400000, 650000};
  for (size_t at = cuts.back(); at < data.size(); at += 1 + random() % 90000) cuts.push_back(at);
  cuts.push_back(data.size());

  std::vector<size_t> sizes;
  for (const TCompression compression : {cmNone, cmFast, cmSmall}) {
    SCOPED_TRACE(CompressionName(compression));
    detail::TPieceCoder coder(compression);
    detail::TBytes stream = {0x78, 0x01};
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      const size_t size = cuts[i + 1] - cuts[i];
      coder.Piece(size == 0 ? nullptr : data.data() + cuts[i], size, stream);
    }
    detail::EndDeflate(stream);
    const uint32_t sum = detail::Adler32(1, data.data(), data.size());
    EXPECT_EQ(sum, adler32_z(1, data.data(), data.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
      stream.push_back(static_cast<uint8_t>(sum >> shift));
    std::vector<uint8_t> back(data.size() + 1);
    uLongf backSize = back.size();
    ASSERT_EQ(uncompress(back.data(), &backSize, stream.data(), stream.size()), Z_OK);
    back.resize(backSize);
    EXPECT_TRUE(back == data);

    // Each piece on its own, as a TIFF strip: a whole zlib stream.
    detail::TBytes strip;
    coder.ZlibStream(data.data() + 131073, 400000 - 131073, strip);
    std::vector<uint8_t> stripBack(400000 - 131073 + 1);
    uLongf stripSize = stripBack.size();
    ASSERT_EQ(uncompress(stripBack.data(), &stripSize, strip.data(), strip.size()), Z_OK);
    EXPECT_TRUE(std::equal(stripBack.begin(), stripBack.begin() + static_cast<ptrdiff_t>(stripSize),
                           data.begin() + 131073, data.begin() + 400000) &&
                stripSize == 400000 - 131073);
    sizes.push_back(stream.size());

    // Noise alone grows by no more than stored blocks do.
    detail::TBytes stored;
    coder.Piece(data.data(), 200000, stored);
    EXPECT_LE(stored.size(), 200000 + 5 * 4);
  }
  // Stored, the data grows by five bytes a block of 64 KiB; noise that would grow is stored by
  // the coders too.
  EXPECT_LE(sizes[0], data.size() + 5 * (data.size() / 65535 + cuts.size()) + 8);
  EXPECT_LT(sizes[1], data.size() * 3 / 4);
  EXPECT_LT(sizes[2], sizes[1]);
}

TEST(ImageFormat, FromName) {
  EXPECT_EQ(ImageFormatFromName("a.PNG"), ifPng);
  EXPECT_EQ(ImageFormatFromName("dir.x/a.tiff"), ifTiff);
  EXPECT_EQ(ImageFormatFromName("a.tif"), ifTiff);
  EXPECT_EQ(ImageFormatFromName("a.y4m"), ifY4m);
  EXPECT_EQ(ImageFormatFromName("png"), std::nullopt);
  EXPECT_EQ(ImageFormatFromName("a.png.gz"), std::nullopt);
}

// Mistakes are refused with their messages before any file is made.
TEST_F(TempDir, RefusedBeforeAnyFile) {
  struct TCase {
    const char* Name;
    int Bits;
    int64_t Width;
    TCompression Compression;
    const char* Message;
  };
  const TCase cases[] = {
      {"a.jpg", 8, 4, cmFast, "does not end in .bmp, .png, .tif, .tiff, .pgm, .pbm, .y4m or .raw"},
      {"a", 8, 4, cmFast, "does not end in .bmp, .png, .tif, .tiff, .pgm, .pbm, .y4m or .raw"},
      {"a.bmp", 16, 4, cmFast,
       "BMP cannot hold a 16-bit picture; write it as .png, .tif, .tiff, .pgm, .y4m or .raw"},
      {"a.pbm", 8, 4, cmFast,
       "PBM cannot hold an 8-bit picture; write it as .bmp, .png, .tif, .tiff, .pgm, .y4m or .raw"},
      {"a.pbm", 16, 4, cmFast,
       "PBM cannot hold a 16-bit picture; write it as .png, .tif, .tiff, .pgm, .y4m or .raw"},
      {"a.png", 4, 4, cmFast, "A picture has 1, 8, 16 or 32 bits a pixel, not 4"},
      {"a.tif", 8, 4, cmGroup4,
       "CCITT Group 4 compression holds only 1-bit pictures; compress an 8-bit TIFF fast, small "
       "or none"},
      {"a.png", 1, 4, cmGroup4,
       "CCITT Group 4 compression is for TIFF only; compress a PNG fast, small or none"},
      {"a.png", 8, 0, cmFast, "A picture of 0 x 3 pixels has nothing to write"},
      {"a.png", 1, int64_t{1} << 31, cmFast,
       "PNG holds at most 2147483647 pixels a side, not 2147483648 x 3"},
      {"a.bmp", 8, 1500000000, cmFast,
       "A 1500000000 x 3 picture is larger than the BMP format's 4 GiB"},
  };
  for (const TCase& c : cases) {
    TImageInfo info = Info(c.Bits, c.Width, 3);
    info.Compression = c.Compression;
    const std::string name = Path(c.Name);
    const std::string message = std::string(c.Message).rfind("does not end", 0) == 0
                                    ? "The name \"" + name + "\" " + c.Message
                                    : c.Message;
    EXPECT_THROW_MSG(OpenImageWriter(name, info), EFormatError, message);
  }
  TImageInfo video = Info(8, 4, 3);
  video.FrameRate = {0, 1};
  EXPECT_THROW_MSG(OpenImageWriter(Path("v.y4m"), video), EFormatError,
                   "A frame rate of 0/1 frames a second is not possible");
  TImageInfo scaled = Info(8, 4, 3);
  scaled.PixelsPerMetre = -2.5;
  EXPECT_THROW_MSG(OpenImageWriter(Path("r.png"), scaled), EFormatError,
                   "A resolution of -2.5 pixels a metre cannot be recorded");
  EXPECT_EQ(FilesIn(), 0);
}

// A writer left unfinished, or finished short of rows, leaves an existing file as it was and no
// temporary file behind; rows beyond the picture are refused.
TEST_F(TempDir, NothingLostOnFailure) {
  for (const char* ending : {".png", ".tif", ".pgm", ".pbm", ".y4m", ".bmp"}) {
    const std::string target = Path(std::string("keep") + ending);
    std::ofstream(target) << "old";
    const TRaster raster(1, 9, 4, 2);
    {
      auto writer = OpenImageWriter(target, Info(1, 9, 4));
      writer->WriteRows(raster.Row(0), 3, raster.Stride);
      const bool stream = std::string(ending) == ".y4m";
      EXPECT_THROW_MSG(
          writer->Finish(), std::logic_error,
          "\"" + target + "\" was given 3 rows, not " + (stream ? "whole frames of 4" : "4"));
      if (!stream) {
        EXPECT_THROW_MSG(writer->WriteRows(raster.Row(0), 2, raster.Stride), std::logic_error,
                         "More rows written to \"" + target + "\" than its 4");
      }
    }
    EXPECT_EQ(ReadFile(target), "old") << ending;
  }
  EXPECT_EQ(FilesIn(), 6);
  // A folder that does not exist: the file error names the file.
  EXPECT_THROW_MSG(
      OpenImageWriter(Path("missing/a.tif"), Info(8, 2, 2)), EFileError,
      "The file \"" + Path("missing/a.tif") + "\" cannot be written: No such file or directory");
}

}  // namespace
}  // namespace tessarin::writers
