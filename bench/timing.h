#pragma once

// What the benchmarks share: a clock, the best of several runs, and the plain write that the
// file writers are measured against.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tessarin::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename F>
double Best(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, Seconds(start));
  }
  return best;
}

// Processor seconds of the whole process so far, all threads.
inline double ProcessorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall and processor seconds of the fastest of `runs` runs: on a busy machine the processor
// time shows what a quiet one would take.
struct TTimes {
  double Wall = 1e30;
  double Processor = 0;
};
template <typename F>
TTimes Fastest(int runs, F&& f) {
  TTimes best;
  for (int i = 0; i < runs; ++i) {
    const double processor = ProcessorSeconds();
    const auto start = Clock::now();
    f();
    const double wall = Seconds(start);
    if (wall < best.Wall) best = {wall, ProcessorSeconds() - processor};
  }
  return best;
}

// The seconds a plain write of `bytes` bytes takes, in 4 MiB blocks, flushed to the disk like
// the file writers; the file is removed afterwards.
inline double PlainWrite(const std::string& file, int64_t bytes) {
  std::vector<char> block(size_t{1} << 22, 'x');
  const auto start = Clock::now();
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (int64_t left = bytes; left > 0;) {
    const auto n = static_cast<size_t>(std::min(left, static_cast<int64_t>(block.size())));
    if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::perror("write");
    left -= static_cast<int64_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  const double t = Seconds(start);
  ::unlink(file.c_str());
  return t;
}

}  // namespace tessarin::bench
