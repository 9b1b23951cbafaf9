#include "png_layout.h"

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace tessarin::writers::detail {
namespace {

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[4];
  PutU32(bytes, v);
  out.insert(out.end(), bytes, bytes + 4);
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

// ASCII text goes in tEXt (it reads the same as Latin-1); anything else, as UTF-8, in iTXt.
void AppendText(std::vector<uint8_t>& out, const std::string& keyword, const std::string& text) {
  if (text.empty()) return;
  std::vector<uint8_t> data(keyword.begin(), keyword.end());
  data.push_back(0);
  const bool ascii = IsAscii(text);
  if (!ascii) data.insert(data.end(), {0, 0, 0, 0});  // uncompressed, no language
  data.insert(data.end(), text.begin(), text.end());
  AppendChunk(out, ascii ? "tEXt" : "iTXt", data.data(), data.size());
}

}  // namespace

void PutU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void AppendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  AppendU32(out, static_cast<uint32_t>(size));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  // libdeflate's check sums use the processor's vector and carry-less multiply units: several
  // times zlib's speed.
  AppendU32(out, libdeflate_crc32(0, out.data() + typeAt, 4 + size));
}

std::vector<uint8_t> PngHead(const TImageInfo& info) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  AppendU32(header, static_cast<uint32_t>(info.Width));
  AppendU32(header, static_cast<uint32_t>(info.Height));
  header.push_back(static_cast<uint8_t>(info.BitsPerPixel));
  // Greyscale or RGB (colour type 2), Deflate, the five filters, no interlace.
  header.insert(header.end(), {static_cast<uint8_t>(info.Channels == 3 ? 2 : 0), 0, 0, 0});
  AppendChunk(out, "IHDR", header.data(), header.size());
  if (info.PixelsPerMetre > 0) {
    const auto perMetre = static_cast<uint32_t>(std::max(1.0, std::round(info.PixelsPerMetre)));
    std::vector<uint8_t> physical;
    AppendU32(physical, perMetre);
    AppendU32(physical, perMetre);
    physical.push_back(1);  // unit: the metre
    AppendChunk(out, "pHYs", physical.data(), physical.size());
  }
  AppendText(out, "Software", info.Software);
  AppendText(out, "Description", info.Description);
  return out;
}

}  // namespace tessarin::writers::detail
