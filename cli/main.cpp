// tessarin-render: the zone plate renderer from the command line.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "colour_output.h"
#include "console.h"
#include "options.h"
#include "output_name.h"
#include "raster_output.h"
#include "report_output.h"
#include "run_record.h"
#include "settings_line.h"
#include "signals.h"
#include "simulation_output.h"
#include "tessarin/synthesis/errors.h"
#include "tessarin/synthesis/output_file.h"
#include "tessarin/synthesis/renderer.h"
#include "usage.h"
#include "usage_error.h"
#include "vector_options.h"
#include "vector_output.h"

namespace {

using namespace tessarin;
using namespace tessarin::synthesis;
using namespace tessarin::writers;

void DrawProgress(int32_t percent) {
  constexpr int Width = 40;
  const int filled = percent * Width / 100;
  std::fprintf(stderr, "\rRendering [%s%s] %3d%%",
               std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(Width - filled), ' ').c_str(), percent);
  std::fflush(stderr);
}

// The scale of the summary line: the cycle period, or a physical plate's pixel pitch.
std::string Scale(const TZonePlatePattern& pattern) {
  char text[64];
  if (pattern.Physical) {
    std::snprintf(text, sizeof text, "pixel pitch %.9g m", pattern.Physical->Pitch);
  } else {
    std::snprintf(text, sizeof text, "cycle period %.9g", static_cast<double>(pattern.CyclePeriod));
  }
  return text;
}

int Run(const cli::TOptions& options) {
  if (options.RunsPhysical()) return cli::RunPhysical(options);
  const bool showProgress = !options.Quiet && ::isatty(STDERR_FILENO);
  TProgressHook onProgress;
  if (showProgress) onProgress = DrawProgress;
  if (options.Physical.ZoneTable) TOutputFile::Check(*options.Physical.ZoneTable);
  cli::CheckSimulationGrid(options);
  cli::CheckSimulationFiles(options);
  cli::CheckConsole(options);
  auto table = cli::PrepareZoneTable(options);
  auto simulation = cli::PrepareSimulation(options);
  if (cli::WritesColour(options)) {
    cli::WriteColour(options, "tessarin-render " TESSARIN_VERSION, onProgress);
  } else {
    cli::WriteRaster(options, "tessarin-render " TESSARIN_VERSION, onProgress);
  }
  if (showProgress) std::fputc('\n', stderr);
  cli::CommitZoneTable(std::move(table));
  cli::CommitSimulation(simulation);
  std::vector<std::string> extra;
  if (const auto& array = options.Physical.RasterArray) {
    // The grid as the vector masks give it, in millimetres of the plate's pitch.
    const double mm = options.Physical.Plate->Design.Pitch * 1e3;
    const vector::TZoneLayout::TArray grid{array->Columns, array->Rows,
                                           static_cast<double>(array->StepX) * mm,
                                           static_cast<double>(array->StepY) * mm};
    extra.push_back(cli::ArrayLine(grid, static_cast<double>(array->PlateWidth) * mm,
                                   static_cast<double>(array->PlateHeight) * mm,
                                   "the plate rendered once and copied to every place"));
  }
  cli::PrintReport(options, extra);
  cli::PrintSimulation(options, simulation);
  FILE* const console = cli::ConsoleOf(options);
  if (!options.Quiet) {
    const TZonePlatePattern pattern = cli::PatternOf(options);
    const std::string target =
        options.Output == "-" ? "standard output" : cli::Printable(options.Output);
    const std::string frames =
        options.Frames > 1 ? std::to_string(options.Frames) + " frames to " : "";
    const auto& array = options.Physical.RasterArray;
    std::fprintf(console, "Wrote %s%s: %lld x %lld, %s, %s\n", frames.c_str(), target.c_str(),
                 static_cast<long long>(array ? array->Width() : pattern.Width),
                 static_cast<long long>(array ? array->Height() : pattern.Height),
                 OutputFormatName(pattern.OutputFormat), Scale(pattern).c_str());
  }
  return cli::FinishConsole(console, cli::WrittenNote());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<cli::TOptions> options;
  try {
    options = cli::ParseOptions(args);
  } catch (const cli::EUsageError& e) {
    std::fprintf(stderr, "tessarin-render: %s\n", e.what());
    return 2;
  }
  if (options->Help || options->Version) {
    if (options->Help) {
      std::fputs(cli::UsageText().c_str(), stdout);
    } else {
      std::printf("tessarin-render %s\n", TESSARIN_VERSION);
    }
    return cli::FinishConsole(stdout, "");
  }
  cli::InstallSignalHandlers();
  // A mistake in the arguments found only while working (a mask that cannot be drawn as asked)
  // is still status 2; every other failure is 1.
  int status = 1;
  try {
    return Run(*options);
  } catch (const cli::EStopped& e) {
    cli::WriteStoppedLine(STDERR_FILENO);
    return 128 + e.Signal;
  } catch (const EReaderGone&) {
    // The reader of standard output (or of a pipe) has all it wanted: ended quietly with the
    // status of a program that SIGPIPE would have ended, as the others in a pipeline end.
    return 128 + SIGPIPE;
  } catch (const cli::EUsageError& e) {
    status = 2;
    std::fprintf(stderr, "tessarin-render: %s\n", e.what());
  } catch (const std::exception& e) {
    if (!options->Quiet && ::isatty(STDERR_FILENO)) std::fputc('\n', stderr);
    // A sequence or stream that fails part way says how far it came.
    const std::string stopped = cli::StoppedNote();
    std::fprintf(stderr, "tessarin-render: %s%s\n", cli::Printable(e.what()).c_str(),
                 stopped.empty() ? "" : ("; " + stopped).c_str());
  }
  return status;
}
