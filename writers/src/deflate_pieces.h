#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "tessarin/writers/image_writer.h"

struct libdeflate_compressor;

namespace tessarin::writers::detail {

// Leaves the elements a vector grows by as they are: a coder's output buffer is written by the
// coder before anything reads it, and zeroing 2 MiB for every piece first cost as much as the
// piece's CRC.
template <typename T>
struct TUninitialisedAllocator : std::allocator<T> {
  TUninitialisedAllocator() = default;
  template <typename U>
  explicit TUninitialisedAllocator(const TUninitialisedAllocator<U>& /*other*/) noexcept {}

  // Default construction constructs nothing; elements given a value are constructed as
  // std::allocator constructs them. The name is the one the standard allocator interface uses.
  template <typename U>
  void construct(U* at) noexcept(  // NOLINT(readability-identifier-naming)
      std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
};

// Bytes that a coder appends to.
using TBytes = std::vector<uint8_t, TUninitialisedAllocator<uint8_t>>;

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
  void Piece(const uint8_t* data, size_t size, TBytes& out);

  // One whole zlib stream of `size` bytes (a TIFF strip), appended to `out`.
  void ZlibStream(const uint8_t* data, size_t size, TBytes& out);

 private:
  void IsalPart(const uint8_t* data, size_t size, TBytes& out);
  void SmallPart(const uint8_t* data, size_t size, TBytes& out);
  bool MakeJoinable(TBytes& out, size_t at, size_t size);

  TCompression Compression_;
  std::vector<uint8_t> LevelBuffer_;  // ISA-L's
  std::unique_ptr<libdeflate_compressor, TLibdeflateFree> Small_;
  TBytes Scratch_;  // what inflating a libdeflate piece gives back
};

// The most bytes either library codes at once (their counts are 32-bit): Piece codes larger
// data a part at a time, each part a piece of its own.
inline constexpr size_t PartBytes = size_t{1} << 30;

// Stored blocks of `total` bytes (at most PartBytes) that come in several runs, byte for byte
// what Piece makes of the same bytes when it stores them: the rows of a stored PNG go into
// their blocks without being gathered in one place first.
class TStoredBlocks {
 public:
  // Room for the blocks at the end of `out`, which must outlive this.
  TStoredBlocks(TBytes& out, size_t total);
  void Put(const uint8_t* data, size_t size);

 private:
  uint8_t* Next_;
  size_t Left_;             // bytes still to come
  size_t LeftInBlock_ = 0;  // of the block begun
};

// The 5-byte header of a stored block of `size` bytes (at most 65535), not the last.
void PutStoredBlockHeader(uint8_t* at, size_t size);

// Appends the empty last block that closes a stream of joined pieces.
void EndDeflate(TBytes& out);

// The zlib check sum of `size` bytes, continued from `sum` (1 for none yet).
uint32_t Adler32(uint32_t sum, const uint8_t* data, size_t size);

}  // namespace tessarin::writers::detail
