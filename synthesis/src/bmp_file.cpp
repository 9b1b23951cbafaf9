// Writing a TIndexedBitmap as a Windows BMP file: BITMAPFILEHEADER, BITMAPINFOHEADER,
// colour table, then the rows bottom-up (the layout every reader of the format knows).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tessarin/synthesis/bmp_row_file.h"
#include "tessarin/synthesis/errors.h"
#include "tessarin/synthesis/indexed_bitmap.h"
#include "tessarin/synthesis/output_file.h"

namespace tessarin::synthesis {
namespace {

constexpr uint32_t FileHeaderSize = 14;
constexpr uint32_t InfoHeaderSize = 40;
constexpr double DefaultPixelsPerMetre = 3780;  // 96 pixels per inch

class THeaderWriter {
 public:
  void U16(uint32_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  const std::vector<uint8_t>& Bytes() const { return Bytes_; }

 private:
  void Put(uint32_t v, int count) {
    for (int i = 0; i < count; ++i) Bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> Bytes_;
};

int64_t BmpStride(TPixelFormat format, int64_t width) {
  return (TIndexedBitmap::SignificantBytes(format, width) + 3) / 4 * 4;
}

// The headers and colour table of a BMP file of the given layout, after the checks that every
// BMP writer makes; EFileError names the file and what cannot be written.
std::vector<uint8_t> BmpHeader(const std::string& fileName, TPixelFormat format, int64_t width,
                               int64_t height, const TPalette& palette, double pixelsPerMetre) {
  if (!(pixelsPerMetre > 0 && pixelsPerMetre < 2147483647.5)) {
    char number[32];
    std::snprintf(number, sizeof number, "%g", pixelsPerMetre);
    throw EFileError("The file \"" + fileName + "\" was not written: a resolution of " + number +
                     " pixels a metre cannot be recorded in a BMP file");
  }
  const auto resolution = static_cast<uint32_t>(std::max(1.0, std::round(pixelsPerMetre)));
  if (width == 0 || height == 0) {
    throw EFileError("The file \"" + fileName + "\" was not written: a bitmap of " +
                     std::to_string(width) + " x " + std::to_string(height) +
                     " pixels has no picture to save");
  }
  if (format == pf16bit) {
    throw EFileError(
        "The file \"" + fileName +
        "\" was not written: BMP cannot hold 16-bit grey levels (PNG, TIFF and PGM can)");
  }
  if (format == pf32float) {
    throw EFileError("The file \"" + fileName +
                     "\" was not written: BMP cannot hold 32-bit float values (TIFF can)");
  }
  // Readers reject a colour table that is missing or longer than the pixels can index.
  const uint32_t bitsPerPixel = format == pf8bit ? 8 : 1;
  const size_t maxColours = size_t{1} << bitsPerPixel;
  if (palette.empty() || palette.size() > maxColours) {
    throw EFileError("The file \"" + fileName +
                     "\" was not written: " + (bitsPerPixel == 8 ? "an 8-bit" : "a 1-bit") +
                     " bitmap needs 1 to " + std::to_string(maxColours) + " palette entries, not " +
                     std::to_string(palette.size()));
  }
  const auto colours = static_cast<uint32_t>(palette.size());
  const uint32_t offBits = FileHeaderSize + InfoHeaderSize + 4 * colours;
  const int64_t imageBytes = BmpStride(format, width) * height;
  if (offBits + imageBytes > std::numeric_limits<uint32_t>::max()) {
    throw EFileError("The file \"" + fileName + "\" was not written: a " + std::to_string(width) +
                     " x " + std::to_string(height) +
                     " picture is larger than the BMP format's 4 GiB");
  }

  THeaderWriter header;
  header.U16('B' | ('M' << 8));
  header.U32(static_cast<uint32_t>(offBits + imageBytes));
  header.U32(0);
  header.U32(offBits);
  header.U32(InfoHeaderSize);
  header.U32(static_cast<uint32_t>(width));
  header.U32(static_cast<uint32_t>(height));  // positive: rows stored bottom-up
  header.U16(1);
  header.U16(bitsPerPixel);
  header.U32(0);  // BI_RGB, uncompressed
  header.U32(static_cast<uint32_t>(imageBytes));
  header.U32(resolution);
  header.U32(resolution);
  header.U32(colours);
  header.U32(0);
  for (const TPaletteEntry& entry : palette) {
    const uint32_t blue = entry.Blue, green = entry.Green, red = entry.Red;
    header.U32(blue | green << 8 | red << 16);
  }
  return header.Bytes();
}

}  // namespace

void TIndexedBitmap::SaveToFile(const std::string& fileName) const {
  SaveToFile(fileName, DefaultPixelsPerMetre);
}

void TIndexedBitmap::SaveToFile(const std::string& fileName, double pixelsPerMetre) const {
  const std::vector<uint8_t> header =
      BmpHeader(fileName, PixelFormat_, Width_, Height_, Palette_, pixelsPerMetre);
  TOutputFile file(fileName);
  file.Write(header.data(), header.size());
  // Rows go out straight from the pixels, bottom row first; the padding goes out as zeros
  // whatever a caller wrote beyond a row's significant bytes.
  static constexpr uint8_t Zeros[4] = {};
  const auto significant = static_cast<size_t>(SignificantBytes());
  const auto padding = static_cast<size_t>(Stride_) - significant;
  std::vector<std::pair<const void*, size_t>> pieces;
  pieces.reserve(static_cast<size_t>(Height_) * (padding ? 2 : 1));
  for (int64_t row = Height_ - 1; row >= 0; --row) {
    pieces.emplace_back(Pixels_.Data() + row * Stride_, significant);
    if (padding != 0) pieces.emplace_back(Zeros, padding);
  }
  file.WritePieces(pieces);
  file.Commit();
}

TBmpRowFile::TBmpRowFile(TOutputFile& file, const std::string& fileName, TPixelFormat format,
                         int32_t width, int32_t height, const TPalette& palette,
                         double pixelsPerMetre)
    : File_(file),
      Significant_(TIndexedBitmap::SignificantBytes(format, width)),
      Stride_(BmpStride(format, width)),
      Height_(height) {
  const std::vector<uint8_t> header =
      BmpHeader(fileName, format, width, height, palette, pixelsPerMetre);
  Rows_ = header.size();
  File_.WriteAt(0, header.data(), header.size());
}

void TBmpRowFile::WriteRow(int64_t y, const uint8_t* row) const {
  static constexpr uint8_t Zeros[4] = {};
  const uint64_t offset = Rows_ + static_cast<uint64_t>((Height_ - 1 - y) * Stride_);
  File_.WriteAt(offset, row, static_cast<size_t>(Significant_),
                {Zeros, static_cast<size_t>(Stride_ - Significant_)});
}

}  // namespace tessarin::synthesis
