#pragma once

// How tessarin-render ends on SIGINT, SIGTERM and SIGHUP: it removes its temporary files, says
// where the run stopped, and exits with the shell's status for the signal (128 + its number).
// A stream written in place (a pipe, standard output, a device) is never cut inside a frame:
// the first signal ends it after the frame being written, a second one at once.
#include <stdexcept>

namespace tessarin::cli {

void InstallSignalHandlers();

// While on, the first signal waits for StopIfSignalled().
void DeferSignals(bool on);

// The end of a frame: raises EStopped when a deferred signal came.
void StopIfSignalled();

// While it lives, the first SIGINT, SIGTERM or SIGHUP waits (StopIfSignalled takes it up
// after) and a second one acts at once: for writing a frame's file and recording it as one
// step, so that a stopped sequence says exactly which files are new. Process-wide, whichever
// thread the signal reaches.
class TSignalsDeferred {
 public:
  TSignalsDeferred();
  ~TSignalsDeferred();
  TSignalsDeferred(const TSignalsDeferred&) = delete;
  TSignalsDeferred& operator=(const TSignalsDeferred&) = delete;

 private:
  bool Previous_;
};

// A run stopped by a signal at a frame boundary.
class EStopped : public std::runtime_error {
 public:
  explicit EStopped(int signal) : std::runtime_error("stopped by a signal"), Signal(signal) {}
  int Signal;
};

}  // namespace tessarin::cli
