#pragma once

// What the test suites share: whole-file reads, a fresh folder per test, exact error texts.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pixels.h"

namespace tessarin::test {

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// For tests that run programs through the shell: `text` as one single-quoted word (it must hold
// no single quote), a double with all 17 significant digits, and whether a command exits with 0,
// its output thrown away.
std::string ShellQuote(const std::string& text);
std::string ExactText(double value);
bool CommandSucceeds(const std::string& command);

// Starts a program as a user's shell starts it, with every signal at its default action and
// none blocked: a test runner may ignore signals such as SIGINT or SIGPIPE, and a child
// inherits what its parent ignores, which would hide how the program handles them. Standard
// output and error go to the files named, when named. Returns the process, or -1.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& out = "",
                   const std::string& err = "");
// Its exit status, or 1000 + the signal that ended it.
int WaitProgram(pid_t pid);

// A shell command line run in `folder` as a user's shell runs it (signals as StartProgram
// leaves them), R standing for `program`, standard input empty: its status as WaitProgram gives
// it and what it wrote to standard output and to standard error. Its output files, out.txt and
// err.txt in `folder`, are gone afterwards.
struct TShellRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};
TShellRun RunShellLine(const std::filesystem::path& folder, const std::string& program,
                       const std::string& line);

// A command's exit status and everything it printed, standard error included.
struct TCommandRun {
  int Status = -1;
  std::string Output;
};
TCommandRun RunCommand(const std::string& command);

// The independent readers that files are checked with. ./test installs every one of them
// (tools/packages), so a missing reader fails the test that needs it, naming its package,
// rather than letting it pass unchecked:
//   ASSERT_TRUE(ReaderRuns(readers::Gdspy));
struct TReader {
  const char* Probe;    // a command that succeeds when the reader is there
  const char* Package;  // the Debian package that brings it
};
namespace readers {
inline constexpr TReader Gdspy{"/usr/bin/python3 -c 'import gdspy'", "python3-gdspy"};
inline constexpr TReader Ezdxf{"/usr/bin/python3 -c 'import ezdxf'", "python3-ezdxf"};
inline constexpr TReader Python{"/usr/bin/python3 -c 'import zlib, json'", "python3"};
inline constexpr TReader Numpy{"/usr/bin/python3 -c 'import numpy'", "python3-numpy"};
inline constexpr TReader Rsvg{"rsvg-convert --version", "librsvg2-bin"};
inline constexpr TReader Poppler{"pdftoppm -v", "poppler-utils"};
inline constexpr TReader Mupdf{"mutool -v", "mupdf-tools"};
inline constexpr TReader Ffmpeg{"ffmpeg -version", "ffmpeg"};
inline constexpr TReader Tiffinfo{"command -v tiffinfo", "libtiff-tools"};
inline constexpr TReader Gstreamer{"gst-launch-1.0 --version && gst-inspect-1.0 --exists y4mdec",
                                   "gstreamer1.0-tools and gstreamer1.0-plugins-bad"};
// GStreamer's own zone plate, which the sweeps are compared with.
inline constexpr TReader GstreamerTestSource{"gst-inspect-1.0 --exists videotestsrc",
                                             "gstreamer1.0-tools and gstreamer1.0-plugins-base"};
inline constexpr TReader Vpxenc{"command -v vpxenc", "vpx-tools"};
inline constexpr TReader X264{"command -v x264", "x264"};
}  // namespace readers
::testing::AssertionResult ReaderRuns(const TReader& reader);

// One of the Python checks of tests/vector (check_gds.py, check_dxf.py, check_pdf.py) run on
// `arguments`, each already quoted for the shell.
TCommandRun RunVectorCheck(const std::string& script, const std::string& arguments);

// The area of each layer of a GDSII or DXF mask as `script` reads it back (layer_areas.py, or
// part_areas.py, which also integrates arcs cut by a frame): "LAYER/DATATYPE" → µm² for GDSII,
// "LAYER" → drawing units² for DXF. A failing read fails the test and gives no areas.
std::map<std::string, double> LayerAreas(const std::string& file,
                                         const std::string& script = "layer_areas.py");

// A fixture that gives each test a fresh, empty folder of its own and removes it afterwards,
// also when the test took its permissions away.
class TTempDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& Dir() const { return Dir_; }
  std::string Path(const std::string& name) const { return (Dir_ / name).string(); }
  int FilesIn() const;
  // Every name in the folder, sorted, but out.txt and err.txt, where the tests that run
  // programs catch their output.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path Dir_;
};

#ifdef TESSARIN_RENDER
// A test folder with tessarin-render at hand, for the test programs built to run it: Shell runs
// a shell command line in the folder, R standing for the program; Run runs the program itself.
class TRenderFolder : public TTempDir {
 protected:
  TShellRun Shell(const std::string& line) const {
    return RunShellLine(Dir(), TESSARIN_RENDER, line);
  }
  TShellRun Run(const std::string& args) const { return Shell("\"$R\" " + args); }
  // Shell lines that write the pure two-tone mask of `args` as SVG and as PDF and rasterise
  // each into mask.png at width × height pixels, without anti-aliasing: rsvg-convert, and
  // poppler's pdftoppm.
  static std::vector<std::string> MaskRasterisers(const std::string& args, int width, int height) {
    return {
        "\"$R\" " + args + " --format pure --output m.svg --quiet && rsvg-convert -o mask.png -w " +
            std::to_string(width) + " m.svg",
        "\"$R\" " + args +
            " --format pure --output m.pdf --quiet && pdftoppm -png -singlefile -aa no "
            "-aaVector no -scale-to-x " +
            std::to_string(width) + " -scale-to-y " + std::to_string(height) + " m.pdf mask",
    };
  }
};
#endif

}  // namespace tessarin::test

// Expects `statement` to throw `exception` (or a type derived from it) whose what() is exactly
// `message`: the texts users see are part of the behaviour.
#define EXPECT_THROW_MSG(statement, exception, message)                                      \
  do {                                                                                       \
    try {                                                                                    \
      statement;                                                                             \
      ADD_FAILURE() << "Expected: " #statement " throws " #exception "\n  Actual: no throw"; \
    } catch (const exception& thrown) {                                                      \
      EXPECT_EQ(std::string(thrown.what()), std::string(message)) << #statement;             \
    } catch (...) {                                                                          \
      ADD_FAILURE() << "Expected: " #statement " throws " #exception                         \
                    << "\n  Actual: it throws a different type";                             \
    }                                                                                        \
  } while (false)
