#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tessarin/synthesis/renderer.h"

namespace tessarin::synthesis::detail {

// Delivers a render's progress reports, y * 100 / size for y = 0, 8, 16 ..., on the calling
// thread, each once the matching share of the work is done. Workers only count work.
class TProgress {
 public:
  // Row 0's report is the caller's: it goes out before the render checks its input.
  TProgress(const TProgressHook& hook, int64_t size, int64_t totalWork)
      : Hook_(hook), Size_(size), Total_(totalWork) {}
  int64_t TasksDone() {
    std::lock_guard lock(Mutex_);
    return TasksDone_;
  }
  // A finished task and the work it did; any thread.
  void Add(int64_t work);
  // Work done outside the tasks; any thread.
  void Credit(int64_t work);
  // A task failed: Deliver stops waiting for the tasks that will not come; any thread.
  void Abort();
  // Calling thread only: sends the reports that are due, then, until `tasks` tasks have
  // finished, waits for workers and sends what they make due.
  void Deliver(int64_t tasks = 0);

 private:
  bool Due() const { return NextRow_ < Size_ && NextRow_ * Total_ <= Done_ * Size_; }

  const TProgressHook& Hook_;
  const int64_t Size_;
  const int64_t Total_;
  std::mutex Mutex_;
  std::condition_variable Changed_;
  int64_t Done_ = 0;
  int64_t TasksDone_ = 0;
  bool Aborted_ = false;
  int64_t NextRow_ = 8;
};

// Hands bands of rows to a sink on a thread of its own, one at a time and in order, so that
// the next band can be rendered meanwhile. Each band's work is credited to the progress once
// the sink has taken it. A failure of the sink is raised again in the caller at the next Put or
// at Finish, and no further band reaches the sink.
class TSinkThread {
 public:
  TSinkThread(const TBandSink& sink, TProgress& progress);
  ~TSinkThread();
  TSinkThread(const TSinkThread&) = delete;
  TSinkThread& operator=(const TSinkThread&) = delete;

  // Waits until the sink has taken the band before, then hands over this one: its rows must
  // stay untouched until the next Put or Finish returns.
  void Put(const uint8_t* rows, int64_t first, int64_t count, int64_t stride, int64_t work);
  // Waits until the sink has taken every band.
  void Finish();

 private:
  struct TBand {
    const uint8_t* Rows;
    int64_t First, Count, Stride, Work;
  };
  void Loop();
  void WaitForSink(std::unique_lock<std::mutex>& lock);

  const TBandSink& Sink_;
  TProgress& Progress_;
  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::optional<TBand> Band_;
  std::exception_ptr Error_;
  bool Stop_ = false;
  std::jthread Thread_;  // last: it starts once the rest is ready, and stops first
};

// Runs tasks 0 .. count - 1, each once, on `threads` threads of which the caller is one,
// roughly in order, and returns when all are done. task(index, thread) returns the work it
// did, for the progress reports. `progress` must be fresh or have seen only earlier runs. The
// first exception of a task, on any thread, stops the run and is raised again in the caller
// once every thread has ended.
void RunTasks(int64_t count, int threads, TProgress& progress,
              const std::function<int64_t(int64_t task, int thread)>& task);

// The threads a render uses: the requested count, or one per core, at most one per task.
int ThreadCount(int requested, int64_t tasks);

}  // namespace tessarin::synthesis::detail
