// Deflate pieces that join into one stream, from kept libraries: ISA-L (igzip) for speed,
// libdeflate for size. Why these two and at which levels: docs/writers.md, Compression.
#include "deflate_pieces.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace tessarin::writers::detail {
namespace {

constexpr size_t StoredBlockBytes = 65535;
// libdeflate's default level: on zone plates level 8 saves 0.1 to 1 % for 1.6 to 2.5 times the
// time, levels 2 and 4 make 1-bit plates 12 and 4 % larger.
constexpr int SmallLevel = 6;

size_t StoredBound(size_t size) {
  return size + 5 * (size / StoredBlockBytes + 1);
}

// Stored blocks, none marked last. The writer is on a byte boundary already.
void Store(const uint8_t* data, size_t size, TBytes& out) {
  TStoredBlocks(out, size).Put(data, size);
}

struct TInflateEnd {
  void operator()(z_stream* z) const { inflateEnd(z); }
};

}  // namespace

void PutStoredBlockHeader(uint8_t* at, size_t size) {
  const auto length = static_cast<uint16_t>(size);
  const auto complement = static_cast<uint16_t>(~length);
  at[0] = 0x00;  // not the last block, stored
  at[1] = static_cast<uint8_t>(length);
  at[2] = static_cast<uint8_t>(length >> 8);
  at[3] = static_cast<uint8_t>(complement);
  at[4] = static_cast<uint8_t>(complement >> 8);
}

TStoredBlocks::TStoredBlocks(TBytes& out, size_t total) : Left_(total) {
  const size_t at = out.size();
  out.resize(at + total + 5 * ((total + StoredBlockBytes - 1) / StoredBlockBytes));
  Next_ = out.data() + at;
}

void TStoredBlocks::Put(const uint8_t* data, size_t size) {
  while (size > 0) {
    if (LeftInBlock_ == 0) {
      LeftInBlock_ = std::min(Left_, StoredBlockBytes);
      PutStoredBlockHeader(Next_, LeftInBlock_);
      Next_ += 5;
    }
    const size_t n = std::min(size, LeftInBlock_);
    std::memcpy(Next_, data, n);
    Next_ += n;
    data += n;
    size -= n;
    LeftInBlock_ -= n;
    Left_ -= n;
  }
}

void TLibdeflateFree::operator()(libdeflate_compressor* c) const {
  libdeflate_free_compressor(c);
}

TPieceCoder::TPieceCoder(TCompression compression) : Compression_(compression) {
  if (compression == cmSmall) {
    Small_.reset(libdeflate_alloc_compressor(SmallLevel));
    if (!Small_) throw std::bad_alloc();
  } else if (compression != cmNone) {
    LevelBuffer_.resize(ISAL_DEF_LVL1_DEFAULT);
  }
}

void TPieceCoder::Piece(const uint8_t* data, size_t size, TBytes& out) {
  for (size_t done = 0; done < size;) {
    const size_t part = std::min(size - done, PartBytes);
    const size_t at = out.size();
    switch (Compression_) {
      case cmSmall:
        SmallPart(data + done, part, out);
        break;
      case cmNone:
        break;
      default:
        IsalPart(data + done, part, out);
    }
    // Data that would grow, noise, is stored.
    if (out.size() == at || out.size() - at > StoredBound(part)) {
      out.resize(at);
      Store(data + done, part, out);
    }
    done += part;
  }
}

// ISA-L's one-shot coder at its level 1, with a full flush: the piece ends byte-aligned after
// an empty stored block, and looks back at nothing before it. Level 0 is faster still but makes
// greyscale zone plates an eighth larger than level 1; levels 2 and 3 take a quarter longer
// for 3 to 4 % less.
void TPieceCoder::IsalPart(const uint8_t* data, size_t size, TBytes& out) {
  const size_t at = out.size();
  // Room for the data stored and more: ISA-L stores what would grow itself, so it never runs
  // out of room.
  const size_t room = StoredBound(size) + 1024;
  out.resize(at + room);
  isal_zstream stream;
  isal_deflate_stateless_init(&stream);
  stream.level = 1;
  stream.level_buf = LevelBuffer_.data();
  stream.level_buf_size = static_cast<uint32_t>(LevelBuffer_.size());
  stream.flush = FULL_FLUSH;
  stream.end_of_stream = 0;
  stream.next_in = const_cast<uint8_t*>(data);  // ISA-L only reads it
  stream.avail_in = static_cast<uint32_t>(size);
  stream.next_out = out.data() + at;
  stream.avail_out = static_cast<uint32_t>(room);
  const int result = isal_deflate_stateless(&stream);
  if (result == COMP_OK && stream.avail_in == 0) {
    out.resize(at + stream.total_out);
  } else if (result == STATELESS_OVERFLOW) {
    out.resize(at);  // stored by the caller
  } else {
    throw std::logic_error("ISA-L's Deflate failed with code " + std::to_string(result));
  }
}

void TPieceCoder::SmallPart(const uint8_t* data, size_t size, TBytes& out) {
  const size_t at = out.size();
  const size_t bound = libdeflate_deflate_compress_bound(Small_.get(), size);
  out.resize(at + bound);
  const size_t made = libdeflate_deflate_compress(Small_.get(), data, size, out.data() + at, bound);
  out.resize(at + made);
  if (made == 0 || !MakeJoinable(out, at, size)) out.resize(at);  // stored by the caller
}

// libdeflate makes whole streams only: its last block is marked last and ends anywhere in a
// byte. zlib's inflate, stopping at every block boundary (Z_BLOCK), finds where the last block
// starts and where it ends, as zlib's own gzjoin does; with the mark cleared and an empty
// stored block after it, the stream is a piece that joins. Inflating costs a few percent of
// what libdeflate's level 6 does. False when the stream cannot be read, which never happens
// with a stream libdeflate made.
bool TPieceCoder::MakeJoinable(TBytes& out, size_t at, size_t size) {
  Scratch_.resize(std::max<size_t>(size, 1));
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::bad_alloc();
  const std::unique_ptr<z_stream, TInflateEnd> closer(&z);
  const size_t coded = out.size() - at;
  z.next_in = out.data() + at;
  z.avail_in = static_cast<uInt>(coded);
  z.next_out = Scratch_.data();
  z.avail_out = static_cast<uInt>(Scratch_.size());
  size_t lastHeader = 0;  // bit where the block being inflated starts
  for (;;) {
    const uInt before = z.avail_in;
    const int result = inflate(&z, Z_BLOCK);
    if (result != Z_OK && result != Z_STREAM_END) return false;
    const auto bit = (coded - z.avail_in) * 8 - static_cast<size_t>(z.data_type & 7);
    const bool boundary = (z.data_type & 128) != 0;
    if (boundary && (z.data_type & 64) != 0) {
      // The end of the last block: clear its mark and the bits after its end.
      out[at + lastHeader / 8] &= static_cast<uint8_t>(~(1u << (lastHeader % 8)));
      out.resize(at + (bit + 7) / 8);
      if (bit % 8 != 0) out.back() &= static_cast<uint8_t>((1u << (bit % 8)) - 1);
      // An empty stored block: three zero bits, in the last byte when they fit, then the byte
      // boundary.
      if (bit % 8 == 0 || bit % 8 > 5) out.push_back(0);
      out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
      return true;
    }
    if (boundary) lastHeader = bit;
    if (result == Z_STREAM_END || (z.avail_in == before && !boundary)) return false;
  }
}

void TPieceCoder::ZlibStream(const uint8_t* data, size_t size, TBytes& out) {
  if (Compression_ == cmSmall && size <= PartBytes) {
    const size_t at = out.size();
    const size_t bound = libdeflate_zlib_compress_bound(Small_.get(), size);
    out.resize(at + bound);
    const size_t made = libdeflate_zlib_compress(Small_.get(), data, size, out.data() + at, bound);
    if (made > 0) {
      out.resize(at + made);
      return;
    }
    out.resize(at);
  }
  out.insert(out.end(), {0x78, 0x01});  // Deflate, a 32 KiB window
  Piece(data, size, out);
  EndDeflate(out);
  const uint32_t sum = Adler32(1, data, size);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(sum >> shift));
}

void EndDeflate(TBytes& out) {
  // A last block of the fixed code holding only its end: bits 1, 10, 0000000.
  out.insert(out.end(), {0x03, 0x00});
}

uint32_t Adler32(uint32_t sum, const uint8_t* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const size_t part = std::min(size - done, PartBytes);
    sum = isal_adler32(sum, data + done, part);
    done += part;
  }
  return sum;
}

}  // namespace tessarin::writers::detail
