// PNG written chunk by chunk here rather than through libpng: the image data is one zlib stream
// made of pieces compressed on several threads, which libpng has no way to take.
#include <libdeflate.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deflate_pieces.h"
#include "formats.h"
#include "parallel.h"
#include "png_layout.h"
#include "tessarin/synthesis/output_file.h"

namespace tessarin::writers::detail {

using namespace synthesis;
namespace {

// Pieces compressed ahead of the file at most; their output is held until written.
int64_t PiecesAhead() {
  return 4 * CompressionThreads();
}

class TPngWriter final : public TWriterBase {
 public:
  TPngWriter(const std::string& fileName, const TImageInfo& info)
      : TWriterBase(fileName, info), File_(fileName) {
    const std::vector<uint8_t> head = PngHead(info);
    File_.Write(head.data(), head.size());
    ChunkRows_ = PieceRows(RowBytes());
    for (int i = 0; i < CompressionThreads(); ++i) Workers_.emplace_back(info.Compression);
    Slots_.resize(static_cast<size_t>(PiecesAhead()));
  }

 private:
  // One row in the file's layout behind its filter byte. Greyscale rows take the Up filter,
  // which on zone plates leaves the numbers that compress best (Sub, Average and Paeth give
  // files 5 to 18 % larger); 1-bit rows go unfiltered, which compresses them best, and so do
  // rows that are stored, where a filter would only cost time.
  void FilterRow(const uint8_t* row, const uint8_t* previous, uint8_t* out) const {
    const int64_t bytes = RowBytes();
    const bool up = Info().BitsPerPixel != 1 && Info().Compression != cmNone;
    const uint8_t* above = up ? previous : nullptr;  // Up on the first row is the row itself
    out[0] = up ? 2 : 0;
    switch (Info().BitsPerPixel) {
      case 1: {
        std::memcpy(out + 1, row, static_cast<size_t>(bytes));
        const int64_t tail = Info().Width % 8;
        if (tail != 0) out[bytes] &= static_cast<uint8_t>(0xFF00 >> tail);
        break;
      }
      case 8:
        if (above == nullptr) {
          std::memcpy(out + 1, row, static_cast<size_t>(bytes));
        } else {
          for (int64_t i = 0; i < bytes; ++i) out[1 + i] = static_cast<uint8_t>(row[i] - above[i]);
        }
        break;
      default:  // 16-bit samples are big-endian in the file
        for (int64_t x = 0; x < bytes / 2; ++x) {
          uint16_t sample;
          uint16_t over = 0;
          std::memcpy(&sample, row + 2 * x, 2);
          if (above != nullptr) std::memcpy(&over, above + 2 * x, 2);
          out[1 + 2 * x] = static_cast<uint8_t>((sample >> 8) - (over >> 8));
          out[2 + 2 * x] = static_cast<uint8_t>(sample - over);
        }
    }
  }

  // A piece's compressed data and what the zlib check sum needs of it.
  struct TSlot {
    TBytes Data;
    uint32_t Sum = 1;  // Adler-32 of the filtered rows
    int64_t Length = 0;
    uint32_t Crc = 0;    // of Data
    bool Ready = false;  // compressed and not yet written
  };

  // Stored 8-bit and 1-bit rows are unfiltered: they go from where they lie into their
  // blocks, without a copy of the piece gathered first. 16-bit samples need their bytes swapped,
  // so they take the filtered path.
  bool StoresRows(int64_t count) const {
    return Info().Compression == cmNone && Info().BitsPerPixel != 16 &&
           static_cast<size_t>(count * (RowBytes() + 1)) <= PartBytes;
  }

  void StoreRows(const uint8_t* const* rows, int64_t count, TSlot& slot) const {
    const auto bytes = static_cast<size_t>(RowBytes());
    const int64_t tail = Info().BitsPerPixel == 1 ? Info().Width % 8 : 0;
    const size_t whole = tail != 0 ? bytes - 1 : bytes;
    static constexpr uint8_t NoFilter = 0;
    TStoredBlocks blocks(slot.Data, static_cast<size_t>(count) * (bytes + 1));
    uint32_t sum = 1;
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t* row = rows[i];
      blocks.Put(&NoFilter, 1);
      blocks.Put(row, whole);
      sum = Adler32(Adler32(sum, &NoFilter, 1), row, whole);
      if (tail != 0) {
        const auto last = static_cast<uint8_t>(row[whole] & (0xFF00 >> tail));
        blocks.Put(&last, 1);
        sum = Adler32(sum, &last, 1);
      }
    }
    slot.Sum = sum;
    slot.Length = count * static_cast<int64_t>(bytes + 1);
  }

  void DoWriteRows(const uint8_t* rows, int64_t count, int64_t stride, int64_t first) override {
    const int64_t rowBytes = RowBytes();
    const bool completes = first + count == Info().Height;
    std::vector<const uint8_t*> pointers;
    for (int64_t i = 0; i < StagedRows_; ++i) pointers.push_back(Staged_.data() + i * rowBytes);
    for (int64_t i = 0; i < count; ++i) pointers.push_back(rows + i * stride);
    const auto total = static_cast<int64_t>(pointers.size());
    const int64_t take = completes ? total : total / ChunkRows_ * ChunkRows_;

    if (take > 0) {
      Compress(pointers.data(), take, completes);
      const uint8_t* last = pointers[static_cast<size_t>(take - 1)];
      Previous_.assign(last, last + rowBytes);
    }
    // Rows short of a whole piece wait for the next call.
    std::vector<uint8_t> staged(static_cast<size_t>((total - take) * rowBytes));
    for (int64_t i = take; i < total; ++i) {
      std::memcpy(staged.data() + (i - take) * rowBytes, pointers[static_cast<size_t>(i)],
                  static_cast<size_t>(rowBytes));
    }
    Staged_.swap(staged);
    StagedRows_ = total - take;
  }

  // The pieces are compressed on every core, each thread taking the next piece, while this
  // thread writes them to the file in order as they come, so no core waits for others to end a
  // batch. At most Slots_.size() pieces run ahead of the file, each in a slot of its own whose
  // buffer goes round from piece to piece: fresh pages for every piece would cost more than
  // the compression of a 1-bit picture.
  void Compress(const uint8_t* const* rows, int64_t count, bool final) {
    const int64_t filteredBytes = RowBytes() + 1;
    const int64_t pieces = (count + ChunkRows_ - 1) / ChunkRows_;
    const auto window = static_cast<int64_t>(Slots_.size());
    std::mutex lock;
    std::condition_variable changed;
    int64_t written = 0;  // pieces in the file
    bool stop = false;
    std::exception_ptr failure;
    const auto fail = [&] {
      {
        const std::lock_guard hold(lock);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
      changed.notify_all();
    };
    std::atomic<int64_t> next{0};
    const auto work = [&](int worker) {
      try {
        TWorker& own = Workers_[static_cast<size_t>(worker)];
        for (int64_t piece = next++; piece < pieces; piece = next++) {
          TSlot& slot = Slots_[static_cast<size_t>(piece % window)];
          {
            std::unique_lock hold(lock);
            changed.wait(hold, [&] { return stop || piece < written + window; });
            if (stop) return;
          }
          const int64_t begin = piece * ChunkRows_;
          const int64_t end = std::min(count, begin + ChunkRows_);
          slot.Data.clear();
          if (StoresRows(end - begin)) {
            StoreRows(rows + begin, end - begin, slot);
          } else {
            TBytes& filtered = own.Filtered;
            filtered.resize(static_cast<size_t>((end - begin) * filteredBytes));
            for (int64_t row = begin; row < end; ++row) {
              const uint8_t* previous = row > 0             ? rows[row - 1]
                                        : Previous_.empty() ? nullptr
                                                            : Previous_.data();
              FilterRow(rows[row], previous, filtered.data() + (row - begin) * filteredBytes);
            }
            slot.Sum = Adler32(1, filtered.data(), filtered.size());
            slot.Length = static_cast<int64_t>(filtered.size());
            own.Coder.Piece(filtered.data(), filtered.size(), slot.Data);
          }
          // The chunk's CRC of the piece's bytes is taken here, on the thread that made them
          // and while they are in its cache; WritePiece adds what comes around them.
          slot.Crc = libdeflate_crc32(0, slot.Data.data(), slot.Data.size());
          {
            const std::lock_guard hold(lock);
            slot.Ready = true;
          }
          changed.notify_all();
        }
      } catch (...) {
        fail();
      }
    };
    std::vector<std::jthread> threads;
    const auto helpers = static_cast<int>(std::min<int64_t>(CompressionThreads(), pieces));
    for (int worker = 0; worker < helpers; ++worker) threads.emplace_back(work, worker);
    try {
      for (int64_t piece = 0; piece < pieces; ++piece) {
        TSlot& slot = Slots_[static_cast<size_t>(piece % window)];
        {
          std::unique_lock hold(lock);
          changed.wait(hold, [&] { return stop || slot.Ready; });
          if (stop) break;
        }
        WritePiece(slot, final && piece + 1 == pieces);
        {
          const std::lock_guard hold(lock);
          slot.Ready = false;
          written = piece + 1;
        }
        changed.notify_all();
      }
    } catch (...) {
      fail();
    }
    threads.clear();
    if (failure) std::rethrow_exception(failure);
  }

  // Writes a piece as an IDAT chunk, straight from its slot: the zlib header goes before the
  // first piece, the closing block and the check sum after the last.
  void WritePiece(const TSlot& slot, bool last) {
    static constexpr uint8_t ZlibHeader[2] = {0x78, 0x01};  // Deflate, 32 KiB window
    const size_t prefix = StreamStarted_ ? 0 : sizeof ZlibHeader;
    StreamStarted_ = true;
    Adler_ = adler32_combine(Adler_, slot.Sum, static_cast<z_off_t>(slot.Length));
    TBytes tail;
    if (last) {
      EndDeflate(tail);
      for (int shift = 24; shift >= 0; shift -= 8) {
        tail.push_back(static_cast<uint8_t>(Adler_ >> shift));
      }
    }
    const size_t size = prefix + slot.Data.size() + tail.size();
    uint8_t head[8];
    uint8_t crcBytes[4];
    PutU32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, "IDAT", 4);
    // libdeflate's CRC of no buffer at all is its initial value, whatever the CRC so far.
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (prefix > 0) crc = libdeflate_crc32(crc, ZlibHeader, prefix);
    crc =
        static_cast<uint32_t>(crc32_combine(crc, slot.Crc, static_cast<z_off_t>(slot.Data.size())));
    if (!tail.empty()) crc = libdeflate_crc32(crc, tail.data(), tail.size());
    PutU32(crcBytes, crc);
    File_.WritePieces({{head, sizeof head},
                       {ZlibHeader, prefix},
                       {slot.Data.data(), slot.Data.size()},
                       {tail.data(), tail.size()},
                       {crcBytes, sizeof crcBytes}});
  }

  void DoFinish() override {
    std::vector<uint8_t> end;
    AppendChunk(end, "IEND", nullptr, 0);
    File_.Write(end.data(), end.size());
    File_.Commit();
  }

  // What each compression thread keeps from piece to piece, writer to writer: fresh pages cost
  // more than the work on them.
  struct TWorker {
    explicit TWorker(TCompression compression) : Coder(compression) {}
    TPieceCoder Coder;
    TBytes Filtered;
  };

  TOutputFile File_;
  std::vector<TWorker> Workers_;
  int64_t ChunkRows_ = 1;
  std::vector<uint8_t> Staged_;  // rows waiting for a whole piece, RowBytes() apart
  int64_t StagedRows_ = 0;
  std::vector<uint8_t> Previous_;  // the last row compressed, for the Up filter
  std::vector<TSlot> Slots_;       // pieces compressed ahead of the file, by piece number
  bool StreamStarted_ = false;
  uLong Adler_ = 1;
};

}  // namespace

std::unique_ptr<TImageWriter> MakePngWriter(const std::string& fileName, const TImageInfo& info) {
  return std::make_unique<TPngWriter>(fileName, info);
}

}  // namespace tessarin::writers::detail
