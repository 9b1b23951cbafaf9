// The pixel formats of a Y4M stream by FFmpeg's names, which video people know them by.
#include <string>

#include "tessarin/writers/image_writer.h"

namespace tessarin::writers {
namespace {

struct TNamed {
  const char* Name;
  TVideoFormat Format;
};

// FFmpeg's own names first; the names without the byte order mean the host's, little-endian.
constexpr TNamed Names[] = {
    {"gray", {chMono, 8}},        {"gray10le", {chMono, 10}},   {"gray12le", {chMono, 12}},
    {"gray16le", {chMono, 16}},   {"yuv420p", {ch420, 8}},      {"yuv422p", {ch422, 8}},
    {"yuv444p", {ch444, 8}},      {"yuv420p10le", {ch420, 10}}, {"yuv422p10le", {ch422, 10}},
    {"yuv444p10le", {ch444, 10}}, {"yuv420p12le", {ch420, 12}}, {"yuv422p12le", {ch422, 12}},
    {"yuv444p12le", {ch444, 12}}, {"yuv420p16le", {ch420, 16}}, {"yuv422p16le", {ch422, 16}},
    {"yuv444p16le", {ch444, 16}}, {"gray10", {chMono, 10}},     {"gray12", {chMono, 12}},
    {"gray16", {chMono, 16}},     {"yuv420p10", {ch420, 10}},   {"yuv422p10", {ch422, 10}},
    {"yuv444p10", {ch444, 10}},   {"yuv420p12", {ch420, 12}},   {"yuv422p12", {ch422, 12}},
    {"yuv444p12", {ch444, 12}},   {"yuv420p16", {ch420, 16}},   {"yuv422p16", {ch422, 16}},
    {"yuv444p16", {ch444, 16}},
};
constexpr int OwnNames = 16;  // the first, in FFmpeg's spelling

}  // namespace

std::optional<TVideoFormat> VideoFormatFromName(const std::string& name) {
  for (const TNamed& named : Names) {
    if (name == named.Name) return named.Format;
  }
  return std::nullopt;
}

std::string VideoFormatName(TVideoFormat format) {
  for (int i = 0; i < OwnNames; ++i) {
    if (Names[i].Format.Chroma == format.Chroma && Names[i].Format.Bits == format.Bits) {
      return Names[i].Name;
    }
  }
  return "?";
}

std::string VideoFormatNames() {
  std::string list;
  for (int i = 0; i < OwnNames; ++i) list += std::string(i > 0 ? ", " : "") + Names[i].Name;
  return list;
}

}  // namespace tessarin::writers
