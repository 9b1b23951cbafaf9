#include "tessarin/writers/image_writer.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "formats.h"
#include "tessarin/synthesis/errors.h"

namespace tessarin::writers {

using namespace synthesis;
namespace {

using namespace detail;

struct TFormatEntry {
  TImageFormat Format;
  const char* Ending;
  const char* Name;
};

constexpr TFormatEntry Endings[] = {
    {ifBmp, ".bmp", "BMP"},    {ifPng, ".png", "PNG"},       {ifTiff, ".tif", "TIFF"},
    {ifTiff, ".tiff", "TIFF"}, {ifPgm, ".pgm", "PGM"},       {ifPbm, ".pbm", "PBM"},
    {ifY4m, ".y4m", "Y4M"},    {ifRaw, ".raw", "Raw video"},
};

const char* FormatName(TImageFormat format) {
  for (const TFormatEntry& entry : Endings) {
    if (entry.Format == format) return entry.Name;
  }
  return "?";
}

bool HoldsDepth(TImageFormat format, int32_t bits) {
  switch (format) {
    case ifBmp:
      return bits == 1 || bits == 8;
    case ifPbm:
      return bits == 1;
    case ifTiff:
      return true;
    default:
      return bits != 32;
  }
}

// ".a, .b or .c": the endings in their table order, those for which `keep` holds.
template <typename TKeep>
std::string ListEndings(TKeep keep) {
  std::string list;
  int count = 0;
  for (const TFormatEntry& entry : Endings) count += keep(entry.Format) ? 1 : 0;
  int listed = 0;
  for (const TFormatEntry& entry : Endings) {
    if (!keep(entry.Format)) continue;
    if (listed > 0) list += listed == count - 1 ? " or " : ", ";
    list += entry.Ending;
    ++listed;
  }
  return list;
}

std::string Article(int32_t bits) {
  return bits == 8 ? "an" : "a";
}

std::string SizeText(const TImageInfo& info) {
  return std::to_string(info.Width) + " x " + std::to_string(info.Height);
}

void CheckSides(TImageFormat format, const TImageInfo& info, int64_t most) {
  if (info.Width > most || info.Height > most) {
    throw EFormatError(std::string(FormatName(format)) + " holds at most " + std::to_string(most) +
                       " pixels a side, not " + SizeText(info));
  }
}

// The samples of a Y4M stream or raw video: as many bits as the rows hold, or more for 1-bit
// rows; chroma siting only where a Y4M header can say it, at 8-bit 4:2:0.
void CheckSamples(const TImageInfo& info, bool y4m) {
  const int32_t bits = info.BitsPerSample();
  const bool known = bits == 8 || bits == 10 || bits == 12 || bits == 16;
  if (!known || (info.BitsPerPixel == 8 && bits != 8) || (info.BitsPerPixel == 16 && bits == 8)) {
    throw EFormatError(std::string(y4m ? "Y4M" : "Raw video") + " cannot hold " +
                       Article(info.BitsPerPixel) + " " + std::to_string(info.BitsPerPixel) +
                       "-bit picture in samples of " + std::to_string(bits) + " bits");
  }
  if (y4m && info.Siting != csJpeg && (info.Chroma != ch420 || bits != 8)) {
    throw EFormatError("Y4M records the chroma siting of 8-bit 4:2:0 only");
  }
}

}  // namespace

int32_t TImageInfo::BitsPerSample() const {
  if (SampleBits != 0) return SampleBits;
  return BitsPerPixel == 16 ? 16 : 8;
}

std::optional<TImageFormat> ImageFormatFromName(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string ending = fileName.substr(dot);
  for (char& ch : ending) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const TFormatEntry& entry : Endings) {
    if (ending == entry.Ending) return entry.Format;
  }
  return std::nullopt;
}

const char* ImageFormatEnding(TImageFormat format) {
  for (const TFormatEntry& entry : Endings) {
    if (entry.Format == format) return entry.Ending;
  }
  return "";
}

const char* CompressionName(TCompression compression) {
  switch (compression) {
    case cmFast:
      return "fast";
    case cmSmall:
      return "small";
    case cmNone:
      return "none";
    case cmGroup4:
      return "group4";
  }
  return "?";
}

void CheckImageInfo(TImageFormat format, const TImageInfo& info) {
  const int32_t bits = info.BitsPerPixel;
  if (bits != 1 && bits != 8 && bits != 16 && bits != 32) {
    throw EFormatError("A picture has 1, 8, 16 or 32 bits a pixel, not " + std::to_string(bits));
  }
  if (!HoldsDepth(format, bits)) {
    throw EFormatError(std::string(FormatName(format)) + " cannot hold " + Article(bits) + " " +
                       std::to_string(bits) + "-bit picture; write it as " +
                       ListEndings([bits](TImageFormat f) { return HoldsDepth(f, bits); }));
  }
  if (info.Width <= 0 || info.Height <= 0) {
    throw EFormatError("A picture of " + SizeText(info) + " pixels has nothing to write");
  }
  if (info.Channels != 1 &&
      (info.Channels != 3 || (bits != 8 && bits != 16) || (format != ifPng && format != ifTiff))) {
    throw EFormatError(std::string(FormatName(format)) + " cannot hold " +
                       std::to_string(info.Channels) + " samples a pixel of " +
                       std::to_string(bits) +
                       " bits; RGB is written as an 8-bit or 16-bit .png or .tif");
  }
  if (info.ChromaRows && (info.Chroma == chMono || (format != ifY4m && format != ifRaw))) {
    throw EFormatError("Chroma planes are for a .y4m stream or raw video in 4:2:0, 4:2:2 or 4:4:4");
  }
  if (!(info.PixelsPerMetre >= 0 && info.PixelsPerMetre < 2147483647.5)) {
    char number[32];
    std::snprintf(number, sizeof number, "%g", info.PixelsPerMetre);
    throw EFormatError(std::string("A resolution of ") + number +
                       " pixels a metre cannot be recorded");
  }
  switch (format) {
    case ifBmp: {
      CheckSides(format, info, std::numeric_limits<int32_t>::max());
      const int64_t stride =
          (TIndexedBitmap::SignificantBytes(bits == 8 ? pf8bit : pf1bit, info.Width) + 3) / 4 * 4;
      const int64_t colours = bits == 8 ? 256 : 2;
      if (14 + 40 + 4 * colours + stride * info.Height > std::numeric_limits<uint32_t>::max()) {
        throw EFormatError("A " + SizeText(info) +
                           " picture is larger than the BMP format's 4 GiB");
      }
      break;
    }
    case ifPng:
      CheckSides(format, info, std::numeric_limits<int32_t>::max());
      if (info.Compression == cmGroup4) {
        throw EFormatError(
            "CCITT Group 4 compression is for TIFF only; compress a PNG fast, small or none");
      }
      break;
    case ifTiff:
      CheckSides(format, info, std::numeric_limits<uint32_t>::max());
      if (info.Compression == cmGroup4 && bits != 1) {
        throw EFormatError("CCITT Group 4 compression holds only 1-bit pictures; compress " +
                           Article(bits) + " " + std::to_string(bits) +
                           "-bit TIFF fast, small or none");
      }
      break;
    case ifRaw:
      CheckSides(format, info, std::numeric_limits<int32_t>::max());
      CheckSamples(info, false);
      break;
    case ifY4m:
      CheckSides(format, info, std::numeric_limits<int32_t>::max());
      if (info.FrameRate.Numerator <= 0 || info.FrameRate.Denominator <= 0) {
        throw EFormatError("A frame rate of " + std::to_string(info.FrameRate.Numerator) + "/" +
                           std::to_string(info.FrameRate.Denominator) +
                           " frames a second is not possible");
      }
      CheckSamples(info, true);
      break;
    case ifPgm:
    case ifPbm:
      break;
  }
}

TImageWriter::TImageWriter(std::string fileName, const TImageInfo& info)
    : FileName_(std::move(fileName)), Info_(info) {}

TImageWriter::~TImageWriter() = default;

int64_t TImageWriter::RowBytes() const {
  switch (Info_.BitsPerPixel) {
    case 1:
      return (Info_.Width + 7) / 8;
    case 16:
      return Info_.Width * 2 * Info_.Channels;
    case 32:
      return Info_.Width * 4;
    default:
      return Info_.Width * Info_.Channels;
  }
}

void TImageWriter::WriteRows(const void* firstRow, int64_t count, int64_t stride) {
  if (Finished_) throw std::logic_error("Rows written to \"" + FileName_ + "\" after Finish");
  if (count <= 0) return;
  if (!IsStream() && count > Info_.Height - RowsWritten_) {
    throw std::logic_error("More rows written to \"" + FileName_ + "\" than its " +
                           std::to_string(Info_.Height));
  }
  DoWriteRows(static_cast<const uint8_t*>(firstRow), count, stride, RowsWritten_);
  RowsWritten_ += count;
}

void TImageWriter::Finish() {
  if (Finished_) return;
  const bool complete = IsStream() ? RowsWritten_ > 0 && RowsWritten_ % FrameRows() == 0
                                   : RowsWritten_ == Info_.Height;
  if (!complete) {
    throw std::logic_error("\"" + FileName_ + "\" was given " + std::to_string(RowsWritten_) +
                           " rows, not " + (IsStream() ? "whole frames of " : "") +
                           std::to_string(IsStream() ? FrameRows() : Info_.Height));
  }
  DoFinish();
  Finished_ = true;
}

std::unique_ptr<TImageWriter> OpenImageWriter(const std::string& fileName, TImageFormat format,
                                              const TImageInfo& info) {
  CheckImageInfo(format, info);
  switch (format) {
    case ifBmp:
      return MakeBmpWriter(fileName, info);
    case ifPng:
      return MakePngWriter(fileName, info);
    case ifTiff:
      return MakeTiffWriter(fileName, info);
    case ifPgm:
      return MakePgmWriter(fileName, info);
    case ifPbm:
      return MakePbmWriter(fileName, info);
    case ifY4m:
      return MakeY4mWriter(fileName, info);
    case ifRaw:
      return MakeRawVideoWriter(fileName, info);
  }
  throw std::logic_error("Unknown image format");
}

std::unique_ptr<TImageWriter> OpenImageWriter(const std::string& fileName, const TImageInfo& info) {
  const auto format = ImageFormatFromName(fileName);
  if (!format) {
    throw EFormatError("The name \"" + fileName + "\" does not end in " +
                       ListEndings([](TImageFormat) { return true; }));
  }
  return OpenImageWriter(fileName, *format, info);
}

namespace {

// `info` with the bitmap's size and depth.
TImageInfo InfoOf(const TIndexedBitmap& bitmap, const TImageInfo& info) {
  TImageInfo full = info;
  full.Width = bitmap.Width();
  full.Height = bitmap.Height();
  switch (bitmap.PixelFormat()) {
    case pf32float:
      full.BitsPerPixel = 32;
      break;
    case pf16bit:
      full.BitsPerPixel = 16;
      break;
    case pf8bit:
      full.BitsPerPixel = 8;
      break;
    case pf1bit:
      full.BitsPerPixel = 1;
      break;
  }
  return full;
}

}  // namespace

void SaveImage(const TIndexedBitmap& bitmap, const std::string& fileName, const TImageInfo& info) {
  const auto format = ImageFormatFromName(fileName);
  if (!format) {
    OpenImageWriter(fileName, InfoOf(bitmap, info));  // raises the error of an unknown ending
    return;
  }
  SaveImage(bitmap, fileName, *format, info);
}

void SaveImage(const TIndexedBitmap& bitmap, const std::string& fileName, TImageFormat format,
               const TImageInfo& info) {
  const TImageInfo full = InfoOf(bitmap, info);
  if (format == ifBmp) {
    if (info.PixelsPerMetre > 0) {
      bitmap.SaveToFile(fileName, info.PixelsPerMetre);
    } else {
      bitmap.SaveToFile(fileName);
    }
    return;
  }
  auto writer = OpenImageWriter(fileName, format, full);
  writer->WriteRows(bitmap.ScanLine(0), bitmap.Height(), bitmap.BytesPerRow());
  writer->Finish();
}

}  // namespace tessarin::writers
