#pragma once

#include <cstdint>
#include <functional>

namespace tessarin::writers::detail {

// Worker threads for compression: one per processor core, at most 32.
int CompressionThreads();

// Runs task(0) .. task(count - 1) spread over CompressionThreads() threads, the caller's among
// them, and returns when all are done. The first failure is raised again in the caller.
void ParallelFor(int64_t count, const std::function<void(int64_t)>& task);

}  // namespace tessarin::writers::detail
