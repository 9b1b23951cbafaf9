// Measures how well the progress reports track the work: for a render in each format, the
// (time, position) pairs of every report, timed from the start of the bitmap's creation, and
// the largest gap between the position shown and the share of the elapsed time.
//
//   build/bench/tessarin-progress-bench [--size 16384] [--period 4] [--pairs] [--eager-memory]
//
// Between reports the position shown is the last one reported (0 before the first), so the
// gap is taken just before and just after each report, and at the end, where the last
// position gives way to the finished picture.
//
// With --eager-memory the bitmap's pixels are zeroed when it is made; by default its pages are
// handed back to the system right after, before the clock starts, so that the render pays the
// first touch of every page as it does with storage that is zeroed lazily.
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tessarin/renderer.h"

namespace {

using namespace tessarin;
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

// Drops the whole pages of the bitmap's pixel memory; they read as zero when next touched.
void DropPages(TIndexedBitmap& bitmap) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<uintptr_t>(bitmap.ScanLine(0));
  const uintptr_t end = reinterpret_cast<uintptr_t>(bitmap.ScanLine(bitmap.Height() - 1)) +
                        static_cast<uintptr_t>(bitmap.BytesPerRow());
  const uintptr_t from = (first + page - 1) / page * page;
  const uintptr_t to = end / page * page;
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace

int main(int argc, char** argv) {
  int32_t size = 16384;
  float period = 4;
  bool pairs = false;
  bool eager = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      size = std::atoi(argv[++i]);
    } else if (arg == "--period" && i + 1 < argc) {
      period = std::strtof(argv[++i], nullptr);
    } else if (arg == "--eager-memory") {
      eager = true;
    } else if (arg == "--pairs") {
      pairs = true;
    } else {
      std::fprintf(stderr, "usage: %s [--size N] [--period P] [--pairs] [--eager-memory]\n",
                   argv[0]);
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
    auto start = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    TIndexedBitmap bitmap;
    PrepareBitmap(bitmap, c.Pattern);
    if (!eager) {
      DropPages(bitmap);
      start = Clock::now();
    }
    const double made = seconds();
    RenderPattern(
        c.Pattern, bitmap,
        [&](int32_t p) {
          reports.push_back({seconds(), p});
        },
        random);
    const double total = seconds();
    const TGap gap = LargestGap(reports, total);
    // Made in no time when the pages were dropped: their cost is the render's.
    const std::string madeText = eager ? std::to_string(made).substr(0, 5) : "-";
    std::printf("| %s | %d | %s | %.3f | %zu | %.1f | %.0f |\n", c.Name, size, madeText.c_str(),
                total - made, reports.size(), gap.Points, gap.At);
    if (pairs) {
      for (const TReport& r : reports) std::printf("  %.4f %d\n", r.Seconds, r.Position);
    }
    std::fflush(stdout);
  }
}
