// The uncompressed single pictures: BMP (through the bitmap's own writer), PGM and PBM.
#include <cstring>
#include <string>
#include <vector>

#include "formats.h"
#include "tessarin/synthesis/output_file.h"

namespace tessarin::writers::detail {

using namespace synthesis;
namespace {

// Rows are converted in blocks of about this many bytes before they go to the file.
constexpr int64_t BlockBytes = int64_t{1} << 20;

// BMP stores its rows bottom-up, so the rows are gathered in a bitmap that writes itself
// once complete: the file is the one SaveToFile has always written.
class TBmpWriter final : public TWriterBase {
 public:
  TBmpWriter(const std::string& fileName, const TImageInfo& info) : TWriterBase(fileName, info) {
    Bitmap_.SetPixelFormat(info.BitsPerPixel == 8 ? pf8bit : pf1bit);
    Bitmap_.SetWidth(static_cast<int32_t>(info.Width));
    Bitmap_.SetHeight(static_cast<int32_t>(info.Height));
    AssignPalette(Bitmap_);
  }

 private:
  void DoWriteRows(const uint8_t* rows, int64_t count, int64_t stride, int64_t first) override {
    const auto bytes = static_cast<size_t>(RowBytes());
    for (int64_t i = 0; i < count; ++i) {
      std::memcpy(Bitmap_.ScanLine(static_cast<int32_t>(first + i)), rows + i * stride, bytes);
    }
  }
  void DoFinish() override {
    if (Info().PixelsPerMetre > 0) {
      Bitmap_.SaveToFile(FileName(), Info().PixelsPerMetre);
    } else {
      Bitmap_.SaveToFile(FileName());
    }
  }

  TIndexedBitmap Bitmap_;
};

// The comment lines of a PGM or PBM header: every line of the text behind "# ".
std::string NetpbmComments(const TImageInfo& info) {
  std::string comments;
  for (const std::string* text : {&info.Software, &info.Description}) {
    size_t start = 0;
    while (start < text->size()) {
      const size_t end = std::min(text->find('\n', start), text->size());
      std::string line = text->substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      comments += "# " + line + "\n";
      start = end + 1;
    }
  }
  return comments;
}

// Samples a row of the file: converts input rows to the file's layout and writes them, each
// frame after its header (a stream of PGM files has one a frame).
class TRawWriter : public TWriterBase {
 public:
  TRawWriter(const std::string& fileName, const TImageInfo& info, int64_t fileRowBytes)
      : TWriterBase(fileName, info), File_(fileName), FileRowBytes_(fileRowBytes) {}

 private:
  virtual void ConvertRow(const uint8_t* in, uint8_t* out) const = 0;
  virtual std::string Header() const = 0;

  void DoWriteRows(const uint8_t* rows, int64_t count, int64_t stride, int64_t first) override {
    const int64_t perBlock = std::max<int64_t>(1, BlockBytes / FileRowBytes_);
    Block_.resize(static_cast<size_t>(std::min(perBlock, count) * FileRowBytes_));
    for (int64_t done = 0; done < count;) {
      int64_t filled = 0;
      for (; filled < perBlock && done < count; ++filled, ++done) {
        if ((first + done) % Info().Height == 0) {
          File_.Write(Block_.data(), static_cast<size_t>(filled * FileRowBytes_));
          filled = 0;
          const std::string header = Header();
          File_.Write(header.data(), header.size());
        }
        ConvertRow(rows + done * stride, Block_.data() + filled * FileRowBytes_);
      }
      File_.Write(Block_.data(), static_cast<size_t>(filled * FileRowBytes_));
    }
  }
  void DoFinish() override { File_.Commit(); }

  TOutputFile File_;
  int64_t FileRowBytes_;
  std::vector<uint8_t> Block_;
};

// 1-bit rows as bytes of 0 and 255.
void ExpandBits(const uint8_t* in, uint8_t* out, int64_t width) {
  for (int64_t x = 0; x < width; ++x) {
    out[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
  }
}

// A row as samples of one byte, or of two in the given byte order; 1-bit pixels as 0 and 255.
void ToSamples(const uint8_t* in, uint8_t* out, const TImageInfo& info, bool bigEndian) {
  switch (info.BitsPerPixel) {
    case 1:
      ExpandBits(in, out, info.Width);
      break;
    case 8:
      std::memcpy(out, in, static_cast<size_t>(info.Width));
      break;
    default:
      for (int64_t x = 0; x < info.Width; ++x) {
        uint16_t sample;
        std::memcpy(&sample, in + 2 * x, 2);
        out[2 * x + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(sample);
        out[2 * x + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(sample >> 8);
      }
  }
}

class TPgmWriter final : public TRawWriter {
 public:
  TPgmWriter(const std::string& fileName, const TImageInfo& info)
      : TRawWriter(fileName, info, info.Width * (info.BitsPerPixel == 16 ? 2 : 1)) {}

 private:
  bool IsStream() const override { return Info().Stream; }
  std::string Header() const override {
    return "P5\n" + NetpbmComments(Info()) + std::to_string(Info().Width) + " " +
           std::to_string(Info().Height) + "\n" + (Info().BitsPerPixel == 16 ? "65535" : "255") +
           "\n";
  }
  // The format's 16-bit samples are big-endian.
  void ConvertRow(const uint8_t* in, uint8_t* out) const override {
    ToSamples(in, out, Info(), true);
  }
};

class TPbmWriter final : public TRawWriter {
 public:
  TPbmWriter(const std::string& fileName, const TImageInfo& info)
      : TRawWriter(fileName, info, (info.Width + 7) / 8) {}

 private:
  std::string Header() const override {
    return "P4\n" + NetpbmComments(Info()) + std::to_string(Info().Width) + " " +
           std::to_string(Info().Height) + "\n";
  }
  // In PBM a set bit is black: every bit is inverted, and the bits past the last pixel are
  // left clear.
  void ConvertRow(const uint8_t* in, uint8_t* out) const override {
    const int64_t bytes = RowBytes();
    for (int64_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(~in[i]);
    const int64_t tail = Info().Width % 8;
    if (tail != 0) out[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> tail);
  }
};

}  // namespace

std::unique_ptr<TImageWriter> MakeBmpWriter(const std::string& fileName, const TImageInfo& info) {
  return std::make_unique<TBmpWriter>(fileName, info);
}
std::unique_ptr<TImageWriter> MakePgmWriter(const std::string& fileName, const TImageInfo& info) {
  return std::make_unique<TPgmWriter>(fileName, info);
}
std::unique_ptr<TImageWriter> MakePbmWriter(const std::string& fileName, const TImageInfo& info) {
  return std::make_unique<TPbmWriter>(fileName, info);
}

}  // namespace tessarin::writers::detail
