#pragma once

// What the rows of a frame cost, in the units the progress reports count: a task's work is
// known before it runs, so that the reports follow the work done rather than the rows.
#include <cstdint>

namespace tessarin::synthesis::detail {

// The cost of a frame's rows.
struct TRowCost {
  int64_t Line = 0;  // a line computed
  int64_t Row = 0;   // a row written: its bytes, and its draws in the random formats
  // Lines of equal row term are computed once a task, as a thread keeps them from row to row;
  // box-filtered rows share nothing.
  bool LinesShared = true;
};

// The cost of rows of `width` pixels and `rowBytes` bytes; `computedSamples` is the samples a
// line computes (one side of its mirror).
TRowCost RowCostOf(int64_t width, int64_t rowBytes, int64_t computedSamples, bool box, bool random);

// The work of a task, as if it started with no line: `rows` rows, each needing the
// `termsPerRow` lines whose row terms follow one another in `terms`.
int64_t TaskWork(const TRowCost& cost, const double* terms, int64_t rows, int termsPerRow);

// `work` times `scale`, rounded down; exactly `work` at a scale of 1.
int64_t Scaled(int64_t work, double scale);

}  // namespace tessarin::synthesis::detail
