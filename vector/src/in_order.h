#pragma once

#include <cstddef>
#include <functional>

namespace tessarin::vector::detail {

// The threads that `requested` asks for: itself, or one per processor core for 0.
int WorkThreads(int requested);

// Makes items 0 .. count - 1 on `threads` threads and hands each to `use` on the calling thread,
// in order, as soon as it and those before it are made; with one thread, or one item, all on the
// calling thread. An item is made in one of `slots` places, passed to both calls, that stays its
// own until it is used, so the caller keeps each item's output there and the memory stays
// bounded whatever the count: the makers run at most `slots` items ahead of `use`. The first
// failure of either call stops the threads and is raised again in the caller.
void MakeInOrder(std::size_t count, int threads, std::size_t slots,
                 const std::function<void(std::size_t item, std::size_t slot)>& make,
                 const std::function<void(std::size_t item, std::size_t slot)>& use);

}  // namespace tessarin::vector::detail
