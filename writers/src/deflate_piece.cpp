#include "deflate_piece.h"

#include <zlib.h>

#include <new>
#include <stdexcept>

namespace tessarin::writers_detail {

void DeflatePiece(const uint8_t* data, size_t size, bool last, std::vector<uint8_t>& out) {
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  const size_t start = out.size();
  out.resize(start + deflateBound(&stream, static_cast<uLong>(size)) + 16);
  stream.next_out = out.data() + start;
  stream.avail_out = static_cast<uInt>(out.size() - start);
  const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool done = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  if (!done) throw std::runtime_error("Deflate failed");
}

}  // namespace tessarin::writers_detail
