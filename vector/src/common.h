#pragma once

#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tessarin/vector/layout.h"
#include "tessarin/vector/writers.h"

namespace tessarin::vector::detail {

// A number of a file's geometry: the shortest text that reads back as the same double where that
// has at most 15 significant digits, else 15 digits. Lengths worked out as products (1007 pixels
// of 5 µm) land a rounding step beside the decimal they mean; 15 digits print that decimal
// (5.035, not 5.034999999999999), within 1e-15 of the double, far below any tolerance.
std::string Num(double value);

// Throws when the stream failed, so a full disk is not reported as success.
inline void CheckStream(const std::ostream& out) {
  if (!out) throw EVectorError("writing the vector file failed");
}

// Bytes gathered into large blocks before they go to the stream, with the count of all of
// them (a PDF needs each object's place in the file).
class TBlockWriter {
 public:
  explicit TBlockWriter(std::ostream& out) : Out_(out) { Buffer_.reserve(BlockSize + 4096); }
  void Put(std::string_view text) {
    Buffer_.append(text);
    if (Buffer_.size() >= BlockSize) Flush();
  }
  void PutInt(std::int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    Put(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
  }
  void Flush() {
    Out_.write(Buffer_.data(), static_cast<std::streamsize>(Buffer_.size()));
    Written_ += static_cast<std::int64_t>(Buffer_.size());
    Buffer_.clear();
    CheckStream(Out_);
  }
  std::int64_t Offset() const { return Written_ + static_cast<std::int64_t>(Buffer_.size()); }

 private:
  static constexpr std::size_t BlockSize = 1 << 20;
  std::ostream& Out_;
  std::string Buffer_;
  std::int64_t Written_ = 0;
};

// Text for formats that hold ASCII only (PDF strings here, GDSII strings, DXF R12): the few
// non-ASCII signs of the report spelt out (µ as u, ± as +/-, π as pi ...), anything else as ?.
std::string Ascii(std::string_view text);

// The lines of a design record: "command: ..." and the figures, in ASCII alone when `ascii`
// (the ASCII command, the figures through Ascii). With `width` above 0 a longer line is cut
// into pieces of at most `width` characters, each after the first starting with "+", for
// formats whose readers take short lines.
// The width for DXF and GDSII: R12 readers may keep lines of 255 characters at most, and GDSII
// strings were once held to 512.
inline constexpr std::size_t RecordWidth = 250;
std::vector<std::string> RecordLines(const TDesignRecord& record, bool ascii,
                                     std::size_t width = 0);

// Text inside XML elements and attributes.
std::string XmlEscaped(std::string_view text);

}  // namespace tessarin::vector::detail
