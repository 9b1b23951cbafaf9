// The general sweep against today's circular plate: RenderPattern into an 8-bit bitmap at the
// same size, on every core (or --threads), best of several runs each, with the ratio of the two
// times, in wall-clock seconds and in the processor seconds of the fastest run.
//
//   build/bench/tessarin-sweep-bench [--size 16384] [--runs 3] [--threads N]
// The circular plate computes one sample in four (its mirror symmetries); the sweep, with
// every coefficient set, has none and computes each. The pure format's rows are timed too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessarin/synthesis/renderer.h"
#include "timing.h"

namespace {

using namespace tessarin::synthesis;
using namespace tessarin::bench;

TTimes Time(const TZonePlatePattern& p, int runs, int threads) {
  TIndexedBitmap bitmap;
  PrepareBitmap(bitmap, p);
  TRandomSource random;
  return Fastest(runs, [&] { RenderPattern(p, bitmap, nullptr, random, {threads}, 3); });
}

}  // namespace

int main(int argc, char** argv) {
  int size = 16384;
  int runs = 3;
  int threads = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size") == 0) size = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--threads") == 0) threads = std::atoi(argv[i + 1]);
  }
  std::printf(
      "%d x %d, best of %d, %s; wall-clock seconds, then the processor seconds of the fastest "
      "run\n",
      size, size, runs,
      threads > 0 ? (std::to_string(threads) + " threads").c_str() : "every core");
  std::printf("%-10s %10s %10s %7s %12s %12s %7s\n", "format", "circular", "sweep", "ratio",
              "circular cpu", "sweep cpu", "ratio");
  for (const TOutputFormat format : {zfGreyscale, zfTwoTonePure}) {
    const TZonePlatePattern circular = PatternOf(size, size, 4.0f, format);
    TZonePlatePattern sweep = circular;
    // Every coefficient, so that no symmetry is left.
    sweep.Sweep = TSweep{0.1, 0.01, 0.02, 0.1, 1e-6, 1e-4, 1e-4, 1.2e-4, 1.1e-4, 0.01, 0, 0};
    const TTimes c = Time(circular, runs, threads);
    const TTimes s = Time(sweep, runs, threads);
    std::printf("%-10s %10.3f %10.3f %7.2f %12.3f %12.3f %7.2f\n", OutputFormatName(format), c.Wall,
                s.Wall, s.Wall / c.Wall, c.Processor, s.Processor, s.Processor / c.Processor);
  }
  return 0;
}
