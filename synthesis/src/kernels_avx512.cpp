// Compiled for AVX-512; called only on processors that have it.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the deliberately undefined pass-through operand inside its own AVX-512
// intrinsics for an uninitialised variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#include <sleef.h>

#include <bit>
#include <cstring>

#include "kernel_rule.h"

namespace tessarin::synthesis::detail {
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

// The bytes that a row of 64 pixels covers: the first `count` lanes of a load.
__mmask64 FirstLanes(int64_t count) {
  return _cvtu64_mask64(count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1);
}

__m512i Load(const uint8_t* p, __mmask64 lanes) {
  return _mm512_maskz_loadu_epi8(lanes, p);
}

// Reverses the bytes within each group of eight, so that a mask of byte tests has pixel
// 8b + 7 - i at bit 8b + i: the mask's byte b is then the row's byte b, leftmost pixel on top.
__m512i RowOrder(__m512i v) {
  alignas(64) int8_t index[64];
  for (int j = 0; j < 64; ++j) index[j] = static_cast<int8_t>((j & 8) | (7 - (j & 7)));
  return _mm512_shuffle_epi8(v, _mm512_load_si512(index));
}

// Each byte's bits in the opposite order: pixel j's bit at 7 - j, the leftmost on top.
uint64_t ReverseBitsOfBytes(uint64_t v) {
  v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
  v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
  return ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// Writes a 1-bit row 64 pixels at a time: bits(x, lanes) gives the row's eight bytes for the
// pixels from x on, called for x = 0, 64, ... in turn; `lanes` are the loads that hold pixels,
// and the lanes past the last pixel load as 0, which every format decides as 0.
template <typename TBits>
void PackRow(int64_t n, uint8_t* row, TBits bits) {
  int64_t x = 0;
  for (; x + 64 <= n; x += 64) {
    const uint64_t packed = bits(x, FirstLanes(64));
    std::memcpy(row + x / 8, &packed, 8);
  }
  if (x < n) {
    const uint64_t packed = bits(x, FirstLanes(n - x));
    std::memcpy(row + x / 8, &packed, static_cast<size_t>((n - x + 7) / 8));
  }
}

void PureRowAvx512(const uint8_t* pixels, int64_t n, uint8_t* row) {
  PackRow(n, row, [&](int64_t x, __mmask64 lanes) {
    const __m512i v = RowOrder(Load(pixels + x, lanes));
    return _cvtmask64_u64(_mm512_test_epi8_mask(v, v));
  });
}

void HalfToneRowAvx512(const uint8_t* levels, const uint8_t* draws, int64_t n, uint8_t* row) {
  PackRow(n, row, [&](int64_t x, __mmask64 lanes) {
    const __m512i level = RowOrder(Load(levels + x, lanes));
    const __m512i draw = RowOrder(Load(draws + x, lanes));
    return _cvtmask64_u64(
        _kand_mask64(_mm512_test_epi8_mask(level, level), _mm512_cmpge_epu8_mask(level, draw)));
  });
}

// The draws come from eight vectors of eight generators, 64 steps apart, and only their low
// bit counts: one test a vector gives eight pixels' bits without storing the draws.
void AntiAliasedRowAvx512(const uint8_t* upper, const uint8_t* lower, uint64_t state, int64_t n,
                          uint8_t*, uint8_t* row) {
  constexpr int Chains = 8;
  alignas(64) uint64_t first[8 * Chains];
  first[0] = TRandomSource::StateAfter(state, 1);
  for (int j = 1; j < 8 * Chains; ++j) first[j] = TRandomSource::StateAfter(first[j - 1], 1);
  const uint64_t jumpC = TRandomSource::StateAfter(0, 8 * Chains);
  const uint64_t jumpA = TRandomSource::StateAfter(1, 8 * Chains) - jumpC;
  const __m512i a = _mm512_set1_epi64(static_cast<long long>(jumpA));
  const __m512i c = _mm512_set1_epi64(static_cast<long long>(jumpC));
  const __m512i lowBit = _mm512_set1_epi64(static_cast<long long>(uint64_t{1} << 32));
  __m512i lanes[Chains];
  for (int k = 0; k < Chains; ++k) lanes[k] = _mm512_load_si512(first + 8 * k);
  const __m512i two = _mm512_set1_epi8(2);
  PackRow(n, row, [&](int64_t x, __mmask64 pixels) {
    uint64_t odd = 0;  // bit j: the low bit of pixel x + j's draw
    for (int k = 0; k < Chains; ++k) {
      odd |= uint64_t{_cvtmask8_u32(_mm512_test_epi64_mask(lanes[k], lowBit))} << (8 * k);
      lanes[k] = _mm512_add_epi64(_mm512_mullo_epi64(lanes[k], a), c);
    }
    const __m512i sum = _mm512_add_epi8(Load(upper + x, pixels), Load(lower + x, pixels));
    // sum + odd > 2: a sum of 3 or more, or of 2 with an odd draw.
    return ReverseBitsOfBytes(_cvtmask64_u64(_mm512_cmpgt_epu8_mask(sum, two)) |
                              (_cvtmask64_u64(_mm512_cmpeq_epi8_mask(sum, two)) & odd));
  });
}

void PairSumsAvx512(const uint8_t* codes, int64_t n, uint8_t* out) {
  const __m512i one = _mm512_set1_epi8(1);
  for (int64_t x = 0; x < n; x += 32) {
    const int64_t count = n - x < 32 ? n - x : 32;
    // Unsigned codes times signed ones, each adjacent pair added into 16 bits.
    const __m512i pairs = _mm512_maddubs_epi16(Load(codes + 2 * x, FirstLanes(2 * count)), one);
    _mm256_mask_storeu_epi8(out + x, static_cast<__mmask32>(_cvtmask64_u64(FirstLanes(count))),
                            _mm512_cvtepi16_epi8(pairs));
  }
}

}  // namespace

TKernels Avx512Kernels() {
  TKernels kernels = TUnit::Kernels<DrawRowAvx512>();
  kernels.PureRow = PureRowAvx512;
  kernels.HalfToneRow = HalfToneRowAvx512;
  kernels.AntiAliasedRow = AntiAliasedRowAvx512;
  kernels.PairSums = PairSumsAvx512;
  return kernels;
}

}  // namespace tessarin::synthesis::detail
