#pragma once

#include <cstdint>
#include <vector>

#include "tessarin/synthesis/output_file.h"
#include "tessarin/writers/image_writer.h"

namespace tessarin::writers {

// A stored PNG file (cmNone) whose rows are written in any order and from any thread, each at
// its place: stored rows are unfiltered and their blocks have fixed sizes, so every byte's
// place is known before any row is. The bytes are those of OpenImageWriter's PNG writer for the
// same info. For an output file that writes through a temporary file
// (synthesis::TOutputFile::Positional); Finish() writes the chunks' frames and check sums, and
// the caller commits the file.
class TPngRowFile {
 public:
  // Whether rows of `info` can be written this way: a stored 1-bit or 8-bit picture (16-bit
  // samples are swapped on the way, which the streaming writer does) whose table of check
  // sums stays small.
  static bool Takes(const TImageInfo& info);

  // Raises EFormatError when Takes(info) is false or the file cannot hold the picture.
  TPngRowFile(synthesis::TOutputFile& file, const TImageInfo& info);

  // Row `y` (0 is the top row) in the writers' row layout. Any thread, alongside other rows;
  // each row once.
  void WriteRow(int64_t y, const uint8_t* row);

  // Writes everything around the rows, once every row is written.
  void Finish();

 private:
  // A run of a row's bytes within one stored block: the CRC of its bytes and their number.
  struct TSegment {
    uint32_t Crc = 0;
    uint32_t Length = 0;
    int64_t Block = -1;  // the block it lies in, counted from the piece's first; -1: unused
  };

  int64_t PieceOf(int64_t y) const { return y / PieceRows_; }
  // Where piece `piece`'s deflate data starts in the file.
  uint64_t DataStart(int64_t piece) const;

  synthesis::TOutputFile& File_;
  TImageInfo Info_;
  int64_t RowBytes_;    // without the filter byte
  int64_t PieceRows_;   // rows an IDAT chunk holds
  int64_t Pieces_;      // IDAT chunks
  int64_t Head_;        // bytes before the first IDAT chunk
  uint64_t FullChunk_;  // bytes of an IDAT chunk of PieceRows_ rows (the first's zlib header aside)
  std::vector<uint32_t> Sums_;  // each row's Adler-32
  // The segments of piece p from SegmentBase_[p]; row i of a piece and block k meet in segment
  // i + k, ordered along the stream (a row starting where a block starts leaves one unused).
  std::vector<TSegment> Segments_;
  std::vector<int64_t> SegmentBase_;
};

}  // namespace tessarin::writers
