#include "vector_output.h"

#include <cstdio>
#include <exception>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "tessarin/optics/design.h"
#include "tessarin/synthesis/output_file.h"
#include "tessarin/vector/writers.h"
#include "usage_error.h"

namespace tessarin::cli {

using namespace synthesis;
using namespace writers;
namespace {

// A stream buffer that hands every byte to a TOutputFile, which gathers them into large
// blocks. A failure is kept rather than thrown through the writer (the PDF writer's stream is
// written from inside cairo): the stream only goes bad, and WithFile raises the kept error.
class TOutputFileBuffer final : public std::streambuf {
 public:
  explicit TOutputFileBuffer(TOutputFile& file) : File_(file) {}
  void RaiseFailure() const {
    if (Failure_) std::rethrow_exception(Failure_);
  }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char byte = traits_type::to_char_type(ch);
    return xsputn(&byte, 1) == 1 ? ch : traits_type::eof();
  }
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    if (Failure_) return 0;
    try {
      File_.Write(data, static_cast<size_t>(count));
    } catch (...) {
      Failure_ = std::current_exception();
      return 0;
    }
    return count;
  }

 private:
  TOutputFile& File_;
  std::exception_ptr Failure_;
};

// Writes a file through `write`, which gets a stream; the file replaces the target only when
// everything was written. A failed write raises the file's own error, with its reason.
template <typename F>
auto WithFile(const std::string& target, F&& write) {
  TOutputFile file(target);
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

// Writes the zone table and prints the report with `extra` lines after it; returns where the
// console lines go: standard output, or standard error when a file goes there.
FILE* ZoneTableAndReport(const TOptions& options, const std::vector<std::string>& extra) {
  const TPhysicalOptions& p = options.Physical;
  if (p.ZoneTable) {
    WithFile(*p.ZoneTable, [&](std::ostream& out) {
      optics::WriteZoneTable(out, *p.Plate);
      return 0;
    });
  }
  const bool toStandardOutput =
      (options.WritesPicture() && options.Output == "-") || (p.ZoneTable && *p.ZoneTable == "-");
  FILE* const console = toStandardOutput ? stderr : stdout;
  if (p.Report) {
    std::vector<std::string> lines;
    if (p.Plate) lines = optics::DesignReport(*p.Plate);
    lines.insert(lines.end(), extra.begin(), extra.end());
    for (const std::string& line : lines) std::fprintf(console, "%s\n", line.c_str());
  }
  return console;
}

}  // namespace

void WriteZoneTableAndReport(const TOptions& options) {
  if (options.PhysicalMode()) ZoneTableAndReport(options, {});
}

int RunPhysical(const TOptions& options) {
  const TPhysicalOptions& p = options.Physical;
  // Targets that cannot be written are reported before the work, not after it.
  if (options.WritesPicture()) TOutputFile::Check(options.Output);
  if (p.ZoneTable) TOutputFile::Check(*p.ZoneTable);

  const auto format = options.VectorOutput();
  vector::TVectorStats stats;
  if (format) {
    try {
      stats = WithFile(options.Output, [&](std::ostream& out) {
        return vector::WriteVector(out, *format, *p.Layout, p.VectorOptions);
      });
    } catch (const vector::EVectorError& e) {
      // Only the drawing finds that the mask cannot be drawn as asked.
      throw EUsageError(Printable(e.what()));
    }
  }
  FILE* const console = ZoneTableAndReport(options, vector::ReportLines(stats));
  if (format && !options.Quiet) {
    const vector::TZoneLayout& layout = *p.Layout;
    const bool mm = layout.Unit == vector::duMillimetre;
    std::fprintf(console, "Wrote %s: %s mask, %.9g x %.9g %s\n", Printable(options.Output).c_str(),
                 vector::VectorFormatName(*format), layout.Width, layout.Height,
                 mm ? "mm" : "pixels");
  }
  if (std::fflush(console) != 0 || std::ferror(console)) {
    std::fprintf(stderr, "tessarin-render: standard output cannot be written\n");
    return 1;
  }
  return 0;
}

}  // namespace tessarin::cli
