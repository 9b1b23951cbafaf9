#include "raster_output.h"

#include <memory>
#include <new>
#include <system_error>

#include "tessarin/errors.h"
#include "tessarin/output_file.h"
#include "tessarin/writers/image_writer.h"

namespace tessarin::cli {
namespace {

int32_t BitsOf(const TIndexedBitmap& bitmap) {
  return bitmap.PixelFormat() == pf16bit ? 16 : bitmap.PixelFormat() == pf8bit ? 8 : 1;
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
  }

  void Write() {
    const auto name = ParseOutputName(Options_.Output);
    if (!name) throw EPatternError("Bad output name");  // ParseOptions refuses it first
    // A target that cannot be written is reported before the work, not after it.
    TOutputFile::Check(name->Frame(0));
    if (name->Numbered) TOutputFile::Check(name->Frame(Options_.Frames - 1));
    WithinMemory(Pattern_, [&] { PrepareBitmap(Bitmap_, Pattern_); });
    Render(0);
    if (Options_.Frames > 1) CheckLastFrame();
    if (Options_.Frames == 1) {
      Save(Options_.Output, Info_);
    } else if (name->Numbered) {
      for (int64_t frame = 0; frame < Options_.Frames; ++frame) {
        if (frame > 0) Render(frame);
        TImageInfo info = Info_;
        info.Description += "\nframe " + std::to_string(frame);
        Save(name->Frame(frame), info);
      }
    } else {
      WriteStream();
    }
    if (OnProgress_) OnProgress_(100);
  }

 private:
  void Render(int64_t frame) {
    const int64_t frames = Options_.Frames;
    TProgressHook hook;
    if (OnProgress_) {
      hook = [&](int32_t percent) {
        const auto whole = static_cast<int32_t>((frame * 100 + percent) / frames);
        if (whole != LastPercent_) OnProgress_(LastPercent_ = whole);
      };
    }
    WithinMemory(Pattern_, [&] {
      RenderPattern(Pattern_, Bitmap_, hook, TheRandomSource(), TRenderOptions{Options_.Threads},
                    frame);
    });
  }

  // The phase grows or shrinks steadily from frame to frame, so the frame farthest from the
  // first in phase is the last: a phase that fails fails there before anything is written.
  // A generator of its own leaves the run's sequence untouched.
  void CheckLastFrame() {
    TIndexedBitmap scratch;
    TRandomSource random;
    WithinMemory(Pattern_, [&] {
      PrepareBitmap(scratch, Pattern_);
      RenderPattern(Pattern_, scratch, {}, random, TRenderOptions{Options_.Threads},
                    Options_.Frames - 1);
    });
  }

  void Save(const std::string& target, TImageInfo info) const {
    const TImageFormat format = FileFormatOf(Options_, target);
    if (format == ifBmp) {
      // The BMP file the program has always written, with the resolution when one is given.
      if (info.PixelsPerMetre > 0) {
        Bitmap_.SaveToFile(target, info.PixelsPerMetre);
      } else {
        Bitmap_.SaveToFile(target);
      }
      return;
    }
    info.Width = Bitmap_.Width();
    info.Height = Bitmap_.Height();
    info.BitsPerPixel = BitsOf(Bitmap_);
    const auto writer = OpenImageWriter(target, format, info);
    writer->WriteRows(Bitmap_.ScanLine(0), Bitmap_.Height(), Bitmap_.BytesPerRow());
    writer->Finish();
  }

  void WriteStream() {
    TImageInfo info = Info_;
    info.Width = Bitmap_.Width();
    info.Height = Bitmap_.Height();
    info.BitsPerPixel = BitsOf(Bitmap_);
    const auto writer = OpenImageWriter(Options_.Output, ifY4m, info);
    for (int64_t frame = 0; frame < Options_.Frames; ++frame) {
      if (frame > 0) Render(frame);
      writer->WriteRows(Bitmap_.ScanLine(0), Bitmap_.Height(), Bitmap_.BytesPerRow());
    }
    writer->Finish();
  }

  const TOptions& Options_;
  const TZonePlatePattern Pattern_;
  const TProgressHook& OnProgress_;
  TImageInfo Info_;
  TIndexedBitmap Bitmap_;
  int32_t LastPercent_ = -1;
};

}  // namespace

void WriteRaster(const TOptions& options, const std::string& software,
                 const TProgressHook& onProgress) {
  TRasterRun(options, software, onProgress).Write();
}

}  // namespace tessarin::cli
