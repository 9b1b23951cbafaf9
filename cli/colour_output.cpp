#include "colour_output.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "output_name.h"
#include "run_record.h"
#include "settings_line.h"
#include "signals.h"
#include "stream_frames.h"
#include "tessarin/synthesis/colour.h"
#include "tessarin/synthesis/output_file.h"
#include "tessarin/writers/image_writer.h"

namespace tessarin::cli {

using namespace synthesis;
using namespace writers;
namespace {

// Where a frame's first chroma sample lies, in luma pixels right and down from the first luma
// sample, and the luma pixels from one chroma sample to the next. 4:2:0 as its siting says
// (C420jpeg between the four luma samples, C420mpeg2 between the left two, C420paldv on the
// top left one; above 8 bits, where Y4M states no siting, as C420jpeg); 4:2:2 on the left one
// of each pair of luma samples, as in MPEG and BT.601.
struct TChromaGrid {
  double X = 0;
  double Y = 0;
  int64_t StepX = 1;
  int64_t StepY = 1;
};

TChromaGrid GridOf(const TImageInfo& info) {
  switch (info.Chroma) {
    case ch420:
      return {info.Siting == csJpeg ? 0.5 : 0, info.Siting == csPaldv ? 0 : 0.5, 2, 2};
    case ch422:
      return {0, 0, 2, 1};
    case ch444:
    case chMono:
      break;
  }
  return {};
}

TPaletteEntry Entry(const TColour& colour) {
  const auto byte = [](double c) { return static_cast<uint8_t>(c * 255 + 0.5); };
  return {byte(colour.Red), byte(colour.Green), byte(colour.Blue)};
}

class TColourRun {
 public:
  TColourRun(const TOptions& options, const std::string& software, const TProgressHook& onProgress)
      : Options_(options), Grey_(PatternOf(options)), OnProgress_(onProgress) {
    const auto name = ParseOutputName(options.Output);
    Format_ = FileFormatOf(options, name->Frame(0));
    Info_.Software = software;
    Info_.Description = "tessarin-render " + SettingsLine(options);
    Info_.FrameRate = {options.FpsNumerator, options.FpsDenominator};
    Info_.PixelsPerMetre = options.Physical.PixelsPerMetre();
    Info_.Compression = options.Compression;
    Info_.Width = Grey_.Width;
    Info_.Height = Grey_.Height;
    SetStreamFormat(options, Info_);
    TwoTone_ = Grey_.OutputFormat != zfGreyscale;
    const bool video = Format_ == ifY4m || Format_ == ifRaw;
    Info_.BitsPerPixel = TwoTone_ ? (options.WideColours ? 16 : 8) : Grey_.Depth > 8 ? 16 : 8;
    Info_.Channels = video || Format_ == ifBmp ? 1 : 3;
    Info_.ChromaRows = video;
    if (TwoTone_) return;
    if (video) {
      Planes_ = {PlaneOf(cpLuma), PlaneOf(cpCb), PlaneOf(cpCr)};
      const TChromaGrid grid = GridOf(Info_);
      // The chroma planes' plates, each sample rendered at its own place: moving the centre
      // left and up by the first sample's offset puts that place on a pixel of the frame.
      for (size_t i = 1; i < 3; ++i) {
        Planes_[i].CentreX -= grid.X;
        Planes_[i].CentreY -= grid.Y;
      }
      Grid_ = grid;
    } else {
      Planes_ = {PlaneOf(cpRed), PlaneOf(cpGreen), PlaneOf(cpBlue)};
    }
  }

  void Write() {
    const auto name = ParseOutputName(Options_.Output);
    RecordRun(Options_.Frames, Options_.Frames > 1 && !name->Numbered);
    TOutputFile::Check(name->Frame(0));
    if (name->Numbered) TOutputFile::Check(name->Frame(Options_.Frames - 1));
    CheckPattern(Grey_, Options_.Frames - 1);
    for (const TZonePlatePattern& plane : Planes_) CheckPattern(plane, Options_.Frames - 1);
    if (Options_.Frames == 1) {
      WriteFile(Options_.Output, 0, Info_);
      RecordFrame(Shown(Options_.Output));
    } else if (name->Numbered) {
      for (int64_t frame = 0; frame < Options_.Frames; ++frame) {
        TImageInfo info = Info_;
        info.Description += "\nframe " + std::to_string(frame);
        RenderFrame(frame);
        {
          const TSignalsDeferred deferred;  // the frame in place and recorded, or neither
          Save(name->Frame(frame), info);
          RecordFrame(Shown(name->Frame(frame)));
        }
        StopIfSignalled();
        Progress(frame + 1);
      }
    } else {
      const auto writer = OpenImageWriter(Options_.Output, Format_, Info_);
      TStreamFrames frames(Options_, *writer);
      for (int64_t frame = 0; frame < Options_.Frames; ++frame) {
        RenderFrame(frame);
        Put(*writer);
        frames.Done();
        Progress(frame + 1);
      }
      frames.Finish();
    }
    if (OnProgress_) OnProgress_(100);
  }

 private:
  TZonePlatePattern PlaneOf(TColourPlane plane) const {
    TZonePlatePattern pattern = Grey_;
    pattern.PlaneLevels = Options_.ChromaPlate
                              ? ChromaPlateLevels(Grey_, plane, *Options_.ChromaPlate)
                              : ColourPlaneLevels(Grey_, Options_.Colours->first,
                                                  Options_.Colours->second, plane, Options_.Matrix);
    return pattern;
  }

  void Progress(int64_t framesDone) const {
    if (OnProgress_) OnProgress_(static_cast<int32_t>(framesDone * 100 / Options_.Frames));
  }

  void WriteFile(const std::string& target, int64_t frame, const TImageInfo& info) {
    RenderFrame(frame);
    Save(target, info);
  }

  // Every plane of frame `frame`, or the two-tone plate.
  void RenderFrame(int64_t frame) {
    const TRenderOptions render{Options_.Threads};
    if (TwoTone_) {
      PrepareBitmap(TwoToneBitmap_, Grey_);
      RenderPattern(Grey_, TwoToneBitmap_, {}, TheRandomSource(), render, frame);
      return;
    }
    Bitmaps_.resize(Planes_.size());
    for (size_t i = 0; i < Planes_.size(); ++i) {
      PrepareBitmap(Bitmaps_[i], Planes_[i]);
      RenderPattern(Planes_[i], Bitmaps_[i], {}, TheRandomSource(), render, frame);
    }
  }

  void Save(const std::string& target, const TImageInfo& info) {
    const TImageFormat format = FileFormatOf(Options_, target);
    if (format == ifBmp) {
      // A two-tone BMP keeps its bits; its palette holds the two colours.
      TwoToneBitmap_.SetPalette({Entry(Options_.Colours->second), Entry(Options_.Colours->first)});
      if (info.PixelsPerMetre > 0) {
        TwoToneBitmap_.SaveToFile(target, info.PixelsPerMetre);
      } else {
        TwoToneBitmap_.SaveToFile(target);
      }
      return;
    }
    const auto writer = OpenImageWriter(target, format, info);
    Put(*writer);
    writer->Finish();
  }

  // The frame rendered last, to `writer`.
  void Put(TImageWriter& writer) const {
    if (Info_.ChromaRows) {
      PutPlanes(writer);
    } else if (TwoTone_) {
      PutTwoTone(writer);
    } else {
      PutRgb(writer);
    }
  }

  void PutRgb(TImageWriter& writer) const {
    const int64_t width = Info_.Width;
    const int64_t bytes = Info_.BitsPerPixel / 8;
    std::vector<uint8_t> row(static_cast<size_t>(3 * width * bytes));
    for (int32_t y = 0; y < Info_.Height; ++y) {
      for (size_t c = 0; c < 3; ++c) {
        const uint8_t* in = Bitmaps_[c].ScanLine(y);
        for (int64_t x = 0; x < width; ++x) {
          std::memcpy(row.data() + (3 * x + static_cast<int64_t>(c)) * bytes, in + x * bytes,
                      static_cast<size_t>(bytes));
        }
      }
      writer.WriteRow(row.data());
    }
  }

  // 1 (white) is the foreground, 0 the background: each at 8 bits, or 16 when a colour was
  // given with 16 bits a component.
  void PutTwoTone(TImageWriter& writer) const {
    const bool wide = Info_.BitsPerPixel == 16;
    const double top = wide ? 65535 : 255;
    const auto samples = [&](const TColour& colour) {
      const auto level = [&](double c) { return static_cast<uint16_t>(c * top + 0.5); };
      return std::array<uint16_t, 3>{level(colour.Red), level(colour.Green), level(colour.Blue)};
    };
    const auto fg = samples(Options_.Colours->first);
    const auto bg = samples(Options_.Colours->second);
    const int64_t width = Info_.Width;
    std::vector<uint8_t> row(static_cast<size_t>(3 * width * (wide ? 2 : 1)));
    for (int32_t y = 0; y < Info_.Height; ++y) {
      const uint8_t* bits = TwoToneBitmap_.ScanLine(y);
      for (int64_t x = 0; x < width; ++x) {
        const auto& colour = (bits[x >> 3] & (0x80 >> (x & 7))) ? fg : bg;
        for (int64_t c = 0; c < 3; ++c) {
          if (wide) {
            std::memcpy(row.data() + 2 * (3 * x + c), &colour[static_cast<size_t>(c)], 2);
          } else {
            row[static_cast<size_t>(3 * x + c)] =
                static_cast<uint8_t>(colour[static_cast<size_t>(c)]);
          }
        }
      }
      writer.WriteRow(row.data());
    }
  }

  // Y' whole; each chroma plane's samples taken from its plate, rendered at the frame's size
  // with the first sample's place on pixel (0, 0), every StepX-th pixel of every StepY-th row.
  void PutPlanes(TImageWriter& writer) const {
    const TIndexedBitmap& luma = Bitmaps_[0];
    writer.WriteRows(luma.ScanLine(0), luma.Height(), luma.BytesPerRow());
    const int64_t bytes = Info_.BitsPerPixel / 8;
    const int64_t width = (Info_.Width + Grid_.StepX - 1) / Grid_.StepX;
    const int64_t height = (Info_.Height + Grid_.StepY - 1) / Grid_.StepY;
    std::vector<uint8_t> row(static_cast<size_t>(width * bytes));
    for (size_t c = 1; c < 3; ++c) {
      for (int64_t j = 0; j < height; ++j) {
        const uint8_t* in = Bitmaps_[c].ScanLine(static_cast<int32_t>(j * Grid_.StepY));
        for (int64_t i = 0; i < width; ++i) {
          std::memcpy(row.data() + i * bytes, in + i * Grid_.StepX * bytes,
                      static_cast<size_t>(bytes));
        }
        writer.WriteRow(row.data());
      }
    }
  }

  const TOptions& Options_;
  const TZonePlatePattern Grey_;
  const TProgressHook& OnProgress_;
  TImageFormat Format_ = ifPng;
  TImageInfo Info_;
  bool TwoTone_ = false;
  std::vector<TZonePlatePattern> Planes_;
  TChromaGrid Grid_;
  std::vector<TIndexedBitmap> Bitmaps_;
  TIndexedBitmap TwoToneBitmap_;
};

}  // namespace

bool WritesColour(const TOptions& options) {
  return options.Colours.has_value() || options.ChromaPlate.has_value();
}

void WriteColour(const TOptions& options, const std::string& software,
                 const TProgressHook& onProgress) {
  TColourRun(options, software, onProgress).Write();
}

}  // namespace tessarin::cli
