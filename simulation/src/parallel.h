#pragma once

// The samples of a curve computed on several threads, each its own share.
#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace tessarin::simulation::detail {

// Calls work(i) for every i below count, on `threads` threads (0: one per processor core).
template <typename TWork>
void ParallelFor(size_t count, int threads, const TWork& work) {
  size_t workers = threads > 0 ? static_cast<size_t>(threads)
                               : std::max<size_t>(1, std::thread::hardware_concurrency());
  workers = std::min(workers, std::max<size_t>(1, count / 16));
  if (workers <= 1) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::vector<std::jthread> pool;
  pool.reserve(workers);
  for (size_t w = 0; w < workers; ++w) {
    // Interleaved, so that costly stretches of the curve are shared out.
    pool.emplace_back([&work, w, workers, count] {
      for (size_t i = w; i < count; i += workers) work(i);
    });
  }
}

}  // namespace tessarin::simulation::detail
