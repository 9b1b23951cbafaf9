// Frames larger than memory: tessarin-render writing a 1-bit pure plate band by band, timed
// start to exit, with its peak resident memory and the file it wrote.
//
//   build/bench/tessarin-large-bench [--size 131072] [--dir DIR] [--runs 3]
//                                    [--cases tif,g4,pbm,png]
// DIR defaults to /dev/shm where it exists, so that the disk does not set the pace. Each case
// prints its best run; a file is removed after each run.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "timing.h"

extern char** environ;

namespace {

using namespace tessarin::bench;

struct TRun {
  bool Ok = false;
  double Seconds = 0;
  double PeakMiB = 0;
  long long Bytes = 0;
};

TRun RunOnce(const std::vector<std::string>& args, const std::string& file) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  TRun run;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.Seconds = Seconds(start);
  run.PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  struct stat written {};
  run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && ::stat(file.c_str(), &written) == 0;
  run.Bytes = written.st_size;
  ::unlink(file.c_str());
  return run;
}

struct TCase {
  const char* Name;
  const char* Ending;
  std::vector<std::string> Options;
};

}  // namespace

int main(int argc, char** argv) {
  int size = 131072;
  int runs = 3;
  struct stat shm {};
  std::string dir = ::stat("/dev/shm", &shm) == 0 ? "/dev/shm" : ".";
  std::string only = "tif,pbm,png";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      size = std::atoi(argv[++i]);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--cases" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--size N] [--dir DIR] [--runs N] [--cases tif,g4,pbm,png]\n",
                   argv[0]);
      return 2;
    }
  }
  const TCase cases[] = {{"tif", ".tif", {}},
                         {"g4", ".tif", {"--compress", "group4"}},
                         {"pbm", ".pbm", {}},
                         {"png", ".png", {}}};
  const double pixels = static_cast<double>(size) * static_cast<double>(size);
  std::printf("1-bit pure plate, %d x %d, --period 4, to %s, best of %d\n\n", size, size,
              dir.c_str(), runs);
  std::printf(
      "| output | seconds | G pixels a second | peak MiB | file bytes |\n|---|---|---|---|---|\n");
  for (const TCase& c : cases) {
    if (("," + only + ",").find(std::string(",") + c.Name + ",") == std::string::npos) continue;
    const std::string file = dir + "/tessarin-large-bench" + c.Ending;
    std::vector<std::string> args = {TESSARIN_RENDER, "--size",   std::to_string(size),
                                     "--format",      "pure",     "--period",
                                     "4",             "--output", file,
                                     "--quiet"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    TRun best;
    for (int r = 0; r < runs; ++r) {
      const TRun run = RunOnce(args, file);
      if (!run.Ok) {
        best = run;
        break;
      }
      if (!best.Ok || run.Seconds < best.Seconds) best = run;
    }
    if (!best.Ok) {
      std::printf("| %s | failed | - | - | - |\n", c.Name);
      continue;
    }
    std::printf("| %s%s | %.2f | %.2f | %.0f | %lld |\n", c.Ending,
                c.Options.empty() ? "" : " --compress group4", best.Seconds,
                pixels / best.Seconds / 1e9, best.PeakMiB, best.Bytes);
    std::fflush(stdout);
  }
  return 0;
}
