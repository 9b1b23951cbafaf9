// tessarin-render as a hostile user runs it: standard output kept for the data, all the files
// of a run or none, nothing left behind however a run stops, every value the program cannot
// honour refused as a mistake in the arguments, and runs that stop saying where.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using tessarin::test::ReadFile;
using tessarin::test::StartProgram;
using tessarin::test::WaitProgram;

using TResult = tessarin::test::TShellRun;

class CliRobustness : public tessarin::test::TRenderFolder {
 protected:
  // Starts a shell command line in the test folder; its output goes to out.txt and err.txt.
  pid_t Start(const std::string& line) const {
    return StartProgram({"/bin/sh", "-c",
                         "cd '" + Dir().string() + "' && export R='" TESSARIN_RENDER "' && { " +
                             line + "\n} >out.txt 2>err.txt </dev/null"});
  }
  // Starts tessarin-render itself (so that a signal reaches it, not a shell), its output in
  // out.txt and err.txt.
  pid_t StartRender(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {TESSARIN_RENDER};
    argv.insert(argv.end(), args.begin(), args.end());
    for (std::string& arg : argv) {
      if (arg.rfind("./", 0) == 0) arg = (Dir() / arg.substr(2)).string();
    }
    return StartProgram(argv, Path("out.txt"), Path("err.txt"));
  }
  TResult Finished(int status) const {
    TResult result{status, ReadFile(Dir() / "out.txt"), ReadFile(Dir() / "err.txt")};
    fs::remove(Dir() / "out.txt");
    fs::remove(Dir() / "err.txt");
    return result;
  }
};

// Waits until `ready` holds, for at most a minute: a loaded machine may be slow to start.
bool WaitUntil(const std::function<bool()>& ready) {
  for (int i = 0; i < 6000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

const std::string Plate = "--focal-length 50mm --wavelength 550nm --dpi 2400 --zones 3 ";

// Whenever standard output carries data, every other line goes to standard error.
TEST_F(CliRobustness, StandardOutputHoldsOnlyTheData) {
  ASSERT_EQ(Run(Plate + "--output a.png --zone-table table.csv --quiet").Status, 0);
  const std::string table = ReadFile(Dir() / "table.csv");
  ASSERT_EQ(table.rfind("n,radius_mm,width_mm,zone\n", 0), 0u) << table;
  struct TCase {
    std::string Args;
    std::string Out;  // what standard output must hold; "BMP" for a BMP file
    std::string Err;  // a part of standard error
  };
  const TCase cases[] = {
      {Plate + "--output a.png --zone-table -", table, "Wrote a.png: 57 x 57"},
      {Plate + "--output a.png --zone-table - --report", table, "zones: 3\n"},
      {Plate + "--output a.png --zone-table /dev/stdout", table, "Wrote a.png"},
      {Plate + "--format pure --output a.svg --zone-table - --report", table, "Wrote a.svg"},
      {Plate + "--zone-table - --report", table, "outer diameter: "},
      {"--size 8 --output -", "BMP", "Wrote standard output: 8 x 8"},
      {"--size 8 --output /dev/stdout", "BMP", "Wrote /dev/stdout: 8 x 8"},
      {Plate + "--output - --report", "BMP", "zones: 3\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    if (c.Out == "BMP") {
      EXPECT_EQ(r.Out.rfind("BM", 0), 0u);
      EXPECT_EQ(r.Out.find("Wrote"), std::string::npos);
    } else {
      EXPECT_EQ(r.Out, c.Out);
    }
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
  }
}

// A run writes all its files or, when one of them fails, none of those it would replace; what
// fails after a file is in place says that it is.
TEST_F(CliRobustness, AllTheFilesOfARunOrNone) {
  struct TCase {
    std::string Line;
    int Status;
    std::string Err;                 // the whole of standard error
    std::vector<std::string> Names;  // what the folder holds afterwards
  };
  const TCase cases[] = {
      {"\"$R\" " + Plate + "--output keep.png --zone-table /dev/full",
       1,
       "tessarin-render: The file \"/dev/full\" cannot be written: No space left on device\n",
       {"keep.png"}},
      {"\"$R\" " + Plate + "--format pure --output new.svg --zone-table /dev/full",
       1,
       "tessarin-render: The file \"/dev/full\" cannot be written: No space left on device\n",
       {"keep.png"}},
      // The summary's console is known to be closed before anything is written.
      {"\"$R\" --size 8 --output c1.png >&-",
       1,
       "tessarin-render: Standard output is closed, so the run's lines cannot be printed: "
       "redirect it, or give --quiet\n",
       {"keep.png"}},
      {"\"$R\" --size 8 --output c1.png --quiet >&-", 0, "", {"c1.png", "keep.png"}},
      // A console that fails only at the end says what was written.
      {"\"$R\" --size 8 --output c1.png >/dev/full",
       1,
       "tessarin-render: standard output cannot be written: No space left on device; c1.png was "
       "written\n",
       {"c1.png", "keep.png"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    fs::remove(Dir() / "c1.png");
    std::ofstream(Dir() / "keep.png") << "OLD";
    const TResult r = Shell(c.Line);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(r.Err, c.Err);
    EXPECT_EQ(ReadFile(Dir() / "keep.png"), "OLD");
    EXPECT_EQ(Names(), c.Names);
  }
}

// However a run ends (a signal that can be caught, or SIGKILL), it leaves no file that a user
// must clean: the new files are unnamed until complete. A file it replaces is either the old
// one or the new one whole, and a run stopped by a catchable signal says where it stopped.
TEST_F(CliRobustness, NothingIsLeftBehindHoweverARunStops) {
  struct TCase {
    std::vector<std::string> Args;  // long enough to be stopped part way
    std::string Target;             // the file that stood there before, "" for none
  };
  const TCase cases[] = {
      {{"--size", "40000", "--format", "antialiased", "--output", "./pic.png"}, "pic.png"},
      {{"--size", "40000", "--output", "./pic.bmp"}, "pic.bmp"},
      {{"--size", "20000", "--bands", "--output", "./pic.tif"}, "pic.tif"},
      {{"--width", "1920", "--height", "1080", "--frames", "100000", "--output", "./v.y4m"},
       "v.y4m"},
      {{"--size", "3000", "--frames", "400", "--output", "./f%03d.png"}, ""},
  };
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " " + c.Args.back());
      for (const std::string& name : Names()) fs::remove(Dir() / name);
      if (!c.Target.empty()) std::ofstream(Dir() / c.Target) << "OLD";
      std::vector<std::string> args = c.Args;
      args.insert(args.end(), {"--threads", "1", "--quiet"});
      const pid_t pid = StartRender(args);
      // A sequence is stopped once it has a frame; the others part way through their one file.
      if (c.Target.empty()) {
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(Dir() / "f001.png"); }));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
      }
      ASSERT_EQ(kill(pid, signal), 0);
      const TResult r = Finished(WaitProgram(pid));
      EXPECT_EQ(r.Status, signal == SIGKILL ? 1000 + SIGKILL : 128 + signal) << r.Err;
      const std::vector<std::string> names = Names();
      for (const std::string& name : names) {
        EXPECT_NE(name.rfind(".tessarin", 0), 0u) << "left behind: " << name;
      }
      if (!c.Target.empty()) {
        EXPECT_EQ(names, std::vector<std::string>{c.Target});
        EXPECT_EQ(ReadFile(Dir() / c.Target), "OLD");
      }
      if (signal == SIGKILL) continue;
      if (c.Target.empty()) {
        // The frames written are whole pictures, and the line names them.
        ASSERT_FALSE(names.empty());
        for (const std::string& name : names) {
          EXPECT_FALSE(QImage(QString::fromStdString(Path(name))).isNull()) << name;
        }
        const std::string note = "stopped after " + std::to_string(names.size()) +
                                 " of 400 frames; " + Path(names.front()) + " to " +
                                 Path(names.back()) + " are new";
        EXPECT_NE(r.Err.find(note), std::string::npos) << r.Err;
      } else {
        EXPECT_EQ(r.Err.rfind("tessarin-render: stopped by a signal", 0), 0u) << r.Err;
      }
    }
  }
}

// Without unnamed files (here: without /proc, through which they get their name) the new file
// has a hidden name beside the target, which every catchable signal removes.
TEST_F(CliRobustness, WithoutUnnamedFilesTheHiddenOneIsRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to hide /proc in a mount namespace";
  std::ofstream(Dir() / "pic.bmp") << "OLD";
  const TResult r = Shell(
      "unshare -m --propagation private sh -c 'mount -t tmpfs none /proc && { \"$R\" --size "
      "40000 --threads 1 --output pic.bmp & pid=$!; sleep 0.5; ls -a >during.txt; kill -TERM "
      "$pid; wait $pid; echo $? >status.txt; }'");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(ReadFile(Dir() / "during.txt").find(".tessarin-"), std::string::npos)
      << ReadFile(Dir() / "during.txt");
  EXPECT_EQ(ReadFile(Dir() / "status.txt"), "143\n");
  EXPECT_EQ(ReadFile(Dir() / "pic.bmp"), "OLD");
  EXPECT_EQ(Names(), (std::vector<std::string>{"during.txt", "pic.bmp", "status.txt"}));
}

// A stream written in place (a pipe, standard output, a device) is never cut inside a frame: a
// signal ends it after the frame being written, and the line says how many frames it holds.
TEST_F(CliRobustness, AStreamStoppedByASignalEndsOnAFrame) {
  constexpr int64_t Width = 640, Height = 480;
  const std::string header = "YUV4MPEG2 W640 H480 F25:1 Ip A1:1 Cmono XYSCSS=MONO\n";
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t pid = StartRender({"--width", "640", "--height", "480", "--frames", "100000",
                                   "--threads", "1", "--output", "-"});
    ASSERT_TRUE(WaitUntil([&] {
      std::error_code error;
      return fs::file_size(Dir() / "out.txt", error) > 2 * (6 + Width * Height) && !error;
    }));
    ASSERT_EQ(kill(pid, signal), 0);
    const TResult r = Finished(WaitProgram(pid));
    EXPECT_EQ(r.Status, 128 + signal) << r.Err;
    ASSERT_EQ(r.Out.rfind(header.substr(0, 24), 0), 0u);
    const size_t headerSize = r.Out.find('\n') + 1;
    const int64_t frameSize = 6 + Width * Height;  // "FRAME\n" and the luma plane
    const auto bytes = static_cast<int64_t>(r.Out.size() - headerSize);
    EXPECT_EQ(bytes % frameSize, 0) << "cut inside a frame";
    const int64_t frames = bytes / frameSize;
    EXPECT_GT(frames, 0);
    EXPECT_EQ(r.Err, "tessarin-render: stopped by a signal; stopped after " +
                         std::to_string(frames) +
                         " of 100000 frames; they are in standard output\n");
  }
}

// A reader that stops early ends the program quietly, as the other programs of a pipeline
// end: no message, the status of a program that SIGPIPE ends (141). Each writes far more than a
// pipe holds, so that the reader is gone before the writing ends.
TEST_F(CliRobustness, AReaderThatStopsEarlyEndsTheRunQuietly) {
  ASSERT_TRUE(tessarin::test::ReaderRuns(tessarin::test::readers::Ffmpeg));
  const std::string frames = "--width 320 --height 240 --frames 100000 --output -";
  const std::string ffmpeg = "ffmpeg -nostdin -v error -i - -frames:v 5 -f null - 2>ffmpeg.txt";
  const std::string cases[][2] = {
      {frames, "head -c 100 >/dev/null"},
      {frames, ffmpeg},
      {"--size 2000 --output -", "head -c 100 >/dev/null"},
  };
  for (const auto& [args, reader] : cases) {
    SCOPED_TRACE(args + " | " + reader);
    const TResult r = Shell("{ \"$R\" " + args + "; echo $? >status.txt; } | " + reader);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(ReadFile(Dir() / "status.txt"), "141\n");
  }
}

// A value the program cannot honour is a mistake in the arguments: one line that names the
// option, status 2, before anything is written.
TEST_F(CliRobustness, ValuesThatCannotBeHonouredAreMistakes) {
  struct TCase {
    std::string Args;
    std::string Message;
  };
  const std::string beyond = "phases beyond the range of sine and cosine (2^53 radians)";
  const TCase cases[] = {
      {"--phase 1e30", "--phase 1e+30 takes the samples' " + beyond},
      {"--size 8 --period 1e-30", "--period 1e-30 gives the samples of the 8 x 8 frame " + beyond},
      {"--size 8 --frames 3 --phase-step 1e300 --output 'f%d.png'",
       "--phase-step 1e+300 takes the samples of frame 2 to " + beyond},
      {"--dpi 1e300 --output x.png",
       "--dpi 1e300: a resolution of 3.93701e+301 pixels a metre cannot be recorded"},
      {"--pitch 1e-30m --output x.tif",
       "--pitch 1e-30m: a resolution of 1e+30 pixels a metre cannot be recorded"},
      {"--focal-length 50mm --wavelength 550nm --dpi 1e-300 --zones 3 --report --output x.png",
       "--dpi 1e-300 gives the plate's samples no phase or " + beyond},
      {"--dpi nan", "--dpi: \"nan\" is not a number of dots per inch"},
      {"--frames 2 --output 'a%5d.png'",
       "--output \"a%5d.png\": a frame number is %d, or %0Nd for N digits with N from 1 to 99, "
       "not %5d"},
      {"--frames 2 --output 'a%0999d.png'",
       "--output \"a%0999d.png\": a frame number is %d, or %0Nd for N digits with N from 1 to 99, "
       "not %0999d"},
      {"--size 64 --format pure --dpi 1e-300 --output a.pdf",
       "--dpi 1e-300 makes a PDF page of 4.608e+303 x 4.608e+303 pt, beyond the 14400 x 14400 pt "
       "(200 inches) a PDF reader takes"},
      {"--focal-length 50mm --wavelength 550nm --dpi 1e-300 --zones 3 --format pure "
       "--output a.svg",
       "the frame of 7.62e+298 m is too large beside the plate's zones, 52.7 µm across the "
       "outermost, for the numbers of a file to draw them: give a finer --dpi or --pitch, or a "
       "smaller --size"},
  };
  for (const TCase& c : cases) {
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.Status, 2) << c.Args;
    EXPECT_EQ(r.Err, "tessarin-render: " + c.Message + "\n") << c.Args;
    EXPECT_EQ(Names(), std::vector<std::string>{}) << c.Args;
  }
}

// A folder that takes no new file is named as the cause, not the file.
TEST_F(CliRobustness, AFolderThatTakesNoNewFileIsNamed) {
  fs::create_directory(Dir() / "ro");
  std::ofstream(Dir() / "ro" / "x.png") << "OLD";
  // Root writes anywhere: a read-only mount stands in for a folder without write permission,
  // and a new name in it for a file that may be written.
  const bool root = ::geteuid() == 0;
  const std::string target = root ? "ro/new.png" : "ro/x.png";
  const std::string line = root ? "unshare -m --propagation private sh -c 'mount -o bind,ro ro ro "
                                  "&& \"$R\" --size 8 --output " +
                                      target + "'"
                                : "chmod 555 ro && \"$R\" --size 8 --output " + target;
  const TResult r = Shell(line);
  EXPECT_EQ(r.Status, 1);
  const std::string reason = root ? "Read-only file system" : "Permission denied";
  EXPECT_EQ(r.Err, "tessarin-render: The file \"" + target +
                       "\" cannot be written: its folder \"ro\" takes no new file: " + reason +
                       "\n");
  fs::permissions(Dir() / "ro", fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(ReadFile(Dir() / "ro" / "x.png"), "OLD");
  EXPECT_FALSE(fs::exists(Dir() / "ro" / "new.png"));
  // A TIFF for standard output is spooled in the temporary folder first.
  const TResult spool =
      Shell("TMPDIR=/nonexistent \"$R\" --size 8 --output - --output-format tif >x.tif");
  EXPECT_EQ(spool.Status, 1);
  EXPECT_EQ(spool.Err,
            "tessarin-render: Standard output cannot be written: its spool file cannot be made in "
            "the folder \"/nonexistent\": No such file or directory\n");
}

// A full disk part way through a sequence: the line says which frames are new, so that a user
// can tell them from an older run's beside them.
TEST_F(CliRobustness, ASequenceStoppedByAFullDiskSaysWhichFramesAreNew) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system";
  // Each 256 x 256 BMP takes 66614 bytes, 17 pages of the file system: four fit in 300 KiB
  // beside the two small files of an older run, not five.
  const TResult r = Shell(
      "mkdir d && unshare -m --propagation private sh -c 'mount -t tmpfs -o size=300k tmpfs d "
      "&& echo old >d/f4.bmp && echo old >d/f5.bmp && \"$R\" --size 256 --frames 6 --quiet "
      "--output d/f%d.bmp; status=$?; ls d >names.txt; cat d/f4.bmp >f4.txt; exit $status'");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err,
            "tessarin-render: The file \"d/f4.bmp\" cannot be written: No space left on device; "
            "stopped after 4 of 6 frames; d/f0.bmp to d/f3.bmp are new\n");
  EXPECT_EQ(ReadFile(Dir() / "names.txt"), "f0.bmp\nf1.bmp\nf2.bmp\nf3.bmp\nf4.bmp\nf5.bmp\n");
  EXPECT_EQ(ReadFile(Dir() / "f4.txt"), "old\n");
}

}  // namespace
