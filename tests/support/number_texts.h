#pragma once

// Texts in and out of the one number grammar (tessarin/numbers/number_text.h), shared by the
// tests of every place that reads numbers, so that all of them are held to the same texts.
#include <string_view>

namespace tessarin::test {

// Each reads as the whole number 8.
inline constexpr std::string_view WholeEights[] = {"8", "+8", "08", "+008", " 8", "8 ", "\t8\t"};

// None is a whole number.
inline constexpr std::string_view NotWhole[] = {
    "",    " ",   "+",   "-",   "8x", "x8",  "8.0", "8.",  "8e0", "0x8",          "8,0",
    "++8", "+-8", "- 8", "8 8", "8-", "8\n", "\n8", "\v8", "8_0", "\xef\xbc\x98", /* fullwidth 8 */
};

// Each reads as the decimal 0.5.
inline constexpr std::string_view DecimalHalves[] = {"0.5",  "+0.5",   ".5",    "0.50",  "5e-1",
                                                     "5E-1", "0.05e1", "50e-2", " 0.5 ", "00.5"};

// None is a decimal.
inline constexpr std::string_view NotDecimal[] = {
    "",
    ".",
    "+.",
    "0,5",
    "0.5.",
    "e1",
    "1e",
    "1e+",
    "0x1p-1",
    "inf",
    "nan",
    "0.5f",
    "1 e1",
    "- 0.5",
    "5e-1.0",
    "0.5\n",
    "\xc2\xbd" /* one half */,
};

}  // namespace tessarin::test
