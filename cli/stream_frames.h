#pragma once

// The frames of a stream as a run writes them, shared by the grey and the colour runs.
#include <cstdint>
#include <string>

#include "options.h"
#include "tessarin/writers/image_writer.h"

namespace tessarin::cli {

// The name of a written file in messages.
std::string Shown(const std::string& target);

// The frames of one stream as they are written. A stream written in place (a pipe, standard
// output, a device) keeps every frame it was given, so a signal ends it only at a frame's end;
// one written through a temporary file holds its frames only once it is complete.
class TStreamFrames {
 public:
  TStreamFrames(const TOptions& options, writers::TImageWriter& writer);
  ~TStreamFrames();
  TStreamFrames(const TStreamFrames&) = delete;
  TStreamFrames& operator=(const TStreamFrames&) = delete;

  // A frame's rows are all with the writer.
  void Done();
  void Finish();

 private:
  const TOptions& Options_;
  writers::TImageWriter& Writer_;
  const bool InPlace_;
  int64_t Frames_ = 0;
};

}  // namespace tessarin::cli
