#pragma once

// The one grammar of numbers in text. Every number a user types, on the command line or in the
// settings dialog's size field, is read here:
//
//   whole number   [sign] digits
//   decimal        [sign] mantissa [exponent]
//                  mantissa: digits [. [digits]]  or  . digits
//                  exponent: (e | E) [sign] digits
//   with a unit    decimal [blanks] unit
//
// A sign is "+" or "-", digits are the ASCII digits 0 to 9 (leading zeros allowed), blanks are
// spaces and tabs, which may also stand before and after the whole text. There is no
// hexadecimal form, no "inf" or "nan", no thousands separator, and the decimal point is "."
// whatever the locale. Ranges are the caller's: each option names its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessarin::numbers {

// The value of a whole number; nothing for a text outside the grammar or beyond int64_t.
std::optional<int64_t> ParseWhole(std::string_view text);

// The same, but a whole number beyond int64_t gives the nearest end of it: for a field that
// must tell "too large" from "not a number".
std::optional<int64_t> ParseWholeSaturated(std::string_view text);

// The nearest double to a decimal; nothing for a text outside the grammar or a value beyond
// the range of doubles (too large, or so small but not 0 that it would read as 0).
std::optional<double> ParseDecimal(std::string_view text);

// A decimal with a unit after it, such as "633nm", "91.8 eV" or "300dpi".
struct TNumberWithUnit {
  enum TStatus { nsOk, nsNotANumber, nsOutOfRange };
  TStatus Status = nsNotANumber;
  double Number = 0;
  std::string_view Unit;  // what follows the number and its blanks; empty without a unit
};
TNumberWithUnit ParseNumberWithUnit(std::string_view text);

// A decimal taken exactly as a fraction in lowest terms, Numerator / Denominator with
// Denominator above 0: "29.97" is 2997 / 100, "2.5e1" is 25 / 1. Nothing for a text outside
// the grammar or a fraction whose terms pass 10^18.
struct TFraction {
  int64_t Numerator = 0;
  int64_t Denominator = 1;
};
std::optional<TFraction> ParseExactDecimal(std::string_view text);

// The fraction nearest to a decimal whose terms are at most `most` (above 0): exactly the
// decimal where it fits, as ParseExactDecimal gives it, else the best approximation, so that
// "0.3333333333" and "0.000001" are both taken. Decimals of more than 18 significant digits
// are read to 18. Nothing for a text outside the grammar, a negative value, or one beyond
// `most`.
std::optional<TFraction> ParseNearestFraction(std::string_view text, int64_t most);

// `value` written with `digits` significant digits, as printf's %g writes it ("0.0251",
// "1.5e-07"): how messages, reports and plots write a measured number.
std::string Significant(double value, int digits);

}  // namespace tessarin::numbers
