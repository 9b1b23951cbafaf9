// Times RenderZonePlate against the plain per-pixel loop, the BMP writer against a plain write
// of the same bytes, and the peak memory of tessarin-render, all in one run.
//
//   build/bench/tessarin-bench [--sizes 4096,8192,16384] [--period 4] [--skip-reference]
//                              [--dir DIR] [--patterns-only] [--stream-only] [--whole-only]
// Each render is also compared pixel by pixel with the plain loop's picture. Whole
// tessarin-render runs at the largest size follow, start to exit, as BMP beside the plain loop,
// as PNG at each --compress (fast, small, none) beside the BMP run, and on one thread beside
// all cores: the median of 5 rounds that each run every case once, with the machine's load
// averages before and after; then the PNG goals, each "met" or "NOT met" (with --whole-only
// the exit status is 1 when one is not met). A further table
// times the pattern options (plates at physical scale beside the plain greyscale frame, centre
// and phase, a non-square frame, 16 bits, the box filter) at the largest size against the
// plain loop of the same rule; a third times a moving zone plate
// written by tessarin-render as one .y4m stream against a plain write of the same bytes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "pixels.h"
#include "reference_renderer.h"
#include "tessarin/optics/design.h"
#include "tessarin/synthesis/renderer.h"
#include "timing.h"

extern char** environ;

namespace {

using namespace tessarin;
using namespace tessarin::synthesis;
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
  // A plate at physical scale in the same frame: red light focussed at 5 m, printed at
  // 2400 dpi, its aperture the frame's inscribed circle; the rings at its edge are about 3.5
  // pixels apart. Its time is measured against the plain greyscale frame above it.
  optics::TPhysicalDesign design;
  design.Wavelength = 633e-9;
  design.FocalLength = 5;
  design.Pitch = 0.0254 / 2400;
  design.Diameter = size * design.Pitch;
  const TZonePlatePattern physical = PatternOf(optics::MakePlate(design, size, size), zfGreyscale);
  design.Formula = optics::fmParaxial;
  const TZonePlatePattern paraxial = PatternOf(optics::MakePlate(design, size, size), zfGreyscale);
  const Case cases[] = {{"greyscale", centred, 1},
                        {"greyscale, physical scale, exact, aperture", physical, 1},
                        {"greyscale, physical scale, paraxial, aperture", paraxial, 1},
                        {"greyscale, centre offset, phase 0.5", offset, 1},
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

// The seconds one tessarin-render run takes, start to exit; negative when it fails.
double TimeRun(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = Seconds(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// 100 frames of 1920 x 1080 greyscale from the command line into one .y4m file, against one
// plain write of as many bytes; both flush the file to the disk.
void StreamTable(const std::string& render, const std::string& dir) {
  std::printf(
      "\n| moving zone plate | frames | tessarin-render s | bytes | plain write s | ratio |\n"
      "|---|---|---|---|---|---|\n");
  const std::string file = dir + "/tessarin-bench.y4m";
  const int frames = 100;
  const std::vector<std::string> args = {render, "--width",  "1920", "--height",
                                         "1080", "--frames", "100",  "--phase-step",
                                         "0.1",  "--output", file,   "--quiet"};
  double run = 1e30;
  for (int i = 0; i < 3; ++i) {
    ::unlink(file.c_str());  // a new file each time, as for the plain write
    run = std::min(run, TimeRun(args));
  }
  struct stat written {};
  const bool ok = run > 0 && ::stat(file.c_str(), &written) == 0;
  ::unlink(file.c_str());
  if (!ok) {
    std::printf("| greyscale 1920 x 1080 to .y4m | %d | failed | - | - | - |\n", frames);
    return;
  }
  const double write = Best(3, [&] { PlainWrite(dir + "/tessarin-bench.raw", written.st_size); });
  std::printf("| greyscale 1920 x 1080 to .y4m | %d | %.3f | %lld | %.3f | %.2fx |\n", frames, run,
              static_cast<long long>(written.st_size), write, run / write);
  std::fflush(stdout);
}

// A whole tessarin-render run to time: its arguments, the file it writes, and what it gave.
struct TWholeCase {
  std::vector<std::string> Args;
  std::string File;
  std::vector<double> Times;
  int64_t Bytes = 0;
  bool Failed = false;

  // The median time, negative when a run failed.
  double Median() const {
    if (Failed || Times.empty()) return -1;
    std::vector<double> sorted = Times;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

// Runs every case once a round, so that a neighbour's burst of work on a shared machine falls
// on all cases alike rather than on one; each run writes a new file, as a user's first run does.
void RunRounds(std::vector<TWholeCase>& cases, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    for (TWholeCase& c : cases) {
      if (c.Failed) continue;
      ::unlink(c.File.c_str());
      const double t = TimeRun(c.Args);
      struct stat written {};
      if (t >= 0 && ::stat(c.File.c_str(), &written) == 0) c.Bytes = written.st_size;
      c.Failed = t < 0;
      c.Times.push_back(t);
      ::unlink(c.File.c_str());
    }
  }
}

// The machine's load averages over 1, 5 and 15 minutes, as the kernel gives them.
std::string LoadAverage() {
  char text[64] = "unknown";
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    double a = 0, b = 0, c = 0;
    if (std::fscanf(f, "%lf %lf %lf", &a, &b, &c) == 3) {
      std::snprintf(text, sizeof text, "%.2f %.2f %.2f", a, b, c);
    }
    std::fclose(f);
  }
  return text;
}

std::string Figure(double seconds) {
  if (seconds < 0) return "failed";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

std::string Ratio(double numerator, double denominator) {
  if (numerator <= 0 || denominator <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1fx", numerator / denominator);
  return text;
}

// What a user pays: whole tessarin-render runs, start to exit, each the median of 5, beside
// the plain one-thread loop's time for the same picture (`plain`, one per format, 0 when not
// measured); then the same pictures as PNG at each compression, and one thread against all
// cores; last the PNG goals, each "met" or "NOT met". True when all are met.
bool WholeTable(const std::string& render, const std::string& dir, int size, float period,
                const std::vector<double>& plain) {
  constexpr int Runs = 5;
  const TOutputFormat formats[] = {zfGreyscale, zfRandomHalfTone, zfTwoToneAntiAliased,
                                   zfTwoTonePure};
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  char periodText[32];
  std::snprintf(periodText, sizeof periodText, "%g", period);
  const auto args = [&](TOutputFormat format, const std::string& file, unsigned threads,
                        const char* compression = nullptr) {
    std::vector<std::string> a = {render,     "--size",   std::to_string(size),     "--period",
                                  periodText, "--format", OutputFormatName(format), "--output",
                                  file,       "--quiet"};
    if (threads != 0) a.insert(a.end(), {"--threads", std::to_string(threads)});
    if (compression != nullptr) a.insert(a.end(), {"--compress", compression});
    return a;
  };
  const char* const compressions[] = {"fast", "small", "none"};
  constexpr size_t PerFormat = 2 + std::size(compressions);
  const std::string bmp = dir + "/tessarin-bench-whole.bmp";
  const std::string png = dir + "/tessarin-bench-whole.png";
  // Per format: BMP on all cores, BMP on one thread, PNG at each compression.
  std::vector<TWholeCase> cases;
  for (const TOutputFormat format : formats) {
    cases.push_back({args(format, bmp, 0), bmp, {}, 0, false});
    cases.push_back({args(format, bmp, 1), bmp, {}, 0, false});
    for (const char* compression : compressions) {
      cases.push_back({args(format, png, 0, compression), png, {}, 0, false});
    }
  }
  const std::string loadBefore = LoadAverage();
  RunRounds(cases, Runs);
  const std::string loadAfter = LoadAverage();
  struct TFigures {
    double Seconds;
    int64_t Bytes;
  };
  TFigures bmpRuns[4], oneThread[4], pngRuns[4][std::size(compressions)];
  for (size_t i = 0; i < 4; ++i) {
    bmpRuns[i] = {cases[PerFormat * i].Median(), cases[PerFormat * i].Bytes};
    oneThread[i] = {cases[PerFormat * i + 1].Median(), cases[PerFormat * i + 1].Bytes};
    for (size_t c = 0; c < std::size(compressions); ++c) {
      const TWholeCase& run = cases[PerFormat * i + 2 + c];
      pngRuns[i][c] = {run.Median(), run.Bytes};
    }
  }
  std::printf(
      "\n| whole run, BMP | size | tessarin-render s | plain loop s | ratio | file bytes |\n"
      "|---|---|---|---|---|---|\n");
  for (size_t i = 0; i < 4; ++i) {
    const double loop = i < plain.size() ? plain[i] : 0;
    std::printf("| %s | %d | %s | %s | %s | %lld |\n", OutputFormatName(formats[i]), size,
                Figure(bmpRuns[i].Seconds).c_str(), loop > 0 ? Figure(loop).c_str() : "-",
                Ratio(loop, bmpRuns[i].Seconds).c_str(), static_cast<long long>(bmpRuns[i].Bytes));
  }
  std::printf(
      "\n| whole run, PNG | --compress | size | tessarin-render s | file bytes | time / BMP's | "
      "bytes / BMP's |\n|---|---|---|---|---|---|---|\n");
  for (size_t i = 0; i < 4; ++i) {
    for (size_t c = 0; c < std::size(compressions); ++c) {
      const TFigures& run = pngRuns[i][c];
      const double bytes = bmpRuns[i].Bytes > 0 ? static_cast<double>(run.Bytes) /
                                                      static_cast<double>(bmpRuns[i].Bytes)
                                                : 0;
      std::printf("| %s | %s | %d | %s | %lld | %s | %.2f |\n", OutputFormatName(formats[i]),
                  compressions[c], size, Figure(run.Seconds).c_str(),
                  static_cast<long long>(run.Bytes), Ratio(run.Seconds, bmpRuns[i].Seconds).c_str(),
                  bytes);
    }
  }
  std::printf(
      "\n| whole run, BMP | size | --threads 1 s | all %u cores s | factor |\n"
      "|---|---|---|---|---|\n",
      cores);
  for (size_t i = 0; i < 4; ++i) {
    std::printf("| %s | %d | %s | %s | %s |\n", OutputFormatName(formats[i]), size,
                Figure(oneThread[i].Seconds).c_str(), Figure(bmpRuns[i].Seconds).c_str(),
                Ratio(oneThread[i].Seconds, bmpRuns[i].Seconds).c_str());
  }
  std::printf("\nWhole runs: median of %d rounds; load average before %s, after %s\n", Runs,
              loadBefore.c_str(), loadAfter.c_str());

  // The PNG goals, from the same rounds: times against the BMP run of the same picture, the
  // default file against the earlier encoder's (recorded at 16384, period 4: docs/speed.md),
  // "small" against the default. Index 0 is greyscale, 3 pure; compressions fast, small, none.
  bool met = true;
  const auto goal = [&](const std::string& what, bool ok) {
    std::printf("goal: %s: %s\n", what.c_str(), ok ? "met" : "NOT met");
    met = met && ok;
  };
  const auto times = [&](size_t i, size_t c, double most) {
    const double pngTime = pngRuns[i][c].Seconds;
    const double bmpTime = bmpRuns[i].Seconds;
    char text[160];
    std::snprintf(text, sizeof text, "%s PNG --compress %s %s s <= %.1f x BMP %s s (%s)",
                  OutputFormatName(formats[i]), compressions[c], Figure(pngTime).c_str(), most,
                  Figure(bmpTime).c_str(), Ratio(pngTime, bmpTime).c_str());
    goal(text, pngTime > 0 && bmpTime > 0 && pngTime <= most * bmpTime);
  };
  std::printf("\n");
  times(0, 0, 3.0);
  times(3, 0, 1.5);
  times(0, 2, 1.3);
  times(3, 2, 1.3);
  if (size == 16384 && period == 4.0f) {
    const int64_t earlier[4] = {220098676, 0, 0, 12111638};
    for (const size_t i : {size_t{0}, size_t{3}}) {
      const int64_t most = earlier[i] + earlier[i] / 20;
      goal(std::string(OutputFormatName(formats[i])) + " PNG file " +
               std::to_string(pngRuns[i][0].Bytes) + " bytes <= " + std::to_string(most) +
               " (the earlier encoder's + 5 %)",
           pngRuns[i][0].Bytes > 0 && pngRuns[i][0].Bytes <= most);
    }
  } else {
    std::printf("goal: file sizes: recorded for 16384, period 4 only\n");
  }
  for (const size_t i : {size_t{0}, size_t{3}}) {
    const int64_t fast = pngRuns[i][0].Bytes;
    const int64_t small = pngRuns[i][1].Bytes;
    goal(std::string(OutputFormatName(formats[i])) + " PNG --compress small " +
             std::to_string(small) + " bytes <= 95 % of fast " + std::to_string(fast),
         small > 0 && small * 20 <= fast * 19);
  }
  std::printf("goals: %s\n", met ? "met" : "NOT met");
  std::fflush(stdout);
  return met;
}

// The plain loop's seconds for each format's picture at one size, in the order of WholeTable.
std::vector<double> PlainTimes(int size, float period) {
  std::vector<double> times;
  for (const auto format : {zfGreyscale, zfRandomHalfTone, zfTwoToneAntiAliased, zfTwoTonePure}) {
    const TZonePlateSettings s{size, period, format};
    TIndexedBitmap expected = reference::PreparedBitmap(s);
    TRandomSource random;
    times.push_back(Best(1, [&] { reference::Render(s, expected, random); }));
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {4096, 8192, 16384};
  bool reference = true;
  // Files go to memory where there is a tmpfs for it, so that the disk does not set the pace.
  struct stat shm {};
  std::string dir = ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : ".";
  float period = 4.0f;
  bool patternsOnly = false;
  bool streamOnly = false;
  bool wholeOnly = false;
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
    } else if (arg == "--stream-only") {
      streamOnly = true;
    } else if (arg == "--whole-only") {
      wholeOnly = true;
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--sizes A,B,...] [--period P] [--skip-reference] [--dir DIR] "
                   "[--patterns-only] [--stream-only] [--whole-only]\n",
                   argv[0]);
      return 2;
    }
  }
  const std::string render = std::string(TESSARIN_RENDER);
  std::printf("threads: %u (all cores)\n\n", std::thread::hardware_concurrency());
  if (streamOnly) {
    StreamTable(render, dir);
    return 0;
  }
  const int largest = *std::max_element(sizes.begin(), sizes.end());
  if (patternsOnly) {
    PatternTable(largest, period);
    return 0;
  }
  if (wholeOnly) {
    const bool met =
        WholeTable(render, dir, largest, period,
                   reference ? PlainTimes(largest, period) : std::vector<double>(4, 0.0));
    return met ? 0 : 1;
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
  std::vector<double> largestPlain;  // the plain loop at the largest size, for the whole runs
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
      if (size == largest) largestPlain.push_back(plain);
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
  static_cast<void>(WholeTable(render, dir, largest, period, largestPlain));
  if (reference) PatternTable(largest, period);
  StreamTable(render, dir);
}
