#include "tessarin/numbers/number_text.h"

#include <cstdio>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <system_error>

namespace tessarin::numbers {
namespace {

bool IsBlank(char ch) {
  return ch == ' ' || ch == '\t';
}
bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Where the parts of a decimal lie in a text that starts with one.
struct TDecimalScan {
  size_t Length = 0;  // of the decimal; 0: the text does not start with one
  bool Negative = false;
  std::string_view Integer;   // the digits before the point
  std::string_view Fraction;  // the digits after it
  bool HasExponent = false;
  bool NegativeExponent = false;
  std::string_view Exponent;  // its digits
};

// The longest start of `text` that is a decimal. An "e" not followed by digits is no
// exponent, so "5eV" is 5 followed by the unit "eV".
TDecimalScan ScanDecimal(std::string_view text) {
  TDecimalScan scan;
  size_t i = 0;
  auto digits = [&] {
    const size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return text.substr(start, i - start);
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) scan.Negative = text[i++] == '-';
  scan.Integer = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    scan.Fraction = digits();
  }
  if (scan.Integer.empty() && scan.Fraction.empty()) return {};
  scan.Length = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    const size_t start = j;
    while (j < text.size() && IsDigit(text[j])) ++j;
    if (j > start) {
      scan.HasExponent = true;
      scan.NegativeExponent = negative;
      scan.Exponent = text.substr(start, j - start);
      scan.Length = j;
    }
  }
  return scan;
}

// The double of a scanned decimal: from_chars reads everything but a leading "+".
std::optional<double> DecimalValue(std::string_view decimal) {
  if (decimal.front() == '+') decimal.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  if (error != std::errc() || end != decimal.data() + decimal.size()) return {};
  return value;
}

bool IsWholeNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char ch : text) {
    if (!IsDigit(ch)) return false;
  }
  return true;
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

}  // namespace

std::optional<int64_t> ParseWhole(std::string_view text) {
  text = TrimBlanks(text);
  if (!IsWholeNumber(text)) return {};
  if (text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

std::optional<int64_t> ParseWholeSaturated(std::string_view text) {
  if (const auto value = ParseWhole(text)) return value;
  text = TrimBlanks(text);
  if (!IsWholeNumber(text)) return {};
  return text.front() == '-' ? std::numeric_limits<int64_t>::min()
                             : std::numeric_limits<int64_t>::max();
}

std::optional<double> ParseDecimal(std::string_view text) {
  text = TrimBlanks(text);
  const TDecimalScan scan = ScanDecimal(text);
  if (scan.Length == 0 || scan.Length != text.size()) return {};
  return DecimalValue(text);
}

TNumberWithUnit ParseNumberWithUnit(std::string_view text) {
  text = TrimBlanks(text);
  const TDecimalScan scan = ScanDecimal(text);
  TNumberWithUnit result;
  if (scan.Length == 0) return result;
  const auto value = DecimalValue(text.substr(0, scan.Length));
  result.Status = value ? TNumberWithUnit::nsOk : TNumberWithUnit::nsOutOfRange;
  result.Number = value.value_or(0);
  result.Unit = TrimBlanks(text.substr(scan.Length));
  return result;
}

namespace {

// The decimal of `scan` as a fraction with terms within 10^18; with `round`, digits beyond 18
// significant ones are dropped rather than refused.
std::optional<TFraction> FractionOf(const TDecimalScan& scan, bool round) {
  // The digits as one whole number, scaled by a power of ten: the point moves the scale down,
  // the exponent moves it up or down.
  std::string digits =
      std::string(WithoutLeadingZeros(std::string(scan.Integer) + std::string(scan.Fraction)));
  if (digits.empty()) return TFraction{0, 1};
  int64_t scale = -static_cast<int64_t>(scan.Fraction.size());
  if (scan.HasExponent) {
    const std::string_view exponent = WithoutLeadingZeros(scan.Exponent);
    if (exponent.size() > 4) return {};  // a scale beyond 10^±9999 fits no term of 10^18
    int64_t e = 0;
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), e);
    scale += scan.NegativeExponent ? -e : e;
  }
  // Trailing zeros say nothing of the value: 25.000 is 25.
  while (digits.back() == '0') {
    digits.pop_back();
    ++scale;
  }
  constexpr int64_t Most = 1'000'000'000'000'000'000;  // 10^18: the terms stay within int64_t
  constexpr size_t MostDigits = 18;
  // Rounding drops the digits beyond 18 significant ones, and those that would take the
  // denominator beyond 10^18.
  while (round && digits.size() > 1 && (digits.size() > MostDigits || scale < -18)) {
    digits.pop_back();
    ++scale;
  }
  if (digits.size() > MostDigits) return {};
  int64_t numerator = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), numerator);
  int64_t denominator = 1;
  for (; scale > 0; --scale) {
    if (numerator > Most / 10) return {};
    numerator *= 10;
  }
  for (; scale < 0; ++scale) {
    if (denominator > Most / 10) return {};
    denominator *= 10;
  }
  const int64_t common = std::gcd(numerator, denominator);
  return TFraction{(scan.Negative ? -numerator : numerator) / common, denominator / common};
}

// Whether a / b lies nearer to p / q than c / d does; all terms at most 10^18 and b, d, q
// above 0.
bool Nearer(int64_t a, int64_t b, int64_t c, int64_t d, int64_t p, int64_t q) {
  using TWide = __int128;
  const TWide left = TWide{a} * q - TWide{p} * b;   // (a/b - p/q) b q
  const TWide right = TWide{c} * q - TWide{p} * d;  // (c/d - p/q) d q
  const auto magnitude = [](TWide v) { return v < 0 ? -v : v; };
  return magnitude(left) * d < magnitude(right) * b;
}

// The best approximation of p / q (p >= 0, q > 0) with terms at most `most`: the last
// convergent of its continued fraction that fits, or the semiconvergent after it where that
// lies nearer.
TFraction Nearest(int64_t p, int64_t q, int64_t most) {
  int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;  // the convergents before the first
  int64_t num = p, den = q;
  while (den != 0) {
    const int64_t a = num / den;
    const int64_t fitsH = h1 == 0 ? INT64_MAX : (most - h0) / h1;
    const int64_t fitsK = k1 == 0 ? INT64_MAX : (most - k0) / k1;
    const int64_t fits = std::min(fitsH, fitsK);
    if (a > fits) {
      const int64_t h = fits * h1 + h0;
      const int64_t k = fits * k1 + k0;
      if (k > 0 && (k1 == 0 || Nearer(h, k, h1, k1, p, q))) return {h, k};
      break;
    }
    const int64_t h2 = a * h1 + h0;
    const int64_t k2 = a * k1 + k0;
    h0 = h1, h1 = h2, k0 = k1, k1 = k2;
    const int64_t rest = num - a * den;
    num = den;
    den = rest;
  }
  return {h1, k1};
}

}  // namespace

std::optional<TFraction> ParseExactDecimal(std::string_view text) {
  text = TrimBlanks(text);
  const TDecimalScan scan = ScanDecimal(text);
  if (scan.Length == 0 || scan.Length != text.size()) return {};
  return FractionOf(scan, false);
}

std::optional<TFraction> ParseNearestFraction(std::string_view text, int64_t most) {
  text = TrimBlanks(text);
  const TDecimalScan scan = ScanDecimal(text);
  if (scan.Length == 0 || scan.Length != text.size() || most < 1) return {};
  const auto value = DecimalValue(text);
  if (!value || *value < 0 || *value > static_cast<double>(most)) return {};
  const auto exact = FractionOf(scan, true);
  if (!exact) return TFraction{0, 1};  // below 10^-18: 0 at any term within 10^18
  if (exact->Numerator <= most && exact->Denominator <= most) return exact;
  return Nearest(exact->Numerator, exact->Denominator, most);
}

std::string Significant(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

}  // namespace tessarin::numbers
