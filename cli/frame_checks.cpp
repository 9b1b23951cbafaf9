#include "frame_checks.h"

#include "output_name.h"
#include "settings_line.h"
#include "usage_error.h"

namespace tessarin::cli {

void CheckRasterFrame(const TOptions& options) {
  using synthesis::MaxSide;
  if (const auto& plate = options.Physical.Plate;
      plate && (plate->Width > MaxSide || plate->Height > MaxSide)) {
    throw EUsageError("the plate needs a frame of " + std::to_string(plate->Width) + " x " +
                      std::to_string(plate->Height) + " pixels, more than the " +
                      std::to_string(MaxSide) + " a side that a picture can have");
  }
  AsUsageError([&] {
    const synthesis::TZonePlatePattern pattern = PatternOf(options);
    writers::TImageInfo info;
    info.Width = pattern.Width;
    info.Height = pattern.Height;
    const synthesis::TPixelFormat format = synthesis::PixelFormatOf(pattern);
    info.BitsPerPixel = format == synthesis::pf16bit ? 16 : format == synthesis::pf8bit ? 8 : 1;
    info.PixelsPerMetre = options.Physical.PixelsPerMetre();
    info.Compression = options.Compression;
    writers::CheckImageInfo(FileFormatOf(options, ParseOutputName(options.Output)->Frame(0)), info);
    synthesis::ValidatePattern(pattern);
  });
}

}  // namespace tessarin::cli
