/*
 * Runs a bounded pipeline in which worker threads make items and the calling thread uses them
 * strictly in order. Makers claim the next item number under the shared lock, make it in slot item
 * % slots, then flag it made. The calling thread waits for each item's flag, uses it, and advances
 * Used, which frees that slot for a maker. Either side's first exception sets Stop and is raised
 * again once every worker has been joined.
 */
#include "in_order.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tessarin::vector::detail {

// A value of 0 or below means one thread per core; the max keeps this at 1 when
// hardware_concurrency reports 0.
int WorkThreads(int requested) {
  if (requested > 0) return requested;
  return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

namespace {

// What the makers and the user share, under one lock.
struct TInOrderState {
  std::mutex Lock;
  std::condition_variable Changed;
  std::size_t Next = 0;  // the next item to make
  std::size_t Used = 0;  // items handed to `use`
  std::vector<bool> Made;
  bool Stop = false;
  std::exception_ptr Failure;

  void Fail(std::exception_ptr failure) {
    const std::lock_guard hold(Lock);
    // Only the first failure is kept; later ones just set Stop again.
    if (!Failure) Failure = std::move(failure);
    Stop = true;
    Changed.notify_all();
  }
};

// Stops the makers when the user leaves, by a failure as well, before their threads are joined.
class TStopOnExit {
 public:
  explicit TStopOnExit(TInOrderState& state) : State_(state) {}
  TStopOnExit(const TStopOnExit&) = delete;
  TStopOnExit& operator=(const TStopOnExit&) = delete;
  ~TStopOnExit() {
    const std::lock_guard hold(State_.Lock);
    State_.Stop = true;
    State_.Changed.notify_all();
  }

 private:
  TInOrderState& State_;
};

}  // namespace

void MakeInOrder(std::size_t count, int threads, std::size_t slots,
                 const std::function<void(std::size_t item, std::size_t slot)>& make,
                 const std::function<void(std::size_t item, std::size_t slot)>& use) {
  // Makers are capped at the item count, so 8 threads and 3 items give 3 makers.
  const auto makers = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), count);
  // A single slot leaves no room to run ahead, so everything runs on the caller with slot 0.
  if (makers <= 1 || slots <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      make(i, 0);
      use(i, 0);
    }
    return;
  }
  TInOrderState state;
  state.Made.assign(count, false);
  auto maker = [&] {
    for (;;) {
      std::size_t item = 0;
      {
        std::unique_lock hold(state.Lock);
        // Item i goes in slot i % slots, free once item i - slots has been used.
        state.Changed.wait(hold, [&] {
          // With slots 4 and Used 2, makers may claim up to item 5.
          return state.Stop || state.Next >= count || state.Next < state.Used + slots;
        });
        if (state.Stop || state.Next >= count) return;
        item = state.Next++;
      }
      try {
        make(item, item % slots);
      } catch (...) {
        state.Fail(std::current_exception());
        return;
      }
      const std::lock_guard hold(state.Lock);
      state.Made[item] = true;
      state.Changed.notify_all();
    }
  };
  {
    std::vector<std::jthread> workers;
    // Declared after the workers so it is destroyed first: Stop wakes waiting makers before the
    // jthreads join.
    const TStopOnExit stop(state);
    for (std::size_t i = 0; i < makers; ++i) workers.emplace_back(maker);
    try {
      for (std::size_t i = 0; i < count; ++i) {
        {
          std::unique_lock hold(state.Lock);
          state.Changed.wait(hold, [&] { return state.Stop || state.Made[i]; });
          // Woken by Stop without the item made: a maker failed.
          if (!state.Made[i]) break;
        }
        use(i, i % slots);
        const std::lock_guard hold(state.Lock);
        // Set only after use returns, so slot i % slots is not reused while use reads it.
        state.Used = i + 1;
        state.Changed.notify_all();
      }
    } catch (...) {
      state.Fail(std::current_exception());
    }
  }
  if (state.Failure) std::rethrow_exception(state.Failure);
}

}  // namespace tessarin::vector::detail
