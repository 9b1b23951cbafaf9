// libFuzzer target for tessarin-render's command-line parser: the input is the argument list,
// one argument between NUL bytes. Any list gives options within their ranges or one printable
// error line, never a crash or undefined behaviour.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "tessarin/synthesis/pattern.h"
#include "usage_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }

  std::optional<tessarin::cli::TOptions> options;
  try {
    options = tessarin::cli::ParseOptions(args);
  } catch (const tessarin::cli::EUsageError& e) {
    const std::string error = e.what();
    if (error.empty()) std::abort();
    for (const char ch : error) {
      const auto byte = static_cast<unsigned char>(ch);
      if (byte < 0x20 || byte == 0x7F) std::abort();  // the error is one printable line
    }
    return 0;
  }
  const tessarin::synthesis::TZonePlateSettings& settings = options->Settings;
  if (settings.Size < 1 || settings.Size > tessarin::synthesis::MaxSide) std::abort();
  for (const auto side : {options->Width, options->Height}) {
    if (side && (*side < 1 || *side > tessarin::synthesis::MaxSide)) std::abort();
  }
  if (!std::isfinite(settings.CyclePeriod) || settings.CyclePeriod == 0.0f) std::abort();
  if (!tessarin::synthesis::IsOutputFormat(settings.OutputFormat)) std::abort();
  if (options->Threads < 0 || options->Threads > 1024) std::abort();
  if (options->Output.empty()) std::abort();
  // An accepted period was written in decimal: no hexadecimal form slips through.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string value = args[i] == "--period" && i + 1 < args.size() ? args[i + 1]
                              : args[i].rfind("--period=", 0) == 0         ? args[i].substr(9)
                                                                           : "";
    if (value.find_first_of("xX") != std::string::npos) std::abort();
  }
  return 0;
}
