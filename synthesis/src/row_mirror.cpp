#include "row_mirror.h"

#include <algorithm>
#include <cmath>

namespace tessarin::synthesis::detail {
namespace {

// ceil(k / 2) in whole numbers, for either sign.
int64_t HalfUp(int64_t k) {
  return k >= 0 ? (k + 1) / 2 : -((-k) / 2);
}

}  // namespace

TLineMirror MirrorOf(double centre, double first, double step, int64_t count) {
  TLineMirror m;
  const double k = (2 * centre - 2 * first) / step;
  m.High = count - 1;
  if (k != std::floor(k) || std::fabs(k) > 1e15) return m;
  m.On = true;
  m.K = static_cast<int64_t>(k);
  const int64_t pivot = HalfUp(m.K);
  if (pivot <= 0) return m;  // all right of the centre
  if (pivot >= count) {      // all left of it
    m.Low = m.K - (count - 1);
    m.High = m.K;
  } else {
    m.Low = pivot;
    m.High = std::max(count - 1, m.K);
  }
  return m;
}

TLineMirror Unmirrored(int64_t count) {
  return {false, 0, 0, count - 1};
}

int64_t MirrorPivot(const TLineMirror& mirror, int64_t count) {
  return mirror.On ? std::clamp<int64_t>(HalfUp(mirror.K), 0, count) : 0;
}

}  // namespace tessarin::synthesis::detail
