// The 1-bit row kernels of every vector unit this processor has, against their rules written
// plainly, at every row length up to a few vectors: each tail, each bit's place and the bytes
// beyond the row.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernels.h"
#include "tessarin/synthesis/random_source.h"

namespace tessarin::synthesis::detail {
namespace {

struct TUnit {
  std::string Name;
  TKernels Kernels;
};

// Each unit once: a unit the processor lacks falls back to one already listed.
std::vector<TUnit> Units() {
  std::vector<TUnit> units;
  for (const auto& [name, isa] :
       {std::pair{"scalar", TTrigIsa::Scalar}, std::pair{"AVX2", TTrigIsa::Avx2},
        std::pair{"AVX-512", TTrigIsa::Avx512}}) {
    const TKernels kernels = SelectKernels(isa);
    bool seen = false;
    for (const TUnit& unit : units) seen = seen || unit.Kernels.Line == kernels.Line;
    if (!seen) units.push_back({name, kernels});
  }
  return units;
}

std::vector<uint8_t> Random(size_t n, int most, std::mt19937& generator) {
  std::uniform_int_distribution<int> pick(0, most);
  std::vector<uint8_t> values(n);
  for (uint8_t& v : values) v = static_cast<uint8_t>(pick(generator));
  return values;
}

constexpr uint8_t Untouched = 0xA5;

// The row a kernel writes, with room beyond it that must keep its bytes.
struct TRow {
  explicit TRow(size_t n) : Bytes((n + 7) / 8 + 8, Untouched) {}
  std::vector<uint8_t> Bytes;
};

// The row the rule gives for the decisions `pixel(x)`, packed leftmost pixel on top.
template <typename TPixel>
std::vector<uint8_t> Expected(size_t n, TPixel pixel) {
  std::vector<uint8_t> bytes((n + 7) / 8 + 8, Untouched);
  for (size_t b = 0; b < (n + 7) / 8; ++b) bytes[b] = 0;
  for (size_t x = 0; x < n; ++x) {
    if (pixel(x)) bytes[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  return bytes;
}

constexpr size_t Longest = 200;

TEST(RowKernels, PureAndHalfToneRows) {
  std::mt19937 generator(11);
  for (const TUnit& unit : Units()) {
    for (size_t n = 1; n <= Longest; ++n) {
      const auto length = static_cast<int64_t>(n);
      const std::vector<uint8_t> bits = Random(n, 1, generator);
      TRow pure(n);
      unit.Kernels.PureRow(bits.data(), length, pure.Bytes.data());
      EXPECT_EQ(pure.Bytes, Expected(n, [&](size_t x) { return bits[x] != 0; }))
          << unit.Name << " pure, " << n << " pixels";

      // Levels of 0 lie outside an aperture; draws equal to the level decide for the pixel.
      std::vector<uint8_t> levels = Random(n, 255, generator);
      std::vector<uint8_t> draws = Random(n + 32, 255, generator);
      for (size_t x = 0; x < n; x += 5) levels[x] = 0;
      for (size_t x = 1; x < n; x += 7) draws[x] = levels[x];
      TRow halfTone(n);
      unit.Kernels.HalfToneRow(levels.data(), draws.data(), length, halfTone.Bytes.data());
      EXPECT_EQ(halfTone.Bytes,
                Expected(n, [&](size_t x) { return levels[x] != 0 && levels[x] >= draws[x]; }))
          << unit.Name << " half-tone, " << n << " pixels";
    }
  }
}

TEST(RowKernels, AntiAliasedRowsAndPairSums) {
  std::mt19937 generator(12);
  for (const TUnit& unit : Units()) {
    for (size_t n = 1; n <= Longest; ++n) {
      const auto length = static_cast<int64_t>(n);
      const std::vector<uint8_t> codes = Random(2 * n, 2, generator);
      std::vector<uint8_t> sums(n + 8, Untouched);
      unit.Kernels.PairSums(codes.data(), length, sums.data());
      for (size_t x = 0; x < n; ++x) {
        ASSERT_EQ(sums[x], codes[2 * x] + codes[2 * x + 1]) << unit.Name << " pixel " << x;
      }
      EXPECT_EQ(sums[n], Untouched) << unit.Name << ", " << n << " pixels";

      const std::vector<uint8_t> upper = Random(n, 4, generator);
      const std::vector<uint8_t> lower = Random(n, 4, generator);
      const uint64_t state = std::uniform_int_distribution<uint64_t>()(generator);
      std::vector<uint8_t> draws(n + 32);
      TRow row(n);
      unit.Kernels.AntiAliasedRow(upper.data(), lower.data(), state, length, draws.data(),
                                  row.Bytes.data());
      EXPECT_EQ(
          row.Bytes,
          Expected(n,
                   [&](size_t x) {
                     const auto draw = static_cast<uint8_t>(
                         TRandomSource::StateAfter(state, static_cast<uint64_t>(x + 1)) >> 32);
                     return upper[x] + lower[x] + (draw & 1) > 2;
                   }))
          << unit.Name << " anti-aliassed, " << n << " pixels";
    }
  }
}

}  // namespace
}  // namespace tessarin::synthesis::detail
