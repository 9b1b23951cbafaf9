// TIFF through libtiff. libtiff seeks back to link the directory once the strips are written,
// so it writes to a temporary spool file that is copied into the output at the end: the output
// itself is only ever written front to back.
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "deflate_pieces.h"
#include "formats.h"
#include "parallel.h"
#include "tessarin/synthesis/errors.h"
#include "tessarin/synthesis/output_file.h"

namespace tessarin::writers::detail {

using namespace synthesis;
namespace {

// Raw bytes of rows in a strip: large enough to compress well and keep the strip tables short,
// small enough that every core gets strips of its own.
constexpr int64_t StripBytes = int64_t{1} << 20;
constexpr size_t CopyBlock = size_t{1} << 22;

// A file descriptor that closes itself.
class TFd {
 public:
  explicit TFd(int fd) : Fd_(fd) {}
  ~TFd() {
    if (Fd_ >= 0) ::close(Fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return Fd_; }

 private:
  int Fd_;
};

// The most a file can grow to, to choose BigTIFF before the first byte is written. Group 4
// codes noise in up to about 12 bits a pixel.
bool NeedsBigTiff(const TImageInfo& info, int64_t rowBytes, int64_t strips) {
  const double raw = static_cast<double>(rowBytes) * static_cast<double>(info.Height);
  const double factor = info.Compression == cmGroup4 ? 13.0 : 1.01;
  const double bound = raw * factor + 16.0 * static_cast<double>(strips) +
                       static_cast<double>(info.Software.size() + info.Description.size()) +
                       (1 << 20);
  return bound >= 4294967296.0 - (1 << 24);
}

int OnTiffMessage(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* message = static_cast<std::string*>(user);
  if (user == nullptr || !message->empty()) return 1;
  char text[512];
  // libtiff's handlers receive printf formats of libtiff's own making.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
  *message = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : text;
  return 1;
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// A TIFF file in memory, for libtiff's client interface.
struct TMemoryFile {
  std::vector<uint8_t> Bytes;
  uint64_t Position = 0;

  static tmsize_t Read(thandle_t handle, void* data, tmsize_t size) {
    auto& f = *static_cast<TMemoryFile*>(handle);
    const uint64_t n =
        std::min<uint64_t>(static_cast<uint64_t>(size),
                           f.Bytes.size() - std::min<uint64_t>(f.Position, f.Bytes.size()));
    std::memcpy(data, f.Bytes.data() + f.Position, n);
    f.Position += n;
    return static_cast<tmsize_t>(n);
  }
  static tmsize_t Write(thandle_t handle, void* data, tmsize_t size) {
    auto& f = *static_cast<TMemoryFile*>(handle);
    const auto n = static_cast<uint64_t>(size);
    if (f.Position + n > f.Bytes.size()) f.Bytes.resize(f.Position + n);
    std::memcpy(f.Bytes.data() + f.Position, data, n);
    f.Position += n;
    return size;
  }
  static toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    auto& f = *static_cast<TMemoryFile*>(handle);
    const uint64_t base = whence == SEEK_CUR ? f.Position : whence == SEEK_END ? f.Bytes.size() : 0;
    f.Position = base + offset;
    return f.Position;
  }
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t handle) { return static_cast<TMemoryFile*>(handle)->Bytes.size(); }
  static int Map(thandle_t, void**, toff_t*) { return 0; }
  static void Unmap(thandle_t, void*, toff_t) {}
};

// One strip of 1-bit rows coded in CCITT Group 4, as libtiff codes it in the file: every strip
// starts afresh, so strips can be coded side by side, each in a small TIFF file in memory, and
// their codes written raw.
TBytes Group4Strip(const uint8_t* rows, int64_t width, int64_t count, int64_t rowBytes) {
  TMemoryFile file;
  std::string error;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffMessage, &error);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, nullptr);
  TIFF* tiff = TIFFClientOpenExt("strip", "wm", &file, TMemoryFile::Read, TMemoryFile::Write,
                                 TMemoryFile::Seek, TMemoryFile::Close, TMemoryFile::Size,
                                 TMemoryFile::Map, TMemoryFile::Unmap, options);
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) throw std::bad_alloc();
  const auto u32 = [](int64_t v) { return static_cast<uint32_t>(v); };
  std::vector<uint8_t> data(rows, rows + count * rowBytes);  // libtiff may work in its input
  const bool ok =
      TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, u32(width)) &&
      TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, u32(count)) &&
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t{1}) &&
      TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t{1}) &&
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t{PHOTOMETRIC_MINISBLACK}) &&
      TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t{PLANARCONFIG_CONTIG}) &&
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, u32(count)) &&
      TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t{COMPRESSION_CCITTFAX4}) &&
      TIFFWriteEncodedStrip(tiff, 0, data.data(), static_cast<tmsize_t>(data.size())) >= 0;
  TBytes code;
  if (ok) {
    const uint64_t offset = TIFFGetStrileOffset(tiff, 0);
    const uint64_t size = TIFFGetStrileByteCount(tiff, 0);
    if (offset + size <= file.Bytes.size()) {
      code.assign(file.Bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                  file.Bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
    }
  }
  TIFFClose(tiff);
  if (!ok || code.empty()) {
    throw EFileError("CCITT Group 4 coding failed: " +
                     (error.empty() ? std::string("libtiff failed") : error));
  }
  return code;
}

class TTiffWriter final : public TWriterBase {
 public:
  TTiffWriter(const std::string& fileName, const TImageInfo& info)
      : TWriterBase(fileName, info), File_(fileName), Spool_(OpenSpool(fileName)) {
    RowsPerStrip_ = std::max<int64_t>(1, StripBytes / RowBytes());
    const int64_t strips = (info.Height + RowsPerStrip_ - 1) / RowsPerStrip_;

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffMessage, &Error_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, nullptr);
    const int fd = ::dup(Spool_.Get());  // libtiff closes the one it is given
    Tiff_ = fd < 0 ? nullptr
                   : TIFFFdOpenExt(fd, fileName.c_str(),
                                   NeedsBigTiff(info, RowBytes(), strips) ? "w8" : "w", options);
    TIFFOpenOptionsFree(options);
    if (Tiff_ == nullptr) {
      if (fd >= 0) ::close(fd);
      Fail();
    }

    const auto u32 = [](int64_t v) { return static_cast<uint32_t>(v); };
    bool ok =
        TIFFSetField(Tiff_, TIFFTAG_IMAGEWIDTH, u32(info.Width)) &&
        TIFFSetField(Tiff_, TIFFTAG_IMAGELENGTH, u32(info.Height)) &&
        TIFFSetField(Tiff_, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(info.BitsPerPixel)) &&
        TIFFSetField(Tiff_, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(info.Channels)) &&
        // 1-bit rows keep their bits: 1 is white.
        TIFFSetField(
            Tiff_, TIFFTAG_PHOTOMETRIC,
            static_cast<uint16_t>(info.Channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK)) &&
        TIFFSetField(Tiff_, TIFFTAG_PLANARCONFIG, uint16_t{PLANARCONFIG_CONTIG}) &&
        TIFFSetField(Tiff_, TIFFTAG_ROWSPERSTRIP, u32(RowsPerStrip_)) &&
        TIFFSetField(Tiff_, TIFFTAG_COMPRESSION, CompressionTag(info.Compression));
    if (ok && info.BitsPerPixel == 32) {
      ok = TIFFSetField(Tiff_, TIFFTAG_SAMPLEFORMAT, uint16_t{SAMPLEFORMAT_IEEEFP});
    }
    if (ok && !info.Software.empty()) {
      ok = TIFFSetField(Tiff_, TIFFTAG_SOFTWARE, info.Software.c_str());
    }
    if (ok && !info.Description.empty()) {
      ok = TIFFSetField(Tiff_, TIFFTAG_IMAGEDESCRIPTION, info.Description.c_str());
    }
    if (ok && info.PixelsPerMetre > 0) {
      const auto perCentimetre = static_cast<float>(info.PixelsPerMetre / 100.0);
      ok = TIFFSetField(Tiff_, TIFFTAG_XRESOLUTION, perCentimetre) &&
           TIFFSetField(Tiff_, TIFFTAG_YRESOLUTION, perCentimetre) &&
           TIFFSetField(Tiff_, TIFFTAG_RESOLUTIONUNIT, uint16_t{RESUNIT_CENTIMETER});
    }
    if (!ok) Fail();
    if (info.Compression == cmFast || info.Compression == cmSmall) {
      for (int i = 0; i < CompressionThreads(); ++i) Coders_.emplace_back(info.Compression);
    }
  }

  ~TTiffWriter() override {
    if (Tiff_ != nullptr) TIFFClose(Tiff_);
  }

 private:
  static uint16_t CompressionTag(TCompression compression) {
    switch (compression) {
      case cmNone:
        return COMPRESSION_NONE;
      case cmGroup4:
        return COMPRESSION_CCITTFAX4;
      default:
        return COMPRESSION_ADOBE_DEFLATE;
    }
  }

  // The spool lies beside a file target, on the same disk with room for it; a target that is
  // not a file (standard output, a device, a pipe) has it in the temporary folder. It has no
  // name (O_TMPFILE) where the file system allows, so that nothing is left behind however the
  // process ends; elsewhere its name is removed as soon as it is made.
  static int OpenSpool(const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(fileName, error);
    const bool besideTarget = fileName != "-" && (status.type() == fs::file_type::not_found ||
                                                  fs::is_regular_file(status));
    const char* temporary = std::getenv("TMPDIR");
    const fs::path folder = besideTarget              ? fs::absolute(fileName, error).parent_path()
                            : temporary && *temporary ? fs::path(temporary)
                                                      : fs::path("/tmp");
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = (folder / ".tessarin-spool-XXXXXX").string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      throw EFileError(
          std::string(fileName == "-" ? "Standard output" : "The file \"" + fileName + "\"") +
          " cannot be written: its spool file cannot be made in the folder \"" + folder.string() +
          "\": " + std::strerror(errno));
    }
    ::unlink(name.c_str());
    return fd;
  }

  [[noreturn]] void Fail() const {
    throw EFileError("The file \"" + FileName() + "\" was not written: " +
                     (Error_.empty() ? std::string("libtiff failed") : Error_));
  }

  void DoWriteRows(const uint8_t* rows, int64_t count, int64_t stride, int64_t) override {
    const int64_t rowBytes = RowBytes();
    const bool parallel = Info().Compression != cmNone;
    const int64_t batchRows = RowsPerStrip_ * (parallel ? 4 * CompressionThreads() : 1);
    for (int64_t i = 0; i < count; ++i) {
      if (Pending_.empty()) Pending_.resize(static_cast<size_t>(batchRows * rowBytes));
      uint8_t* out = Pending_.data() + PendingRows_ * rowBytes;
      std::memcpy(out, rows + i * stride, static_cast<size_t>(rowBytes));
      const int64_t tail = Info().BitsPerPixel == 1 ? Info().Width % 8 : 0;
      if (tail != 0) out[rowBytes - 1] &= static_cast<uint8_t>(0xFF00 >> tail);
      ++PendingRows_;
      ++RowsTaken_;
      if (PendingRows_ == batchRows || RowsTaken_ == Info().Height) WritePending();
    }
  }

  // Writes the pending rows as strips: Deflate and Group 4 strips are compressed on every core
  // and written raw, each strip a zlib stream of its own; uncompressed strips go through
  // libtiff.
  void WritePending() {
    const int64_t rowBytes = RowBytes();
    const int64_t strips = (PendingRows_ + RowsPerStrip_ - 1) / RowsPerStrip_;
    const auto stripSize = [&](int64_t s) {
      return std::min(RowsPerStrip_, PendingRows_ - s * RowsPerStrip_) * rowBytes;
    };
    if (Info().Compression == cmNone) {
      for (int64_t s = 0; s < strips; ++s) {
        if (TIFFWriteEncodedStrip(Tiff_, static_cast<uint32_t>(NextStrip_++),
                                  Pending_.data() + s * RowsPerStrip_ * rowBytes,
                                  stripSize(s)) < 0) {
          Fail();
        }
      }
    } else {
      std::vector<TBytes> outputs(static_cast<size_t>(strips));
      ParallelFor(strips, [&](int64_t s, int worker) {
        const uint8_t* rows = Pending_.data() + s * RowsPerStrip_ * rowBytes;
        TBytes& out = outputs[static_cast<size_t>(s)];
        if (Info().Compression == cmGroup4) {
          out = Group4Strip(rows, Info().Width, stripSize(s) / rowBytes, rowBytes);
        } else {
          Coders_[static_cast<size_t>(worker)].ZlibStream(rows, static_cast<size_t>(stripSize(s)),
                                                          out);
        }
      });
      for (const TBytes& out : outputs) {
        if (TIFFWriteRawStrip(Tiff_, static_cast<uint32_t>(NextStrip_++),
                              const_cast<uint8_t*>(out.data()),
                              static_cast<tmsize_t>(out.size())) < 0) {
          Fail();
        }
      }
    }
    PendingRows_ = 0;
  }

  void DoFinish() override {
    if (!TIFFWriteDirectory(Tiff_)) Fail();
    TIFF* tiff = Tiff_;
    Tiff_ = nullptr;
    TIFFClose(tiff);
    std::vector<uint8_t> block(CopyBlock);
    for (off_t offset = 0;;) {
      const ssize_t got = ::pread(Spool_.Get(), block.data(), block.size(), offset);
      if (got < 0) {
        if (errno == EINTR) continue;
        throw EFileError("The file \"" + FileName() +
                         "\" cannot be written: " + std::strerror(errno));
      }
      if (got == 0) break;
      File_.Write(block.data(), static_cast<size_t>(got));
      offset += got;
    }
    File_.Commit();
  }

  TOutputFile File_;
  TFd Spool_;
  std::string Error_;
  TIFF* Tiff_ = nullptr;
  std::vector<TPieceCoder> Coders_;  // one for each compression thread
  int64_t RowsPerStrip_ = 1;
  std::vector<uint8_t> Pending_;
  int64_t PendingRows_ = 0;
  int64_t RowsTaken_ = 0;
  int64_t NextStrip_ = 0;
};

}  // namespace

std::unique_ptr<TImageWriter> MakeTiffWriter(const std::string& fileName, const TImageInfo& info) {
  return std::make_unique<TTiffWriter>(fileName, info);
}

}  // namespace tessarin::writers::detail
