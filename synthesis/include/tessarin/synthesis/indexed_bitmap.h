#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tessarin/synthesis/settings.h"

namespace tessarin::synthesis {

// A fixed underlying type, so that any int cast to it is a value that can be checked and refused.
// pf16bit: one host-order uint16 grey level a pixel, no palette. pf32float: one host-order
// 32-bit IEEE float a pixel, the value itself (-1 to 1), no palette.
enum TPixelFormat : int { pf8bit, pf1bit, pf16bit, pf32float };

struct TPaletteEntry {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};
using TPalette = std::vector<TPaletteEntry>;

// A Width x Height raster of palette indices at 8 or 1 bits a pixel, with its own palette.
// Row 0 is the top row. In pf1bit, pixel x is bit 0x80 >> (x % 8) of byte x / 8.
// Copies are independent: a copy owns its own pixels and palette. A bitmap moved from is
// left empty: pf8bit, 0 x 0, no palette.
class TIndexedBitmap {
 public:
  TIndexedBitmap() = default;
  TIndexedBitmap(const TIndexedBitmap& other) = default;
  TIndexedBitmap(TIndexedBitmap&& other) noexcept;
  TIndexedBitmap& operator=(const TIndexedBitmap& other);
  TIndexedBitmap& operator=(TIndexedBitmap&& other) noexcept;

  TPixelFormat PixelFormat() const { return PixelFormat_; }
  int32_t Width() const { return Width_; }
  int32_t Height() const { return Height_; }
  const TPalette& Palette() const { return Palette_; }

  // Each setter keeps the other properties and gives fresh, zeroed storage for the new
  // layout. A negative side or an unknown pixel format raises EBitmapError naming the value
  // asked for, storage that cannot be had raises EOutOfMemory; either leaves the bitmap as it
  // was.
  void SetPixelFormat(TPixelFormat format);
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);
  void SetPalette(const TPalette& palette) { Palette_ = palette; }

  // Bytes of a row that hold pixels: Width in pf8bit, (Width + 7) / 8 in pf1bit, 2 Width in
  // pf16bit, 4 Width in pf32float.
  int64_t SignificantBytes() const { return SignificantBytes(PixelFormat_, Width_); }
  static int64_t SignificantBytes(TPixelFormat format, int64_t width);

  // The distance from one row to the next in memory, a multiple of 4: for views that show
  // the rows in place. Writers fetch each row through ScanLine.
  int64_t BytesPerRow() const { return Stride_; }

  // The writable first byte of a row; a row outside 0 .. Height - 1 raises std::out_of_range.
  uint8_t* ScanLine(int32_t row);
  const uint8_t* ScanLine(int32_t row) const;

  // Writes a Windows BMP file through TOutputFile: a file is replaced only once the new one
  // is complete; on failure an existing file is left untouched and EFileError names the file
  // and reason. A bitmap without pixels, without a palette or with more palette entries than
  // its pixel format can index is refused before anything is opened.
  void SaveToFile(const std::string& fileName) const;
  // The same with the resolution recorded in the header, in pixels a metre (rounded to a whole
  // number, at least 1); without it the file records 3780, 96 pixels an inch. A resolution that
  // is not above 0 or does not fit the header's 32-bit field is refused before anything is
  // opened.
  void SaveToFile(const std::string& fileName, double pixelsPerMetre) const;

 private:
  // Pixel memory from calloc: a large block comes as fresh pages that the kernel zeroes on
  // first touch, so the rendering threads take those page faults in parallel instead of one
  // thread clearing the whole block before rendering starts.
  class TPixelStore {
   public:
    TPixelStore() = default;
    explicit TPixelStore(size_t bytes);  // raises std::bad_alloc
    TPixelStore(const TPixelStore& other);
    TPixelStore(TPixelStore&& other) noexcept = default;
    TPixelStore& operator=(TPixelStore&& other) noexcept = default;
    TPixelStore& operator=(const TPixelStore&) = delete;
    uint8_t* Data() const { return Data_.get(); }

   private:
    struct TFree {
      void operator()(uint8_t* data) const { std::free(data); }
    };
    std::unique_ptr<uint8_t, TFree> Data_;
    size_t Bytes_ = 0;
  };

  void Relayout(TPixelFormat format, int32_t width, int32_t height);

  TPixelFormat PixelFormat_ = pf8bit;
  int32_t Width_ = 0;
  int32_t Height_ = 0;
  int64_t Stride_ = 0;  // rows are padded to 4 bytes, the BMP row length
  TPalette Palette_;
  TPixelStore Pixels_;
};

// The palette of a pixel format: 256 greys (entry i = i, i, i), or black then white.
TPalette MakePalette(TPixelFormat format);

// Reads the bitmap's pixel format back and gives it the matching palette.
void AssignPalette(TIndexedBitmap& bitmap);

// Makes `bitmap` what a render of `settings` needs: pf8bit for greyscale, pf1bit for the other
// formats, Size x Size pixels, the matching palette. A negative size raises EBitmapError naming
// the size asked for, storage that cannot be had EOutOfMemory, an output format outside
// TOutputFormat ESettingsError; the bitmap is left unchanged by the first and the last.
void PrepareBitmap(TIndexedBitmap& bitmap, const TZonePlateSettings& settings);

}  // namespace tessarin::synthesis
