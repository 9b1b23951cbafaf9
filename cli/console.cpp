#include "console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tessarin/synthesis/errors.h"

namespace tessarin::cli {

bool IsStandardOutput(const std::string& name) {
  if (name == "-") return true;
  struct stat target {};
  struct stat out {};
  return ::stat(name.c_str(), &target) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         target.st_dev == out.st_dev && target.st_ino == out.st_ino;
}

FILE* ConsoleOf(const TOptions& options) {
  const auto& table = options.Physical.ZoneTable;
  const bool taken = (options.WritesPicture() && IsStandardOutput(options.Output)) ||
                     (table && IsStandardOutput(*table));
  return taken ? stderr : stdout;
}

void CheckConsole(const TOptions& options) {
  const bool lines = !options.Quiet || options.Physical.Report;
  const int fd = ConsoleOf(options) == stdout ? STDOUT_FILENO : STDERR_FILENO;
  if (lines && ::fcntl(fd, F_GETFL) == -1 && errno == EBADF) {
    throw synthesis::EFileError(
        std::string(fd == STDOUT_FILENO ? "Standard output" : "Standard error") +
        " is closed, so the run's lines cannot be printed: redirect it, or give --quiet");
  }
}

int FinishConsole(FILE* console, const std::string& written) {
  if (std::fflush(console) == 0 && !std::ferror(console)) return 0;
  const int error = errno;
  if (error == EPIPE) return 128 + SIGPIPE;
  std::fprintf(stderr, "tessarin-render: %s cannot be written: %s%s\n",
               console == stdout ? "standard output" : "standard error", std::strerror(error),
               written.empty() ? "" : ("; " + written).c_str());
  return 1;
}

}  // namespace tessarin::cli
