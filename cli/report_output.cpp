#include "report_output.h"

#include "console.h"
#include "run_record.h"
#include "stream_file.h"
#include "tessarin/optics/design.h"
#include "tessarin/synthesis/errors.h"

namespace tessarin::cli {

std::unique_ptr<synthesis::TOutputFile> PrepareZoneTable(const TOptions& options) {
  const TPhysicalOptions& p = options.Physical;
  if (!p.ZoneTable) return nullptr;
  return PrepareFile(*p.ZoneTable,
                     [&](std::ostream& out) { optics::WriteZoneTable(out, *p.Plate); });
}

void CommitZoneTable(std::unique_ptr<synthesis::TOutputFile> table) {
  if (!table) return;
  try {
    table->Commit();
  } catch (const synthesis::EFileError& e) {
    throw synthesis::EFileError(std::string(e.what()) + "; " + WrittenNote());
  }
}

void PrintReport(const TOptions& options, const std::vector<std::string>& extra) {
  const TPhysicalOptions& p = options.Physical;
  if (!p.Report) {
    // Without the report its warnings still reach the user: a cropped plate, a sliver of a ring.
    if (options.Quiet || !p.Plate) return;
    for (const std::string& line : optics::DesignReport(*p.Plate)) {
      if (line.starts_with("warning: "))
        std::fprintf(stderr, "tessarin-render: %s\n", line.c_str());
    }
    return;
  }
  std::vector<std::string> lines;
  if (p.Plate) lines = optics::DesignReport(*p.Plate);
  lines.insert(lines.end(), extra.begin(), extra.end());
  FILE* const console = ConsoleOf(options);
  for (const std::string& line : lines) std::fprintf(console, "%s\n", line.c_str());
}

}  // namespace tessarin::cli
