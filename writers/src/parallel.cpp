#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tessarin::writers::detail {

// At most 32: every thread holds a few MiB of rows and output, and the memory a writer needs
// stays bounded whatever the machine.
int CompressionThreads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 32u));
}

void ParallelFor(int64_t count, const std::function<void(int64_t item, int worker)>& task) {
  std::atomic<int64_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto work = [&](int worker) {
    for (int64_t i = next++; i < count; i = next++) {
      try {
        task(i, worker);
      } catch (...) {
        const std::lock_guard lock(failureLock);
        if (!failure) failure = std::current_exception();
        next = count;
      }
    }
  };
  const auto helpers = static_cast<int>(std::min<int64_t>(CompressionThreads(), count) - 1);
  std::vector<std::jthread> threads;
  for (int i = 1; i <= helpers; ++i) threads.emplace_back(work, i);
  work(0);
  threads.clear();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tessarin::writers::detail
