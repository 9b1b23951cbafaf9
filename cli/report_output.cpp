#include "report_output.h"

#include "stream_file.h"
#include "tessarin/optics/design.h"

namespace tessarin::cli {

FILE* ConsoleOf(const TOptions& options) {
  const auto& table = options.Physical.ZoneTable;
  const bool toStandardOutput =
      (options.WritesPicture() && options.Output == "-") || (table && *table == "-");
  return toStandardOutput ? stderr : stdout;
}

void WriteZoneTableAndReport(const TOptions& options, const std::vector<std::string>& extra) {
  const TPhysicalOptions& p = options.Physical;
  if (p.ZoneTable) {
    WithFile(*p.ZoneTable, [&](std::ostream& out) {
      optics::WriteZoneTable(out, *p.Plate);
      return 0;
    });
  }
  if (!p.Report) return;
  std::vector<std::string> lines;
  if (p.Plate) lines = optics::DesignReport(*p.Plate);
  lines.insert(lines.end(), extra.begin(), extra.end());
  FILE* const console = ConsoleOf(options);
  for (const std::string& line : lines) std::fprintf(console, "%s\n", line.c_str());
}

}  // namespace tessarin::cli
