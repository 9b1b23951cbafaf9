// The portable unit: one sample at a time with the standard library's functions.
#include <cmath>

#include "kernel_rule.h"

namespace tessarin::synthesis::detail {
namespace {

struct TScalarMath {
  using D = TVectors<1>::D;
  static D Cos(D v) { return D{std::cos(v[0])}; }
  static D Sin(D v) { return D{std::sin(v[0])}; }
  static D Tanh(D v) { return D{std::tanh(v[0])}; }
  static D Sqrt(D v) { return D{std::sqrt(v[0])}; }
  static D Floor(D v) { return D{std::floor(v[0])}; }
  template <typename L>
  static bool Any(L mask) {
    return mask[0] != 0;
  }
  // The portable unit divides: a fused multiply-add is not sure to be fast everywhere.
  static constexpr bool HasFma = false;
  static D Fma(D a, D, D) { return a; }
};
using TUnit = TRule<1, TScalarMath>;

}  // namespace

void DrawRowPortable(uint64_t state, int64_t n, uint8_t* out) {
  // Eight interleaved generators, each eight steps apart, keep the multiplier busy.
  constexpr int Lanes = 8;
  uint64_t lane[Lanes];
  for (int j = 0; j < Lanes; ++j)
    lane[j] = TRandomSource::StateAfter(state, static_cast<uint64_t>(j + 1));
  const uint64_t jumpC = TRandomSource::StateAfter(0, Lanes);
  const uint64_t jumpA = TRandomSource::StateAfter(1, Lanes) - jumpC;
  for (int64_t x = 0; x < n; x += Lanes) {
    for (int j = 0; j < Lanes; ++j) {
      out[x + j] = static_cast<uint8_t>(lane[j] >> 32);
      lane[j] = lane[j] * jumpA + jumpC;
    }
  }
}

TKernels ScalarKernels() {
  return TUnit::Kernels<DrawRowPortable>();
}

}  // namespace tessarin::synthesis::detail
