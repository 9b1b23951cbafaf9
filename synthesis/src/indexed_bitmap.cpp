#include "tessarin/synthesis/indexed_bitmap.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "tessarin/synthesis/errors.h"

namespace tessarin::synthesis {
namespace {

// Far beyond any memory this program meets; larger requests are refused before allocating.
constexpr int64_t MaxBytes = int64_t{1} << 40;

}  // namespace

TIndexedBitmap::TPixelStore::TPixelStore(size_t bytes)
    : Data_(static_cast<uint8_t*>(std::calloc(bytes, 1))), Bytes_(bytes) {
  if (bytes != 0 && !Data_) throw std::bad_alloc();
}

TIndexedBitmap::TPixelStore::TPixelStore(const TPixelStore& other)
    : Data_(static_cast<uint8_t*>(std::malloc(other.Bytes_))), Bytes_(other.Bytes_) {
  if (Bytes_ != 0 && !Data_) throw std::bad_alloc();
  if (Bytes_ != 0) std::memcpy(Data_.get(), other.Data_.get(), Bytes_);
}

TIndexedBitmap::TIndexedBitmap(TIndexedBitmap&& other) noexcept
    : PixelFormat_(std::exchange(other.PixelFormat_, pf8bit)),
      Width_(std::exchange(other.Width_, 0)),
      Height_(std::exchange(other.Height_, 0)),
      Stride_(std::exchange(other.Stride_, 0)),
      Palette_(std::exchange(other.Palette_, {})),
      Pixels_(std::exchange(other.Pixels_, {})) {}

TIndexedBitmap& TIndexedBitmap::operator=(TIndexedBitmap&& other) noexcept {
  if (this != &other) {
    PixelFormat_ = std::exchange(other.PixelFormat_, pf8bit);
    Width_ = std::exchange(other.Width_, 0);
    Height_ = std::exchange(other.Height_, 0);
    Stride_ = std::exchange(other.Stride_, 0);
    Palette_ = std::exchange(other.Palette_, {});
    Pixels_ = std::exchange(other.Pixels_, {});
  }
  return *this;
}

// Copies everything first, so that a failed copy leaves this bitmap as it was.
TIndexedBitmap& TIndexedBitmap::operator=(const TIndexedBitmap& other) {
  if (this != &other) *this = TIndexedBitmap(other);
  return *this;
}

int64_t TIndexedBitmap::SignificantBytes(TPixelFormat format, int64_t width) {
  if (format == pf16bit) return 2 * width;
  if (format == pf32float) return 4 * width;
  return format == pf8bit ? width : (width + 7) / 8;
}

void TIndexedBitmap::SetPixelFormat(TPixelFormat format) {
  if (format != pf8bit && format != pf1bit && format != pf16bit && format != pf32float) {
    throw EBitmapError("Unknown pixel format " + std::to_string(static_cast<int>(format)));
  }
  Relayout(format, Width_, Height_);
}

void TIndexedBitmap::SetWidth(int32_t width) {
  if (width < 0) {
    throw EBitmapError("Invalid bitmap width " + std::to_string(width) +
                       ": a side cannot be negative");
  }
  Relayout(PixelFormat_, width, Height_);
}

void TIndexedBitmap::SetHeight(int32_t height) {
  if (height < 0) {
    throw EBitmapError("Invalid bitmap height " + std::to_string(height) +
                       ": a side cannot be negative");
  }
  Relayout(PixelFormat_, Width_, height);
}

void TIndexedBitmap::Relayout(TPixelFormat format, int32_t width, int32_t height) {
  // Rows are padded to 4 bytes, the BMP row length, so that a file takes them as they are.
  const int64_t stride = (SignificantBytes(format, width) + 3) / 4 * 4;
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  // Compared before multiplying: float rows of the largest sides would overflow the product.
  if (height > 0 && stride > MaxBytes / height) {
    throw EOutOfMemory("A " + size + " bitmap is too large for this machine");
  }
  const int64_t bytes = stride * height;
  TPixelStore pixels;
  try {
    pixels = TPixelStore(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Not enough memory for a " + size + " bitmap (" + std::to_string(bytes) +
                       " bytes)");
  }
  PixelFormat_ = format;
  Width_ = width;
  Height_ = height;
  Stride_ = stride;
  Pixels_ = std::move(pixels);
}

uint8_t* TIndexedBitmap::ScanLine(int32_t row) {
  return const_cast<uint8_t*>(std::as_const(*this).ScanLine(row));
}

const uint8_t* TIndexedBitmap::ScanLine(int32_t row) const {
  if (row < 0 || row >= Height_) {
    throw std::out_of_range("Scan line " + std::to_string(row) + " is outside the bitmap's " +
                            std::to_string(Height_) + " rows");
  }
  return Pixels_.Data() + Stride_ * row;
}

TPalette MakePalette(TPixelFormat format) {
  if (format == pf1bit) return {{0, 0, 0}, {255, 255, 255}};
  if (format == pf16bit || format == pf32float) return {};
  TPalette palette;
  palette.reserve(256);
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<uint8_t>(i);
    palette.push_back({level, level, level});
  }
  return palette;
}

void AssignPalette(TIndexedBitmap& bitmap) {
  bitmap.SetPalette(MakePalette(bitmap.PixelFormat()));
}

void PrepareBitmap(TIndexedBitmap& bitmap, const TZonePlateSettings& settings) {
  // A format outside the enumeration would otherwise pass for a 1-bit one.
  CheckOutputFormat(settings.OutputFormat);
  const int32_t size = settings.Size;
  if (size < 0) {
    // Checked here, before the width is set, so that the message names the square asked for.
    throw EBitmapError("Invalid bitmap size " + std::to_string(size) + " x " +
                       std::to_string(size) + ": a side cannot be negative");
  }
  bitmap.SetPixelFormat(settings.OutputFormat == zfGreyscale ? pf8bit : pf1bit);
  bitmap.SetWidth(size);
  bitmap.SetHeight(size);
  AssignPalette(bitmap);
}

}  // namespace tessarin::synthesis
