#pragma once

// Which samples of a line mirror others. A sample's value depends on its position only through
// (position - Centre)^2, so two positions equally far from the centre take bit-identical
// values: a line is computed for one side of its centre and copied to the other.
#include <cstdint>

namespace tessarin::synthesis::detail {

// The mirror of a line of samples at positions First + i x Step about the centre: sample i
// takes the value of sample K - i whenever K = (2 Centre - 2 First) / Step is whole, since
// then both positions lie exactly as far from the centre.
struct TLineMirror {
  bool On = false;
  int64_t K = 0;
  // The samples computed: [Low, High]; the others copy them. High may lie beyond the line's
  // last sample, where a sample of the line mirrors one past its end.
  int64_t Low = 0;
  int64_t High = 0;
};

// The mirror of the `count` samples at first + i x step about `centre`. Off: the centre lies
// off the grid of half steps, or so far that K would not be exact.
TLineMirror MirrorOf(double centre, double first, double step, int64_t count);

// A line of `count` samples computed whole.
TLineMirror Unmirrored(int64_t count);

// The first sample of the line that is its own computed value: samples i below it copy sample
// K - i, those from it on copy sample i. ceil(K / 2) within [0, count]; 0 without a mirror.
int64_t MirrorPivot(const TLineMirror& mirror, int64_t count);

}  // namespace tessarin::synthesis::detail
