// Stored PNG rows put in place. The streaming writer (png_writer.cpp) stores each piece of
// PieceRows rows, each row behind a filter byte 0, in blocks of 65535 bytes, one IDAT chunk a
// piece: every size is fixed by the picture's, so each row's bytes have a known place, and the
// chunks' CRCs and the stream's Adler-32 are joined at the end from what each row's thread
// summed of its own bytes.
#include "tessarin/writers/png_row_file.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "deflate_pieces.h"
#include "png_layout.h"

namespace tessarin::writers {

using namespace detail;
namespace {

constexpr int64_t BlockBytes = 65535;
constexpr int64_t BlockHead = 5;
// Rows and blocks together, each an entry of the check sum tables: a few tens of MiB at most.
constexpr int64_t MostEntries = int64_t{1} << 22;

int64_t Blocks(int64_t bytes) {
  return (bytes + BlockBytes - 1) / BlockBytes;
}

int64_t RowBytesOf(const TImageInfo& info) {
  const int64_t samples = info.Width * info.Channels;
  return info.BitsPerPixel == 1 ? (samples + 7) / 8 : samples;
}

int64_t EntriesOf(const TImageInfo& info) {
  const int64_t streamBytes = (RowBytesOf(info) + 1) * info.Height;
  return info.Height + Blocks(streamBytes) + info.Height / PieceRows(RowBytesOf(info)) + 1;
}

}  // namespace

bool TPngRowFile::Takes(const TImageInfo& info) {
  return info.Compression == cmNone && (info.BitsPerPixel == 1 || info.BitsPerPixel == 8) &&
         info.Width > 0 && info.Height > 0 && EntriesOf(info) <= MostEntries;
}

TPngRowFile::TPngRowFile(synthesis::TOutputFile& file, const TImageInfo& info)
    : File_(file), Info_(info) {
  CheckImageInfo(ifPng, info);
  if (!Takes(info)) throw EFormatError("Only stored 1-bit and 8-bit PNG rows have fixed places");
  RowBytes_ = RowBytesOf(info);
  PieceRows_ = PieceRows(RowBytes_);
  Pieces_ = (info.Height + PieceRows_ - 1) / PieceRows_;
  Head_ = static_cast<int64_t>(PngHead(info).size());
  const int64_t fullStream = PieceRows_ * (RowBytes_ + 1);
  FullChunk_ = static_cast<uint64_t>(12 + fullStream + BlockHead * Blocks(fullStream));
  Sums_.resize(static_cast<size_t>(info.Height));
  SegmentBase_.resize(static_cast<size_t>(Pieces_));
  int64_t entries = 0;
  for (int64_t p = 0; p < Pieces_; ++p) {
    SegmentBase_[static_cast<size_t>(p)] = entries;
    const int64_t rows = std::min(PieceRows_, info.Height - p * PieceRows_);
    entries += rows + Blocks(rows * (RowBytes_ + 1));
  }
  Segments_.resize(static_cast<size_t>(entries));
}

// The zlib header before the first piece's data makes every chunk after the first start two
// bytes later; each chunk's data starts after its length and type.
uint64_t TPngRowFile::DataStart(int64_t piece) const {
  return static_cast<uint64_t>(Head_) + static_cast<uint64_t>(piece) * FullChunk_ + 2 + 8;
}

void TPngRowFile::WriteRow(int64_t y, const uint8_t* row) {
  if (y < 0 || y >= Info_.Height) throw std::logic_error("A row outside the picture");
  // The row's bytes in the stream: the filter byte 0, the row's bytes from where they lie, and
  // for 1-bit rows with padding bits their last byte with those cleared, taken apart.
  const int64_t streamRow = RowBytes_ + 1;
  const int64_t tail = Info_.BitsPerPixel == 1 ? (Info_.Width * Info_.Channels) % 8 : 0;
  const int64_t direct = tail != 0 ? RowBytes_ - 1 : RowBytes_;  // row bytes written as they are
  const auto last = static_cast<uint8_t>(tail != 0 ? row[direct] & (0xFF00 >> tail) : 0);
  static constexpr uint8_t NoFilter = 0;
  uint32_t sum = Adler32(Adler32(1, &NoFilter, 1), row, static_cast<size_t>(direct));
  if (tail != 0) sum = Adler32(sum, &last, 1);
  Sums_[static_cast<size_t>(y)] = sum;

  const int64_t piece = PieceOf(y);
  const int64_t index = y - piece * PieceRows_;
  const int64_t pieceStream = std::min(PieceRows_, Info_.Height - piece * PieceRows_) * streamRow;
  const uint64_t data = DataStart(piece);
  const int64_t rowStart = index * streamRow;
  for (int64_t at = rowStart, end = at + streamRow; at < end;) {
    const int64_t block = at / BlockBytes;
    const int64_t stop = std::min(end, (block + 1) * BlockBytes);
    const uint64_t place = data + static_cast<uint64_t>(at + BlockHead * (block + 1));
    // What goes before the row's own bytes: the block's head when this run starts the block,
    // the filter byte when it starts the row.
    uint8_t front[BlockHead + 1];
    size_t heads = 0;
    if (at == block * BlockBytes) {
      PutStoredBlockHeader(front, static_cast<size_t>(std::min(BlockBytes, pieceStream - at)));
      heads = BlockHead;
    }
    size_t fronts = heads;
    int64_t from = at - rowStart;  // the stream byte of the row the run starts at
    if (from == 0) {
      front[fronts++] = NoFilter;
      from = 1;
    }
    // Row bytes from..through of the stream are row[from - 1] ..; the masked byte is the last.
    const int64_t through = std::min(stop - rowStart, direct + 1);
    const uint8_t* bytes = row + (from - 1);
    const auto count = static_cast<size_t>(std::max<int64_t>(0, through - from));
    uint32_t crc = 0;
    if (fronts > heads) crc = libdeflate_crc32(crc, front + heads, fronts - heads);
    if (count > 0) crc = libdeflate_crc32(crc, bytes, count);
    if (fronts + count > 0) File_.WriteAt(place - heads, front, fronts, {bytes, count});
    if (tail != 0 && stop == end) {
      crc = libdeflate_crc32(crc, &last, 1);
      File_.WriteAt(place + static_cast<uint64_t>(end - 1 - at), &last, 1);
    }
    Segments_[static_cast<size_t>(SegmentBase_[static_cast<size_t>(piece)] + index + block)] = {
        crc, static_cast<uint32_t>(stop - at), block};
    at = stop;
  }
}

void TPngRowFile::Finish() {
  const std::vector<uint8_t> head = PngHead(Info_);
  File_.WriteAt(0, head.data(), head.size());
  const int64_t streamRow = RowBytes_ + 1;
  uLong adler = 1;
  for (const uint32_t sum : Sums_) adler = adler32_combine(adler, sum, streamRow);

  static constexpr uint8_t ZlibHeader[2] = {0x78, 0x01};  // Deflate, 32 KiB window
  uint64_t end = 0;
  for (int64_t p = 0; p < Pieces_; ++p) {
    const bool first = p == 0;
    const bool last = p + 1 == Pieces_;
    const int64_t rows = std::min(PieceRows_, Info_.Height - p * PieceRows_);
    const int64_t stream = rows * streamRow;
    const int64_t blocks = Blocks(stream);
    // What follows the last piece: an empty last block of the fixed code, then the Adler-32.
    uint8_t tail[6] = {0x03, 0x00};
    PutU32(tail + 2, static_cast<uint32_t>(adler));
    const size_t tailBytes = last ? sizeof tail : 0;
    const size_t prefix = first ? sizeof ZlibHeader : 0;
    const int64_t stored = stream + BlockHead * blocks;
    const uint64_t data = DataStart(p);

    uint8_t chunkHead[8];
    PutU32(chunkHead, static_cast<uint32_t>(prefix + static_cast<size_t>(stored) + tailBytes));
    std::memcpy(chunkHead + 4, "IDAT", 4);
    File_.WriteAt(data - prefix - sizeof chunkHead, chunkHead, sizeof chunkHead,
                  {ZlibHeader, prefix});

    uint32_t crc = libdeflate_crc32(0, chunkHead + 4, 4);
    if (first) crc = libdeflate_crc32(crc, ZlibHeader, prefix);
    int64_t nextBlock = 0;
    int64_t summed = 0;
    const auto base = static_cast<size_t>(SegmentBase_[static_cast<size_t>(p)]);
    for (size_t s = base; s < base + static_cast<size_t>(rows + blocks); ++s) {
      const TSegment& segment = Segments_[s];
      if (segment.Block < 0) continue;
      for (; nextBlock <= segment.Block; ++nextBlock) {
        uint8_t blockHead[BlockHead];
        PutStoredBlockHeader(
            blockHead, static_cast<size_t>(std::min(BlockBytes, stream - nextBlock * BlockBytes)));
        crc = libdeflate_crc32(crc, blockHead, sizeof blockHead);
      }
      crc = static_cast<uint32_t>(crc32_combine(crc, segment.Crc, segment.Length));
      summed += segment.Length;
    }
    if (summed != stream) throw std::logic_error("Rows of a PNG file were not written");
    if (last) crc = libdeflate_crc32(crc, tail, tailBytes);
    uint8_t crcBytes[4];
    PutU32(crcBytes, crc);
    end = data + static_cast<uint64_t>(stored);
    File_.WriteAt(end, tail, tailBytes, {crcBytes, sizeof crcBytes});
    end += tailBytes + sizeof crcBytes;
  }
  std::vector<uint8_t> iend;
  AppendChunk(iend, "IEND", nullptr, 0);
  File_.WriteAt(end, iend.data(), iend.size());
}

}  // namespace tessarin::writers
