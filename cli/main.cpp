// tessarin-render: the zone plate renderer from the command line.
#include <sys/stat.h>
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

#include "options.h"
#include "output_name.h"
#include "raster_output.h"
#include "report_output.h"
#include "settings_line.h"
#include "tessarin/synthesis/errors.h"
#include "tessarin/synthesis/output_file.h"
#include "tessarin/synthesis/renderer.h"
#include "usage.h"
#include "usage_error.h"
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

// An interrupted save leaves nothing behind: the handler removes the temporary files and ends
// the process with the shell's status for the signal.
extern "C" void OnTerminatingSignal(int signal) {
  RemoveTemporaryFiles();
  ::_exit(128 + signal);
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTerminatingSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored by whoever started us (nohup, a background job) stays ignored.
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
  // A file-size limit or a closed pipe makes the write fail with a message instead of
  // ending the process silently.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

// Whether `name` leads to the file that standard output writes to.
bool IsStandardOutput(const std::string& name) {
  if (name == "-") return true;
  struct stat target {};
  struct stat out {};
  return ::stat(name.c_str(), &target) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         target.st_dev == out.st_dev && target.st_ino == out.st_ino;
}

// Finishes standard output, which fails late (a full disk, a closed pipe) when it is a file.
bool FlushStandardOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "tessarin-render: standard output cannot be written: %s\n",
               std::strerror(errno));
  return false;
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
  cli::WriteRaster(options, "tessarin-render " TESSARIN_VERSION, onProgress);
  if (showProgress) std::fputc('\n', stderr);
  if (options.PhysicalMode()) cli::WriteZoneTableAndReport(options);
  if (options.Quiet) return 0;
  // The summary never mixes with a picture written to standard output.
  const TZonePlatePattern pattern = cli::PatternOf(options);
  const std::string target =
      options.Output == "-" ? "standard output" : cli::Printable(options.Output);
  const std::string frames =
      options.Frames > 1 ? std::to_string(options.Frames) + " frames to " : "";
  std::fprintf(IsStandardOutput(options.Output) ? stderr : stdout, "Wrote %s%s: %d x %d, %s, %s\n",
               frames.c_str(), target.c_str(), pattern.Width, pattern.Height,
               OutputFormatName(pattern.OutputFormat), Scale(pattern).c_str());
  return FlushStandardOutput() ? 0 : 1;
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
    return FlushStandardOutput() ? 0 : 1;
  }
  InstallSignalHandlers();
  // A mistake in the arguments found only while working (a mask that cannot be drawn as asked)
  // is still status 2; every other failure is 1.
  int status = 1;
  try {
    return Run(*options);
  } catch (const cli::EUsageError& e) {
    status = 2;
    std::fprintf(stderr, "tessarin-render: %s\n", e.what());
  } catch (const std::exception& e) {
    if (!options->Quiet && ::isatty(STDERR_FILENO)) std::fputc('\n', stderr);
    std::fprintf(stderr, "tessarin-render: %s\n", cli::Printable(e.what()).c_str());
  }
  return status;
}
