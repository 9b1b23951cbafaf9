#include "render_cost.h"

#include <algorithm>

namespace tessarin::synthesis::detail {
namespace {

// Relative costs for the progress reports: a computed sample against a written byte (which
// includes the first touch of the bitmap's memory).
constexpr int64_t SampleCost = 6;
constexpr int64_t ByteCost = 1;
constexpr int64_t DrawCost = 3;

}  // namespace

TRowCost RowCostOf(int64_t width, int64_t rowBytes, int64_t computedSamples, bool box,
                   bool random) {
  TRowCost cost;
  cost.Line = box ? SampleCost / 3 * width : SampleCost * computedSamples;
  cost.Row = ByteCost * rowBytes + (random ? DrawCost * width : 0);
  cost.LinesShared = !box;
  return cost;
}

int64_t TaskWork(const TRowCost& cost, const double* terms, int64_t rows, int termsPerRow) {
  int64_t work = 0;
  for (int64_t i = 0; i < rows * termsPerRow; ++i) {
    // A line computed earlier in the task is found again, not computed.
    if (!cost.LinesShared || std::find(terms, terms + i, terms[i]) == terms + i) {
      work += cost.Line;
    }
  }
  return work + rows * cost.Row;
}

int64_t Scaled(int64_t work, double scale) {
  return scale == 1 ? work : static_cast<int64_t>(static_cast<double>(work) * scale);
}

}  // namespace tessarin::synthesis::detail
