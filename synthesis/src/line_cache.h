#pragma once

// A thread's lines, kept from row to row. Rows y and 2Y - y have the same row term (v - Y)^2
// and so the same line of samples; rows are handed out in order of their distance from the
// centre, so such rows meet in one task, where the second finds the first's line.
#include <cstdint>
#include <vector>

#include "kernels.h"
#include "row_mirror.h"

namespace tessarin::synthesis::detail {

// How a frame's lines are made: the job of the samples of a row from column 0 (each line sets
// its own RowTerm), the mirror that halves them, and for the anti-aliassed format the sum of
// each pixel's two samples along the row.
struct TLineMaker {
  TKernels Kernels;
  TLineJob Job;
  TLineMirror Mirror;
  int64_t Width = 0;  // pixels a row
  bool PairSums = false;
};

class TLineCache {
 public:
  // Room for lines of `width` pixels, of either kind of sample.
  explicit TLineCache(int64_t width);

  // The line of row term `term` for the 1-bit formats: levels, bits or codes by column, or for
  // the anti-aliassed samples the sum of each pixel's two codes. Computed unless the thread
  // has it already; the least recently used line makes room, never `keep`.
  const uint8_t* Line(const TLineMaker& maker, double term, const uint8_t* keep = nullptr);

  // A grey row is its own line: computed straight into `row`, or copied from the row computed
  // last when that has the same row term (rows y and 2Y - y meet in one task, one after the
  // other).
  void GreyRow(const TLineMaker& maker, double term, uint8_t* row, int64_t rowBytes);

  // The grey row computed last may lie in a bitmap that is about to be rendered again.
  void ForgetGreyRow() { GreyRow_ = nullptr; }

  // Room for one row of a kernel's output that nothing keeps (a box-filtered row), with the
  // kernels' slack: the lines' working space, which the next line computed overwrites.
  uint8_t* Room() { return Computed_.data(); }

 private:
  static constexpr int Slots = 4;

  // Values are bytes, or uint16 in pairs.
  std::vector<uint8_t> Computed_;  // one side of a mirrored line
  std::vector<uint8_t> Spread_;    // the whole sample line
  std::vector<uint8_t> Lines_[Slots];
  double Keys_[Slots] = {};      // a line is found again by its exact row term
  int64_t LastUse_[Slots] = {};  // 0: empty
  int64_t Clock_ = 0;
  const uint8_t* GreyRow_ = nullptr;  // the grey row computed last, and its row term
  double GreyKey_ = 0;
};

}  // namespace tessarin::synthesis::detail
