// Times the vector writers on an 8 keV X-ray plate of 2000 zones (f = 100 mm,
// GDSII tolerance 1 nm): the goal is GDSII under 2 s, SVG and DXF under 0.5 s
// each. Then the GDSII of the same plate with 10 000 zones beside a plain write
// of as many bytes to the same folder: the goal is within 3 times that; and
// the same GDSII on one thread, beside its time on every core.
//   build/bench/tessarin-vector-bench [folder]   (default: /tmp)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tessarin/optics/design.h"
#include "tessarin/vector/writers.h"
#include "timing.h"

namespace {

using namespace tessarin;

double BestOfThree(const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/tmp";
  optics::TPhysicalDesign design;
  design.Wavelength = optics::ParseEnergyAsWavelength("8keV", "energy");
  design.FocalLength = optics::ParseLength("100mm", "focal length");
  design.Pitch = optics::ParseLength("5nm", "pitch");
  design.Zones = 2000;
  const optics::TPlate plate = optics::MakePlate(design);
  vector::TVectorStats gdsStats, dxfStats;
  // The whole job a command line does: design, layout and file.
  auto write =
      [&](const char* name,
          const std::function<vector::TVectorStats(std::ostream&, const vector::TZoneLayout&)>&
              writer,
          vector::TVectorStats* stats) {
        const std::string path = folder + "/tessarin-bench-xray." + name;
        const double seconds = BestOfThree([&] {
          std::ofstream out(path, std::ios::binary);
          const vector::TVectorStats result = writer(out, vector::LayoutFromPlate(plate));
          if (stats) *stats = result;
        });
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::printf("%-4s %8.3f s  %10lld bytes  %s\n", name, seconds,
                    static_cast<long long>(in.tellg()), path.c_str());
        std::remove(path.c_str());
        return seconds;
      };
  std::printf("8 keV X-ray plate, f = 100 mm, 2000 zones, outer diameter %.1f um\n",
              2 * *plate.ApertureRadius * 1e6);
  const double gds = write(
      "gds",
      [](std::ostream& out, const vector::TZoneLayout& layout) {
        return vector::WriteGds(out, layout, {});
      },
      &gdsStats);
  const double svg = write(
      "svg",
      [](std::ostream& out, const vector::TZoneLayout& layout) {
        return vector::WriteSvg(out, layout);
      },
      nullptr);
  const double dxf = write(
      "dxf",
      [](std::ostream& out, const vector::TZoneLayout& layout) {
        return vector::WriteDxf(out, layout);
      },
      &dxfStats);
  std::printf("GDSII: %lld polygons, %lld vertices; DXF: %lld entities\n",
              static_cast<long long>(gdsStats.Polygons), static_cast<long long>(gdsStats.Vertices),
              static_cast<long long>(dxfStats.Entities));
  // 10 000 zones: the whole job (layout, file and its flush to the disk)
  // against a plain write of as many bytes to the same folder, flushed alike.
  design.Zones = 10000;
  const optics::TPlate large = optics::MakePlate(design);
  const std::string largePath = folder + "/tessarin-bench-xray-10000.gds";
  vector::TVectorStats largeStats;
  // The whole job on `threads` threads (0: one per processor core).
  const auto writeLarge = [&](int threads) {
    return bench::Fastest(3, [&] {
      {
        std::ofstream out(largePath, std::ios::binary);
        vector::TGdsOptions options;
        options.Threads = threads;
        largeStats = vector::WriteGds(out, vector::LayoutFromPlate(large), options);
      }
      const int fd = ::open(largePath.c_str(), O_WRONLY);
      ::fsync(fd);
      ::close(fd);
    });
  };
  const bench::TTimes gdsLarge = writeLarge(0);
  const bench::TTimes gdsOneThread = writeLarge(1);
  std::int64_t bytes = 0;
  {
    std::ifstream in(largePath, std::ios::binary | std::ios::ate);
    bytes = static_cast<std::int64_t>(in.tellg());
  }
  std::remove(largePath.c_str());
  const std::string plainPath = folder + "/tessarin-bench-plain.bin";
  const bench::TTimes plain =
      bench::Fastest(3, [&] { static_cast<void>(bench::PlainWrite(plainPath, bytes)); });
  std::printf(
      "10000 zones: GDSII %.3f s (%lld vertices, %lld bytes); a plain "
      "write of as many "
      "bytes %.3f s; %.2f times (processor seconds %.3f and %.3f)\n",
      gdsLarge.Wall, static_cast<long long>(largeStats.Vertices), static_cast<long long>(bytes),
      plain.Wall, gdsLarge.Wall / plain.Wall, gdsLarge.Processor, plain.Processor);
  std::printf(
      "10000 zones, GDSII on one thread: %.3f s (processor seconds %.3f); on every core (%u): "
      "%.2f times faster\n",
      gdsOneThread.Wall, gdsOneThread.Processor, std::max(1U, std::thread::hardware_concurrency()),
      gdsOneThread.Wall / gdsLarge.Wall);
  const bool met = gds < 2 && svg < 0.5 && dxf < 0.5 && gdsLarge.Wall < 3 * plain.Wall;
  std::printf(
      "goals (GDSII < 2 s, SVG < 0.5 s, DXF < 0.5 s, 10000-zone GDSII "
      "< 3 x a plain write): "
      "%s\n",
      met ? "met" : "NOT met");
  return met ? 0 : 1;
}
