#pragma once

// What a run has written so far, so that a run that stops (a signal, a full disk) says where
// it stopped and which files are new. Kept in fixed storage that a signal handler can read.
#include <cstdint>
#include <string>

namespace tessarin::cli {

// A run of `frames` frames begins: 1 for a single picture, more for a numbered sequence or,
// with `stream`, for one stream.
void RecordRun(int64_t frames, bool stream = false);

// A frame is written for good: its own file committed (a single picture or a frame of a
// numbered sequence), or its bytes written to the stream `name`.
void RecordFrame(const std::string& name);

// "a.png was written", "frames 0 to 34 were written (f000.png to f034.png)", "35 frames were
// written to v.y4m", or "nothing was written".
std::string WrittenNote();

// For a run of several frames stopped before its end: "stopped after 35 of 400 frames;
// f000.png to f034.png are new". "" for a single picture or a run that ended.
std::string StoppedNote();

// Writes "tessarin-render: stopped by a signal" and the stopped note as one line to `fd`.
// Async-signal-safe.
void WriteStoppedLine(int fd) noexcept;

}  // namespace tessarin::cli
