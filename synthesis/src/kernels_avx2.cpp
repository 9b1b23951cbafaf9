// Compiled for AVX2; called only on processors that have it.
#include <immintrin.h>
#include <sleef.h>

#include <bit>

#include "kernel_rule.h"

namespace tessarin::synthesis::detail {
namespace {

struct TAvx2Math {
  using D = TVectors<4>::D;
  static D Cos(D v) { return std::bit_cast<D>(Sleef_cosd4_u35(std::bit_cast<__m256d>(v))); }
  static D Sin(D v) { return std::bit_cast<D>(Sleef_sind4_u35(std::bit_cast<__m256d>(v))); }
  static D Tanh(D v) { return std::bit_cast<D>(Sleef_tanhd4_u35(std::bit_cast<__m256d>(v))); }
  static D Sqrt(D v) { return std::bit_cast<D>(_mm256_sqrt_pd(std::bit_cast<__m256d>(v))); }
  static D Floor(D v) { return std::bit_cast<D>(_mm256_floor_pd(std::bit_cast<__m256d>(v))); }
  template <typename L>
  static bool Any(L mask) {
    return _mm256_movemask_pd(std::bit_cast<__m256d>(mask)) != 0;
  }
  static constexpr bool HasFma = true;
  static D Fma(D a, D b, D c) {
    return std::bit_cast<D>(_mm256_fmadd_pd(std::bit_cast<__m256d>(a), std::bit_cast<__m256d>(b),
                                            std::bit_cast<__m256d>(c)));
  }
};
using TUnit = TRule<4, TAvx2Math>;

}  // namespace

TKernels Avx2Kernels() {
  return TUnit::Kernels<DrawRowPortable>();
}

}  // namespace tessarin::synthesis::detail
