#pragma once

// The rendering of a checked frame. The rule it follows is stated, pixel by pixel and without
// any of the shortcuts below, by the plain reference loop of the tests
// (tests/reference_renderer.cpp); every picture here equals that loop's except where a value
// lies within a few ulps of a decision boundary, where two correct cosines may disagree.
//
// The shortcuts: a sample's value depends only on (u - X)^2 and (v - Y)^2. Along a row, the
// samples at u and 2X - u take bit-identical values when 2X is a whole number of sample
// steps, so each such line is computed for one side of the centre and mirrored (row_mirror.h);
// rows with the same (v - Y)^2 (rows y and 2Y - y) share their line, computed once
// (line_cache.h). Lines are evaluated by a vector unit (kernels.cpp). Rows are spread over
// worker threads in order of their distance from the centre, so that mirror rows meet in one
// task; the random formats jump the generator to each row's first pixel, so every pixel takes
// the same draw as in a raster-order loop. A box-filtered pixel is the product of a column
// factor and a row factor (one-dimensional Fresnel integrals, pattern_math.cpp), so the frame
// needs only Width + Height of them. A sweep's samples share nothing: each row is computed
// whole (SweepRow), from its own quadratic in x (sweep_phase.h), in fixed point.
#include <complex>
#include <cstdint>
#include <vector>

#include "band_scheduler.h"
#include "clear_polygons.h"
#include "kernels.h"
#include "line_cache.h"
#include "phase_levels.h"
#include "phase_rule.h"
#include "render_cost.h"
#include "strut_mask.h"
#include "sweep_phase.h"
#include "tessarin/synthesis/indexed_bitmap.h"
#include "tessarin/synthesis/pattern.h"
#include "tessarin/synthesis/renderer.h"

namespace tessarin::synthesis::detail {

class TFrameRender {
 public:
  // `randomBase`: the generator's state where the frame's draws begin.
  TFrameRender(const TZonePlatePattern& p, uint64_t randomBase, const TRenderOptions& options);

  // The next rows to render: rows first .. first + count - 1 of the frame, into rows 0 ..
  // count - 1 of `target`. `rowsPerTask` rows make a task; fewer than 16 spread a thin band
  // over the threads.
  void SetBand(TIndexedBitmap& target, int64_t first, int64_t count,
               int64_t rowsPerTask = MaxRowsPerTask);

  // Every row of the frame, each handed to `sink` on the thread that rendered it, from a row
  // buffer of that thread's.
  void SetRowSink(const TRowSink& sink);

  // Renders the band; each task reports its work times `scale`, rounded down.
  void Run(TProgress& progress, double scale = 1);

  // The work of the band, in the units that each task reports.
  int64_t TotalWork(double scale = 1) const;

 private:
  static constexpr int64_t MaxRowsPerTask = 16;

  // A thread's own memory, kept from band to band: its lines are the largest buffers after
  // the band's.
  struct TScratch {
    TScratch(int64_t width, int64_t rowBytes);
    TLineCache Lines;
    std::vector<uint8_t> Draws;
    std::vector<uint8_t> Row;   // the row handed to a row sink
    std::vector<uint8_t> Sums;  // a sweep's anti-aliassed pair sums, upper and lower
  };

  static TValueKind KindOf(const TZonePlatePattern& p);
  void SortByDistance();
  int64_t Tasks() const;
  double RowTerm(double v) const;
  int RowTerms(int64_t y, double terms[2]) const;
  int64_t RowBytes() const;
  int64_t Stride() const;
  int64_t TaskWork(int64_t task) const;
  TLineJob LineJob() const;
  TLevelRule Levels() const;
  uint64_t RowState(int64_t y) const;
  void RenderTask(TScratch& s, int64_t task);
  void RenderRow(TScratch& s, int64_t y);
  void FillRow(TScratch& s, int64_t y, uint8_t* row);
  void MakeBoxFactors();
  void MakeSweepBoxFactors();
  void BoxRow(TScratch& s, int64_t y, uint8_t* row) const;
  TSweepJob SweepJob(TValueKind kind, double v, void* out) const;
  void SweepRow(TScratch& s, int64_t y, uint8_t* row) const;

  const TZonePlatePattern P_;
  const TPhaseRule Rule_;
  const int64_t W_;
  const int64_t H_;
  const uint64_t RandomBase_;
  const TKernels Kernels_;
  const int RequestedThreads_;
  const bool AntiAliased_;
  const bool Box_;
  const bool Sweep_;
  const TValueKind Kind_;
  const TPixelFormat Format_;
  TLineMaker Maker_;
  TPhaseLevels PhaseLevels_;
  TStrutMask Struts_;
  TClearPolygons Clear_;
  TRowCost Cost_;
  TIndexedBitmap* Target_ = nullptr;
  const TRowSink* RowSink_ = nullptr;
  int64_t First_ = 0;
  int64_t Count_ = 0;
  int64_t RowsPerTask_ = MaxRowsPerTask;
  std::vector<int64_t> Order_;
  std::vector<TScratch> Scratch_;
  std::vector<double> ColumnRe_, ColumnIm_;
  std::vector<std::complex<double>> Rows_;
};

}  // namespace tessarin::synthesis::detail
