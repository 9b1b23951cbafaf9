#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tessarin/writers/image_writer.h"

struct libdeflate_compressor;

namespace tessarin::writers::detail {

struct TLibdeflateFree {
  void operator()(libdeflate_compressor* c) const;
};

// Codes pieces of Deflate data as `compression` asks: cmFast through ISA-L at its level 1,
// cmSmall through libdeflate at its level 6, cmNone in stored blocks; a piece that would grow
// is stored. A coder keeps its working memory from piece to piece: one for each thread.
class TPieceCoder {
 public:
  explicit TPieceCoder(TCompression compression);

  // Raw Deflate data for `size` bytes, appended to `out`. The data ends on a byte boundary
  // with no block marked last, so that pieces compressed apart, on several threads, join into
  // one stream when written one after the other; EndDeflate closes that stream.
  void Piece(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

  // One whole zlib stream of `size` bytes (a TIFF strip), appended to `out`.
  void ZlibStream(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

 private:
  void IsalPart(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
  void SmallPart(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
  bool MakeJoinable(std::vector<uint8_t>& out, size_t at, size_t size);

  TCompression Compression_;
  std::vector<uint8_t> LevelBuffer_;  // ISA-L's
  std::unique_ptr<libdeflate_compressor, TLibdeflateFree> Small_;
  std::vector<uint8_t> Scratch_;  // what inflating a libdeflate piece gives back
};

// Appends the empty last block that closes a stream of joined pieces.
void EndDeflate(std::vector<uint8_t>& out);

// The zlib check sum of `size` bytes, continued from `sum` (1 for none yet).
uint32_t Adler32(uint32_t sum, const uint8_t* data, size_t size);

}  // namespace tessarin::writers::detail
