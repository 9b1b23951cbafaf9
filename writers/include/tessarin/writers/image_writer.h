#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "tessarin/synthesis/indexed_bitmap.h"

namespace tessarin::writers {

// A picture that a file format cannot hold (unknown name ending, depth, size or option that
// does not fit the format). Raised before any file is touched, so a caller can treat it as a
// mistake in its arguments.
class EFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ifRaw: raw video, the planes of each frame of a Y4M stream without its header and frame lines.
enum TImageFormat { ifBmp, ifPng, ifTiff, ifPgm, ifPbm, ifY4m, ifRaw };

// How a PNG file or TIFF strips are compressed (on every core); the other formats, which are
// never compressed, ignore it.
enum TCompression {
  cmFast,   // Deflate through ISA-L at its level 1 (the default)
  cmSmall,  // Deflate through libdeflate at its level 6: 8-bit and 1-bit zone plates 7 to 30 %
            // smaller for 6 to 8 times the processor time; 16-bit pictures hardly shrink
  cmNone,   // PNG in stored Deflate blocks, TIFF strips uncompressed
  cmGroup4  // CCITT Group 4: TIFF and 1-bit pictures only
};

// The planes of a Y4M stream: luma only, or luma with Cb and Cr planes subsampled 4:2:0
// (half the width and half the height, rounded up), 4:2:2 (half the width) or 4:4:4.
enum TChroma { chMono, ch420, ch422, ch444 };

// Where 4:2:0 chroma samples sit, as Y4M names them: C420jpeg (between the luma samples),
// C420mpeg2 (beside the left one of each pair), C420paldv (at the top left one).
enum TChromaSiting { csJpeg, csMpeg2, csPaldv };

// The colour range recorded in a Y4M header (XCOLORRANGE); crUnstated records none.
enum TColourRange { crUnstated, crFull, crLimited };

// The order of a Y4M frame's two fields (its I tag): progressive, top field first, bottom first.
enum TFieldOrder { foProgressive, foTopFirst, foBottomFirst };

struct TFrameRate {
  int32_t Numerator = 25;
  int32_t Denominator = 1;
};

struct TImageInfo {
  int64_t Width = 0;
  int64_t Height = 0;        // of one frame in a Y4M stream
  int32_t BitsPerPixel = 8;  // 1, 8, 16, or 32: float values (TIFF only)
  // 3: RGB, a pixel's red, green and blue samples one after the other, each BitsPerPixel bits
  // (PNG and TIFF at 8 and 16 bits only); 1: grey.
  int32_t Channels = 1;
  // How the picture was made, recorded where the format holds text (PNG, TIFF, PGM, PBM).
  std::string Software;     // the program and its version
  std::string Description;  // every setting, so that the picture can be made again
  // Recorded where the format holds a resolution (BMP, PNG, TIFF); 0 records none (BMP then
  // keeps its usual 96 pixels an inch).
  double PixelsPerMetre = 0;
  TCompression Compression = cmFast;
  TFrameRate FrameRate;  // Y4M only
  // Y4M and raw video: the planes, the bits a sample holds (8, 10, 12 or 16; 0 is 8 for 1-bit and
  // 8-bit rows, 16 for 16-bit rows), the chroma siting of 8-bit 4:2:0, the range and the field
  // order recorded. Chroma planes hold the mid level 2^(bits - 1), grey; 1-bit rows are written as
  // 0 and 2^bits - 1.
  TChroma Chroma = chMono;
  int32_t SampleBits = 0;
  TChromaSiting Siting = csJpeg;
  TColourRange Range = crUnstated;
  TFieldOrder FieldOrder = foProgressive;
  // Y4M and raw video with chroma planes: each frame is given as its luma rows followed by the
  // rows of its Cb plane and then of its Cr plane (each plane half the width for 4:2:0 and
  // 4:2:2, half the height for 4:2:0, halves rounded up), in place of grey chroma.
  bool ChromaRows = false;
  // PGM: frames one after the other, each a whole PGM file with its header (Y4M and raw video
  // always take frames).
  bool Stream = false;

  // SampleBits, or what 0 stands for.
  int32_t BitsPerSample() const;
};

// The format a file name asks for by its ending (case does not matter), if any.
std::optional<TImageFormat> ImageFormatFromName(const std::string& fileName);
// ".png" etc.: the ending that names the format (".tif" for TIFF).
const char* ImageFormatEnding(TImageFormat format);

// The pixel formats a Y4M stream can have, by the names FFmpeg gives them (gray, gray10le,
// yuv420p, yuv420p10le ...; yuv420p10 and gray10 as well, for the host's little-endian order).
struct TVideoFormat {
  TChroma Chroma = chMono;
  int32_t Bits = 8;
};
std::optional<TVideoFormat> VideoFormatFromName(const std::string& name);
// FFmpeg's name of a pixel format: "gray", "gray16le", "yuv420p10le" ...
std::string VideoFormatName(TVideoFormat format);
// Every name VideoFormatFromName takes in FFmpeg's own spelling, "gray, gray10le, ...".
std::string VideoFormatNames();

// "fast", "small", "none" or "group4": the word that names a compression.
const char* CompressionName(TCompression compression);

// Raises EFormatError when the format cannot hold the picture that `info` describes.
void CheckImageInfo(TImageFormat format, const TImageInfo& info);

// Writes one picture, or a stream of frames in Y4M, from rows pushed in order, top row first.
// Row layouts: 1 bit packed, leftmost pixel in the top bit of the first byte, 1 = white; 8 bits
// one byte a sample; 16 bits one host-order uint16 a sample; 32 bits one host-order float a
// pixel; Channels samples a pixel. Only the bytes that hold pixels are
// read. The file appears only when Finish() succeeds; a writer destroyed before that leaves any
// existing file of the name untouched.
class TImageWriter {
 public:
  virtual ~TImageWriter();
  TImageWriter(const TImageWriter&) = delete;
  TImageWriter& operator=(const TImageWriter&) = delete;

  const TImageInfo& Info() const { return Info_; }
  int64_t RowsWritten() const { return RowsWritten_; }

  // `count` rows, each `stride` bytes after the one before. In Y4M the rows run on from one
  // frame into the next. More rows than the picture has raise std::logic_error.
  void WriteRows(const void* firstRow, int64_t count, int64_t stride);
  void WriteRow(const void* row) { WriteRows(row, 1, 0); }

  // Completes the file. Raises std::logic_error when rows are missing (in Y4M: when the last
  // frame is incomplete or there is none), EFileError when the file cannot be written.
  void Finish();

 protected:
  TImageWriter(std::string fileName, const TImageInfo& info);
  const std::string& FileName() const { return FileName_; }
  // Bytes of an input row that hold pixels.
  int64_t RowBytes() const;

 private:
  // `first` is the number of the first row given, counted from the top of the first frame.
  virtual void DoWriteRows(const uint8_t* firstRow, int64_t count, int64_t stride,
                           int64_t first) = 0;
  virtual void DoFinish() = 0;
  virtual bool IsStream() const { return false; }
  // Rows a frame of a stream takes.
  virtual int64_t FrameRows() const { return Info_.Height; }

  std::string FileName_;
  TImageInfo Info_;
  int64_t RowsWritten_ = 0;
  bool Finished_ = false;
};

// Opens a writer for the format that the name's ending asks for. Raises EFormatError for an
// unknown ending or a picture the format cannot hold, EFileError when the file cannot be made.
std::unique_ptr<TImageWriter> OpenImageWriter(const std::string& fileName, const TImageInfo& info);
// The same with the format given, whatever the name.
std::unique_ptr<TImageWriter> OpenImageWriter(const std::string& fileName, TImageFormat format,
                                              const TImageInfo& info);

// Writes a whole bitmap (pf1bit, pf8bit, pf16bit or pf32float) in the format its name asks for.
// Width, height and depth come from the bitmap; the rest of `info` (text, resolution, compression)
// as given. A BMP file is the bitmap's own SaveToFile, unchanged.
void SaveImage(const synthesis::TIndexedBitmap& bitmap, const std::string& fileName,
               const TImageInfo& info = {});
// The same in the format given, whatever the name.
void SaveImage(const synthesis::TIndexedBitmap& bitmap, const std::string& fileName,
               TImageFormat format, const TImageInfo& info = {});

}  // namespace tessarin::writers
