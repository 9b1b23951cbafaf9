#include "band_scheduler.h"

#include <algorithm>
#include <atomic>

namespace tessarin::synthesis::detail {

void TProgress::Add(int64_t work) {
  {
    std::lock_guard lock(Mutex_);
    Done_ += work;
    ++TasksDone_;
  }
  Changed_.notify_one();
}

void TProgress::Credit(int64_t work) {
  {
    std::lock_guard lock(Mutex_);
    Done_ += work;
  }
  Changed_.notify_one();
}

void TProgress::Abort() {
  {
    std::lock_guard lock(Mutex_);
    Aborted_ = true;
  }
  Changed_.notify_all();
}

void TProgress::Deliver(int64_t tasks) {
  std::unique_lock lock(Mutex_);
  for (;;) {
    while (Due()) {
      const auto percent = static_cast<int32_t>(NextRow_ * 100 / Size_);
      NextRow_ += 8;
      if (Hook_) {
        lock.unlock();
        Hook_(percent);
        lock.lock();
      }
    }
    if (TasksDone_ >= tasks || Aborted_) return;
    Changed_.wait(lock);
  }
}

TSinkThread::TSinkThread(const TBandSink& sink, TProgress& progress)
    : Sink_(sink), Progress_(progress), Thread_([this] { Loop(); }) {}

TSinkThread::~TSinkThread() {
  {
    std::lock_guard lock(Mutex_);
    Stop_ = true;
  }
  Changed_.notify_all();
}

void TSinkThread::WaitForSink(std::unique_lock<std::mutex>& lock) {
  Changed_.wait(lock, [this] { return !Band_ || Error_; });
  if (Error_) std::rethrow_exception(Error_);
}

void TSinkThread::Put(const uint8_t* rows, int64_t first, int64_t count, int64_t stride,
                      int64_t work) {
  {
    std::unique_lock lock(Mutex_);
    WaitForSink(lock);
    Band_ = TBand{rows, first, count, stride, work};
  }
  Changed_.notify_all();
}

void TSinkThread::Finish() {
  std::unique_lock lock(Mutex_);
  WaitForSink(lock);
}

void TSinkThread::Loop() {
  std::unique_lock lock(Mutex_);
  for (;;) {
    Changed_.wait(lock, [this] { return Band_ || Stop_; });
    if (Stop_) return;  // the render failed: a band still waiting is not written
    const TBand band = *Band_;
    lock.unlock();
    std::exception_ptr error;
    try {
      Sink_(band.Rows, band.First, band.Count, band.Stride);
      Progress_.Credit(band.Work);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    Band_.reset();
    Error_ = error;
    Changed_.notify_all();
    if (Error_) return;
  }
}

int ThreadCount(int requested, int64_t tasks) {
  const int64_t wanted =
      requested > 0 ? requested : std::max<int64_t>(1, std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp<int64_t>(wanted, 1, std::max<int64_t>(tasks, 1)));
}

void RunTasks(int64_t count, int threads, TProgress& progress,
              const std::function<int64_t(int64_t, int)>& task) {
  std::atomic<int64_t> next{0};
  std::mutex failure;
  std::exception_ptr error;
  auto work = [&](int thread, bool caller) {
    try {
      for (int64_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
        progress.Add(task(i, thread));
        if (caller) progress.Deliver();
      }
    } catch (...) {
      // The first failure ends the run: no further task starts, and the caller stops waiting.
      {
        std::lock_guard lock(failure);
        if (!error) error = std::current_exception();
      }
      next.store(count);
      progress.Abort();
    }
  };
  const int64_t before = progress.TasksDone();
  {
    std::vector<std::jthread> workers;
    for (int t = 1; t < threads; ++t) workers.emplace_back(work, t, false);
    work(0, true);
    if (!error) progress.Deliver(before + count);
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace tessarin::synthesis::detail
