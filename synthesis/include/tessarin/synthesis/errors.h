#pragma once

#include <stdexcept>
#include <string>

namespace tessarin::synthesis {

// Every failure of the synthesis library derives from std::runtime_error, so a caller that
// reports errors needs only one handler.

// The floating-point faults of a render: raised from explicit checks before the first pixel.
class EMathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EZeroDivide : public EMathError {
 public:
  using EMathError::EMathError;
};
class EInvalidOp : public EMathError {
 public:
  using EMathError::EMathError;
};

// Settings that name no rendering, such as an output format outside TOutputFormat.
class ESettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A bitmap that cannot exist: a negative side or storage that cannot be had.
class EBitmapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Storage for a bitmap that cannot be had.
class EOutOfMemory : public EBitmapError {
 public:
  using EBitmapError::EBitmapError;
};

// A file that could not be written; the message names the file and the system's reason.
class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A pipe or socket whose reader has stopped reading (EPIPE): for a program at the head of a
// pipeline the ordinary end of its work, as `head` ends `yes`, rather than a failure.
class EReaderGone : public EFileError {
 public:
  using EFileError::EFileError;
};

}  // namespace tessarin::synthesis
