#pragma once

#include <cstdint>
#include <functional>

namespace tessarin::writers::detail {

// Worker threads for compression: one per processor core, at most 32.
int CompressionThreads();

// Runs task(0, w) .. task(count - 1, w) spread over CompressionThreads() threads, the caller's
// among them, and returns when all are done; w, from 0 to CompressionThreads() - 1, is the
// thread's own number, so that each can work in buffers of its own that outlast the call
// (fresh pages cost more than the work on them). The first failure is raised again in the
// caller.
void ParallelFor(int64_t count, const std::function<void(int64_t item, int worker)>& task);

}  // namespace tessarin::writers::detail
