#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessarin/settings.h"

namespace tessarin::cli {

struct TOptions {
  TZonePlateSettings Settings{512, 4.0f, zfGreyscale};
  std::string Output = "zoneplate.bmp";
  int Threads = 0;
  bool Quiet = false;
  bool Help = false;
  bool Version = false;
};

// Reads the command line strictly: every option at most once, every value checked. On a
// mistake returns nothing and sets `error` to one printable line that names it.
std::optional<TOptions> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The text of --help, built from the same list of options that the parser reads.
std::string UsageText();

// The text with every control character shown as an escape (\n, \t, \x1b ...), so that
// whatever a user typed stays on one harmless line of an error message.
std::string Printable(std::string_view text);

}  // namespace tessarin::cli
