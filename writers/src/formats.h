#pragma once

#include <memory>
#include <string>

#include "tessarin/writers/image_writer.h"

namespace tessarin::writers::detail {

// One factory a format; each is given an info that CheckImageInfo accepted.
std::unique_ptr<TImageWriter> MakeBmpWriter(const std::string& fileName, const TImageInfo& info);
std::unique_ptr<TImageWriter> MakePngWriter(const std::string& fileName, const TImageInfo& info);
std::unique_ptr<TImageWriter> MakeTiffWriter(const std::string& fileName, const TImageInfo& info);
std::unique_ptr<TImageWriter> MakePgmWriter(const std::string& fileName, const TImageInfo& info);
std::unique_ptr<TImageWriter> MakePbmWriter(const std::string& fileName, const TImageInfo& info);
std::unique_ptr<TImageWriter> MakeY4mWriter(const std::string& fileName, const TImageInfo& info);
std::unique_ptr<TImageWriter> MakeRawVideoWriter(const std::string& fileName,
                                                 const TImageInfo& info);

// Access for the format writers to the protected base.
class TWriterBase : public TImageWriter {
 protected:
  using TImageWriter::TImageWriter;
};

}  // namespace tessarin::writers::detail
