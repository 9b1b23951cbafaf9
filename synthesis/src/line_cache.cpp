#include "line_cache.h"

#include <cstdlib>
#include <cstring>

namespace tessarin::synthesis::detail {
namespace {

// One line of values, computed for one side of its mirror and spread over `out`.
template <typename T>
void FillLine(const TKernels& kernels, TLineJob job, const TLineMirror& m, T* scratch, T* out) {
  const int64_t count = job.Count;
  job.First += static_cast<double>(m.Low) * job.Step;
  job.Count = m.High - m.Low + 1;
  job.Out = scratch;
  kernels.Line(job);
  if (!m.On) {
    std::memcpy(out, scratch, static_cast<size_t>(count) * sizeof(T));
    return;
  }
  const int64_t pivot = MirrorPivot(m, count);
  if (pivot < count) {
    std::memcpy(out + pivot, scratch + (pivot - m.Low),
                static_cast<size_t>(count - pivot) * sizeof(T));
  }
  // Sample i < pivot takes sample K - i.
  const T* last = scratch + (m.K - m.Low);
  if constexpr (sizeof(T) == 1) {
    kernels.ReverseBytes(last, pivot, out);
  } else if constexpr (sizeof(T) == 2) {
    kernels.ReverseWords(last, pivot, out);
  } else {
    static_assert(sizeof(T) == 4);
    // Float lines are never mirrored (TFrameRender); a mirror here would be a fault.
    std::abort();
  }
}

TLineJob JobAt(const TLineMaker& maker, double term) {
  TLineJob job = maker.Job;
  job.RowTerm = term;
  return job;
}

}  // namespace

// A line holds up to two samples a pixel, each up to two bytes.
TLineCache::TLineCache(int64_t width)
    : Computed_(static_cast<size_t>(2 * (2 * width + KernelSlack))),
      Spread_(static_cast<size_t>(2 * (2 * width + KernelSlack))) {
  for (auto& line : Lines_) line.resize(static_cast<size_t>(2 * (width + KernelSlack)));
}

const uint8_t* TLineCache::Line(const TLineMaker& maker, double term, const uint8_t* keep) {
  ++Clock_;
  int slot = -1;
  for (int i = 0; i < Slots; ++i) {
    if (Keys_[i] == term && LastUse_[i] != 0) {
      LastUse_[i] = Clock_;
      return Lines_[i].data();
    }
    if (Lines_[i].data() == keep) continue;
    if (slot < 0 || LastUse_[i] < LastUse_[slot]) slot = i;
  }
  uint8_t* line = Lines_[slot].data();
  Keys_[slot] = term;
  LastUse_[slot] = Clock_;
  const TLineJob job = JobAt(maker, term);
  if (!maker.PairSums) {
    FillLine(maker.Kernels, job, maker.Mirror, Computed_.data(), line);
  } else {
    FillLine(maker.Kernels, job, maker.Mirror, Computed_.data(), Spread_.data());
    maker.Kernels.PairSums(Spread_.data(), maker.Width, line);
  }
  return line;
}

void TLineCache::GreyRow(const TLineMaker& maker, double term, uint8_t* row, int64_t rowBytes) {
  if (GreyRow_ != nullptr && GreyKey_ == term) {
    if (row != GreyRow_) std::memcpy(row, GreyRow_, static_cast<size_t>(rowBytes));
    return;
  }
  const TLineJob job = JobAt(maker, term);
  if (job.Kind == TValueKind::Float32) {
    FillLine(maker.Kernels, job, maker.Mirror, reinterpret_cast<float*>(Computed_.data()),
             reinterpret_cast<float*>(row));
  } else if (job.Kind == TValueKind::Level16) {
    FillLine(maker.Kernels, job, maker.Mirror, reinterpret_cast<uint16_t*>(Computed_.data()),
             reinterpret_cast<uint16_t*>(row));
  } else {
    FillLine(maker.Kernels, job, maker.Mirror, Computed_.data(), row);
  }
  GreyRow_ = row;
  GreyKey_ = term;
}

}  // namespace tessarin::synthesis::detail
