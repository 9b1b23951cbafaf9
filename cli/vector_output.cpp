#include "vector_output.h"

#include <cstdio>
#include <string>

#include "console.h"
#include "report_output.h"
#include "run_record.h"
#include "simulation_output.h"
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
  CheckSimulationFiles(options);
  CheckConsole(options);
  RecordRun(1);

  auto table = PrepareZoneTable(options);
  auto simulation = PrepareSimulation(options);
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
    RecordFrame(options.Output == "-" ? "standard output" : Printable(options.Output));
  }
  CommitZoneTable(std::move(table));
  CommitSimulation(simulation);
  PrintReport(options, vector::ReportLines(stats));
  PrintSimulation(options, simulation);
  FILE* const console = ConsoleOf(options);
  if (format && !options.Quiet) {
    const vector::TZoneLayout& layout = *p.Layout;
    const bool mm = layout.Unit == vector::duMillimetre;
    std::fprintf(console, "Wrote %s: %s mask, %.9g x %.9g %s\n", Printable(options.Output).c_str(),
                 vector::VectorFormatName(*format), layout.Width, layout.Height,
                 mm ? "mm" : "pixels");
  }
  return FinishConsole(console, format ? WrittenNote() : "");
}

}  // namespace tessarin::cli
