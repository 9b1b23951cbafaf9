// The renderer's entry points: each checks what it is given before anything is written or
// reported, takes the frame's draws from the generator, and hands the rows to a frame render
// (frame_render.h) that writes a bitmap, a band at a time, or a row at a time.
#include "tessarin/synthesis/renderer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "band_scheduler.h"
#include "frame_render.h"
#include "phase_rule.h"
#include "tessarin/synthesis/errors.h"

namespace tessarin::synthesis {
namespace {

using detail::CheckFade;
using detail::CheckPhases;
using detail::PhaseRuleOf;
using detail::TFrameRender;

const char* Depth(TPixelFormat format) {
  switch (format) {
    case pf8bit:
      return "8-bit";
    case pf16bit:
      return "16-bit";
    case pf32float:
      return "32-bit float";
    case pf1bit:
      break;
  }
  return "1-bit";
}

// `plate` names the picture asked for in the message.
void CheckBitmap(const TZonePlatePattern& p, const TIndexedBitmap& bitmap, TPixelFormat format,
                 const std::string& plate) {
  if (bitmap.Width() == p.Width && bitmap.Height() == p.Height && bitmap.PixelFormat() == format) {
    return;
  }
  throw EBitmapError("The bitmap (" + std::to_string(bitmap.Width()) + " x " +
                     std::to_string(bitmap.Height()) + ", " + Depth(bitmap.PixelFormat()) +
                     ") does not fit " + plate);
}

// The generator's state where the frame's draws begin; the generator moves past the frame's
// draws (one a pixel in the random formats), whatever the order the rows are rendered in.
uint64_t TakeDraws(const TZonePlatePattern& p, TRandomSource& random) {
  const uint64_t randomBase = random.State();
  if (p.OutputFormat == zfRandomHalfTone || p.OutputFormat == zfTwoToneAntiAliased) {
    random.SetState(TRandomSource::StateAfter(
        randomBase, static_cast<uint64_t>(p.Width) * static_cast<uint64_t>(p.Height)));
  }
  return randomBase;
}

// Renders a checked frame; `reported` tells whether the caller has sent row 0's report.
void RenderFrame(const TZonePlatePattern& p, TIndexedBitmap& bitmap, const TProgressHook& hook,
                 TRandomSource& random, const TRenderOptions& options, bool reported) {
  const uint64_t randomBase = TakeDraws(p, random);
  if (!reported && hook) hook(0);
  TFrameRender render(p, randomBase, options);
  render.SetBand(bitmap, 0, p.Height);
  detail::TProgress progress(hook, p.Height, render.TotalWork());
  render.Run(progress);
}

}  // namespace

void RenderPattern(const TZonePlatePattern& pattern, TIndexedBitmap& bitmap,
                   const TProgressHook& OnProgress, TRandomSource& random,
                   const TRenderOptions& options, int64_t frame) {
  const TZonePlatePattern p = FramePattern(pattern, frame);
  ValidatePattern(p);
  CheckBitmap(p, bitmap, PixelFormatOf(p),
              "a " + std::to_string(p.Width) + " x " + std::to_string(p.Height) + " " +
                  Depth(PixelFormatOf(p)) + " zone plate");
  CheckPhases(p, PhaseRuleOf(p));
  CheckFade(p, PhaseRuleOf(p));
  RenderFrame(p, bitmap, OnProgress, random, options, false);
}

void CheckPattern(const TZonePlatePattern& pattern, int64_t frame) {
  const TZonePlatePattern p = FramePattern(pattern, frame);
  ValidatePattern(p);
  CheckPhases(p, PhaseRuleOf(p));
  CheckFade(p, PhaseRuleOf(p));
}

namespace {

// A checked frame whose draws are taken and whose row 0 is reported.
struct TStartedFrame {
  TZonePlatePattern Pattern;
  uint64_t RandomBase;
};

TStartedFrame StartFrame(const TZonePlatePattern& pattern, int64_t frame, TRandomSource& random,
                         const TProgressHook& hook) {
  CheckPattern(pattern, frame);
  TStartedFrame started{FramePattern(pattern, frame), 0};
  started.RandomBase = TakeDraws(started.Pattern, random);
  if (hook) hook(0);
  return started;
}

}  // namespace

void RenderPatternBands(const TZonePlatePattern& pattern, const TBandSink& sink,
                        const TProgressHook& OnProgress, TRandomSource& random,
                        const TRenderOptions& options, int64_t frame) {
  const auto [p, randomBase] = StartFrame(pattern, frame, random, OnProgress);

  const TPixelFormat format = PixelFormatOf(p);
  const int64_t rowBytes = TIndexedBitmap::SignificantBytes(format, p.Width);
  const int64_t bandRows = std::clamp<int64_t>(options.BandBytes / 2 / rowBytes, 1, p.Height);
  // Two bands: the sink takes one while the next is rendered into the other.
  TIndexedBitmap bands[2];
  for (TIndexedBitmap& band : bands) {
    band.SetPixelFormat(format);
    band.SetWidth(p.Width);
    band.SetHeight(static_cast<int32_t>(bandRows));
  }
  // Each thread keeps lines of up to 17 bytes a pixel of a row; a very wide frame on a machine
  // with many cores takes fewer threads, so that their lines stay within ScratchBytes.
  constexpr int64_t ScratchBytes = int64_t{256} << 20;
  TRenderOptions bounded = options;
  bounded.Threads =
      static_cast<int>(std::min<int64_t>(detail::ThreadCount(options.Threads, bandRows),
                                         std::max<int64_t>(1, ScratchBytes / (17 * p.Width))));
  // Rows mirrored about the centre share their line only within a band, so a band's rows are
  // split finely enough to keep every thread busy.
  const int64_t rowsPerTask = std::clamp<int64_t>(bandRows / (4 * bounded.Threads), 1, 16);

  TFrameRender render(p, randomBase, bounded);
  // Each row weighs ProgressUnit: half for its rendering, half for the sink's work on it.
  constexpr int64_t ProgressUnit = 256;
  detail::TProgress progress(OnProgress, p.Height, p.Height * ProgressUnit);
  detail::TSinkThread sinkThread(sink, progress);
  for (int64_t first = 0, next = 0; first < p.Height; first += bandRows, next ^= 1) {
    const int64_t count = std::min(bandRows, p.Height - first);
    TIndexedBitmap& band = bands[next];
    render.SetBand(band, first, count, rowsPerTask);
    const int64_t share = count * ProgressUnit / 2;
    const double scale = static_cast<double>(share) / static_cast<double>(render.TotalWork());
    render.Run(progress, scale);
    progress.Credit(share - render.TotalWork(scale));
    progress.Deliver();
    // The band before this one is written by the time this returns, so its bitmap is free for
    // the band after.
    sinkThread.Put(band.ScanLine(0), first, count, band.BytesPerRow(),
                   count * ProgressUnit - share);
  }
  sinkThread.Finish();
  progress.Deliver();
}

void RenderPatternRows(const TZonePlatePattern& pattern, const TRowSink& sink,
                       const TProgressHook& OnProgress, TRandomSource& random,
                       const TRenderOptions& options, int64_t frame) {
  const auto [p, randomBase] = StartFrame(pattern, frame, random, OnProgress);
  TFrameRender render(p, randomBase, options);
  render.SetRowSink(sink);
  detail::TProgress progress(OnProgress, p.Height, render.TotalWork());
  render.Run(progress);
}

void RenderZonePlate(const TZonePlateSettings& settings, TIndexedBitmap& bitmap,
                     const TProgressHook& OnProgress, TRandomSource& random,
                     const TRenderOptions& options) {
  CheckOutputFormat(settings.OutputFormat);
  if (settings.Size <= 0) return;
  TZonePlatePattern p = PatternOf(settings);
  // The bitmap's pixel format decides between the 8-bit and the 1-bit renderings.
  if (bitmap.PixelFormat() == pf8bit) p.OutputFormat = zfGreyscale;
  CheckBitmap(p, bitmap, PixelFormatOf(p), "a zone plate of size " + std::to_string(settings.Size));
  if (OnProgress) OnProgress(0);
  if (bitmap.PixelFormat() == pf1bit) {
    std::memset(bitmap.ScanLine(0), 0, static_cast<size_t>(bitmap.SignificantBytes()));
  }
  CheckPhases(p, PhaseRuleOf(p));
  RenderFrame(p, bitmap, OnProgress, random, options, true);
}

void RenderZonePlate(const TZonePlateSettings& settings, TIndexedBitmap& bitmap,
                     const TProgressHook& OnProgress, const TRenderOptions& options) {
  RenderZonePlate(settings, bitmap, OnProgress, TheRandomSource(), options);
}

}  // namespace tessarin::synthesis
