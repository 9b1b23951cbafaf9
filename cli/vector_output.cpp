#include "vector_output.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "console.h"
#include "report_output.h"
#include "run_record.h"
#include "settings_line.h"
#include "simulation_output.h"
#include "stream_file.h"
#include "tessarin/synthesis/output_file.h"
#include "tessarin/vector/writers.h"
#include "usage_error.h"
#include "vector_options.h"

namespace tessarin::cli {
namespace {

// Progress of a vector file on standard error (a terminal, not --quiet) once the writing has
// taken a second: the share done and the size expected.
class TVectorProgress {
 public:
  TVectorProgress(const TOptions& options, const vector::TVectorEstimate& estimate)
      : Shown_(!options.Quiet && ::isatty(STDERR_FILENO)),
        Name_(options.Output == "-" ? "standard output" : Printable(options.Output)),
        Size_(EstimateLine(estimate).substr(EstimateLine(estimate).find("about"))) {}
  ~TVectorProgress() {
    if (Printed_) std::fputc('\n', stderr);
  }
  TVectorProgress(const TVectorProgress&) = delete;
  TVectorProgress& operator=(const TVectorProgress&) = delete;

  vector::TProgress Hook() {
    if (!Shown_) return {};
    return [this](double done) {
      const int percent = static_cast<int>(done * 100);
      if (percent == Percent_) return;
      if (std::chrono::steady_clock::now() - Start_ < std::chrono::seconds(1)) return;
      Percent_ = percent;
      Printed_ = true;
      std::fprintf(stderr, "\rWriting %s: %3d %% of %s", Name_.c_str(), percent, Size_.c_str());
      std::fflush(stderr);
    };
  }

 private:
  bool Shown_;
  std::string Name_;
  std::string Size_;
  std::chrono::steady_clock::time_point Start_ = std::chrono::steady_clock::now();
  int Percent_ = -1;
  bool Printed_ = false;
};

}  // namespace

int RunPhysical(const TOptions& options) {
  const TPhysicalOptions& p = options.Physical;
  // Targets that cannot be written are reported before the work, not after it.
  if (options.WritesPicture()) synthesis::TOutputFile::Check(options.Output);
  if (p.ZoneTable) synthesis::TOutputFile::Check(*p.ZoneTable);
  CheckSimulationGrid(options);
  CheckSimulationFiles(options);
  CheckConsole(options);
  RecordRun(1);

  auto table = PrepareZoneTable(options);
  auto simulation = PrepareSimulation(options);
  const auto format = options.VectorOutput();
  vector::TVectorStats stats;
  if (format) {
    // The size is known before a byte is written: with the report it comes first.
    if (p.Report) {
      std::fprintf(ConsoleOf(options), "%s\n", EstimateLine(p.Estimate).c_str());
      std::fflush(ConsoleOf(options));
    }
    try {
      TVectorProgress progress(options, p.Estimate);
      vector::TVectorOptions file = p.VectorOptions;
      file.Progress = progress.Hook();
      file.Record = DesignRecordOf(options);
      stats = WithFile(options.Output, [&](std::ostream& out) {
        return vector::WriteVector(out, *format, *p.Layout, file);
      });
    } catch (const vector::EVectorError& e) {
      // Only the drawing finds that the mask cannot be drawn as asked.
      throw EUsageError(Printable(e.what()));
    }
    RecordFrame(options.Output == "-" ? "standard output" : Printable(options.Output));
  }
  CommitZoneTable(std::move(table));
  CommitSimulation(simulation);
  std::vector<std::string> extra = vector::ReportLines(stats);
  if (format && p.Layout->Array) {
    const vector::TZoneLayout& layout = *p.Layout;
    extra.insert(extra.begin(), ArrayLine(*layout.Array, layout.Width, layout.Height,
                                          "one plate referenced at every place"));
  }
  PrintReport(options, extra);
  PrintSimulation(options, simulation);
  FILE* const console = ConsoleOf(options);
  if (format && !options.Quiet) {
    const vector::TZoneLayout& layout = *p.Layout;
    const bool mm = layout.Unit == vector::duMillimetre;
    std::fprintf(console, "Wrote %s: %s mask, %.9g x %.9g %s\n", Printable(options.Output).c_str(),
                 vector::VectorFormatName(*format),
                 layout.Array ? layout.Array->Width(layout.Width) : layout.Width,
                 layout.Array ? layout.Array->Height(layout.Height) : layout.Height,
                 mm ? "mm" : "pixels");
  }
  return FinishConsole(console, format ? WrittenNote() : "");
}

}  // namespace tessarin::cli
