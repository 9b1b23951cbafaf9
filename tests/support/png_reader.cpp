#include "png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace tessarin::test {
namespace {

struct TFileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void OnMessage(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error->empty()) *error = message;
}

void OnError(png_structp png, png_const_charp message) {
  OnMessage(png, message);
  png_longjmp(png, 1);
}

// libpng returns to the setjmp in these two on an error, so nothing with a destructor lives in
// their frames.
bool ReadHeader(png_structp png, png_infop info, std::FILE* in) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, in);
  png_read_info(png, info);
  return true;
}

// Rows of 1 bit come out as bytes of 0 and 255; 16-bit samples stay big-endian.
bool ReadRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_expand_gray_1_2_4_to_8(png);
  png_read_update_info(png, info);
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

}  // namespace

TPngPixels ReadPngWithLibpng(const std::filesystem::path& file) {
  TPngPixels pixels;
  const std::unique_ptr<std::FILE, TFileClose> in(std::fopen(file.c_str(), "rb"));
  if (!in) {
    pixels.Error = "cannot open " + file.string();
    return pixels;
  }
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &pixels.Error, OnError, OnMessage);
  png_infop info = png_create_info_struct(png);
  if (ReadHeader(png, info, in.get())) {
    pixels.Width = png_get_image_width(png, info);
    pixels.Height = png_get_image_height(png, info);
    pixels.Bits = png_get_bit_depth(png, info);
    const bool deep = pixels.Bits == 16;
    const auto rowBytes = static_cast<size_t>(pixels.Width * (deep ? 2 : 1));
    std::vector<uint8_t> bytes(rowBytes * static_cast<size_t>(pixels.Height));
    std::vector<png_bytep> rows;
    for (size_t at = 0; at < bytes.size(); at += rowBytes) rows.push_back(bytes.data() + at);
    if (ReadRows(png, info, rows.data()) && pixels.Error.empty()) {
      for (size_t i = 0; i < bytes.size(); i += deep ? 2 : 1) {
        pixels.Levels.push_back(deep ? static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1])
                                     : static_cast<uint16_t>(bytes[i] * 257));
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return pixels;
}

}  // namespace tessarin::test
