// Times the image file writers against a plain write of the same number of bytes, and the PNG
// writer against a one-thread libpng file at level 1 (the earlier PNG output), in one run.
// Last, the Deflate coders side by side on the same pieces of rows, filtered as the PNG writer
// filters them: ISA-L at each level, libdeflate at levels 1 and 6, zlib at level 1, each on one
// core, beside the figures recorded for the hand-written encoder the writer had before; then
// ISA-L level 1 on every core, the floor of a PNG file's compression (the "fast" PNG's own
// time is in the first table).
//
//   build/bench/tessarin-writers-bench [--size 16384] [--period 4] [--runs 3] [--dir /dev/shm]
//                                      [--only .png]
//
// Pictures: the greyscale and pure two-tone zone plates of the renderer, and a 16-bit greyscale
// zone plate (same rule at 16 bits, a plain loop) at half the side. "render + file" adds the
// time RenderZonePlate took for the picture (its first touch of the bitmap included): the run
// of tessarin-render without the process start (the 16-bit picture has no render of its own);
// "cpu s" is the processor time of the file on all threads.
#include <fcntl.h>
#include <libdeflate.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "tessarin/synthesis/renderer.h"
#include "tessarin/writers/image_writer.h"
#include "timing.h"

namespace {

using namespace tessarin;
using namespace tessarin::synthesis;
using namespace tessarin::writers;
using namespace tessarin::bench;

int64_t FileSize(const std::string& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_size : -1;
}

// The earlier PNG output: libpng on one thread at level 1 with its default filter choice.
bool WriteLibpng(const std::string& file, const std::vector<const uint8_t*>& rows, int64_t width,
                 int bits) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(rows.size()),
                 bits, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    if (bits == 16) png_set_swap(png);
    for (const uint8_t* row : rows) png_write_row(png, row);
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  ::fsync(fileno(out));
  std::fclose(out);
  return ok;
}

struct TPicture {
  const char* Name;
  int Bits;
  int64_t Width;
  std::vector<const uint8_t*> Rows;
  int64_t Stride;
};

void WriteWith(const std::string& file, const TPicture& picture, TCompression compression) {
  TImageInfo info;
  info.Width = picture.Width;
  info.Height = static_cast<int64_t>(picture.Rows.size());
  info.BitsPerPixel = picture.Bits;
  info.Software = "tessarin-writers-bench";
  info.Compression = compression;
  auto writer = OpenImageWriter(file, info);
  writer->WriteRows(picture.Rows[0], info.Height, picture.Stride);
  writer->Finish();
}

constexpr size_t Piece = size_t{2} << 20;

// ISA-L's one-shot coder at `level` with a full flush, as the PNG writer calls it: the bytes
// of one piece.
size_t IsalPiece(int level, const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                 std::vector<uint8_t>& levelBuffer) {
  isal_zstream stream;
  isal_deflate_stateless_init(&stream);
  stream.level = static_cast<uint32_t>(level);
  stream.level_buf = levelBuffer.data();
  stream.level_buf_size = static_cast<uint32_t>(levelBuffer.size());
  stream.flush = FULL_FLUSH;
  stream.next_in = const_cast<uint8_t*>(data);
  stream.avail_in = static_cast<uint32_t>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uint32_t>(out.size());
  return isal_deflate_stateless(&stream) == COMP_OK ? stream.total_out : size;
}

// ISA-L level 1 on every core, each thread with buffers of its own, taking the next piece as
// the writer does: the bytes it makes.
size_t IsalAllCores(const std::vector<uint8_t>& data) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t count = (data.size() + Piece - 1) / Piece;
  std::vector<size_t> sizes(count);
  std::atomic<size_t> next{0};
  const auto work = [&] {
    std::vector<uint8_t> own(Piece + Piece / 16 + 4096);
    std::vector<uint8_t> ownLevel(ISAL_DEF_LVL1_DEFAULT);
    for (size_t i = next++; i < count; i = next++) {
      sizes[i] = IsalPiece(1, data.data() + i * Piece, std::min(Piece, data.size() - i * Piece),
                           own, ownLevel);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < cores; ++i) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  size_t bytes = 0;
  for (const size_t s : sizes) bytes += s;
  return bytes;
}

// Codes `data` in pieces of 2 MiB, as the PNG writer cuts its rows: each coder on this thread,
// the best of `runs`; then ISA-L level 1 on every core.
void CompareDeflate(const char* name, const std::vector<uint8_t>& data, int size, float period,
                    int runs) {
  const auto pieces = [&](auto&& code) {
    size_t bytes = 0;
    for (size_t at = 0; at < data.size(); at += Piece) {
      bytes += code(data.data() + at, std::min(Piece, data.size() - at));
    }
    return bytes;
  };
  size_t bytes = 0;
  const auto report = [&](const char* coder, double seconds) {
    std::printf("%-18s %-28s %9.3f %12zu %10.0f\n", name, coder, seconds, bytes,
                static_cast<double>(data.size()) / seconds / 1e6);
  };
  // The figures recorded for the hand-written encoder the PNG writer had before ISA-L, on these
  // rows at 16384 x 16384, period 4, one quiet run (docs/speed.md): its code is gone.
  if (size == 16384 && period == 4.0f) {
    const bool grey = std::string(name) == "greyscale";
    bytes = grey ? 220085722 : 12113118;
    report("ours before (recorded)", grey ? 0.973 : 0.172);
  }
  std::vector<uint8_t> out(Piece + Piece / 16 + 4096);
  // Each level with the buffer ISA-L suggests for it, as the writer gives level 1 its own: the
  // size of the buffer changes where blocks end, and so the bytes.
  const size_t levelBytes[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                               ISAL_DEF_LVL3_DEFAULT};
  for (int level = 0; level <= 3; ++level) {
    std::vector<uint8_t> levelBuffer(std::max<size_t>(1, levelBytes[level]));
    const std::string label = "ISA-L level " + std::to_string(level);
    report(label.c_str(), Best(runs, [&] {
             bytes = pieces([&](const uint8_t* p, size_t n) {
               return IsalPiece(level, p, n, out, levelBuffer);
             });
           }));
  }
  for (const int level : {1, 6}) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    out.assign(libdeflate_deflate_compress_bound(compressor, Piece), 0);
    const std::string label = "libdeflate level " + std::to_string(level);
    report(label.c_str(), Best(runs, [&] {
             bytes = pieces([&](const uint8_t* p, size_t n) {
               return libdeflate_deflate_compress(compressor, p, n, out.data(), out.size());
             });
           }));
    libdeflate_free_compressor(compressor);
  }
  out.assign(compressBound(Piece), 0);
  report("zlib level 1", Best(runs, [&] {
           bytes = pieces([&](const uint8_t* p, size_t n) {
             uLongf made = out.size();
             compress2(out.data(), &made, p, n, Z_BEST_SPEED);
             return static_cast<size_t>(made);
           });
         }));

  const double all = Best(runs, [&] { bytes = IsalAllCores(data); });
  const std::string label = "ISA-L level 1, " +
                            std::to_string(std::max(1u, std::thread::hardware_concurrency())) +
                            " cores";
  report(label.c_str(), all);
}

// The machine's load averages over 1, 5 and 15 minutes.
std::string LoadAverage() {
  double load[3] = {};
  if (::getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The PNG writer's goal: a file at the default compression within 1.25 times what ISA-L's
// level 1 takes on every core for the same rows, filtered beforehand (the writer also filters,
// sums and writes them). The two take turns, so that a neighbour's burst of work falls on both
// alike; the medians of 5 turns each.
bool WriterGoal(const TPicture& p, const std::vector<uint8_t>& filtered, const std::string& dir) {
  constexpr int Turns = 5;
  constexpr double Goal = 1.25;
  const std::string file = dir + "/tessarin-writers-bench-goal.png";
  std::vector<double> writer, isal;
  for (int i = 0; i < Turns; ++i) {
    ::unlink(file.c_str());  // a new file each time, as a user's first run makes
    writer.push_back(Best(1, [&] { WriteWith(file, p, cmFast); }));
    isal.push_back(Best(1, [&] { IsalAllCores(filtered); }));
  }
  ::unlink(file.c_str());
  const double w = Median(writer);
  const double i = Median(isal);
  const bool met = w <= Goal * i;
  std::printf(
      "%s PNG (fast) writer %.3f s, ISA-L level 1 on every core %.3f s: %.2fx, goal <= %.2fx: "
      "%s\n",
      p.Name, w, i, w / i, Goal, met ? "met" : "NOT met");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  int size = 16384;
  float period = 4.0f;
  int runs = 3;
  std::string dir = "/dev/shm";
  std::string only;  // a file name ending: time that format alone, without the libpng file
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      size = std::stoi(argv[++i]);
    } else if (arg == "--period" && i + 1 < argc) {
      period = std::stof(argv[++i]);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::stoi(argv[++i]);
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--size N] [--period P] [--runs N] [--dir DIR] [--only .png]\n",
                   argv[0]);
      return 2;
    }
  }

  std::vector<TIndexedBitmap> bitmaps(2);
  double renderSeconds[3] = {};  // the render before each picture's file, once
  std::vector<TPicture> pictures;
  const TOutputFormat formats[] = {zfGreyscale, zfTwoTonePure};
  for (int i = 0; i < 2; ++i) {
    TIndexedBitmap& bitmap = bitmaps[static_cast<size_t>(i)];
    bitmap.SetPixelFormat(formats[i] == zfGreyscale ? pf8bit : pf1bit);
    bitmap.SetWidth(size);
    bitmap.SetHeight(size);
    AssignPalette(bitmap);
    const auto start = Clock::now();
    RenderZonePlate(TZonePlateSettings{size, period, formats[i]}, bitmap, nullptr);
    renderSeconds[i] = Seconds(start);
    TPicture picture{i == 0 ? "greyscale" : "pure", i == 0 ? 8 : 1, size, {}, bitmap.BytesPerRow()};
    for (int y = 0; y < size; ++y) picture.Rows.push_back(bitmap.ScanLine(y));
    pictures.push_back(picture);
  }
  // 16 bits: level = trunc(cos(theta) * 32767 + 32768) with the renderer's phase rule.
  const int side16 = size / 2;
  std::vector<uint16_t> deep(static_cast<size_t>(side16) * static_cast<size_t>(side16));
  const double scale = M_PI / (static_cast<double>(side16) * static_cast<double>(period) * 0.5);
  for (int y = 0; y < side16; ++y) {
    for (int x = 0; x < side16; ++x) {
      const double dx = x - side16 / 2;
      const double dy = y - side16 / 2;
      deep[static_cast<size_t>(y) * static_cast<size_t>(side16) + static_cast<size_t>(x)] =
          static_cast<uint16_t>(std::cos((dx * dx + dy * dy) * scale) * 32767.0 + 32768.0);
    }
  }
  TPicture picture16{"greyscale 16-bit", 16, side16, {}, int64_t{side16} * 2};
  for (int y = 0; y < side16; ++y) {
    picture16.Rows.push_back(reinterpret_cast<const uint8_t*>(deep.data()) +
                             static_cast<size_t>(y) * static_cast<size_t>(side16) * 2);
  }
  pictures.push_back(picture16);

  std::printf("Writers at %d x %d (16-bit at %d x %d), period %g, best of %d, to %s\n", size, size,
              side16, side16, static_cast<double>(period), runs, dir.c_str());
  std::printf("%-18s %-16s %9s %12s %10s %14s %8s\n", "picture", "format", "seconds", "bytes",
              "x plain", "render + file", "cpu s");
  for (const TPicture& p : pictures) {
    const double render = renderSeconds[&p - pictures.data()];
    const std::string raw = dir + "/tessarin-writers-bench.raw";
    const int64_t rawBytes = (p.Bits == 1 ? (p.Width + 7) / 8 : p.Width * p.Bits / 8) *
                             static_cast<int64_t>(p.Rows.size());
    double plain = 1e30;
    for (int i = 0; i < runs; ++i) plain = std::min(plain, PlainWrite(raw, rawBytes));
    std::printf("%-18s %-16s %9.3f %12lld %10s\n", p.Name, "plain write", plain,
                static_cast<long long>(rawBytes), "1.00");
    struct TTarget {
      const char* Label;
      const char* Ending;
      TCompression Compression;
    };
    const TTarget targets[] = {{"BMP", ".bmp", cmFast},        {"PNG fast", ".png", cmFast},
                               {"PNG small", ".png", cmSmall}, {"PNG none", ".png", cmNone},
                               {"TIFF fast", ".tif", cmFast},  {"TIFF small", ".tif", cmSmall},
                               {"TIFF none", ".tif", cmNone},  {"TIFF Group 4", ".tif", cmGroup4},
                               {"PGM", ".pgm", cmFast},        {"PBM", ".pbm", cmFast}};
    for (const TTarget& target : targets) {
      if (!only.empty() && only != target.Ending) continue;
      const auto format = ImageFormatFromName(target.Ending);
      TImageInfo info;
      info.Width = p.Width;
      info.Height = static_cast<int64_t>(p.Rows.size());
      info.BitsPerPixel = p.Bits;
      info.Compression = target.Compression;
      try {
        CheckImageInfo(*format, info);
      } catch (const EFormatError&) {
        continue;
      }
      const std::string file = dir + "/tessarin-writers-bench" + target.Ending;
      const TTimes t = Fastest(runs, [&] { WriteWith(file, p, target.Compression); });
      std::printf("%-18s %-16s %9.3f %12lld %10.2f %14.3f %8.3f\n", p.Name, target.Label, t.Wall,
                  static_cast<long long>(FileSize(file)), t.Wall / plain, render + t.Wall,
                  t.Processor);
      ::unlink(file.c_str());
    }
    if (!only.empty()) continue;
    const std::string file = dir + "/tessarin-writers-bench-libpng.png";
    const TTimes t = Fastest(1, [&] { WriteLibpng(file, p.Rows, p.Width, p.Bits); });
    std::printf("%-18s %-16s %9.3f %12lld %10.2f %14.3f %8.3f\n", p.Name, "libpng level 1", t.Wall,
                static_cast<long long>(FileSize(file)), t.Wall / plain, render + t.Wall,
                t.Processor);
    ::unlink(file.c_str());
  }

  // A moving sequence: 100 frames of 1920 x 1080 greyscale (cut from the greyscale picture) as
  // one Y4M stream.
  if (only.empty() || only == ".y4m") {
    const int64_t width = std::min(1920, size);
    const int64_t height = std::min(1080, size);
    constexpr int Frames = 100;
    const TPicture& grey = pictures[0];
    const std::string file = dir + "/tessarin-writers-bench.y4m";
    const std::string raw = dir + "/tessarin-writers-bench.raw";
    double plain = 1e30;
    for (int i = 0; i < runs; ++i)
      plain = std::min(plain, PlainWrite(raw, width * height * Frames));
    const double t = Best(runs, [&] {
      TImageInfo info;
      info.Width = width;
      info.Height = height;
      auto writer = OpenImageWriter(file, info);
      for (int frame = 0; frame < Frames; ++frame) {
        writer->WriteRows(grey.Rows[0], height, grey.Stride);
      }
      writer->Finish();
    });
    std::printf("%-18s %-16s %9.3f %12lld %10.2f\n", "100 x 1920x1080", "Y4M", t,
                static_cast<long long>(FileSize(file)), t / plain);
    ::unlink(file.c_str());
  }

  if (only.empty() || only == ".png") {
    std::vector<std::vector<uint8_t>> filtered;  // each picture's rows, as the coders take them
    std::printf(
        "\nDeflate, the rows filtered as the PNG writer does, pieces of 2 MiB, one core unless "
        "said\n");
    std::printf("%-18s %-28s %9s %12s %10s\n", "picture", "coder", "seconds", "bytes", "MB/s");
    for (size_t i = 0; i < 2; ++i) {
      const TPicture& p = pictures[i];
      const auto rowBytes = static_cast<size_t>(p.Bits == 1 ? (p.Width + 7) / 8 : p.Width);
      std::vector<uint8_t> rows;
      rows.reserve(p.Rows.size() * (rowBytes + 1));
      // Up for 8 bits (each byte less the one above it), none for 1 bit.
      const uint8_t* above = nullptr;
      for (const uint8_t* row : p.Rows) {
        rows.push_back(p.Bits == 8 ? 2 : 0);
        for (size_t x = 0; x < rowBytes; ++x) {
          rows.push_back(static_cast<uint8_t>(row[x] - (p.Bits == 8 && above ? above[x] : 0)));
        }
        above = row;
      }
      CompareDeflate(p.Name, rows, size, period, runs);
      filtered.push_back(std::move(rows));
    }
    std::printf("\nGoals, load average %s before:\n", LoadAverage().c_str());
    bool met = true;
    for (size_t i = 0; i < 2; ++i) met = WriterGoal(pictures[i], filtered[i], dir) && met;
    std::printf("load average %s after; goals: %s\n", LoadAverage().c_str(),
                met ? "met" : "NOT met");
    return met ? 0 : 1;
  }
  return 0;
}
