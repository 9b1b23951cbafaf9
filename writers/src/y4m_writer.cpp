// A YUV4MPEG2 stream: each frame's luma rows as they come, then its two chroma planes; raw
// video is the same planes without the stream's header and frame lines.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats.h"
#include "tessarin/synthesis/output_file.h"
#include "y4m.h"

namespace tessarin::writers::detail {

using namespace synthesis;
namespace {

// Rows are gathered into blocks of about this many bytes before they go to the file.
constexpr int64_t BlockBytes = int64_t{1} << 20;

// Samples above 8 bits are two bytes, little-endian, as FFmpeg reads them; 1-bit pixels are 0
// and the top level.
class TY4mWriter final : public TWriterBase {
 public:
  TY4mWriter(const std::string& fileName, const TImageInfo& info, bool headers)
      : TWriterBase(fileName, info),
        Headers_(headers),
        File_(fileName),
        SampleBytes_(info.BitsPerSample() > 8 ? 2 : 1),
        Top_((1u << info.BitsPerSample()) - 1),
        LumaRowBytes_(info.Width * SampleBytes_),
        Plane_(ChromaPlane(info)) {
    if (headers) {
      const std::string header = Y4mHeader(info);
      File_.Write(header.data(), header.size());
    }
    if (info.ChromaRows) return;
    // Grey chroma: the mid level of the samples, 2^(bits - 1), in every sample of both planes.
    const TPlaneSize& plane = Plane_;
    const auto mid = static_cast<uint16_t>(1u << (info.BitsPerSample() - 1));
    Chroma_.resize(static_cast<size_t>(2 * plane.Width * plane.Height * SampleBytes_));
    for (size_t i = 0; i < Chroma_.size(); i += static_cast<size_t>(SampleBytes_)) {
      Store(Chroma_.data() + i, mid);
    }
  }

 private:
  bool IsStream() const override { return true; }
  int64_t FrameRows() const override {
    return Info().Height + (Info().ChromaRows ? 2 * Plane_.Height : 0);
  }

  void Store(uint8_t* out, uint32_t sample) const {
    out[0] = static_cast<uint8_t>(sample);
    if (SampleBytes_ == 2) out[1] = static_cast<uint8_t>(sample >> 8);
  }

  // A row of `width` samples.
  void ConvertRow(const uint8_t* in, uint8_t* out, int64_t width) const {
    switch (Info().BitsPerPixel) {
      case 1:
        for (int64_t x = 0; x < width; ++x) {
          Store(out + x * SampleBytes_, (in[x >> 3] & (0x80 >> (x & 7))) ? Top_ : 0);
        }
        return;
      case 8:
        std::memcpy(out, in, static_cast<size_t>(width));
        return;
      default:
        for (int64_t x = 0; x < width; ++x) {
          uint16_t sample;
          std::memcpy(&sample, in + 2 * x, 2);
          Store(out + 2 * x, sample);
        }
    }
  }

  void Flush() {
    File_.Write(Block_.data(), Block_.size());
    Block_.clear();
  }

  void DoWriteRows(const uint8_t* rows, int64_t count, int64_t stride, int64_t first) override {
    const int64_t height = FrameRows();
    Block_.reserve(static_cast<size_t>(std::max(BlockBytes, LumaRowBytes_) + 6));
    for (int64_t i = 0; i < count; ++i) {
      const int64_t y = (first + i) % height;
      if (y == 0 && Headers_) Block_.insert(Block_.end(), Frame, Frame + 6);
      const int64_t width = y < Info().Height ? Info().Width : Plane_.Width;
      const size_t at = Block_.size();
      Block_.resize(at + static_cast<size_t>(width * SampleBytes_));
      ConvertRow(rows + i * stride, Block_.data() + at, width);
      if (y == height - 1) {
        Flush();
        if (!Chroma_.empty()) File_.Write(Chroma_.data(), Chroma_.size());
      } else if (static_cast<int64_t>(Block_.size()) >= BlockBytes) {
        Flush();
      }
    }
  }

  void DoFinish() override { File_.Commit(); }

  static constexpr char Frame[] = "FRAME\n";
  const bool Headers_;
  TOutputFile File_;
  const int64_t SampleBytes_;
  const uint32_t Top_;
  const int64_t LumaRowBytes_;
  const TPlaneSize Plane_;       // of each chroma plane
  std::vector<uint8_t> Chroma_;  // both planes of a frame
  std::vector<uint8_t> Block_;
};

}  // namespace

std::unique_ptr<TImageWriter> MakeY4mWriter(const std::string& fileName, const TImageInfo& info) {
  return std::make_unique<TY4mWriter>(fileName, info, true);
}
std::unique_ptr<TImageWriter> MakeRawVideoWriter(const std::string& fileName,
                                                 const TImageInfo& info) {
  return std::make_unique<TY4mWriter>(fileName, info, false);
}

}  // namespace tessarin::writers::detail
