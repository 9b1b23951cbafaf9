#pragma once

#include <cstdint>
#include <string>

#include "tessarin/synthesis/indexed_bitmap.h"
#include "tessarin/synthesis/output_file.h"

namespace tessarin::synthesis {

// A BMP file whose rows are written in any order and from any thread, each at its place: the
// bytes are those that TIndexedBitmap::SaveToFile writes for a bitmap of the same layout,
// palette and resolution. For an output file that writes through a temporary file
// (TOutputFile::Positional); the caller commits the file once every row is written.
class TBmpRowFile {
 public:
  // Writes the headers and colour table. Raises SaveToFile's EFileError for a layout, palette or
  // resolution that a BMP file cannot hold; `fileName` names the file in the messages.
  TBmpRowFile(TOutputFile& file, const std::string& fileName, TPixelFormat format, int32_t width,
              int32_t height, const TPalette& palette, double pixelsPerMetre = 3780);

  // Row `y` (0 is the top row) in the bitmap's layout: its significant bytes are written and the
  // padding as zeros. Any thread, alongside other rows.
  void WriteRow(int64_t y, const uint8_t* row) const;

 private:
  TOutputFile& File_;
  int64_t Significant_;
  int64_t Stride_;
  int64_t Height_;
  uint64_t Rows_ = 0;  // where the bottom row starts
};

}  // namespace tessarin::synthesis
