// Times RenderZonePlate against the plain per-pixel loop, the BMP writer against a plain write
// of the same bytes, and the peak memory of tessarin-render, all in one run.
//
//   build/bench/tessarin-bench [--sizes 4096,8192,16384] [--period 4] [--skip-reference]
//                              [--dir DIR] [--patterns-only]
// Each render is also compared pixel by pixel with the plain loop's picture. A second table
// times the pattern options (centre and phase, a non-square frame, 16 bits, the box filter)
// at the largest size against the plain loop of the same rule.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pixels.h"
#include "reference_renderer.h"
#include "tessarin/renderer.h"
#include "timing.h"

extern char** environ;

namespace {

using namespace tessarin;
using namespace tessarin::bench;

// Peak resident memory of one tessarin-render run, in MiB.
double RenderPeakMiB(const std::string& program, int size, const char* format,
                     const std::string& output) {
  const std::string sizeText = std::to_string(size);
  const char* argv[] = {program.c_str(), "--size",       sizeText.c_str(), "--format", format,
                        "--output",      output.c_str(), "--quiet",        nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) !=
      0) {
    return -1;
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ::unlink(output.c_str());
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Pixels where the fast render and the plain loop differ, and how many of those do not lie
// at a decision boundary (which must be none).
std::string Differences(const test::TPixelDifferences& d) {
  return std::to_string(d.All) + " (" + std::to_string(d.OffBoundary) + ")";
}

// The pattern options at one size: each against the plain loop of its own rule. The box
// filter's plain loop integrates every pixel; it runs over every 64th row, its time scaled.
void PatternTable(int size, float period) {
  struct Case {
    const char* Name;
    TZonePlatePattern Pattern;
    int RowStep;
  };
  const TZonePlatePattern centred = PatternOf(size, size, period, zfGreyscale);
  TZonePlatePattern offset = centred;
  // Whole and half centres keep the mirror symmetry about them within the frame.
  offset.CentreX = std::round(size * 0.3);
  offset.CentreY = std::round(size * 0.55) + 0.5;
  offset.Phase = 0.5;
  TZonePlatePattern wide = centred;
  wide.Height = size * 9 / 16;
  wide.CentreY = wide.Height / 2;
  TZonePlatePattern deep = centred;
  deep.Depth = 16;
  TZonePlatePattern box = centred;
  box.Filter = ftBox;
  const Case cases[] = {{"greyscale, centre offset, phase 0.5", offset, 1},
                        {"greyscale, non-square", wide, 1},
                        {"greyscale, 16-bit", deep, 1},
                        {"greyscale, box filter", box, 64}};
  std::printf(
      "\n| pattern | frame | RenderPattern s | plain loop s | ratio | pixels differing (off a "
      "boundary) |\n|---|---|---|---|---|---|\n");
  for (const Case& c : cases) {
    const TZonePlatePattern& p = c.Pattern;
    TIndexedBitmap bitmap = reference::PatternBitmap(p);
    TRandomSource random;
    const double fast = Best(3, [&] { RenderPattern(p, bitmap, {}, random); });
    TIndexedBitmap plain = reference::PatternBitmap(p);
    double plainTime = 0;
    for (int y = 0; y < p.Height; y += c.RowStep) {
      TRandomSource plainRandom;
      plainTime += Best(1, [&] { reference::Render(p, plain, plainRandom, y, y + 1); });
    }
    plainTime *= c.RowStep;
    std::printf("| %s | %d x %d | %.3f | %.2f%s | %.1fx | %s |\n", c.Name, p.Width, p.Height, fast,
                plainTime, c.RowStep > 1 ? " (scaled)" : "", plainTime / fast,
                Differences(test::CountDifferences(p, bitmap, plain, c.RowStep)).c_str());
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {4096, 8192, 16384};
  bool reference = true;
  std::string dir = ".";
  float period = 4.0f;
  bool patternsOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--skip-reference") {
      reference = false;
    } else if (arg == "--sizes" && i + 1 < argc) {
      sizes.clear();
      for (const char* p = argv[++i]; *p;) {
        sizes.push_back(std::atoi(p));
        p = std::strchr(p, ',') ? std::strchr(p, ',') + 1 : p + std::strlen(p);
      }
    } else if (arg == "--period" && i + 1 < argc) {
      period = std::strtof(argv[++i], nullptr);
    } else if (arg == "--patterns-only") {
      patternsOnly = true;
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--sizes A,B,...] [--period P] [--skip-reference] [--dir DIR] "
                   "[--patterns-only]\n",
                   argv[0]);
      return 2;
    }
  }
  const std::string render = std::string(TESSARIN_RENDER);
  std::printf("threads: %u (all cores)\n\n", std::thread::hardware_concurrency());
  if (patternsOnly) {
    PatternTable(*std::max_element(sizes.begin(), sizes.end()), period);
    return 0;
  }
  // A child's peak memory counts what its parent held when it started, so tessarin-render is
  // measured first, while this program is still small.
  std::vector<double> peaks;
  for (const int size : sizes) {
    for (const char* format : {"greyscale", "halftone", "antialiased", "pure"}) {
      peaks.push_back(RenderPeakMiB(render, size, format, dir + "/tessarin-bench-cli.bmp"));
    }
  }
  size_t nextPeak = 0;
  std::printf(
      "| format | size | RenderZonePlate s | plain loop s | ratio | pixels differing "
      "(off a boundary) | save BMP s | plain write s | tessarin-render peak MiB |\n"
      "|---|---|---|---|---|---|---|---|---|\n");
  for (const int size : sizes) {
    for (const auto format : {zfGreyscale, zfRandomHalfTone, zfTwoToneAntiAliased, zfTwoTonePure}) {
      const TZonePlateSettings s{size, period, format};
      TIndexedBitmap bitmap = reference::PreparedBitmap(s);
      TRandomSource random;
      const double fast = Best(3, [&] { RenderZonePlate(s, bitmap, {}, random); });
      double plain = 0;
      std::string differences = "-";
      if (reference) {
        TIndexedBitmap expected = reference::PreparedBitmap(s);
        TRandomSource plainRandom;
        plain = Best(1, [&] { reference::Render(s, expected, plainRandom); });
        // The last timed render continued the generator; render once more from the start.
        TRandomSource fresh;
        RenderZonePlate(s, bitmap, {}, fresh);
        differences = Differences(test::CountDifferences(s, bitmap, expected));
      }
      const std::string file = dir + "/tessarin-bench.bmp";
      double save = 1e30;
      for (int run = 0; run < 2; ++run) {
        ::unlink(file.c_str());  // a new file each time, as for the plain write
        save = std::min(save, Best(1, [&] { bitmap.SaveToFile(file); }));
      }
      ::unlink(file.c_str());
      const int64_t bytes = 54 + 4 * static_cast<int64_t>(bitmap.Palette().size()) +
                            (bitmap.SignificantBytes() + 3) / 4 * 4 * size;
      const double write = Best(2, [&] { PlainWrite(dir + "/tessarin-bench.raw", bytes); });
      const double peak = peaks[nextPeak++];
      std::printf("| %s | %d | %.3f | %s | %s | %s | %.3f | %.3f | %.0f |\n",
                  OutputFormatName(format), size, fast,
                  reference ? std::to_string(plain).substr(0, 6).c_str() : "-",
                  reference ? (std::to_string(plain / fast).substr(0, 5) + "x").c_str() : "-",
                  differences.c_str(), save, write, peak);
      std::fflush(stdout);
    }
  }
  if (reference) PatternTable(*std::max_element(sizes.begin(), sizes.end()), period);
}
