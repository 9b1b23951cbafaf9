#include "vector_output.h"

#include <cstdio>
#include <string>

#include "report_output.h"
#include "stream_file.h"
#include "tessarin/synthesis/output_file.h"
#include "tessarin/vector/writers.h"
#include "usage_error.h"

namespace tessarin::cli {

int RunPhysical(const TOptions& options) {
  const TPhysicalOptions& p = options.Physical;
  // Targets that cannot be written are reported before the work, not after it.
  if (options.WritesPicture()) synthesis::TOutputFile::Check(options.Output);
  if (p.ZoneTable) synthesis::TOutputFile::Check(*p.ZoneTable);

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
  WriteZoneTableAndReport(options, vector::ReportLines(stats));
  FILE* const console = ConsoleOf(options);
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
