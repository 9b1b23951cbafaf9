#include "frame_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

#include "pattern_math.h"
#include "row_mirror.h"
#include "sweep_phase.h"
#include "tessarin/synthesis/random_source.h"

namespace tessarin::synthesis::detail {

TFrameRender::TFrameRender(const TZonePlatePattern& p, uint64_t randomBase,
                           const TRenderOptions& options)
    : P_(p),
      Rule_(PhaseRuleOf(p)),
      W_(p.Width),
      H_(p.Height),
      RandomBase_(randomBase),
      Kernels_(SelectKernels(options.Isa)),
      RequestedThreads_(options.Threads),
      AntiAliased_(p.OutputFormat == zfTwoToneAntiAliased),
      Box_(p.Filter == ftBox),
      Sweep_(p.Sweep.has_value()),
      Kind_(KindOf(p)),
      Format_(PixelFormatOf(p)),
      PhaseLevels_(p, Format_),
      Struts_(p, Format_, Levels()),
      Clear_(p, Format_, Levels()) {
  const double step = AntiAliased_ ? 0.5 : 1.0;
  const int64_t samples = AntiAliased_ ? 2 * W_ : W_;
  // Float rows are computed whole: the mirror copies bytes and 16-bit words only.
  const TLineMirror mirror = Box_ || Sweep_ || Kind_ == TValueKind::Float32
                                 ? Unmirrored(samples)
                                 : MirrorOf(p.CentreX, 0, step, samples);
  Maker_ = {Kernels_, LineJob(), mirror, W_, AntiAliased_};
  const bool random = P_.OutputFormat == zfRandomHalfTone || AntiAliased_;
  Cost_ = RowCostOf(W_, RowBytes(), mirror.High - mirror.Low + 1, Box_, random);
  // A sweep's rows share no line.
  if (Sweep_) Cost_.LinesShared = false;
  if (Box_) MakeBoxFactors();
}

void TFrameRender::SetBand(TIndexedBitmap& target, int64_t first, int64_t count,
                           int64_t rowsPerTask) {
  Target_ = &target;
  First_ = first;
  Count_ = count;
  RowsPerTask_ = std::clamp<int64_t>(rowsPerTask, 1, MaxRowsPerTask);
  // Rows in order of their distance from the centre (of their sample pair when
  // anti-aliassed), so that rows sharing a line fall into one task.
  Order_.resize(static_cast<size_t>(count));
  std::iota(Order_.begin(), Order_.end(), first);
  SortByDistance();
}

void TFrameRender::SortByDistance() {
  const double shift = AntiAliased_ ? 0.25 : 0.0;
  std::stable_sort(Order_.begin(), Order_.end(), [&](int64_t a, int64_t b) {
    return std::fabs(static_cast<double>(a) + shift - P_.CentreY) <
           std::fabs(static_cast<double>(b) + shift - P_.CentreY);
  });
}

void TFrameRender::SetRowSink(const TRowSink& sink) {
  RowSink_ = &sink;
  Target_ = nullptr;
  First_ = 0;
  Count_ = H_;
  RowsPerTask_ = MaxRowsPerTask;
  Order_.resize(static_cast<size_t>(H_));
  std::iota(Order_.begin(), Order_.end(), 0);
  SortByDistance();
}

int64_t TFrameRender::Tasks() const {
  return (Count_ + RowsPerTask_ - 1) / RowsPerTask_;
}

void TFrameRender::Run(TProgress& progress, double scale) {
  const int threads = ThreadCount(RequestedThreads_, Tasks());
  while (Scratch_.size() < static_cast<size_t>(threads)) {
    Scratch_.emplace_back(W_, RowSink_ ? Stride() : 0);
  }
  // A grey row kept from an earlier band may lie in a bitmap that is being rendered again.
  for (TScratch& s : Scratch_) s.Lines.ForgetGreyRow();
  RunTasks(Tasks(), threads, progress, [&](int64_t task, int thread) {
    RenderTask(Scratch_[static_cast<size_t>(thread)], task);
    return Scaled(TaskWork(task), scale);
  });
}

int64_t TFrameRender::TotalWork(double scale) const {
  int64_t total = 0;
  for (int64_t task = 0; task < Tasks(); ++task) total += Scaled(TaskWork(task), scale);
  return total;
}

TFrameRender::TScratch::TScratch(int64_t width, int64_t rowBytes)
    : Lines(width),
      Draws(static_cast<size_t>(width + KernelSlack)),
      Row(static_cast<size_t>(rowBytes > 0 ? rowBytes + KernelSlack : 0)) {}

TValueKind TFrameRender::KindOf(const TZonePlatePattern& p) {
  switch (p.OutputFormat) {
    case zfTwoTonePure:
      return TValueKind::SignBit;
    case zfTwoToneAntiAliased:
      return TValueKind::SineCode;
    default:
      if (p.Depth == 32) return TValueKind::Float32;
      return p.Depth > 8 ? TValueKind::Level16 : TValueKind::Level8;
  }
}

double TFrameRender::RowTerm(double v) const {
  const double dv = v - P_.CentreY;
  return dv * dv;
}

// The row terms whose lines row y needs: one, or two for the anti-aliassed samples.
int TFrameRender::RowTerms(int64_t y, double terms[2]) const {
  terms[0] = RowTerm(static_cast<double>(y));
  if (!AntiAliased_) return 1;
  terms[1] = RowTerm(static_cast<double>(y) + 0.5);
  return 2;
}

int64_t TFrameRender::RowBytes() const {
  return TIndexedBitmap::SignificantBytes(Format_, W_);
}

// A row of a bitmap of the frame's format, padding included.
int64_t TFrameRender::Stride() const {
  return (RowBytes() + 3) / 4 * 4;
}

int64_t TFrameRender::TaskWork(int64_t task) const {
  std::array<double, 2 * MaxRowsPerTask> terms{};
  const int termsPerRow = AntiAliased_ ? 2 : 1;
  const int64_t first = task * RowsPerTask_;
  const int64_t end = std::min(Count_, first + RowsPerTask_);
  for (int64_t i = first; i < end; ++i) {
    RowTerms(Order_[static_cast<size_t>(i)], terms.data() + termsPerRow * (i - first));
  }
  return detail::TaskWork(Cost_, terms.data(), end - first, termsPerRow);
}

// The samples of a row, every whole pixel or every half pixel for the anti-aliassed format,
// from column 0; each line sets its row term.
TLineJob TFrameRender::LineJob() const {
  return {Kind_,
          Levels(),
          Rule_.Divisor,
          Reciprocal(Rule_.Divisor),
          Rule_.Offset,
          Rule_.Fade,
          Rule_.Physical,
          0,
          0,
          AntiAliased_ ? 0.5 : 1.0,
          P_.CentreX,
          AntiAliased_ ? 2 * W_ : W_,
          nullptr};
}

TLevelRule TFrameRender::Levels() const {
  const TLevelMap map = LevelMapOf(P_);
  return {map.Scale, map.Mid};
}

uint64_t TFrameRender::RowState(int64_t y) const {
  return TRandomSource::StateAfter(RandomBase_,
                                   static_cast<uint64_t>(y) * static_cast<uint64_t>(W_));
}

void TFrameRender::RenderTask(TScratch& s, int64_t task) {
  const int64_t end = std::min(Count_, (task + 1) * RowsPerTask_);
  for (int64_t i = task * RowsPerTask_; i < end; ++i) {
    RenderRow(s, Order_[static_cast<size_t>(i)]);
  }
}

void TFrameRender::RenderRow(TScratch& s, int64_t y) {
  if (Target_ != nullptr) {
    uint8_t* row = Target_->ScanLine(static_cast<int32_t>(y - First_));
    FillRow(s, y, row);
    PhaseLevels_.Apply(y, row);
    Struts_.Apply(y, row);
    Clear_.Apply(y, row);
    return;
  }
  FillRow(s, y, s.Row.data());
  PhaseLevels_.Apply(y, s.Row.data());
  Struts_.Apply(y, s.Row.data());
  Clear_.Apply(y, s.Row.data());
  (*RowSink_)(y, s.Row.data());
}

void TFrameRender::FillRow(TScratch& s, int64_t y, uint8_t* row) {
  if (Sweep_ && !Box_) {
    SweepRow(s, y, row);
    return;
  }
  if (Box_) {
    BoxRow(s, y, row);
    return;
  }
  if (P_.OutputFormat == zfGreyscale) {
    s.Lines.GreyRow(Maker_, RowTerm(static_cast<double>(y)), row, RowBytes());
    return;
  }
  double terms[2] = {};
  RowTerms(y, terms);
  const uint8_t* line = s.Lines.Line(Maker_, terms[0]);
  uint8_t* draws = s.Draws.data();
  switch (P_.OutputFormat) {
    case zfGreyscale:  // the grey row's
    case zfTwoTonePure:
      Kernels_.PureRow(line, W_, row);
      return;
    case zfRandomHalfTone:
      Kernels_.DrawRow(RowState(y), W_, draws);
      Kernels_.HalfToneRow(line, draws, W_, row);
      return;
    case zfTwoToneAntiAliased: {
      const uint8_t* upper = line;
      const uint8_t* lower = s.Lines.Line(Maker_, terms[1], upper);
      Kernels_.AntiAliasedRow(upper, lower, RowState(y), W_, draws, row);
      return;
    }
  }
}

// The column factors exp(i Phase pi) x mean of exp(i a t^2) over each column's unit interval,
// and the row factors likewise without the phase.
void TFrameRender::MakeBoxFactors() {
  if (Sweep_) {
    MakeSweepBoxFactors();
    return;
  }
  const double a = BoxScale(Rule_.Divisor);
  const std::complex<double> turn = PhaseTurn(Rule_.Offset);
  ColumnRe_.assign(static_cast<size_t>(W_ + KernelSlack), 0.0);
  ColumnIm_.assign(static_cast<size_t>(W_ + KernelSlack), 0.0);
  for (int64_t x = 0; x < W_; ++x) {
    const std::complex<double> column =
        turn * UnitIntervalMean(a, static_cast<double>(x) - P_.CentreX);
    ColumnRe_[static_cast<size_t>(x)] = column.real();
    ColumnIm_[static_cast<size_t>(x)] = column.imag();
  }
  Rows_.resize(static_cast<size_t>(H_));
  for (int64_t y = 0; y < H_; ++y) {
    Rows_[static_cast<size_t>(y)] = UnitIntervalMean(a, static_cast<double>(y) - P_.CentreY);
  }
}

namespace {

// exp(i 2 pi (a + b d + c d^2 / 2)) x the mean of exp(i 2 pi (b u + c (d + u)^2 / 2 - c d^2 / 2))
// over u in [-1/2, 1/2]: the mean of exp(i 2 pi phase) over the unit interval about d, for a
// phase a + b x + c x^2 / 2 in x. The phase at d is summed in long double so that the fraction
// of a cycle stays exact to about 1e-14 for the phases a sweep allows.
std::complex<double> IntervalFactor(long double a, double b, double c, double d) {
  using L = long double;
  const L cycles = a + L{b} * d + L{c} / 2 * (L{d} * d);
  const auto fraction = static_cast<double>(cycles - std::floor(cycles));
  return PhaseTurn(2 * std::numbers::pi * fraction) * SweepIntervalMean(b + c * d, c);
}

}  // namespace

// With no cross term the sweep's phase at frame t parts into a column's
// (kx + kxt t) x + kx2 x^2 / 2 with the frame's constant k0 + kt t + kt2 t^2 / 2, and a row's
// (ky + kyt t) y + ky2 y^2 / 2, so the mean over a pixel's square is the product of their
// means over its two unit intervals.
void TFrameRender::MakeSweepBoxFactors() {
  using L = long double;
  const TSweep& sweep = *P_.Sweep;
  const L t = sweep.Time;
  const L constant = L{sweep.K0} + L{sweep.Kt} * t + L{sweep.Kt2} / 2 * (t * t);
  const double bx = sweep.Kx + sweep.Kxt * sweep.Time;
  const double by = sweep.Ky + sweep.Kyt * sweep.Time;
  ColumnRe_.assign(static_cast<size_t>(W_ + KernelSlack), 0.0);
  ColumnIm_.assign(static_cast<size_t>(W_ + KernelSlack), 0.0);
  for (int64_t x = 0; x < W_; ++x) {
    const std::complex<double> column =
        IntervalFactor(constant, bx, sweep.Kx2, static_cast<double>(x) - P_.CentreX);
    ColumnRe_[static_cast<size_t>(x)] = column.real();
    ColumnIm_[static_cast<size_t>(x)] = column.imag();
  }
  Rows_.resize(static_cast<size_t>(H_));
  for (int64_t y = 0; y < H_; ++y) {
    Rows_[static_cast<size_t>(y)] =
        IntervalFactor(0, by, sweep.Ky2, static_cast<double>(y) - P_.CentreY);
  }
}

void TFrameRender::BoxRow(TScratch& s, int64_t y, uint8_t* row) const {
  const std::complex<double> factor = Rows_[static_cast<size_t>(y)];
  uint8_t* values = s.Lines.Room();
  const TBoxJob job{Kind_,
                    Levels(),
                    Rule_.Fade,
                    ColumnRe_.data(),
                    ColumnIm_.data(),
                    factor.real(),
                    factor.imag(),
                    RowTerm(static_cast<double>(y)),
                    P_.CentreX,
                    W_,
                    values};
  Kernels_.Box(job);
  std::memcpy(row, values, static_cast<size_t>(RowBytes()));
}

// The samples of row position v: every whole pixel, or every half pixel anti-aliassed.
TSweepJob TFrameRender::SweepJob(TValueKind kind, double v, void* out) const {
  const bool fade = Rule_.Fade.On;
  const double step = AntiAliased_ ? 0.5 : 1.0;
  const int64_t count = AntiAliased_ ? 2 * W_ : W_;
  return {kind,
          Levels(),
          SweepRowOf(*P_.Sweep, v - P_.CentreY),
          SweepCyclesOf(*P_.Sweep, v - P_.CentreY, 0, step, P_.CentreX, count),
          fade,
          P_.Fade,
          P_.Fade / 10,
          0,
          step,
          P_.CentreX,
          count,
          out};
}

void TFrameRender::SweepRow(TScratch& s, int64_t y, uint8_t* row) const {
  const auto v = static_cast<double>(y);
  uint8_t* line = s.Lines.Room();
  uint8_t* draws = s.Draws.data();
  switch (P_.OutputFormat) {
    case zfGreyscale:
      Kernels_.Sweep(SweepJob(Kind_, v, line));
      std::memcpy(row, line, static_cast<size_t>(RowBytes()));
      return;
    case zfTwoTonePure:
      Kernels_.Sweep(SweepJob(TValueKind::SignBit, v, line));
      Kernels_.PureRow(line, W_, row);
      return;
    case zfRandomHalfTone:
      Kernels_.Sweep(SweepJob(TValueKind::Level8, v, line));
      Kernels_.DrawRow(RowState(y), W_, draws);
      Kernels_.HalfToneRow(line, draws, W_, row);
      return;
    case zfTwoToneAntiAliased: {
      // Each pixel's two samples along the row, summed, for its upper and its lower half.
      const auto width = static_cast<size_t>(W_ + KernelSlack);
      if (s.Sums.size() < 2 * width) s.Sums.resize(2 * width);
      uint8_t* upper = s.Sums.data();
      uint8_t* lower = upper + width;
      Kernels_.Sweep(SweepJob(TValueKind::SineCode, v, line));
      Kernels_.PairSums(line, W_, upper);
      Kernels_.Sweep(SweepJob(TValueKind::SineCode, v + 0.5, line));
      Kernels_.PairSums(line, W_, lower);
      Kernels_.AntiAliasedRow(upper, lower, RowState(y), W_, draws, row);
      return;
    }
  }
}

}  // namespace tessarin::synthesis::detail
