#pragma once

#include <cstdint>
#include <functional>

#include "tessarin/synthesis/indexed_bitmap.h"
#include "tessarin/synthesis/pattern.h"
#include "tessarin/synthesis/random_source.h"
#include "tessarin/synthesis/settings.h"

namespace tessarin::synthesis {

// Receives the percentage of rows done, y * 100 / Height, for every row y that is a multiple
// of 8, in order, on the thread that called the render, each once that share of the work is
// done.
using TProgressHook = std::function<void(int32_t)>;

// Which vector unit evaluates the sines and cosines. Auto takes the widest the processor
// has; a wider choice than it has falls back to the widest it has.
enum class TTrigIsa { Auto, Scalar, Avx2, Avx512 };

struct TRenderOptions {
  int Threads = 0;  // 0: one per processor core
  TTrigIsa Isa = TTrigIsa::Auto;
  // RenderPatternBands only: the most bytes a band of rows takes (at least one row is taken).
  int64_t BandBytes = int64_t{32} << 20;
};

// Renders the zone plate of the dialog's settings into `bitmap`, which must be Size x Size
// with its palette set. The bitmap's pixel format decides: pf8bit takes the greyscale
// rendering whatever OutputFormat says; pf1bit takes the 1-bit rendering that OutputFormat
// names, which must not be zfGreyscale. The random formats take one draw of `random` per pixel
// in raster order, whatever the number of threads. A Size of 0 or less renders nothing.
//
// Raises ESettingsError for an OutputFormat that is no TOutputFormat value, and EBitmapError
// for a bitmap that does not fit, before anything is written or reported. Otherwise OnProgress
// has 0, row 0's significant bytes are cleared in pf1bit, and then EZeroDivide (a cycle period
// of 0) or EInvalidOp (a phase that is not a number, or 2^53 or more in magnitude, at any sample
// of the picture) may leave the render with nothing further written and no draw taken.
void RenderZonePlate(const TZonePlateSettings& settings, TIndexedBitmap& bitmap,
                     const TProgressHook& OnProgress, TRandomSource& random,
                     const TRenderOptions& options = {});

// The same, drawing from the run's single generator.
void RenderZonePlate(const TZonePlateSettings& settings, TIndexedBitmap& bitmap,
                     const TProgressHook& OnProgress, const TRenderOptions& options = {});

// Renders frame `frame` of `pattern` (its phase advanced by frame x PhaseStep) into `bitmap`,
// which must be Width x Height in PixelFormatOf(pattern); PrepareBitmap makes one. Rows are
// 1 bit a pixel (leftmost pixel in the top bit, 1 = white), 8 bits, or 16 bits (host-order
// uint16). The random formats take one draw of `random` per pixel in raster order, so the
// frames of a moving plate rendered in turn from one generator continue its sequence.
//
// Every check comes before anything is written or reported: ESettingsError for an unknown
// OutputFormat and EPatternError for the rest of ValidatePattern,
// EBitmapError (a bitmap that does not fit), EZeroDivide (a cycle period of 0), EInvalidOp (a
// phase that is not a number, or 2^53 or more in magnitude, at any sample of the frame).
void RenderPattern(const TZonePlatePattern& pattern, TIndexedBitmap& bitmap,
                   const TProgressHook& OnProgress, TRandomSource& random,
                   const TRenderOptions& options = {}, int64_t frame = 0);

// Receives row `y` of a frame, laid out as RenderPattern's (the bytes beyond its significant
// ones are undefined), on the worker thread that rendered it. Rows come each once, in no
// particular order, and from several threads at once; the row is valid only during the call.
using TRowSink = std::function<void(int64_t y, const uint8_t* row)>;

// The same picture as RenderPattern, each row handed to `sink` as soon as it is rendered, on
// the thread that rendered it: a file whose rows have fixed places can be written by every
// thread at once, in the memory of a few rows a thread. The same checks come first, and the
// same progress reports; the random formats take the draws of raster order. An exception from
// the sink stops the render (rows already begun may still reach the sink) and is raised here.
void RenderPatternRows(const TZonePlatePattern& pattern, const TRowSink& sink,
                       const TProgressHook& OnProgress, TRandomSource& random,
                       const TRenderOptions& options = {}, int64_t frame = 0);

// Raises what RenderPattern and RenderPatternBands raise for frame `frame` of `pattern` before
// anything is written (the bitmap's fit aside), without rendering.
void CheckPattern(const TZonePlatePattern& pattern, int64_t frame = 0);

// Receives `count` rows of a frame from row `first` on, each `stride` bytes after the one
// before, laid out as RenderPattern's. The rows are valid only during the call.
using TBandSink =
    std::function<void(const uint8_t* rows, int64_t first, int64_t count, int64_t stride)>;

// The same picture as RenderPattern, handed to `sink` band by band from the top row down. The
// sink is called on a thread of its own, one band at a time and in order, while the next band
// is rendered. Memory stays within two bands of at most options.BandBytes together (at least a
// row each) and each thread's lines, whatever the frame's size. The same checks come first;
// OnProgress (on the calling thread) weighs each band's rendering and its sink's work alike.
// An exception from the sink ends the render and is raised again here; the generator has then
// moved past the frame.
void RenderPatternBands(const TZonePlatePattern& pattern, const TBandSink& sink,
                        const TProgressHook& OnProgress, TRandomSource& random,
                        const TRenderOptions& options = {}, int64_t frame = 0);

}  // namespace tessarin::synthesis
