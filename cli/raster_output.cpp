#include "raster_output.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "output_name.h"
#include "run_record.h"
#include "settings_line.h"
#include "signals.h"
#include "stream_frames.h"
#include "tessarin/synthesis/bmp_row_file.h"
#include "tessarin/synthesis/errors.h"
#include "tessarin/synthesis/output_file.h"
#include "tessarin/writers/image_writer.h"
#include "tessarin/writers/png_row_file.h"
#include "usage_error.h"

namespace tessarin::cli {

using namespace synthesis;
using namespace writers;
namespace {

int32_t BitsOf(const TZonePlatePattern& pattern) {
  const TPixelFormat format = PixelFormatOf(pattern);
  if (format == pf32float) return 32;
  return format == pf16bit ? 16 : format == pf8bit ? 8 : 1;
}

// A picture whose bitmap would take more than this is rendered and written band by band, so
// that no size needs more memory than a band and the writer's buffers; below it the whole
// bitmap is rendered at once, where rows mirrored about the centre share their work. BMP is
// always whole: its rows are stored bottom-up.
constexpr int64_t WholeBitmapLimit = int64_t{512} << 20;

// A compressed PNG of 8-bit or 16-bit rows is banded at any size: its writer compresses each
// band while the next is rendered, in two bands' memory that is reused. A whole greyscale
// bitmap would cost 256 MiB of fresh pages at 16384 x 16384, more than the work that rows
// mirrored about the centre share there and not across bands (docs/speed.md, PNG at each
// compression); a 1-bit bitmap is an eighth of that, and its rows share more.
bool Banded(const TOptions& options, const TZonePlatePattern& pattern, TImageFormat format) {
  const TPixelFormat pixels = PixelFormatOf(pattern);
  const int64_t bytes = TIndexedBitmap::SignificantBytes(pixels, pattern.Width) * pattern.Height;
  const bool pipelined = format == ifPng && options.Compression != cmNone && pixels != pf1bit;
  return format != ifBmp && (options.Bands || bytes > WholeBitmapLimit || pipelined);
}

// Runs `work`, turning the ways memory or threads run out into one plain message.
template <typename TWork>
void WithinMemory(const TZonePlatePattern& pattern, TWork work) {
  try {
    work();
    return;
  } catch (const std::system_error& e) {
    if (e.code() != std::errc::resource_unavailable_try_again &&
        e.code() != std::errc::not_enough_memory) {
      throw;
    }
  } catch (const std::bad_alloc&) {
  } catch (const EOutOfMemory&) {
  }
  throw EOutOfMemory("Not enough memory to render a " + std::to_string(pattern.Width) + " x " +
                     std::to_string(pattern.Height) + " picture");
}

class TRasterRun {
 public:
  TRasterRun(const TOptions& options, const std::string& software, const TProgressHook& onProgress)
      : Options_(options), Pattern_(PatternOf(options)), OnProgress_(onProgress) {
    Info_.Software = software;
    Info_.Description = "tessarin-render " + SettingsLine(options);
    Info_.FrameRate = {options.FpsNumerator, options.FpsDenominator};
    Info_.PixelsPerMetre = options.Physical.PixelsPerMetre();
    Info_.Compression = options.Compression;
    const auto& array = options.Physical.RasterArray;
    Info_.Width = array ? array->Width() : Pattern_.Width;
    Info_.Height = array ? array->Height() : Pattern_.Height;
    Info_.BitsPerPixel = BitsOf(Pattern_);
    SetStreamFormat(options, Info_);
  }

  // Memory or threads that run out anywhere in the run, the writers' compression included,
  // are told in one plain message.
  void Write() {
    WithinMemory(Pattern_, [&] { WriteAll(); });
  }

 private:
  void WriteAll() {
    const auto name = ParseOutputName(Options_.Output);
    if (!name) throw EPatternError("Bad output name");  // ParseOptions refuses it first
    RecordRun(Options_.Frames, Options_.Frames > 1 && !name->Numbered);
    // A target that cannot be written is reported before the work, not after it.
    TOutputFile::Check(name->Frame(0));
    if (name->Numbered) TOutputFile::Check(name->Frame(Options_.Frames - 1));
    // The phase grows or shrinks steadily from frame to frame, so the frame farthest from the
    // first in phase is the last: a phase that fails fails there before anything is written.
    CheckPattern(Pattern_, Options_.Frames - 1);
    const TImageFormat format = FileFormatOf(Options_, name->Frame(0));
    if (Options_.Physical.RasterArray) {
      WriteArray(format);
    } else if (Options_.FieldOrder != foProgressive) {
      CheckPattern(SecondFieldOf(Pattern_), Options_.Frames - 1);
      WriteInterlaced();
    } else if (Banded(Options_, Pattern_, format)) {
      WriteBands(*name);
    } else if (Options_.Frames == 1 && format == ifBmp &&
               TOutputFile::Positional(Options_.Output)) {
      WriteBmpRows();
    } else if (Options_.Frames == 1 && format == ifPng && TPngRowFile::Takes(Info_) &&
               TOutputFile::Positional(Options_.Output)) {
      WritePngRows();
    } else {
      WriteWhole(*name);
    }
    if (OnProgress_) OnProgress_(100);
  }

  void WriteWhole(const TOutputName& name) {
    PrepareBitmap(Bitmap_, Pattern_);
    Render(0);
    if (Options_.Frames == 1) {
      Save(Options_.Output, Info_);
      RecordFrame(Shown(Options_.Output));
    } else if (name.Numbered) {
      for (int64_t frame = 0; frame < Options_.Frames; ++frame) {
        if (frame > 0) Render(frame);
        TImageInfo info = Info_;
        info.Description += "\nframe " + std::to_string(frame);
        {
          const TSignalsDeferred deferred;  // the frame in place and recorded, or neither
          Save(name.Frame(frame), info);
          RecordFrame(Shown(name.Frame(frame)));
        }
        StopIfSignalled();
      }
    } else {
      WriteStream();
    }
  }

  // A BMP file's rows have fixed places, so every thread writes each row it renders straight
  // into the file: no bitmap, and the writing shared by the threads and done alongside the
  // rendering. The bytes are the bitmap's SaveToFile's.
  void WriteBmpRows() {
    TIndexedBitmap palette;
    palette.SetPixelFormat(PixelFormatOf(Pattern_));
    AssignPalette(palette);
    TOutputFile file(Options_.Output);
    const TBmpRowFile bmp(file, Options_.Output, palette.PixelFormat(), Pattern_.Width,
                          Pattern_.Height, palette.Palette(),
                          Info_.PixelsPerMetre > 0 ? Info_.PixelsPerMetre : 3780);
    RenderPatternRows(
        Pattern_, [&](int64_t y, const uint8_t* row) { bmp.WriteRow(y, row); }, FrameHook(0),
        TheRandomSource(), TRenderOptions{Options_.Threads});
    file.Commit();
    RecordFrame(Shown(Options_.Output));
  }

  // A stored PNG file's rows have fixed places too, so it is written as a BMP file is: each
  // row by the thread that rendered it, with no bitmap, rows mirrored about the centre sharing
  // their work. The bytes are the PNG writer's.
  void WritePngRows() {
    TOutputFile file(Options_.Output);
    TPngRowFile png(file, Info_);
    RenderPatternRows(
        Pattern_, [&](int64_t y, const uint8_t* row) { png.WriteRow(y, row); }, FrameHook(0),
        TheRandomSource(), TRenderOptions{Options_.Threads});
    png.Finish();
    file.Commit();
    RecordFrame(Shown(Options_.Output));
  }

  // An array: the plate rendered once and copied to every place of each row of the picture,
  // the gaps between the plates opaque, the rows handed to the writer from the top (BMP rows
  // go to their places).
  void WriteArray(TImageFormat format) {
    const TPhysicalOptions::TRasterArray& array = *Options_.Physical.RasterArray;
    PrepareBitmap(Bitmap_, Pattern_);
    Render(0);
    const TPixelFormat pixels = PixelFormatOf(Pattern_);
    const std::vector<uint8_t> ground = OpaqueRow(pixels, array.Width());
    std::vector<uint8_t> row;
    const auto rowAt = [&](int64_t y) {
      row = ground;
      const int64_t plateY = y % array.StepY;
      if (plateY >= array.PlateHeight) return row.data();
      const uint8_t* plate = Bitmap_.ScanLine(static_cast<int32_t>(plateY));
      for (int64_t column = 0; column < array.Columns; ++column) {
        CopyPixels(pixels, plate, array.PlateWidth, row.data(), column * array.StepX);
      }
      return row.data();
    };
    if (format == ifBmp) {
      TOutputFile file(Options_.Output);
      const TBmpRowFile bmp(file, Options_.Output, Bitmap_.PixelFormat(),
                            static_cast<int32_t>(array.Width()),
                            static_cast<int32_t>(array.Height()), Bitmap_.Palette(),
                            Info_.PixelsPerMetre > 0 ? Info_.PixelsPerMetre : 3780);
      for (int64_t y = 0; y < array.Height(); ++y) bmp.WriteRow(y, rowAt(y));
      file.Commit();
    } else {
      const auto writer = OpenImageWriter(Options_.Output, format, Info_);
      for (int64_t y = 0; y < array.Height(); ++y) writer->WriteRow(rowAt(y));
      writer->Finish();
    }
    RecordFrame(Shown(Options_.Output));
  }

  // A row of the opaque state: 0 in the two-tone formats, the level of 0 (mid-grey) in grey.
  std::vector<uint8_t> OpaqueRow(TPixelFormat pixels, int64_t width) const {
    std::vector<uint8_t> row(static_cast<size_t>(TIndexedBitmap::SignificantBytes(pixels, width)));
    const TLevelMap map = LevelMapOf(Pattern_);
    const double level = std::trunc(map.Mid);
    for (int64_t x = 0; x < width && pixels != pf1bit; ++x) {
      if (pixels == pf8bit) {
        row[static_cast<size_t>(x)] = static_cast<uint8_t>(level);
      } else if (pixels == pf16bit) {
        const auto value = static_cast<uint16_t>(level);
        std::memcpy(row.data() + 2 * x, &value, sizeof value);
      } else {
        const float value = 0;
        std::memcpy(row.data() + 4 * x, &value, sizeof value);
      }
    }
    return row;
  }

  // `count` pixels of `from` to `to` from pixel `at` on.
  static void CopyPixels(TPixelFormat pixels, const uint8_t* from, int64_t count, uint8_t* to,
                         int64_t at) {
    if (pixels != pf1bit) {
      const int64_t size = pixels == pf8bit ? 1 : pixels == pf16bit ? 2 : 4;
      std::memcpy(to + at * size, from, static_cast<size_t>(count * size));
      return;
    }
    for (int64_t x = 0; x < count; ++x) {
      const bool set = (from[x >> 3] & (0x80U >> (x & 7))) != 0;
      const int64_t place = at + x;
      const auto bit = static_cast<uint8_t>(0x80U >> (place & 7));
      uint8_t& byte = to[place >> 3];
      byte = static_cast<uint8_t>(set ? byte | bit : byte & ~bit);
    }
  }

  // Each band goes to the writer as soon as it is rendered: a single picture, one file a
  // frame, or the frames of a stream one after the other.
  void WriteBands(const TOutputName& name) {
    if (Options_.Frames > 1 && name.Numbered) {
      for (int64_t frame = 0; frame < Options_.Frames; ++frame) {
        TImageInfo info = Info_;
        info.Description += "\nframe " + std::to_string(frame);
        const auto writer =
            OpenImageWriter(name.Frame(frame), FileFormatOf(Options_, name.Frame(frame)), info);
        RenderBands(frame, *writer);
        {
          const TSignalsDeferred deferred;  // the frame in place and recorded, or neither
          writer->Finish();
          RecordFrame(Shown(name.Frame(frame)));
        }
        StopIfSignalled();
      }
      return;
    }
    const auto writer =
        OpenImageWriter(Options_.Output, FileFormatOf(Options_, Options_.Output), Info_);
    TStreamFrames frames(Options_, *writer);
    for (int64_t frame = 0; frame < Options_.Frames; ++frame) {
      RenderBands(frame, *writer);
      frames.Done();
    }
    frames.Finish();
  }

  void RenderBands(int64_t frame, TImageWriter& writer) {
    RenderPatternBands(
        Pattern_,
        [&](const uint8_t* rows, int64_t, int64_t count, int64_t stride) {
          writer.WriteRows(rows, count, stride);
        },
        FrameHook(frame), TheRandomSource(), TRenderOptions{Options_.Threads}, frame);
  }

  // The hook of frame `frame`: its reports as a share of the whole run, each percentage once.
  TProgressHook FrameHook(int64_t frame) {
    if (!OnProgress_) return {};
    return [this, frame](int32_t percent) {
      const auto whole = static_cast<int32_t>((frame * 100 + percent) / Options_.Frames);
      if (whole != LastPercent_) OnProgress_(LastPercent_ = whole);
    };
  }

  void Render(int64_t frame) {
    RenderPattern(Pattern_, Bitmap_, FrameHook(frame), TheRandomSource(),
                  TRenderOptions{Options_.Threads}, frame);
  }

  void Save(const std::string& target, const TImageInfo& info) const {
    SaveImage(Bitmap_, target, FileFormatOf(Options_, target), info);
  }

  void WriteStream() {
    const auto writer =
        OpenImageWriter(Options_.Output, FileFormatOf(Options_, Options_.Output), Info_);
    TStreamFrames frames(Options_, *writer);
    for (int64_t frame = 0; frame < Options_.Frames; ++frame) {
      if (frame > 0) Render(frame);
      writer->WriteRows(Bitmap_.ScanLine(0), Bitmap_.Height(), Bitmap_.BytesPerRow());
      frames.Done();
    }
    frames.Finish();
  }

  const TOptions& Options_;
  // Each frame's two fields, rendered whole at their own times (two bitmaps), their rows
  // interleaved: the first field's rows are the top field's (even rows) for tff, the bottom
  // field's (odd rows) for bff. The random formats draw for both, the first field first.
  void WriteInterlaced() {
    const TZonePlatePattern second = SecondFieldOf(Pattern_);
    PrepareBitmap(Bitmap_, Pattern_);
    PrepareBitmap(Second_, second);
    const auto writer = OpenImageWriter(Options_.Output, ifY4m, Info_);
    TStreamFrames frames(Options_, *writer);
    const int firstParity = Info_.FieldOrder == foTopFirst ? 0 : 1;
    for (int64_t frame = 0; frame < Options_.Frames; ++frame) {
      Render(frame);
      RenderPattern(second, Second_, {}, TheRandomSource(), TRenderOptions{Options_.Threads},
                    frame);
      for (int32_t y = 0; y < Pattern_.Height; ++y) {
        writer->WriteRow((y % 2 == firstParity ? Bitmap_ : Second_).ScanLine(y));
      }
      frames.Done();
    }
    frames.Finish();
  }

  const TZonePlatePattern Pattern_;
  const TProgressHook& OnProgress_;
  TImageInfo Info_;
  TIndexedBitmap Bitmap_;
  TIndexedBitmap Second_;  // an interlaced frame's second field
  int32_t LastPercent_ = -1;
};

}  // namespace

void WriteRaster(const TOptions& options, const std::string& software,
                 const TProgressHook& onProgress) {
  TRasterRun(options, software, onProgress).Write();
}

}  // namespace tessarin::cli
