// The zone plate renderer. The rule it follows is stated, pixel by pixel and without any of
// the shortcuts below, by the plain reference loop of the tests (tests/reference_renderer.cpp);
// every picture here equals that loop's except where a value lies within a few ulps of a
// decision boundary, where two correct cosines may disagree.
//
// The shortcuts: a sample's value depends only on (u - X)^2 and (v - Y)^2. Along a row, the
// samples at u and 2X - u take bit-identical values when 2X is a whole number of sample
// steps, so each such line is computed for one side of the centre and mirrored; rows with the
// same (v - Y)^2 (rows y and 2Y - y) share their line, computed once. Lines are evaluated by a
// vector unit (kernels.cpp). Rows are spread over worker threads in order of their distance
// from the centre, so that mirror rows meet in one task; the random formats jump the generator
// to each row's first pixel, so every pixel takes the same draw as in a raster-order loop.
// A box-filtered pixel is the product of a column factor and a row factor (one-dimensional
// Fresnel integrals, pattern_math.cpp), so the frame needs only Width + Height of them.
#include "tessarin/synthesis/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "band_scheduler.h"
#include "kernels.h"
#include "pattern_math.h"
#include "row_mirror.h"
#include "tessarin/synthesis/errors.h"

namespace tessarin::synthesis {
namespace {

using detail::BoxScale;
using detail::ExactPhase;
using detail::PhaseTurn;
using detail::TFadeRule;
using detail::TLineMirror;
using detail::TPhysicalRule;
using detail::TValueKind;
using detail::UnitIntervalMean;
using detail::ZonePlatePhase;

constexpr double MaxUsablePhase = 9007199254740992.0;  // 2^53

std::string Describe(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// Everything a frame's samples share.
struct TRule {
  double Divisor = 0;  // (ReferenceLength x CyclePeriod) x 0.5
  double Offset = 0;   // Phase x pi
  TFadeRule Fade;
  TPhysicalRule Physical;
};

// A physical plate in the pixel units of the samples. The paraxial phase pi rho^2 / (lambda f)
// is the cycle period's rule with the divisor lambda f / pitch^2.
void SetPhysical(const TZonePlatePattern& p, TRule& rule) {
  const TPhysicalScale& s = *p.Physical;
  if (s.Paraxial) {
    rule.Divisor = (s.Wavelength * s.FocalLength) / (s.Pitch * s.Pitch);
  } else {
    rule.Physical.Exact = true;
    rule.Physical.Pitch2 = s.Pitch * s.Pitch;
    rule.Physical.K = 2 * std::numbers::pi / s.Wavelength;
    rule.Physical.F = s.FocalLength;
    rule.Physical.F2 = s.FocalLength * s.FocalLength;
  }
  if (s.ApertureRadius) {
    rule.Physical.Clipped = true;
    const double radius = *s.ApertureRadius / s.Pitch;
    rule.Physical.Aperture2 = radius * radius;
    // Opaque outside: a negative sine gives 0 in the two-tone formats; a value of 0 gives
    // mid-grey; -128/127 gives level 0, which the half-tone never sets (its levels are 1 to 255).
    switch (p.OutputFormat) {
      case zfGreyscale:
        rule.Physical.Outside = 0;
        break;
      case zfRandomHalfTone:
        rule.Physical.Outside = -128.0 / 127.0;
        break;
      default:
        rule.Physical.Outside = -1;
        break;
    }
  }
}

// The phase of a sample at squared distance r2, as the kernels form it.
double SamplePhase(const TRule& rule, double r2) {
  if (rule.Physical.Exact) {
    return ExactPhase(r2, rule.Physical.Pitch2, rule.Physical.K, rule.Physical.F, rule.Physical.F2,
                      [](double v) { return std::sqrt(v); }) +
           rule.Offset;
  }
  return ZonePlatePhase(r2, rule.Divisor, rule.Offset);
}

TRule RuleOf(const TZonePlatePattern& p) {
  TRule rule;
  rule.Divisor =
      (static_cast<double>(p.ReferenceLength()) * static_cast<double>(p.CyclePeriod)) * 0.5;
  rule.Offset = p.Phase * std::numbers::pi;
  if (p.Fade != 0) {
    // The radius where the local frequency 2r / (S x |P|) reaches Fade cycles a pixel; a
    // negative period draws the same rings as its magnitude, so it fades alike.
    rule.Fade.On = true;
    rule.Fade.Radius = p.Fade * static_cast<double>(p.ReferenceLength()) *
                       std::fabs(static_cast<double>(p.CyclePeriod)) / 2;
    rule.Fade.Tenth = rule.Fade.Radius / 10;
  }
  if (p.Physical) SetPhysical(p, rule);
  return rule;
}

// Where a frame's samples lie along one axis: at i + offset for pixel column (or row) i < Count
// and each sub-sample offset.
struct TAxisSamples {
  double Centre;
  int64_t Count;
  double LastOffset;  // the sub-samples lie at offsets 0 .. LastOffset in steps of 0.5
  double Reach;       // how far around a sample the value looks: 0.5 for the box filter
};

// The least and greatest squared distance from the centre of any sample along an axis, each
// difference rounded and squared as the kernels do.
std::pair<double, double> SquaredRange(const TAxisSamples& a) {
  const double lo = -a.Reach;
  const double hi = static_cast<double>(a.Count - 1) + a.LastOffset + a.Reach;
  const double far = std::max((lo - a.Centre) * (lo - a.Centre), (hi - a.Centre) * (hi - a.Centre));
  // Positions lie on a grid of half pixels (whole pixels without sub-samples or reach).
  const double step = a.LastOffset > 0 || a.Reach > 0 ? 0.5 : 1.0;
  const double nearest = std::clamp(std::round((a.Centre - lo) / step), 0.0, (hi - lo) / step);
  double near = far;
  for (const double k : {nearest - 1, nearest, nearest + 1}) {
    if (k < 0 || k > (hi - lo) / step) continue;
    const double d = lo + k * step - a.Centre;
    near = std::min(near, d * d);
  }
  return {near, far};
}

// The failures of a render, checked before anything is written: they depend only on the
// divisor and on the extreme phases, which lie at the extreme squared distances.
void CheckPhases(const TZonePlatePattern& p, const TRule& rule) {
  const double offset = p.OutputFormat == zfTwoToneAntiAliased ? 0.5 : 0.0;
  const double reach = p.Filter == ftBox ? 0.5 : 0.0;
  const auto [nearU, farU] = SquaredRange({p.CentreX, p.Width, offset, reach});
  const auto [nearV, farV] = SquaredRange({p.CentreY, p.Height, offset, reach});
  double farthest = farU + farV;
  if (p.Physical) {
    // Samples beyond the aperture take no phase.
    if (rule.Physical.Clipped) farthest = std::min(farthest, rule.Physical.Aperture2);
    for (const double r2 : {farthest, nearU + nearV}) {
      const double phase = SamplePhase(rule, r2);
      if (std::isnan(phase)) {
        throw EInvalidOp("Invalid floating point operation: the plate gives no phase");
      }
      if (std::fabs(phase) >= MaxUsablePhase) {
        throw EInvalidOp("Invalid floating point operation: the plate gives a sample a phase of " +
                         Describe(phase, 3) + ", beyond the range of sine and cosine");
      }
    }
    return;
  }
  if (rule.Divisor == 0.0) {
    // The error of the first sample, that of pixel (0, 0): 0 / 0 where it is the centre.
    if (p.CentreX * p.CentreX + p.CentreY * p.CentreY == 0.0) {
      throw EInvalidOp(std::string("Invalid floating point operation: the phase of ") +
                       (p.Width == 1 && p.Height == 1 ? "the only pixel" : "the centre pixel") +
                       " is 0 / 0 because the cycle period is 0");
    }
    throw EZeroDivide("Floating point division by zero: the cycle period is 0");
  }
  const std::string period = Describe(static_cast<double>(p.CyclePeriod), 9);
  for (const double r2 : {farthest, nearU + nearV}) {
    const double phase = ZonePlatePhase(r2, rule.Divisor, rule.Offset);
    if (std::isnan(phase)) {
      throw EInvalidOp("Invalid floating point operation: the cycle period " + period +
                       " gives no phase");
    }
    if (std::fabs(phase) >= MaxUsablePhase) {
      throw EInvalidOp("Invalid floating point operation: the cycle period " + period +
                       " gives a sample a phase of " + Describe(phase, 3) +
                       ", beyond the range of sine and cosine");
    }
  }
}

// The fade's radius must be a finite length whose tenth is not 0, else its gain is no number.
void CheckFade(const TZonePlatePattern& p, const TRule& rule) {
  if (rule.Fade.On && !(std::isfinite(rule.Fade.Radius) && rule.Fade.Tenth > 0)) {
    throw EPatternError("The fade needs a finite cycle period: with " +
                        Describe(static_cast<double>(p.CyclePeriod), 9) + " its radius is " +
                        Describe(rule.Fade.Radius, 3) + " pixels");
  }
}

const char* Depth(TPixelFormat format) {
  return format == pf8bit ? "8-bit" : format == pf16bit ? "16-bit" : "1-bit";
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

// Vector kernels write whole vectors: scratch lines have room beyond their last value.
constexpr int64_t Slack = 32;

// One line of values, computed for one side of its mirror and spread over `out`.
template <typename T>
void FillLine(const detail::TKernels& kernels, detail::TLineJob job, const TLineMirror& m,
              T* scratch, T* out) {
  const int64_t count = job.Count;
  job.First += static_cast<double>(m.Low) * job.Step;
  job.Count = m.High - m.Low + 1;
  job.Out = scratch;
  kernels.Line(job);
  if (!m.On) {
    std::memcpy(out, scratch, static_cast<size_t>(count) * sizeof(T));
    return;
  }
  const int64_t pivot = detail::MirrorPivot(m, count);
  if (pivot < count) {
    std::memcpy(out + pivot, scratch + (pivot - m.Low),
                static_cast<size_t>(count - pivot) * sizeof(T));
  }
  // Sample i < pivot takes sample K - i.
  const T* last = scratch + (m.K - m.Low);
  if constexpr (sizeof(T) == 1) {
    kernels.ReverseBytes(last, pivot, out);
  } else {
    kernels.ReverseWords(last, pivot, out);
  }
}

// Relative costs for the progress reports: a computed sample against a written byte (which
// includes the first touch of the bitmap's memory).
constexpr int64_t SampleCost = 6;
constexpr int64_t ByteCost = 1;
constexpr int64_t DrawCost = 3;

class TFrameRender {
 public:
  TFrameRender(const TZonePlatePattern& p, uint64_t randomBase, const TRenderOptions& options)
      : P_(p),
        Rule_(RuleOf(p)),
        W_(p.Width),
        H_(p.Height),
        RandomBase_(randomBase),
        Kernels_(detail::SelectKernels(options.Isa)),
        RequestedThreads_(options.Threads),
        AntiAliased_(p.OutputFormat == zfTwoToneAntiAliased),
        Box_(p.Filter == ftBox),
        Kind_(KindOf(p)),
        Format_(PixelFormatOf(p)) {
    const double step = AntiAliased_ ? 0.5 : 1.0;
    const int64_t samples = AntiAliased_ ? 2 * W_ : W_;
    Mirror_ = Box_ ? detail::Unmirrored(W_) : detail::MirrorOf(p.CentreX, 0, step, samples);
    if (Box_) MakeBoxFactors();
  }

  // The next rows to render: rows first .. first + count - 1 of the frame, into rows 0 ..
  // count - 1 of `target`. `rowsPerTask` rows make a task; fewer than 16 spread a thin band
  // over the threads.
  void SetBand(TIndexedBitmap& target, int64_t first, int64_t count,
               int64_t rowsPerTask = MaxRowsPerTask) {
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

  void SortByDistance() {
    const double shift = AntiAliased_ ? 0.25 : 0.0;
    std::stable_sort(Order_.begin(), Order_.end(), [&](int64_t a, int64_t b) {
      return std::fabs(static_cast<double>(a) + shift - P_.CentreY) <
             std::fabs(static_cast<double>(b) + shift - P_.CentreY);
    });
  }

  // Every row of the frame, each handed to `sink` on the thread that rendered it, from a row
  // buffer of that thread's.
  void SetRowSink(const TRowSink& sink) {
    RowSink_ = &sink;
    Target_ = nullptr;
    First_ = 0;
    Count_ = H_;
    RowsPerTask_ = MaxRowsPerTask;
    Order_.resize(static_cast<size_t>(H_));
    std::iota(Order_.begin(), Order_.end(), 0);
    SortByDistance();
  }

  int64_t Tasks() const { return (Count_ + RowsPerTask_ - 1) / RowsPerTask_; }

  // Renders the band; each task reports its work times `scale`, rounded down.
  void Run(detail::TProgress& progress, double scale = 1) {
    const int threads = detail::ThreadCount(RequestedThreads_, Tasks());
    // Kept from band to band: a thread's lines are the largest buffers after the band's.
    while (Scratch_.size() < static_cast<size_t>(threads)) {
      Scratch_.emplace_back(W_, RowSink_ ? Stride() : 0);
    }
    // A grey row kept from an earlier band may lie in a bitmap that is being rendered again.
    for (TScratch& s : Scratch_) s.GreyRow = nullptr;
    detail::RunTasks(Tasks(), threads, progress, [&](int64_t task, int thread) {
      RenderTask(Scratch_[static_cast<size_t>(thread)], task);
      return Scaled(TaskWork(task), scale);
    });
  }

  // The work of the band, in the units that each task reports.
  int64_t TotalWork(double scale = 1) const {
    int64_t total = 0;
    for (int64_t task = 0; task < Tasks(); ++task) total += Scaled(TaskWork(task), scale);
    return total;
  }

 private:
  static constexpr int CacheSlots = 4;
  static constexpr int64_t MaxRowsPerTask = 16;

  static int64_t Scaled(int64_t work, double scale) {
    return scale == 1 ? work : static_cast<int64_t>(static_cast<double>(work) * scale);
  }

  static TValueKind KindOf(const TZonePlatePattern& p) {
    switch (p.OutputFormat) {
      case zfTwoTonePure:
        return TValueKind::SignBit;
      case zfTwoToneAntiAliased:
        return TValueKind::SineCode;
      default:
        return p.Depth == 16 ? TValueKind::Level16 : TValueKind::Level8;
    }
  }

  // A thread's lines, kept from row to row: a line is found again by its exact row term.
  // Values are bytes, or uint16 in pairs.
  struct TScratch {
    TScratch(int64_t width, int64_t rowBytes)
        : Computed(static_cast<size_t>(2 * (2 * width + Slack))),
          Spread(static_cast<size_t>(2 * (2 * width + Slack))),
          Draws(static_cast<size_t>(width + Slack)),
          Row(static_cast<size_t>(rowBytes > 0 ? rowBytes + Slack : 0)) {
      for (auto& line : Lines) line.resize(static_cast<size_t>(2 * (width + Slack)));
    }
    std::vector<uint8_t> Computed;  // one side of a mirrored line
    std::vector<uint8_t> Spread;    // the whole sample line
    std::vector<uint8_t> Lines[CacheSlots];
    double Keys[CacheSlots] = {};
    int64_t LastUse[CacheSlots] = {};  // 0: empty
    int64_t Clock = 0;
    const uint8_t* GreyRow = nullptr;  // the grey row computed last, and its row term
    double GreyKey = 0;
    std::vector<uint8_t> Draws;
    std::vector<uint8_t> Row;  // the row handed to a row sink
  };

  double RowTerm(double v) const {
    const double dv = v - P_.CentreY;
    return dv * dv;
  }

  // The row terms whose lines row y needs: one, or two for the anti-aliassed samples.
  int RowTerms(int64_t y, double terms[2]) const {
    terms[0] = RowTerm(static_cast<double>(y));
    if (!AntiAliased_) return 1;
    terms[1] = RowTerm(static_cast<double>(y) + 0.5);
    return 2;
  }

  int64_t LineWork() const { return SampleCost * (Mirror_.High - Mirror_.Low + 1); }

  int64_t RowBytes() const { return TIndexedBitmap::SignificantBytes(Format_, W_); }
  // A row of a bitmap of the frame's format, padding included.
  int64_t Stride() const { return (RowBytes() + 3) / 4 * 4; }

  // The work of a task, as if it started with no line: lines computed (each distinct row term
  // once), bytes written, draws.
  int64_t TaskWork(int64_t task) const {
    std::array<double, 2 * MaxRowsPerTask> keys{};
    int distinct = 0;
    int64_t work = 0;
    const int64_t end = std::min(Count_, (task + 1) * RowsPerTask_);
    const bool random = P_.OutputFormat == zfRandomHalfTone || AntiAliased_;
    for (int64_t i = task * RowsPerTask_; i < end; ++i) {
      double terms[2];
      const int n = RowTerms(Order_[static_cast<size_t>(i)], terms);
      for (int j = 0; j < n; ++j) {
        if (Box_ ||
            std::find(keys.begin(), keys.begin() + distinct, terms[j]) == keys.begin() + distinct) {
          keys[static_cast<size_t>(distinct++)] = terms[j];
          work += Box_ ? SampleCost / 3 * W_ : LineWork();
        }
      }
      work += ByteCost * RowBytes() + (random ? DrawCost * W_ : 0);
    }
    return work;
  }

  // The samples of a row with row term `term`: every whole pixel, or every half pixel for the
  // anti-aliassed format, from column 0.
  detail::TLineJob LineJob(double term) const {
    return {Kind_,
            Rule_.Divisor,
            detail::Reciprocal(Rule_.Divisor),
            Rule_.Offset,
            Rule_.Fade,
            Rule_.Physical,
            term,
            0,
            AntiAliased_ ? 0.5 : 1.0,
            P_.CentreX,
            AntiAliased_ ? 2 * W_ : W_,
            nullptr};
  }

  // The line of row term `term` for the 1-bit formats: levels, bits or codes by column, or for
  // the anti-aliassed samples the sum of each pixel's two codes. Computed unless the thread
  // has it already; the least recently used line makes room, never `keep`.
  const uint8_t* LineFor(TScratch& s, double term, const uint8_t* keep = nullptr) const {
    ++s.Clock;
    int slot = -1;
    for (int i = 0; i < CacheSlots; ++i) {
      if (s.Keys[i] == term && s.LastUse[i] != 0) {
        s.LastUse[i] = s.Clock;
        return s.Lines[i].data();
      }
      if (s.Lines[i].data() == keep) continue;
      if (slot < 0 || s.LastUse[i] < s.LastUse[slot]) slot = i;
    }
    uint8_t* line = s.Lines[slot].data();
    s.Keys[slot] = term;
    s.LastUse[slot] = s.Clock;
    const detail::TLineJob job = LineJob(term);
    if (!AntiAliased_) {
      FillLine(Kernels_, job, Mirror_, s.Computed.data(), line);
    } else {
      FillLine(Kernels_, job, Mirror_, s.Computed.data(), s.Spread.data());
      Kernels_.PairSums(s.Spread.data(), W_, line);
    }
    return line;
  }

  // A grey row is its own line: computed straight into the bitmap, or copied from the row
  // this thread computed last when that has the same row term (rows y and 2Y - y meet in one
  // task, one after the other).
  void GreyRow(TScratch& s, int64_t y, uint8_t* row) const {
    const double term = RowTerm(static_cast<double>(y));
    if (s.GreyRow != nullptr && s.GreyKey == term) {
      if (row != s.GreyRow) std::memcpy(row, s.GreyRow, static_cast<size_t>(RowBytes()));
      return;
    }
    const detail::TLineJob job = LineJob(term);
    if (Kind_ == TValueKind::Level16) {
      FillLine(Kernels_, job, Mirror_, reinterpret_cast<uint16_t*>(s.Computed.data()),
               reinterpret_cast<uint16_t*>(row));
    } else {
      FillLine(Kernels_, job, Mirror_, s.Computed.data(), row);
    }
    s.GreyRow = row;
    s.GreyKey = term;
  }

  uint64_t RowState(int64_t y) const {
    return TRandomSource::StateAfter(RandomBase_,
                                     static_cast<uint64_t>(y) * static_cast<uint64_t>(W_));
  }

  void RenderTask(TScratch& s, int64_t task) {
    const int64_t end = std::min(Count_, (task + 1) * RowsPerTask_);
    for (int64_t i = task * RowsPerTask_; i < end; ++i) {
      RenderRow(s, Order_[static_cast<size_t>(i)]);
    }
  }

  void RenderRow(TScratch& s, int64_t y) {
    if (Target_ != nullptr) {
      FillRow(s, y, Target_->ScanLine(static_cast<int32_t>(y - First_)));
      return;
    }
    FillRow(s, y, s.Row.data());
    (*RowSink_)(y, s.Row.data());
  }

  void FillRow(TScratch& s, int64_t y, uint8_t* row) {
    if (Box_) {
      BoxRow(s, y, row);
      return;
    }
    if (P_.OutputFormat == zfGreyscale) {
      GreyRow(s, y, row);
      return;
    }
    double terms[2] = {};
    RowTerms(y, terms);
    const uint8_t* line = LineFor(s, terms[0]);
    uint8_t* draws = s.Draws.data();
    switch (P_.OutputFormat) {
      case zfGreyscale:  // GreyRow's
      case zfTwoTonePure:
        Kernels_.PureRow(line, W_, row);
        return;
      case zfRandomHalfTone:
        Kernels_.DrawRow(RowState(y), W_, draws);
        Kernels_.HalfToneRow(line, draws, W_, row);
        return;
      case zfTwoToneAntiAliased: {
        const uint8_t* upper = line;
        const uint8_t* lower = LineFor(s, terms[1], upper);
        Kernels_.AntiAliasedRow(upper, lower, RowState(y), W_, draws, row);
        return;
      }
    }
  }

  // The column factors exp(i Phase pi) x mean of exp(i a t^2) over each column's unit interval,
  // and the row factors likewise without the phase.
  void MakeBoxFactors() {
    const double a = BoxScale(Rule_.Divisor);
    const std::complex<double> turn = PhaseTurn(Rule_.Offset);
    ColumnRe_.assign(static_cast<size_t>(W_ + Slack), 0.0);
    ColumnIm_.assign(static_cast<size_t>(W_ + Slack), 0.0);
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

  void BoxRow(TScratch& s, int64_t y, uint8_t* row) const {
    const std::complex<double> factor = Rows_[static_cast<size_t>(y)];
    const detail::TBoxJob job{Kind_,
                              Rule_.Fade,
                              ColumnRe_.data(),
                              ColumnIm_.data(),
                              factor.real(),
                              factor.imag(),
                              RowTerm(static_cast<double>(y)),
                              P_.CentreX,
                              W_,
                              s.Computed.data()};
    Kernels_.Box(job);
    std::memcpy(row, s.Computed.data(), static_cast<size_t>(RowBytes()));
  }

  const TZonePlatePattern P_;
  const TRule Rule_;
  const int64_t W_;
  const int64_t H_;
  const uint64_t RandomBase_;
  const detail::TKernels Kernels_;
  const int RequestedThreads_;
  const bool AntiAliased_;
  const bool Box_;
  const TValueKind Kind_;
  TLineMirror Mirror_;
  const TPixelFormat Format_;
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
  CheckPhases(p, RuleOf(p));
  CheckFade(p, RuleOf(p));
  RenderFrame(p, bitmap, OnProgress, random, options, false);
}

void CheckPattern(const TZonePlatePattern& pattern, int64_t frame) {
  const TZonePlatePattern p = FramePattern(pattern, frame);
  ValidatePattern(p);
  CheckPhases(p, RuleOf(p));
  CheckFade(p, RuleOf(p));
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
  CheckPhases(p, RuleOf(p));
  RenderFrame(p, bitmap, OnProgress, random, options, true);
}

void RenderZonePlate(const TZonePlateSettings& settings, TIndexedBitmap& bitmap,
                     const TProgressHook& OnProgress, const TRenderOptions& options) {
  RenderZonePlate(settings, bitmap, OnProgress, TheRandomSource(), options);
}

}  // namespace tessarin::synthesis
