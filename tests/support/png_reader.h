#pragma once

// PNG files read back through libpng, a reader independent of our writer.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessarin::test {

struct TPngPixels {
  int64_t Width = 0;
  int64_t Height = 0;
  int Bits = 0;                  // as the file holds them
  std::vector<uint16_t> Levels;  // row by row at 16-bit scale: 8-bit v as v x 257, 1 bit as 0
                                 // or 65535
  std::string Error;             // libpng's first error or warning; empty when there was none
};

// The whole file, every chunk and check sum included: a warning counts as an error.
TPngPixels ReadPngWithLibpng(const std::filesystem::path& file);

}  // namespace tessarin::test
