/*
 * Text helpers shared by the vector writers: numbers printed for geometry, non-ASCII report signs
 * spelt out for ASCII-only formats, design-record lines cut to a width, and XML escaping.
 * RecordLines passes each figure through Ascii when asked for ASCII.
 */
#include "common.h"

#include <cstdio>

#include "tessarin/vector/writers.h"

namespace tessarin::vector::detail {

std::string Num(double value) {
  char text[32];
  // Adding 0.0 turns -0.0 into 0.0, so a zero never prints as "-0".
  const auto result = std::to_chars(text, text + sizeof text, value + 0.0);
  std::string shortest(text, result.ptr);
  std::size_t digits = 0;
  // Only mantissa digits are counted; the exponent's digits do not count toward the 15.
  for (const char ch : shortest) {
    if (ch == 'e') break;
    if (ch >= '0' && ch <= '9') ++digits;
  }
  // For example, 5.034999999999999 has 16 digits, so it falls through and %.15g prints 5.035.
  if (digits <= 15) return shortest;
  std::snprintf(text, sizeof text, "%.15g", value + 0.0);
  return text;
}

std::string Ascii(std::string_view text) {
  struct TSpelling {
    std::string_view Sign;
    std::string_view Ascii;
  };
  static constexpr TSpelling Spellings[] = {
      {"\u00b5", "u"}, {"\u03bc", "u"},    {"\u00b1", "+/-"}, {"\u03c0", "pi"},
      {"\u00f7", "/"}, {"\u00c5", "A"},    {"\u212b", "A"},   {"\u00d7", "x"},
      {"\u2248", "~"}, {"\u2265", ">="},   {"\u2264", "<="},  {"\u03bb", "lambda"},
      {"\u0394", "d"}, {"\u221a", "sqrt"}, {"\u00b2", "^2"},  {"\u2212", "-"}};
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // Control characters and DEL become spaces, keeping every line of the file one line.
      result.push_back(byte >= 0x20 && byte < 0x7F ? text[i] : ' ');
      ++i;
      continue;
    }
    bool spelt = false;
    for (const TSpelling& s : Spellings) {
      // Each sign is matched as its whole UTF-8 byte sequence starting at this lead byte.
      if (text.substr(i, s.Sign.size()) == s.Sign) {
        result.append(s.Ascii);
        i += s.Sign.size();
        spelt = true;
        break;
      }
    }
    if (spelt) continue;
    result.push_back('?');
    // Past the rest of the UTF-8 sequence.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return result;
}

std::vector<std::string> RecordLines(const TDesignRecord& record, bool ascii, std::size_t width) {
  std::vector<std::string> whole;
  const std::string& command = ascii ? record.AsciiCommand : record.Command;
  // An empty command gives no "command:" line.
  if (!command.empty()) whole.push_back("command: " + command);
  for (const std::string& figure : record.Figures) whole.push_back(ascii ? Ascii(figure) : figure);
  if (width == 0) return whole;
  std::vector<std::string> lines;
  for (const std::string& line : whole) {
    lines.push_back(line.substr(0, width));
    // Later pieces take width - 1 characters so that, with the "+", no line exceeds width; a
    // 600-character line at width 250 gives lines of 250, 250 and 102.
    for (std::size_t at = width; at < line.size(); at += width - 1) {
      lines.push_back("+" + line.substr(at, width - 1));
    }
  }
  return lines;
}

std::string XmlEscaped(std::string_view text) {
  // Escapes &, <, > and ", enough for element text and double-quoted attributes.
  std::string result;
  result.reserve(text.size());
  for (const char ch : text) {
    switch (ch) {
      case '&':
        result += "&amp;";
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      case '"':
        result += "&quot;";
        break;
      default:
        result.push_back(ch);
    }
  }
  return result;
}

}  // namespace tessarin::vector::detail
