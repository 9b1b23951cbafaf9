// The one number grammar on its own: what each reader makes of a text, and where it stops.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "number_texts.h"
#include "tessarin/numbers/number_text.h"

namespace tessarin::numbers {
namespace {

TEST(Numbers, WholeNumbers) {
  for (const std::string_view text : test::WholeEights) {
    EXPECT_EQ(ParseWhole(text), 8) << '"' << text << '"';
    EXPECT_EQ(ParseWholeSaturated(text), 8) << '"' << text << '"';
  }
  for (const std::string_view text : test::NotWhole) {
    EXPECT_EQ(ParseWhole(text), std::nullopt) << '"' << text << '"';
    EXPECT_EQ(ParseWholeSaturated(text), std::nullopt) << '"' << text << '"';
  }
  constexpr int64_t Most = std::numeric_limits<int64_t>::max();
  constexpr int64_t Least = std::numeric_limits<int64_t>::min();
  struct TCase {
    std::string_view Text;
    std::optional<int64_t> Whole;
    std::optional<int64_t> Saturated;
  };
  const TCase cases[] = {
      {"-0", 0, 0},
      {"-32", -32, -32},
      {"9223372036854775807", Most, Most},
      {"-9223372036854775808", Least, Least},
      // Beyond int64_t: no value, or the nearest end for a field that must say "too large".
      {"9223372036854775808", std::nullopt, Most},
      {"-99999999999999999999999", std::nullopt, Least},
      {"+000000000000000000000000600", 600, 600},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ParseWhole(c.Text), c.Whole) << c.Text;
    EXPECT_EQ(ParseWholeSaturated(c.Text), c.Saturated) << c.Text;
  }
}

TEST(Numbers, Decimals) {
  for (const std::string_view text : test::DecimalHalves) {
    EXPECT_EQ(ParseDecimal(text), 0.5) << '"' << text << '"';
  }
  for (const std::string_view text : test::NotDecimal) {
    EXPECT_EQ(ParseDecimal(text), std::nullopt) << '"' << text << '"';
  }
  // Every whole number is a decimal too.
  for (const std::string_view text : test::WholeEights) EXPECT_EQ(ParseDecimal(text), 8.0) << text;
  struct TCase {
    std::string_view Text;
    std::optional<double> Value;
  };
  const TCase cases[] = {
      {"0.1", 0.1},              // the nearest double, as the literal
      {"-2.5e-3", -2.5e-3},      //
      {"5.", 5.0},               //
      {"1e308", 1e308},          //
      {"1e-310", 1e-310},        // subnormal, but not 0
      {"0e99999", 0.0},          //
      {"1e309", std::nullopt},   // beyond the range of doubles
      {"-1e309", std::nullopt},  //
      {"1e-400", std::nullopt},  // so small that it would read as 0
      {"1e99999999999", std::nullopt},
  };
  for (const TCase& c : cases) EXPECT_EQ(ParseDecimal(c.Text), c.Value) << c.Text;
}

TEST(Numbers, NumbersWithUnits) {
  using enum TNumberWithUnit::TStatus;
  struct TCase {
    std::string_view Text;
    TNumberWithUnit::TStatus Status;
    double Number;
    std::string_view Unit;
  };
  const TCase cases[] = {
      {"633nm", nsOk, 633, "nm"},
      {" 150 mm ", nsOk, 150, "mm"},
      {"91.8\teV", nsOk, 91.8, "eV"},
      // An "e" without digits after it starts the unit, not an exponent.
      {"5eV", nsOk, 5, "eV"},
      {"5e1eV", nsOk, 50, "eV"},
      {"2400", nsOk, 2400, ""},
      {"+.5um", nsOk, 0.5, "um"},
      {"0x10mm", nsOk, 0, "x10mm"},  // no hexadecimal: a number 0 and a unit no one knows
      {"mm", nsNotANumber, 0, ""},
      {"", nsNotANumber, 0, ""},
      {"inf m", nsNotANumber, 0, ""},
      {". m", nsNotANumber, 0, ""},
      {"1e999m", nsOutOfRange, 0, ""},
  };
  for (const TCase& c : cases) {
    const TNumberWithUnit parsed = ParseNumberWithUnit(c.Text);
    EXPECT_EQ(parsed.Status, c.Status) << c.Text;
    if (c.Status != nsOk) continue;
    EXPECT_EQ(parsed.Number, c.Number) << c.Text;
    EXPECT_EQ(parsed.Unit, c.Unit) << c.Text;
  }
}

TEST(Numbers, ExactDecimals) {
  struct TCase {
    std::string_view Text;
    int64_t Numerator;
    int64_t Denominator;
  };
  const TCase cases[] = {
      {"25", 25, 1},
      {"29.97", 2997, 100},
      {"59.940", 2997, 50},
      {"2.5e1", 25, 1},
      {"250e-1", 25, 1},
      {"-0.5", -1, 2},
      {"0.000", 0, 1},
      {"0e-99999", 0, 1},
      {"1e17", 100000000000000000, 1},
      {"23.976023976", 2997002997, 125000000},
      {"25.0000000000000000000000", 25, 1},  // trailing zeros say nothing
      {"0.000000000000000001", 1, 1000000000000000000},
  };
  for (const TCase& c : cases) {
    const auto fraction = ParseExactDecimal(c.Text);
    ASSERT_TRUE(fraction) << c.Text;
    EXPECT_EQ(fraction->Numerator, c.Numerator) << c.Text;
    EXPECT_EQ(fraction->Denominator, c.Denominator) << c.Text;
  }
  // Terms beyond 10^18, and texts outside the grammar.
  for (const std::string_view text :
       {"3.0000000000000000000001", "1e19", "1e-19", "1234567890123456789", "1e99999", "30/1"}) {
    EXPECT_EQ(ParseExactDecimal(text).has_value(), false) << text;
  }
  for (const std::string_view text : test::NotDecimal) {
    EXPECT_FALSE(ParseExactDecimal(text).has_value()) << '"' << text << '"';
  }
}

// A decimal taken as the nearest fraction with terms at most a bound: exactly where it fits.
TEST(Numbers, NearestFractions) {
  constexpr int64_t Most = 2147483647;
  struct TCase {
    std::string_view Text;
    int64_t Numerator;
    int64_t Denominator;
  };
  const TCase cases[] = {
      {"29.97", 2997, 100},
      {"0.3333333333", 1, 3},
      // The best with both terms below 2^31 (Python's Fraction agrees); 18 digits are read.
      {"3.14159265358979323", 1726375805, 549522486},
      {"3.141592653589793238462643", 1726375805, 549522486},
      {"0.0000000004656612873", 1, Most},
      {"0.0000000001", 0, 1},  // nearer 0 than 1 / Most
      {"2147483647", Most, 1},
      {"2147483646.6", Most, 1},
  };
  for (const TCase& c : cases) {
    const auto fraction = ParseNearestFraction(c.Text, Most);
    ASSERT_TRUE(fraction) << c.Text;
    EXPECT_EQ(fraction->Numerator, c.Numerator) << c.Text;
    EXPECT_EQ(fraction->Denominator, c.Denominator) << c.Text;
  }
  for (const std::string_view text : {"2147483648", "-1", "1e10", "1e-99999", "x"}) {
    EXPECT_FALSE(ParseNearestFraction(text, Most).has_value()) << text;
  }
}

}  // namespace
}  // namespace tessarin::numbers
