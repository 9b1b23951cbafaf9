#pragma once

// Where a run's pictures go and in which file format: the output name, its frame numbers, and
// the format its ending (or --output-format) names.
#include <cstdint>
#include <optional>
#include <string>

#include "options.h"
#include "tessarin/writers/image_writer.h"

namespace tessarin::cli {

// One name for a single picture or a stream, or a printf-style pattern (one %d or %0Nd, %% for
// a percent sign) that numbers one file per frame.
struct TOutputName {
  std::string Prefix;  // everything before the number, %% already made %
  std::string Suffix;  // everything after it
  int Digits = 0;      // the N of %0Nd, 0 for %d
  bool Numbered = false;
  // A frame number written another way (%5d, %0999d, %ld ...), taken as plain text but
  // surely meant as a number: the first one found, for the error line.
  std::string Unreadable;

  std::string Frame(int64_t frame) const;
};

// Raises nothing: a name without %d or %0Nd is taken as it stands (Numbered false). Returns
// nothing for a name with more than one number in it.
std::optional<TOutputName> ParseOutputName(const std::string& name);

// The file format of `target`, the whole run's output or one frame's file: by the name's
// ending, BMP for a name without a known one, --output-format's for standard output.
writers::TImageFormat FileFormatOf(const TOptions& options, const std::string& target);

// The planes, samples, range and siting that a .y4m stream records: FFmpeg's Cmono or Cmono16
// with no range when neither --pixel-format nor --range is given, as before they existed.
void SetStreamFormat(const TOptions& options, writers::TImageInfo& info);

}  // namespace tessarin::cli
