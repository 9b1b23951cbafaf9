#include "signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

#include "run_record.h"
#include "tessarin/synthesis/output_file.h"

namespace tessarin::cli {
namespace {

std::atomic<bool> Deferring{false};
std::atomic<int> Pending{0};

extern "C" void OnTerminatingSignal(int signal) {
  if (Deferring.load() && Pending.load() == 0) {
    Pending.store(signal);
    return;
  }
  synthesis::RemoveTemporaryFiles();
  WriteStoppedLine(STDERR_FILENO);
  ::_exit(128 + signal);
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTerminatingSignal;
  // Writes interrupted by a deferred signal carry on.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored by whoever started us (nohup, a background job) stays ignored.
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
  // A file-size limit or a closed pipe makes the write fail with a message instead of
  // ending the process silently.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

TSignalsDeferred::TSignalsDeferred() : Previous_(Deferring.exchange(true)) {}

TSignalsDeferred::~TSignalsDeferred() {
  Deferring.store(Previous_);
}

void DeferSignals(bool on) {
  Deferring.store(on);
}

void StopIfSignalled() {
  if (const int signal = Pending.load()) throw EStopped(signal);
}

}  // namespace tessarin::cli
