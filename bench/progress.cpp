// Measures how well the progress reports track the work: for a render in each format, the
// (time, position) pairs of every report, timed from the start of the bitmap's creation, and
// the largest gap between the position shown and the share of the elapsed time.
//
//   build/bench/tessarin-progress-bench [--size 16384] [--period 4] [--pairs]
//
// Between reports the position shown is the last one reported (0 before the first), so the
// gap is taken just before and just after each report, and at the end, where the last
// position gives way to the finished picture.
//
// The bitmap's pixel memory is zeroed lazily by the system, so most of the cost of making it
// falls into the render, as each page is first written.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tessarin/synthesis/renderer.h"

namespace {

using namespace tessarin;
using namespace tessarin::synthesis;
using Clock = std::chrono::steady_clock;

struct TReport {
  double Seconds;
  int32_t Position;
};

struct TGap {
  double Points = 0;  // percentage points
  double At = 0;      // share of the elapsed time, in percent
};

TGap LargestGap(const std::vector<TReport>& reports, double total) {
  TGap gap;
  auto consider = [&](double position, double seconds) {
    const double elapsed = 100 * seconds / total;
    if (std::fabs(position - elapsed) > gap.Points) gap = {std::fabs(position - elapsed), elapsed};
  };
  double shown = 0;
  for (const TReport& r : reports) {
    consider(shown, r.Seconds);
    shown = r.Position;
    consider(shown, r.Seconds);
  }
  consider(shown, total);
  return gap;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t size = 16384;
  float period = 4;
  bool pairs = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      size = std::atoi(argv[++i]);
    } else if (arg == "--period" && i + 1 < argc) {
      period = std::strtof(argv[++i], nullptr);
    } else if (arg == "--pairs") {
      pairs = true;
    } else {
      std::fprintf(stderr, "usage: %s [--size N] [--period P] [--pairs]\n", argv[0]);
      return 2;
    }
  }
  struct Case {
    const char* Name;
    TZonePlatePattern Pattern;
  };
  std::vector<Case> cases;
  for (const auto format : {zfGreyscale, zfRandomHalfTone, zfTwoToneAntiAliased, zfTwoTonePure}) {
    cases.push_back({OutputFormatName(format), PatternOf({size, period, format})});
  }
  TZonePlatePattern deep = PatternOf({size, period, zfGreyscale});
  deep.Depth = 16;
  cases.push_back({"greyscale 16-bit", deep});
  TZonePlatePattern box = deep;
  box.Filter = ftBox;
  cases.push_back({"greyscale 16-bit box", box});

  std::printf(
      "| format | size | bitmap made s | render s | reports | largest gap (points) | at "
      "elapsed %% |\n|---|---|---|---|---|---|---|\n");
  for (const Case& c : cases) {
    std::vector<TReport> reports;
    reports.reserve(static_cast<size_t>(size / 8 + 1));
    TRandomSource random;
    const auto start = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    TIndexedBitmap bitmap;
    PrepareBitmap(bitmap, c.Pattern);
    const double made = seconds();
    RenderPattern(
        c.Pattern, bitmap,
        [&](int32_t p) {
          reports.push_back({seconds(), p});
        },
        random);
    const double total = seconds();
    const TGap gap = LargestGap(reports, total);
    std::printf("| %s | %d | %.3f | %.3f | %zu | %.1f | %.0f |\n", c.Name, size, made, total - made,
                reports.size(), gap.Points, gap.At);
    if (pairs) {
      for (const TReport& r : reports) std::printf("  %.4f %d\n", r.Seconds, r.Position);
    }
    std::fflush(stdout);
  }
}
