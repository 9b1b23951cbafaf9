#pragma once

// Files written through a std::ostream (the vector writers, the zone table) into a
// TOutputFile, so that they follow the same rules as every picture: replaced only when
// complete, devices and standard output written in place.
#include <exception>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "tessarin/synthesis/output_file.h"

namespace tessarin::cli {

// A stream buffer that hands every byte to a TOutputFile, which gathers them into large
// blocks. A failure is kept rather than thrown through the writer (the PDF writer's stream is
// written from inside cairo): the stream only goes bad, and WithFile raises the kept error.
class TOutputFileBuffer final : public std::streambuf {
 public:
  explicit TOutputFileBuffer(synthesis::TOutputFile& file) : File_(file) {}
  void RaiseFailure() const {
    if (Failure_) std::rethrow_exception(Failure_);
  }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;

 private:
  synthesis::TOutputFile& File_;
  std::exception_ptr Failure_;
};

// Writes a file through `write`, which gets a stream and returns what it found; the file
// replaces the target only when everything was written. A failed write raises the file's own
// error, with its reason.
template <typename TWrite>
auto WithFile(const std::string& target, TWrite&& write) {
  synthesis::TOutputFile file(target);
  TOutputFileBuffer buffer(file);
  std::ostream out(&buffer);
  try {
    auto result = write(out);
    out.flush();
    buffer.RaiseFailure();
    file.Commit();
    return result;
  } catch (...) {
    buffer.RaiseFailure();
    throw;
  }
}

// The same, but the complete file is handed back uncommitted: it replaces its target when the
// caller commits it, so that the files of a run are all there or none is. A target written in
// place (a device, a pipe, standard output) cannot wait: it is written now, and a failure
// raised now, before the files that can wait; it is handed back as null.
template <typename TWrite>
std::unique_ptr<synthesis::TOutputFile> PrepareFile(const std::string& target, TWrite&& write) {
  const bool inPlace = !synthesis::TOutputFile::Positional(target);
  auto file = std::make_unique<synthesis::TOutputFile>(target);
  TOutputFileBuffer buffer(*file);
  std::ostream out(&buffer);
  try {
    write(out);
    out.flush();
    buffer.RaiseFailure();
  } catch (...) {
    buffer.RaiseFailure();
    throw;
  }
  if (inPlace) {
    file->Commit();
    return nullptr;
  }
  return file;
}

}  // namespace tessarin::cli
