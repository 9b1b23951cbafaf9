// tessarin-render: the zone plate renderer from the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "options.h"
#include "png_file.h"
#include "tessarin/errors.h"
#include "tessarin/output_file.h"
#include "tessarin/renderer.h"

namespace {

using namespace tessarin;

bool EndsWithPng(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& ch : tail) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return tail == ".png";
}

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

// Prepares and renders the picture. Memory and thread failures become one plain message.
TIndexedBitmap Render(const cli::TOptions& options) {
  const TZonePlateSettings& settings = options.Settings;
  const bool showProgress = !options.Quiet && ::isatty(STDERR_FILENO);
  try {
    TIndexedBitmap bitmap;
    PrepareBitmap(bitmap, settings);

    TProgressHook onProgress;
    if (showProgress) onProgress = DrawProgress;
    RenderZonePlate(settings, bitmap, onProgress, TRenderOptions{options.Threads});
    if (showProgress) {
      DrawProgress(100);
      std::fputc('\n', stderr);
    }
    return bitmap;
  } catch (const std::system_error& e) {
    if (e.code() != std::errc::resource_unavailable_try_again &&
        e.code() != std::errc::not_enough_memory) {
      throw;
    }
  } catch (const std::bad_alloc&) {
  } catch (const EOutOfMemory&) {
  }
  const std::string size = std::to_string(settings.Size);
  throw EOutOfMemory("Not enough memory to render a " + size + " x " + size + " picture");
}

int Run(const cli::TOptions& options) {
  // A target that cannot be written is reported before the work, not after it.
  TOutputFile::Check(options.Output);
  const TIndexedBitmap bitmap = Render(options);
  if (EndsWithPng(options.Output)) {
    cli::SavePng(bitmap, options.Output);
  } else {
    bitmap.SaveToFile(options.Output);
  }
  if (options.Quiet) return 0;
  // The summary never mixes with a picture written to standard output.
  const TZonePlateSettings& settings = options.Settings;
  std::fprintf(IsStandardOutput(options.Output) ? stderr : stdout,
               "Wrote %s: %d x %d, %s, cycle period %.9g\n",
               options.Output == "-" ? "standard output" : cli::Printable(options.Output).c_str(),
               settings.Size, settings.Size, OutputFormatName(settings.OutputFormat),
               static_cast<double>(settings.CyclePeriod));
  return FlushStandardOutput() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = cli::ParseOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "tessarin-render: %s\n", error.c_str());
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
  try {
    return Run(*options);
  } catch (const std::exception& e) {
    if (!options->Quiet && ::isatty(STDERR_FILENO)) std::fputc('\n', stderr);
    std::fprintf(stderr, "tessarin-render: %s\n", cli::Printable(e.what()).c_str());
    return 1;
  }
}
