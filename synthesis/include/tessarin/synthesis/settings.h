#pragma once

#include <cstdint>
#include <string>

#include "tessarin/synthesis/errors.h"

namespace tessarin::synthesis {

// Output formats, in the order of their radio buttons in the settings dialog. The fixed
// underlying type makes any int a value the renderer can check and refuse.
enum TOutputFormat : int32_t { zfGreyscale, zfRandomHalfTone, zfTwoToneAntiAliased, zfTwoTonePure };

// Whether a value is one of the formats: a value cast from an integer may be none of them.
constexpr bool IsOutputFormat(TOutputFormat format) {
  return format >= zfGreyscale && format <= zfTwoTonePure;
}

// Raises ESettingsError for a value that is none of the formats.
inline void CheckOutputFormat(TOutputFormat format) {
  if (!IsOutputFormat(format)) {
    throw ESettingsError("Unknown output format " + std::to_string(static_cast<int>(format)));
  }
}

// The short names of the formats, as the command line takes them; ESettingsError for a value
// that is none of them.
constexpr const char* OutputFormatName(TOutputFormat format) {
  switch (format) {
    case zfGreyscale:
      return "greyscale";
    case zfRandomHalfTone:
      return "halftone";
    case zfTwoToneAntiAliased:
      return "antialiased";
    case zfTwoTonePure:
      return "pure";
  }
  CheckOutputFormat(format);
  return "";
}

struct TZonePlateSettings {
  int32_t Size = 512;        // side of the square in pixels; 0 or less renders nothing
  float CyclePeriod = 4.0f;  // ring period at the middle of each edge, in pixels
  TOutputFormat OutputFormat = zfGreyscale;
};

}  // namespace tessarin::synthesis
