// Compiled for AVX-512; called only on processors that have it.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the deliberately undefined pass-through operand inside its own AVX-512
// intrinsics for an uninitialised variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#include <sleef.h>

#include <bit>

#include "kernel_rule.h"

namespace tessarin::detail {
namespace {

struct TAvx512Math {
  using D = TVectors<8>::D;
  static D Cos(D v) { return std::bit_cast<D>(Sleef_cosd8_u35(std::bit_cast<__m512d>(v))); }
  static D Sin(D v) { return std::bit_cast<D>(Sleef_sind8_u35(std::bit_cast<__m512d>(v))); }
  static D Tanh(D v) { return std::bit_cast<D>(Sleef_tanhd8_u35(std::bit_cast<__m512d>(v))); }
  static D Sqrt(D v) { return std::bit_cast<D>(_mm512_sqrt_pd(std::bit_cast<__m512d>(v))); }
  static D Floor(D v) {
    return std::bit_cast<D>(
        _mm512_roundscale_pd(std::bit_cast<__m512d>(v), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
  }
  template <typename L>
  static bool Any(L mask) {
    const auto bits = std::bit_cast<__m512i>(mask);
    return _mm512_test_epi64_mask(bits, bits) != 0;
  }
  static constexpr bool HasFma = true;
  static D Fma(D a, D b, D c) {
    return std::bit_cast<D>(_mm512_fmadd_pd(std::bit_cast<__m512d>(a), std::bit_cast<__m512d>(b),
                                            std::bit_cast<__m512d>(c)));
  }
};
using TUnit = TRule<8, TAvx512Math>;

void DrawRowAvx512(uint64_t state, int64_t n, uint8_t* out) {
  // Four vectors of eight generators, each 32 steps apart: the 64-bit multiply is slow to
  // deliver its result, so independent chains keep it busy.
  constexpr int Chains = 4;
  alignas(64) uint64_t first[8 * Chains];
  for (int j = 0; j < 8 * Chains; ++j)
    first[j] = TRandomSource::StateAfter(state, static_cast<uint64_t>(j + 1));
  const uint64_t jumpC = TRandomSource::StateAfter(0, 8 * Chains);
  const uint64_t jumpA = TRandomSource::StateAfter(1, 8 * Chains) - jumpC;
  const __m512i a = _mm512_set1_epi64(static_cast<long long>(jumpA));
  const __m512i c = _mm512_set1_epi64(static_cast<long long>(jumpC));
  __m512i lanes[Chains];
  for (int k = 0; k < Chains; ++k) lanes[k] = _mm512_load_si512(first + 8 * k);
  for (int64_t x = 0; x < n; x += 8 * Chains) {
    for (int k = 0; k < Chains; ++k) {
      const __m128i bytes = _mm512_cvtepi64_epi8(_mm512_srli_epi64(lanes[k], 32));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x + 8 * k), bytes);
      lanes[k] = _mm512_add_epi64(_mm512_mullo_epi64(lanes[k], a), c);
    }
  }
}

}  // namespace

TKernels Avx512Kernels() {
  return {TUnit::Line, TUnit::Box, DrawRowAvx512, TUnit::Reverse<uint8_t>,
          TUnit::Reverse<uint16_t>};
}

}  // namespace tessarin::detail
