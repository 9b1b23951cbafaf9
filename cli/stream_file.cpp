#include "stream_file.h"

namespace tessarin::cli {

TOutputFileBuffer::int_type TOutputFileBuffer::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char byte = traits_type::to_char_type(ch);
  return xsputn(&byte, 1) == 1 ? ch : traits_type::eof();
}

std::streamsize TOutputFileBuffer::xsputn(const char* data, std::streamsize count) {
  if (Failure_) return 0;
  try {
    File_.Write(data, static_cast<size_t>(count));
  } catch (...) {
    Failure_ = std::current_exception();
    return 0;
  }
  return count;
}

}  // namespace tessarin::cli
