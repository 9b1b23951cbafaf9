#include "stream_frames.h"

#include "run_record.h"
#include "signals.h"
#include "tessarin/synthesis/output_file.h"
#include "usage_error.h"

namespace tessarin::cli {

std::string Shown(const std::string& target) {
  return target == "-" ? "standard output" : Printable(target);
}

TStreamFrames::TStreamFrames(const TOptions& options, writers::TImageWriter& writer)
    : Options_(options),
      Writer_(writer),
      InPlace_(!synthesis::TOutputFile::Positional(options.Output)) {
  DeferSignals(InPlace_);
}

TStreamFrames::~TStreamFrames() {
  DeferSignals(false);
}

void TStreamFrames::Done() {
  ++Frames_;
  if (!InPlace_) return;
  RecordFrame(Shown(Options_.Output));
  try {
    StopIfSignalled();
  } catch (const EStopped&) {
    Writer_.Finish();  // the frames so far reach the reader whole
    throw;
  }
}

void TStreamFrames::Finish() {
  Writer_.Finish();
  if (InPlace_) return;
  for (int64_t frame = 0; frame < Frames_; ++frame) RecordFrame(Shown(Options_.Output));
}

}  // namespace tessarin::cli
