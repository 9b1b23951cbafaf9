#pragma once

#include <charconv>
#include <ostream>
#include <string>

#include "tessarin/vector/layout.h"

namespace tessarin::vector::detail {

// Shortest text that reads back as the same double, so the files carry the exact geometry.
inline std::string Num(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value + 0.0);
  return std::string(text, result.ptr);
}

// Throws when the stream failed, so a full disk is not reported as success.
inline void CheckStream(const std::ostream& out) {
  if (!out) throw EVectorError("writing the vector file failed");
}

}  // namespace tessarin::vector::detail
