/*
 * Runs the tessarin-render program as a user would, through /bin/sh in a temporary folder, and
 * checks its exit status, its standard output and error, and the files it leaves. Cli's Shell
 * wraps each command line so that $R names the program, standard input is empty and both output
 * streams land in out.txt and err.txt, which Shell reads back once the shell has exited; Run is
 * Shell with the program in front. CliTargets runs tables of TTarget rows, each in a folder made
 * afresh, against a reference picture made once before the first row. The picture checks read
 * files back with Qt, libtiff, FFmpeg and libpng, turn every sample into a 16-bit level, and
 * compare each level with LibraryLevels, the renderer library's own picture of the same pattern.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tiffio.h>

#include <QImage>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "png_reader.h"
#include "tessarin/synthesis/renderer.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The outcome of one shell run: Status is what WaitProgram gives for the shell, which the tests
// compare with 0, 1 and 2; Out and Err are the whole of out.txt and err.txt.
struct TResult {
  int Status;
  std::string Out;
  std::string Err;
};

using tessarin::test::ReadFile;

using tessarin::test::StartProgram;
using tessarin::test::WaitProgram;

// Fixture of a temporary folder; Dir, Names, FilesIn, Path, SetUp and TearDown come from TTempDir.
// The lists the tests expect from Names never hold out.txt or err.txt, though Shell writes both
// into the folder on every run.
class Cli : public tessarin::test::TTempDir {
 protected:
  // Runs a shell command line in the test folder, where R stands for tessarin-render; stdin is
  // empty, stdout and stderr go to files.
  TResult Shell(const std::string& line) const {
    // The folder and the program's path go in single quotes so spaces in them stay one word.
    // Braces group the whole line, so the redirections cover every command in it, pipelines and
    // background jobs included; the newline before the closing brace ends the last command even
    // where the line has no semicolon. With stdin from /dev/null, a read sees end of file at once.
    const std::string command = "cd '" + Dir().string() +
                                "' && export R='" TESSARIN_RENDER "' && { " + line +
                                "\n} >out.txt 2>err.txt </dev/null";
    // Blocks until the shell has exited, so both files are complete before they are read; the
    // shell's status is that of the last command, which for most lines is the program itself.
    const int status = WaitProgram(StartProgram({"/bin/sh", "-c", command}));
    return {status, ReadFile(Dir() / "out.txt"), ReadFile(Dir() / "err.txt")};
  }
  // The program's path is quoted as "$R", but args are spliced in raw, so the shell splits and
  // unquotes them as a user's shell would; a case such as --period "$(printf ...)" is expanded by
  // the shell before the program sees it.
  TResult Run(const std::string& args) const { return Shell("\"$R\" " + args); }
};

// Each malformed argument must end the run with status 2 and exactly one line on stderr, the
// program's name then the message, and must leave no picture behind.
TEST_F(Cli, RejectsBadArgumentsWithOneLineAndStatusTwo) {
  struct Case {
    std::string Args;
    std::string Message;
  };
  // Shared start of the --period message; each case appends the quoted text it was given.
  const std::string period =
      "--period must be a finite decimal number other than 0 within the 32-bit float range, "
      "not ";
  // Worked limits: 65536 x 65536 one-byte pixels are 4294967296 bytes, 4 GiB, so BMP refuses a
  // size that --size itself allows. 1e39 lies beyond the largest 32-bit float, about 3.4e38. The
  // last case hands the program a real newline and escape byte, and the message must show them
  // escaped as \n and \x1b, so the error stays on one line and carries no control bytes.
  const Case cases[] = {
      {"--size", "--size needs a value"},
      {"--size abc", "--size must be a whole number from 1 to 1048576, not \"abc\""},
      {"--size 0", "--size must be a whole number from 1 to 1048576, not \"0\""},
      {"--size 1048577", "--size must be a whole number from 1 to 1048576, not \"1048577\""},
      // BMP keeps its limit; the other formats hold the largest frames.
      {"--size 65536", "A 65536 x 65536 picture is larger than the BMP format's 4 GiB"},
      {"--compress lzw --output x.tif",
       "--compress must be fast, small, none or group4, not \"lzw\""},
      {"--size 12x", "--size must be a whole number from 1 to 1048576, not \"12x\""},
      {"--period 0", period + "\"0\""},
      {"--period inf", period + "\"inf\""},
      {"--period nan", period + "\"nan\""},
      {"--period 1e39", period + "\"1e39\""},
      {"--period 4,5", period + "\"4,5\""},
      {"--format colour",
       "--format must be greyscale, halftone, antialiased or pure, not \"colour\""},
      {"--colour", "unknown option \"--colour\" (see --help)"},
      {"--threads 0", "--threads must be a whole number from 1 to 1024, not \"0\""},
      {"--output", "--output needs a value"},
      {"--quiet=yes", "--quiet takes no value"},
      {"--quiet=true", "--quiet takes no value"},
      {"--period 0x10", period + "\"0x10\""},
      {"--size 0x10", "--size must be a whole number from 1 to 1048576, not \"0x10\""},
      {"--size 5 --size=6", "--size is given more than once"},
      {"--quiet --output a.bmp --quiet", "--quiet is given more than once"},
      {"--output a.bmp extra", "unexpected argument \"extra\" (see --help)"},
      {"--period \"$(printf '4\\n\\033[2J')\"", period + "\"4\\n\\x1b[2J\""},
  };
  for (const Case& c : cases) {
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.Status, 2) << c.Args;
    EXPECT_EQ(r.Err, "tessarin-render: " + c.Message + "\n") << c.Args;
    // Two files are expected after any of these runs: the out.txt and err.txt of Shell's own
    // redirection; a third would be something the program wrote.
    EXPECT_EQ(FilesIn(), 2) << "nothing written for " << c.Args;
  }
}

// With no options the program writes zoneplate.bmp, 512 x 512 greyscale at cycle period 4, and
// reports it on one stdout line.
TEST_F(Cli, WritesTheDefaultPicture) {
  const TResult r = Run("");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "Wrote zoneplate.bmp: 512 x 512, greyscale, cycle period 4\n");
  // stderr is err.txt here, not a terminal, so no progress output may appear.
  EXPECT_EQ(r.Err, "") << "no progress bar when stderr is not a terminal";
  const QImage image(QString::fromStdString((Dir() / "zoneplate.bmp").string()));
  ASSERT_EQ(image.width(), 512);
  // The middle of a 512 frame is pixel 256,256, where the plate is at its brightest, index 255.
  EXPECT_EQ(image.pixelIndex(256, 256), 255);
  EXPECT_EQ(image.pixelIndex(100, 200), 19);
}

// Each two-tone format must be read back by Qt as a 1-bit picture with a white centre, greyscale
// as 8-bit grey whose centre is 255; CentreIndex is only consulted for the greyscale row.
TEST_F(Cli, WritesEachFormatAsBmpOrPng) {
  struct Case {
    std::string Args;
    std::string File;
    QImage::Format Format;
    int CentreIndex;
  };
  // The rows also cover the --name=value spelling, a negative period, an upper-case extension that
  // still selects PNG, and --threads.
  const Case cases[] = {
      {"--size 33 --period 2.5 --format antialiased --output a.bmp", "a.bmp", QImage::Format_Mono,
       1},
      {"--size 20 --format halftone --output b.png", "b.png", QImage::Format_Mono, 1},
      {"--size=40 --period=-3 --format=pure --output c.PNG --threads 3", "c.PNG",
       QImage::Format_Mono, 1},
      {"--size 64 --output d.png --quiet", "d.png", QImage::Format_Grayscale8, 255},
  };
  for (const Case& c : cases) {
    const TResult r = Run(c.Args);
    ASSERT_EQ(r.Status, 0) << c.Args << ": " << r.Err;
    QImage image(QString::fromStdString((Dir() / c.File).string()));
    ASSERT_FALSE(image.isNull()) << c.Args;
    EXPECT_EQ(image.format(), c.Format) << c.Args;
    // Integer halving: for the 33-pixel frame the centre pixel is 16.
    const int centre = image.width() / 2;
    if (c.Format == QImage::Format_Mono) {
      EXPECT_EQ(image.pixel(centre, centre), qRgb(255, 255, 255)) << c.Args;
    } else {
      EXPECT_EQ(qGray(image.pixel(centre, centre)), c.CentreIndex) << c.Args;
    }
  }
  // --quiet silences the summary line; the default BMP is still written into the folder.
  EXPECT_EQ(Run("--quiet --size 8").Out, "");
}

// A failure to write, as opposed to a bad argument, gives status 1; the message names the path and
// carries the system's error text.
TEST_F(Cli, FailuresGiveStatusOne) {
  const TResult r = Run("--output missing/x.bmp");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("missing/x.bmp"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("No such file or directory"), std::string::npos) << r.Err;
}

// --help lists the options on stdout with status 0; --version prints the name and TESSARIN_VERSION
// alone.
TEST_F(Cli, HelpAndVersion) {
  const TResult help = Run("--help");
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("--format F"), std::string::npos);
  EXPECT_EQ(Run("--version").Out, "tessarin-render " TESSARIN_VERSION "\n");
}

// /dev/full accepts no bytes, so writing the help or version there fails; the program must notice
// the failed write and end with status 1 and its own message rather than report success.
TEST_F(Cli, WritingTheHelpOrVersionToAFullDeviceFails) {
  // Skipped where the system has no such device.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const std::string option : {"--help", "--version"}) {
    // The inner redirection overrides Shell's >out.txt for the program alone, so stderr still
    // reaches err.txt.
    const TResult r = Shell("\"$R\" " + option + " >/dev/full");
    EXPECT_EQ(r.Status, 1) << option;
    EXPECT_EQ(r.Err,
              "tessarin-render: standard output cannot be written: No space left on device\n")
        << option;
  }
}

// Where --output leads, and what becomes of what was there. $R is tessarin-render, $P the
// options of a small picture; the rows run in a fresh folder each.
struct TTarget {
  // Name of the row, shown through SCOPED_TRACE when a check fails.
  std::string Case;
  // Runs in the fresh folder before the line, to lay out files, links or a script; may be null.
  std::function<void(const fs::path&)> Setup;
  // Shell text run in the folder, with $R the program and $P the options '--size 8 --quiet'.
  std::string Line;
  // Expected exit status of the whole shell line.
  int Status;
  std::string Error;  // a part of stderr; empty: nothing on stderr
  // Runs after the line with the folder and the reference picture's bytes, to look at what was
  // left behind; may be null.
  std::function<void(const fs::path&, const std::string& picture)> Check;
};

// Table-driven fixture for the places --output can lead to.
class CliTargets : public Cli {
 protected:
  // The reference picture is made once in the folder as it stands before the first row; TearDown
  // and SetUp then give every row an empty folder, so reference.bmp is gone before any Setup runs
  // and no row's file list sees it. With a wrapper, the line is passed in single quotes as one
  // argument, so such lines must hold no single quote.
  void RunTargets(const std::vector<TTarget>& targets, const std::string& wrapper = "") {
    const std::string picture = ReferencePicture();
    for (const TTarget& target : targets) {
      SCOPED_TRACE(target.Case);
      // Fresh folder per row; the first pass also clears away the folder ReferencePicture used.
      TearDown();
      SetUp();
      if (target.Setup) target.Setup(Dir());
      // $P gives every row the same small picture as ReferencePicture's options, so a byte
      // comparison with the reference is fair.
      const TResult r = Shell("export P='--size 8 --quiet'; " +
                              (wrapper.empty() ? target.Line : wrapper + " '" + target.Line + "'"));
      EXPECT_EQ(r.Status, target.Status) << r.Err;
      // An empty Error means stderr must stay empty.
      if (target.Error.empty()) {
        EXPECT_EQ(r.Err, "");
      } else {
        EXPECT_NE(r.Err.find(target.Error), std::string::npos) << r.Err;
        // Any error must be exactly one line.
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
      }
      if (target.Check) target.Check(Dir(), picture);
    }
  }

  // The bytes of the small picture, written to a plain new file.
  std::string ReferencePicture() {
    // Same options as $P, written to a plain file in an empty folder.
    const TResult r = Run("--size 8 --quiet --output reference.bmp");
    EXPECT_EQ(r.Status, 0) << r.Err;
    return ReadFile(Dir() / "reference.bmp");
  }
};

// Writes the text, then sets the mode: the ofstream is a temporary closed at the end of its
// statement, so even a read-only or no-permission mode cannot stop the write.
void WriteFile(const fs::path& path, const std::string& text, fs::perms mode) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

// Mode of the path itself: symlink_status does not follow a link, so a link's own bits are read,
// not its target's.
fs::perms Mode(const fs::path& path) {
  return fs::symlink_status(path).permissions();
}

TEST_F(CliTargets, TargetsAndOutcomes) {
  // Root passes permission checks, so the read-only row runs as user 65534 through setpriv when
  // the test itself runs as root.
  const bool root = ::geteuid() == 0;
  // 251 characters plus .bmp make a name of 255 bytes.
  const std::string longName = std::string(251, 'n') + ".bmp";
  const std::vector<TTarget> targets = {
      {"a regular file is replaced and keeps its mode",
       [](const fs::path& dir) {
         // rw-r----- with no group write; the replaced file must end with the same bits.
         WriteFile(dir / "pic.bmp", "old",
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
       },
       "\"$R\" $P --output pic.bmp", 0, "",
       [this](const fs::path& dir, const std::string& picture) {
         // Compared as a bool with a short message, so a mismatch does not print the binary
         // picture.
         EXPECT_TRUE(ReadFile(dir / "pic.bmp") == picture) << "not the picture";
         EXPECT_EQ(Mode(dir / "pic.bmp"),
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         // Only the one name: no temporary file is left beside the picture.
         EXPECT_EQ(Names(), std::vector<std::string>{"pic.bmp"});
       }},
      // As root the file is the unprivileged user's own, and so is the run.
      {"a read-only file is refused",
       [root](const fs::path& dir) {
         // As root, the file is handed to user 65534 and the folder opened to all, so that user
         // can reach and write the folder and meets only the file's read-only mode.
         WriteFile(dir / "pic.bmp", "old", fs::perms::owner_read | fs::perms::group_read);
         if (root) {
           ASSERT_EQ(::chown((dir / "pic.bmp").c_str(), 65534, 65534), 0);
           fs::permissions(dir, fs::perms::all);
         }
       },
       std::string(root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
           "\"$R\" $P --output pic.bmp",
       1, "tessarin-render: The file \"pic.bmp\" cannot be written: Permission denied",
       [this](const fs::path& dir, const std::string&) {
         // The refused file keeps its old contents.
         EXPECT_EQ(ReadFile(dir / "pic.bmp"), "old");
         EXPECT_EQ(Names(), std::vector<std::string>{"pic.bmp"});
       }},
      {"a symbolic link: the file it names is replaced in its own folder",
       [](const fs::path& dir) {
         // The real file lies in a subfolder, so the check can see in which folder any replacement
         // lands.
         fs::create_directory(dir / "real");
         WriteFile(dir / "real" / "pic.bmp", "old", fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink("real/pic.bmp", dir / "link.bmp");
       },
       "\"$R\" $P --output link.bmp", 0, "",
       [](const fs::path& dir, const std::string& picture) {
         ASSERT_TRUE(fs::is_symlink(dir / "link.bmp"));
         // The link itself survives with the same target.
         EXPECT_EQ(fs::read_symlink(dir / "link.bmp"), "real/pic.bmp");
         EXPECT_TRUE(ReadFile(dir / "real" / "pic.bmp") == picture) << "not the picture";
         // One entry in real: the picture took the place of pic.bmp there and left nothing beside
         // it.
         EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), {}), 1);
       }},
      {"a dangling symbolic link: the file it names is made",
       [](const fs::path& dir) { fs::create_symlink("made.bmp", dir / "link.bmp"); },
       "\"$R\" $P --output link.bmp", 0, "",
       [this](const fs::path& dir, const std::string& picture) {
         // The link is kept as a link; the picture appears under the name it pointed to.
         EXPECT_TRUE(fs::is_symlink(dir / "link.bmp"));
         EXPECT_TRUE(ReadFile(dir / "made.bmp") == picture) << "not the picture";
         EXPECT_EQ(Names(), (std::vector<std::string>{"link.bmp", "made.bmp"}));
       }},
      {"a FIFO is written in place for its reader",
       [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0); },
       "timeout 20 cat fifo >read.bmp & \"$R\" $P --output fifo; status=$?; wait; exit $status", 0,
       "",
       [](const fs::path& dir, const std::string& picture) {
         // The FIFO is still a FIFO: it was written into, not replaced by a regular file. cat,
         // held to 20 seconds by timeout so a hung writer cannot stall the test, copied what came
         // through into read.bmp; the line keeps the program's status from before wait and exits
         // with it.
         EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
         EXPECT_TRUE(ReadFile(dir / "read.bmp") == picture) << "not the picture";
       }},
      {"- is standard output", nullptr, "\"$R\" $P --output -", 0, "",
       [this](const fs::path& dir, const std::string& picture) {
         // The picture is out.txt, Shell's capture of stdout, and no file is made in the folder.
         EXPECT_TRUE(ReadFile(dir / "out.txt") == picture) << "not the picture";
         EXPECT_EQ(Names(), std::vector<std::string>{});
       }},
      {"the summary of a picture on standard output goes to stderr", nullptr,
       "\"$R\" --size 8 --output -", 0, "Wrote standard output: 8 x 8, greyscale, cycle period 4",
       [](const fs::path& dir, const std::string& picture) {
         // Without --quiet the summary cannot share stdout with the picture, so it goes to stderr
         // while the picture on stdout stays the same.
         EXPECT_TRUE(ReadFile(dir / "out.txt") == picture) << "not the picture";
       }},
      {"a folder is refused before the render",
       [](const fs::path& dir) { fs::create_directory(dir / "folder.bmp"); },
       "\"$R\" $P --output folder.bmp", 1,
       "tessarin-render: The file \"folder.bmp\" cannot be written: Is a directory",
       [this](const fs::path&, const std::string&) {
         // Refused before rendering: the folder is the only entry left.
         EXPECT_EQ(Names(), std::vector<std::string>{"folder.bmp"});
       }},
      {"a missing folder is refused before the render", nullptr,
       "\"$R\" $P --output missing/pic.bmp", 1,
       "tessarin-render: The file \"missing/pic.bmp\" cannot be written: No such file or "
       "directory",
       [this](const fs::path&, const std::string&) {
         // No file and no temporary copy appear.
         EXPECT_EQ(Names(), std::vector<std::string>{});
       }},
      {"a hard link is split: the other name keeps the old contents",
       [](const fs::path& dir) {
         // pic.bmp and other.bmp are two names for one file.
         WriteFile(dir / "pic.bmp", "old", fs::perms::owner_read | fs::perms::owner_write);
         fs::create_hard_link(dir / "pic.bmp", dir / "other.bmp");
       },
       "\"$R\" $P --output pic.bmp", 0, "",
       [](const fs::path& dir, const std::string& picture) {
         EXPECT_TRUE(ReadFile(dir / "pic.bmp") == picture) << "not the picture";
         // other.bmp still reads old: the picture arrived as a new file under the name pic.bmp
         // rather than being written into the shared one.
         EXPECT_EQ(ReadFile(dir / "other.bmp"), "old");
       }},
      {"a name of 255 bytes", nullptr, "\"$R\" $P --output " + longName, 0, "",
       [&](const fs::path& dir, const std::string& picture) {
         // The full 255-byte name exists, and nothing else does.
         EXPECT_TRUE(ReadFile(dir / longName) == picture) << "not the picture";
         EXPECT_EQ(Names(), std::vector<std::string>{longName});
       }},
  };
  RunTargets(targets);
}

TEST_F(Cli, StandardOutputOnATerminalIsRefused) {
  // script runs the program on a pseudo-terminal and sends its log to /dev/null; what reaches that
  // terminal, stderr included, comes out of script's own stdout, which is why the message is
  // looked for in Out.
  const TResult r = Shell("script -qec '\"$R\" --size 8 --output -' /dev/null");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("tessarin-render: Standard output is a terminal: redirect it to a file or "
                       "a pipe"),
            std::string::npos)
      << r.Out;
  // Refused before anything is made in the folder.
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

// Devices are made afresh on a tmpfs over /dev inside a private mount namespace, so the
// machine's own /dev is never at stake; ns.sh reports what the nodes are afterwards.
TEST_F(CliTargets, DevicesAndOwnersAsRoot) {
  // mount, mknod and unshare -m need root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  // Probe: where a private mount namespace cannot be made, the test is skipped rather than failed.
  if (WaitProgram(
          StartProgram({"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/true"})) != 0) {
    GTEST_SKIP() << "no private mount namespace here";
  }
  // Inside the namespace, /dev is covered by an empty tmpfs and null, full and stdout are made
  // anew; a failure there exits with 99, a status no row expects. The line under test arrives as
  // $1, its status is kept, then stat records each node's type into devices.txt in the test
  // folder, where Shell has changed to.
  const std::string script =
      "mount -t tmpfs -o mode=755 tmpfs /dev || exit 99\n"
      "mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c 1 7 &&\n"
      "  ln -s /proc/self/fd/1 /dev/stdout || exit 99\n"
      "sh -c \"$1\"; status=$?\n"
      "stat -c '%n: %F' /dev/null /dev/full /dev/stdout >devices.txt\n"
      "exit $status\n";
  // Setup of every device row: writes the script the wrapper runs.
  const auto writeScript = [&](const fs::path& dir) { std::ofstream(dir / "ns.sh") << script; };
  // Two character devices and a link after the run: the program wrote through them and put no
  // regular file in their place.
  const std::string untouched =
      "/dev/null: character special file\n/dev/full: character special file\n"
      "/dev/stdout: symbolic link\n";
  const auto devicesUntouched = [&](const fs::path& dir, const std::string&) {
    EXPECT_EQ(ReadFile(dir / "devices.txt"), untouched);
  };
  const std::vector<TTarget> devices = {
      {"/dev/null is written in place", writeScript, "\"$R\" $P --output /dev/null", 0, "",
       devicesUntouched},
      {"/dev/full fails", writeScript, "\"$R\" $P --output /dev/full", 1,
       "tessarin-render: The file \"/dev/full\" cannot be written: No space left on device",
       devicesUntouched},
      {"/dev/stdout reaches a pipe", writeScript,
       "{ \"$R\" $P --output /dev/stdout; echo $? >status.txt; } | cat >piped.bmp", 0, "",
       [&](const fs::path& dir, const std::string& picture) {
         // status.txt holds the program's own status, since a pipeline's status is that of cat.
         devicesUntouched(dir, picture);
         EXPECT_TRUE(ReadFile(dir / "piped.bmp") == picture) << "not the picture";
         EXPECT_EQ(ReadFile(dir / "status.txt"), "0\n");
       }},
  };
  // Each line runs as ns.sh's $1 in its own namespace; the lines use double quotes only, as the
  // wrapper wraps them in single quotes.
  RunTargets(devices, "unshare -m --propagation private sh ns.sh");

  // Back outside a namespace: a run as root replacing a file owned by another user.
  const std::vector<TTarget> owners = {
      {"a replaced file keeps its owner and group but no set-ID bits",
       [](const fs::path& dir) {
         // Mode none first, then owner 65534 and chmod 06751, setuid and setgid on top of 0751.
         WriteFile(dir / "pic.bmp", "old", fs::perms::none);
         ASSERT_EQ(::chown((dir / "pic.bmp").c_str(), 65534, 65534), 0);
         ASSERT_EQ(::chmod((dir / "pic.bmp").c_str(), 06751), 0);
       },
       "\"$R\" $P --output pic.bmp", 0, "",
       [](const fs::path& dir, const std::string& picture) {
         struct stat node {};
         ASSERT_EQ(::stat((dir / "pic.bmp").c_str(), &node), 0);
         EXPECT_EQ(node.st_uid, 65534u);
         EXPECT_EQ(node.st_gid, 65534u);
         // Only the permission and set-ID bits: 06751 must come back as 0751.
         EXPECT_EQ(node.st_mode & 07777, 0751u);
         EXPECT_TRUE(ReadFile(dir / "pic.bmp") == picture) << "not the picture";
       }},
  };
  RunTargets(owners);
}

// The old file is there to see whether a failed save leaves it alone.
TEST_F(Cli, AFileSizeLimitFailsTheSaveWithAMessage) {
  WriteFile(Dir() / "pic.bmp", "old", fs::perms::owner_read | fs::perms::owner_write);
  // prlimit caps any file at 4096 bytes. The 600 x 600 BMP would be 54 + 1024 + 600 x 600 = 361078
  // bytes, its rows needing no padding since 600 is a multiple of 4, so the save must fail
  // partway.
  const TResult r = Shell("prlimit --fsize=4096 \"$R\" --size 600 --quiet --output pic.bmp");
  EXPECT_EQ(r.Status, 1);
  // The limit is reported as a plain write error with status 1.
  EXPECT_EQ(r.Err, "tessarin-render: The file \"pic.bmp\" cannot be written: File too large\n");
  // Old contents and no leftover file: the picture was written elsewhere and the name never
  // replaced.
  EXPECT_EQ(ReadFile(Dir() / "pic.bmp"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"pic.bmp"});
}

// Too little address space for the pixels, then enough for the pixels but not for the threads.
// Not in the sanitizer build: AddressSanitizer reserves more address space than any limit here
// allows, and ends the program itself where memory runs out.
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(Cli, RunningOutOfMemoryGivesAPlainMessage) {
  // A TIFF of 16384 is rendered into a whole bitmap of 256 MiB first.
  for (const std::string limits :
       {"--as=150000000 \"$R\"", "--as=400000000 \"$R\" --threads 1024"}) {
    // The first limit, 150000000 bytes, is below a 16384 x 16384 one-byte bitmap of 268435456
    // bytes; the second holds the bitmap but not 1024 threads besides. Either way status 1, one
    // plain line, and no file or leftover.
    const TResult r = Shell("prlimit " + limits + " --size 16384 --quiet --output pic.tif");
    EXPECT_EQ(r.Status, 1) << limits;
    EXPECT_EQ(r.Err, "tessarin-render: Not enough memory to render a 16384 x 16384 picture\n")
        << limits;
    EXPECT_EQ(Names(), std::vector<std::string>{}) << limits;
  }
  // A BMP file's and a stored PNG file's rows go straight into the file, and a compressed
  // greyscale PNG is written band by band: no bitmap, so the same limit is enough. glibc gives
  // each thread that allocates an arena of its own, whose freed buffers the others cannot take,
  // so that the address space in use grows with the threads' timing (1 run in 20 of the PNG
  // failed at this limit when four ran at once); with one arena the limit counts what the
  // program holds.
  const std::string limit =
      "MALLOC_ARENA_MAX=1 prlimit --as=150000000 \"$R\" --size 16384 --quiet ";
  // The same 150000000-byte limit now succeeds, as the rows are written without the whole bitmap.
  const TResult bmp = Shell(limit + "--output pic.bmp");
  EXPECT_EQ(bmp.Status, 0) << bmp.Err;
  // A 14-byte file header and 40-byte info header, a 256-entry palette of 4 bytes each, then 16384
  // rows of 16384 bytes with no padding, 16384 being a multiple of 4.
  EXPECT_EQ(std::filesystem::file_size(Dir() / "pic.bmp"), 54u + 1024u + 16384u * 16384u);
  // Stored and fast PNGs under the same limit.
  for (const char* compression : {"none", "fast"}) {
    const TResult png =
        Shell(limit + "--compress " + std::string(compression) + " --output pic.png");
    EXPECT_EQ(png.Status, 0) << compression << ": " << png.Err;
  }
}
#endif

// Pictures of the frame, centre, phase, depth, filter, fade and frame options, read back from
// the files by a reader of their own and compared with the library's render of the same
// pattern. Levels are at 16-bit scale: an 8-bit v as v x 257, one bit as 0 or 65535.
using TLevels = std::vector<uint16_t>;
using tessarin::synthesis::TZonePlatePattern;

// Starts from PatternOf's defaults for the size, period and format, then lets the case change
// single fields, so each row states only what its options change.
TZonePlatePattern Pattern(int32_t width, int32_t height, float period,
                          tessarin::synthesis::TOutputFormat format,
                          const std::function<void(TZonePlatePattern&)>& change = {}) {
  TZonePlatePattern p = tessarin::synthesis::PatternOf(width, height, period, format);
  if (change) change(p);
  return p;
}

// Frames 0 .. frames - 1 of the pattern as one program run renders them: one generator.
TLevels LibraryLevels(const TZonePlatePattern& pattern, int frames = 1) {
  tessarin::synthesis::TIndexedBitmap bitmap;
  tessarin::synthesis::PrepareBitmap(bitmap, pattern);
  tessarin::synthesis::TRandomSource random;
  TLevels levels;
  for (int frame = 0; frame < frames; ++frame) {
    tessarin::synthesis::RenderPattern(pattern, bitmap, {}, random, {}, frame);
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
      for (int32_t x = 0; x < bitmap.Width(); ++x) {
        const int v = tessarin::test::Pixel(bitmap, x, y);
        // 16-bit bitmaps hold levels directly; indexed ones hold palette indices, looked up and
        // scaled by 257 so 255 becomes 65535.
        levels.push_back(
            bitmap.PixelFormat() == tessarin::synthesis::pf16bit
                ? static_cast<uint16_t>(v)
                : static_cast<uint16_t>(bitmap.Palette()[static_cast<size_t>(v)].Red * 257));
      }
    }
  }
  return levels;
}

// 16-bit pictures through Qt's 16-bit grey, the others through its 8-bit grey: Qt's own
// conversion of an indexed picture straight to 16 bits goes through colour and rounds.
TLevels QtLevels(const fs::path& file, int& width, int& height) {
  const QImage read(QString::fromStdString(file.string()));
  // deep picks 16-bit grey for pictures Qt reads as 16 bits deep; everything else, 1-bit included,
  // goes through 8-bit grey.
  const bool deep = read.depth() == 16 || read.format() == QImage::Format_Grayscale16;
  const QImage image =
      read.convertToFormat(deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
  width = image.width();
  height = image.height();
  TLevels levels;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // 16-bit rows are read as uint16 samples; 8-bit ones are scaled by 257 to the same scale.
      levels.push_back(deep ? reinterpret_cast<const uint16_t*>(image.constScanLine(y))[x]
                            : static_cast<uint16_t>(image.constScanLine(y)[x] * 257));
    }
  }
  return levels;
}

// Reads the first picture with libtiff. On a file that will not open it returns no levels and
// leaves width and height as they were, so the later size check fails.
TLevels TiffLevels(const fs::path& file, int& width, int& height) {
  TLevels levels;
  TIFF* tiff = TIFFOpen(file.c_str(), "r");
  if (!tiff) return levels;
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, photometric = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  // One buffer of the scanline size, reused for each row.
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff)));
  for (uint32_t y = 0; y < h; ++y) {
    // A read error ends the loop, leaving fewer samples than the frame holds, which ExpectLevels
    // then reports by size.
    if (TIFFReadScanline(tiff, row.data(), y) != 1) break;
    for (uint32_t x = 0; x < w; ++x) {
      uint16_t v = 0;
      if (bits == 16) {
        // memcpy takes two bytes from any offset without an aligned uint16 read.
        std::memcpy(&v, row.data() + 2 * x, 2);
      } else if (bits == 8) {
        v = static_cast<uint16_t>(row[x] * 257);
      } else {
        // 1-bit rows pack eight pixels a byte, leftmost in the top bit: x = 10 is bit 5 of byte 1.
        // A set bit is white when photometric is min-is-black and black when it is min-is-white.
        const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
        v = set == (photometric == PHOTOMETRIC_MINISBLACK) ? 65535 : 0;
      }
      levels.push_back(v);
    }
  }
  TIFFClose(tiff);
  return levels;
}

// Every frame of a file as FFmpeg decodes it, at 16 bits a sample; pictures of 8 bits or
// fewer through FFmpeg's 8-bit grey (`deep` false), whose 1-bit white is exactly 255 where its
// 16-bit grey gives 65531.
TLevels FfmpegLevels(const fs::path& file, bool deep = true) {
  // Decodes into decoded.raw beside the file; -y overwrites what an earlier case left there and
  // -nostdin keeps ffmpeg off stdin. Every frame lands in one raw file, back to back, as
  // LibraryLevels lays them out.
  const fs::path raw = file.parent_path() / "decoded.raw";
  const std::string command = "ffmpeg -nostdin -v error -y -i '" + file.string() +
                              "' -f rawvideo -pix_fmt " + (deep ? "gray16le" : "gray") + " '" +
                              raw.string() + "'";
  // A failed decode gives no levels, which then fails the size check.
  if (std::system(command.c_str()) != 0) return {};
  const std::string bytes = ReadFile(raw);
  if (!deep) {
    TLevels levels;
    // 8-bit grey bytes scaled by 257.
    for (const char byte : bytes)
      levels.push_back(static_cast<uint16_t>(static_cast<uint8_t>(byte) * 257));
    return levels;
  }
  // Two bytes a sample, copied into the uint16 vector as gray16le lays them out.
  TLevels levels(bytes.size() / 2);
  std::memcpy(levels.data(), bytes.data(), levels.size() * 2);
  return levels;
}

// The level of each pixel is the library's: at most the first few that differ are shown.
void ExpectLevels(const TLevels& got, const TLevels& expected, const std::string& what) {
  // A size mismatch stops the check at once, without sample-by-sample output.
  ASSERT_EQ(got.size(), expected.size()) << what;
  int wrong = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    // Counts every mismatch but reports only the first three, so a wholly wrong picture does not
    // flood the log.
    if (got[i] != expected[i] && ++wrong <= 3) {
      ADD_FAILURE() << what << ": sample " << i << " is " << got[i] << ", not " << expected[i];
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

// A command line, the file it writes, and the pattern the library should render for it.
struct TPictureCase {
  std::string Args;
  std::string File;
  TZonePlatePattern Expected;
};

TEST_F(Cli, PatternOptionsGiveTheLibrarysPictureInEveryFileFormat) {
  using namespace tessarin::synthesis;
  // The b.tif row expects phase -0.5 for --phase -1.5 --invert: inverting adds 1 to the phase,
  // half a cycle, since cos(x + pi) = -cos(x). The rows spread over PNG, TIFF, PBM, PGM and BMP, 8
  // and 16 bits, and every output format.
  const TPictureCase cases[] = {
      {"--width 33 --height 20 --centre 10.5,-3 --phase 0.5 --period 3", "a.png",
       Pattern(33, 20, 3, zfGreyscale,
               [](auto& p) { p.CentreX = 10.5, p.CentreY = -3, p.Phase = 0.5; })},
      {"--width 20 --height 33 --phase -1.5 --invert --centre 50,7", "b.tif",
       Pattern(20, 33, 4, zfGreyscale,
               [](auto& p) { p.CentreX = 50, p.CentreY = 7, p.Phase = -0.5; })},
      {"--size 31 --depth 16 --phase 1", "c.png",
       Pattern(31, 31, 4, zfGreyscale, [](auto& p) { p.Depth = 16, p.Phase = 1; })},
      {"--width 32 --height 27 --depth 16 --filter box --period 2.5 --centre 15.25,13", "d.tif",
       Pattern(32, 27, 2.5f, zfGreyscale,
               [](auto& p) { p.Depth = 16, p.Filter = ftBox, p.CentreX = 15.25, p.CentreY = 13; })},
      {"--width 40 --height 30 --format halftone --fade 0.5", "e.pbm",
       Pattern(40, 30, 4, zfRandomHalfTone, [](auto& p) { p.Fade = 0.5; })},
      {"--width 25 --height 18 --format pure --phase 1 --centre 12.5,9 --period -5", "f.bmp",
       Pattern(25, 18, -5, zfTwoTonePure,
               [](auto& p) { p.Phase = 1, p.CentreX = 12.5, p.CentreY = 9; })},
      {"--width 24 --height 17 --format antialiased --centre 3,3", "g.png",
       Pattern(24, 17, 4, zfTwoToneAntiAliased, [](auto& p) { p.CentreX = 3, p.CentreY = 3; })},
      {"--size 30 --fade 0.3 --filter box", "h.pgm",
       Pattern(30, 30, 4, zfGreyscale, [](auto& p) { p.Fade = 0.3, p.Filter = ftBox; })},
      {"--width 26 --height 19 --format pure", "i.pgm", Pattern(26, 19, 4, zfTwoTonePure)},
      {"--width 23 --height 31 --format halftone --phase 0.5", "j.tif",
       Pattern(23, 31, 4, zfRandomHalfTone, [](auto& p) { p.Phase = 0.5; })},
      {"--width 19 --height 10 --centre -4.5,20.5 --phase 0.25", "k.bmp",
       Pattern(19, 10, 4, zfGreyscale,
               [](auto& p) { p.CentreX = -4.5, p.CentreY = 20.5, p.Phase = 0.25; })},
  };
  for (const TPictureCase& c : cases) {
    const TResult r = Run(c.Args + " --quiet --output " + c.File);
    ASSERT_EQ(r.Status, 0) << c.Args << ": " << r.Err;
    int width = 0;
    int height = 0;
    // TIFF goes through libtiff; PNG, PBM, PGM and BMP through Qt.
    const TLevels got = c.File.ends_with(".tif") ? TiffLevels(Dir() / c.File, width, height)
                                                 : QtLevels(Dir() / c.File, width, height);
    EXPECT_EQ(width, c.Expected.Width) << c.Args;
    EXPECT_EQ(height, c.Expected.Height) << c.Args;
    // The expected levels come from the library, not from a saved file.
    ExpectLevels(got, LibraryLevels(c.Expected), c.Args + " " + c.File);
  }
}

// --depth 32: a TIFF of 32-bit IEEE floats that libtiff and tiffinfo read as such, each sample
// cos(phase) to 1e-6 (the phase computed here in double precision), also on standard output and
// in a numbered sequence, whose frames step the phase.
TEST_F(Cli, FloatTiffHoldsTheCosineOfThePhase) {
  // tiffinfo must be installed, as its own text is checked.
  ASSERT_TRUE(tessarin::test::ReaderRuns(tessarin::test::readers::Tiffinfo));
  struct TCase {
    std::string Args;
    std::string File;
    double Phase;
  };
  // Rows: a plain file, standard output redirected inside the line to o.tif, and the second frame
  // of a numbered pair, whose phase is 0 + 1 x 0.7.
  const TCase cases[] = {
      {"--output f.tif", "f.tif", 0},
      {"--phase 0.3 --compress none --output - --output-format tiff >o.tif", "o.tif", 0.3},
      {"--frames 2 --phase-step 0.7 --output 'n%d.tif'", "n1.tif", 0.7},
  };
  for (const TCase& c : cases) {
    const TResult r =
        Run("--width 41 --height 23 --centre 20.5,9 --period 2.6 --depth 32 --quiet " + c.Args);
    ASSERT_EQ(r.Status, 0) << c.Args << ": " << r.Err;
    const std::string file = (Dir() / c.File).string();
    // tiffinfo itself must see 32-bit IEEE floats, not just libtiff's fields read here.
    const TResult info = Shell("tiffinfo " + c.File);
    EXPECT_NE(info.Out.find("Bits/Sample: 32"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("Sample Format: IEEE floating point"), std::string::npos) << info.Out;
    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    ASSERT_NE(tiff, nullptr) << c.Args;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, format = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    EXPECT_EQ(width, 41u);
    EXPECT_EQ(height, 23u);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(format, SAMPLEFORMAT_IEEEFP);
    // One float per sample of a row.
    std::vector<float> row(width);
    int wrong = 0;
    for (uint32_t y = 0; y < height; ++y) {
      ASSERT_EQ(TIFFReadScanline(tiff, row.data(), y), 1);
      for (uint32_t x = 0; x < width; ++x) {
        // Distance from the centre given as 20.5,9.
        const double dx = x - 20.5;
        const double dy = y - 9.0;
        // Squared radius times pi over 23 x period x 0.5, plus the phase option times pi; 23 is
        // the --height given, and double{2.6f} is the period rounded to a 32-bit float, as the
        // --period limits show the program holds it. With it, 23 x 2.6 x 0.5 is about 29.9, so x =
        // 21 on row 9 gives 0.25 pi / 29.9.
        const double phase =
            (dx * dx + dy * dy) * M_PI / (23 * double{2.6f} * 0.5) + c.Phase * M_PI;
        // Written as !(a <= b) so that a NaN sample also counts as wrong.
        if (!(std::fabs(row[x] - std::cos(phase)) <= 1e-6) && ++wrong <= 3) {
          ADD_FAILURE() << c.Args << " at " << x << "," << y << ": " << row[x];
        }
      }
    }
    TIFFClose(tiff);
    EXPECT_EQ(wrong, 0) << c.Args;
  }
}

// Moving plates and 16-bit PGM through FFmpeg: one .y4m stream, standard output, each depth.
TEST_F(Cli, StreamsAndDeepPgmAsFfmpegDecodesThem) {
  // FFmpeg must be installed.
  ASSERT_TRUE(tessarin::test::ReaderRuns(tessarin::test::readers::Ffmpeg));
  using namespace tessarin::synthesis;
  struct TCase {
    std::string Args;
    std::string File;  // what FFmpeg reads; out.txt is standard output
    TZonePlatePattern Expected;
    int Frames;
  };
  // Rows: 8-bit and 16-bit y4m streams, a halftone stream on stdout read from out.txt, a pure
  // stream with a negative phase step, and single 16-bit PGM and y4m pictures.
  const TCase cases[] = {
      {"--width 21 --height 14 --frames 3 --phase-step 0.3 --output v.y4m", "v.y4m",
       Pattern(21, 14, 4, zfGreyscale, [](auto& p) { p.PhaseStep = 0.3; }), 3},
      {"--size 16 --depth 16 --frames 2 --centre 3.5,9 --output v16.y4m", "v16.y4m",
       Pattern(16, 16, 4, zfGreyscale,
               [](auto& p) { p.Depth = 16, p.CentreX = 3.5, p.CentreY = 9; }),
       2},
      {"--width 20 --height 12 --format halftone --frames 3 --output -", "out.txt",
       Pattern(20, 12, 4, zfRandomHalfTone), 3},
      {"--width 18 --height 13 --format pure --frames 2 --phase-step -1 --output v1.y4m", "v1.y4m",
       Pattern(18, 13, 4, zfTwoTonePure, [](auto& p) { p.PhaseStep = -1; }), 2},
      {"--size 15 --depth 16 --phase 0.5 --output p16.pgm", "p16.pgm",
       Pattern(15, 15, 4, zfGreyscale, [](auto& p) { p.Depth = 16, p.Phase = 0.5; }), 1},
      {"--size 14 --format halftone --output - --output-format y4m", "out.txt",
       Pattern(14, 14, 4, zfRandomHalfTone), 1},
  };
  for (const TCase& c : cases) {
    const TResult r = Run(c.Args + " --quiet");
    ASSERT_EQ(r.Status, 0) << c.Args << ": " << r.Err;
    // FFmpeg's frames, back to back, against the library's frames rendered in one run.
    ExpectLevels(FfmpegLevels(Dir() / c.File), LibraryLevels(c.Expected, c.Frames), c.Args);
  }
}

// The first line of a .y4m file: frame size, rate, interlacing, pixel aspect, colour space and any
// extensions.
TEST_F(Cli, Y4mHeaderHoldsFrameAndRate) {
  struct TCase {
    std::string Args;
    std::string Header;
  };
  // Worked rates: 29.97 is written as 30000:1001, 50/2 is reduced to 25:1, and 25:1 is the
  // default. The short name yuv420p10 is taken for yuv420p10le.
  const TCase cases[] = {
      {"--width 7 --height 5 --frames 2", "YUV4MPEG2 W7 H5 F25:1 Ip A1:1 Cmono\n"},
      {"--size 6 --depth 16 --frames 2 --fps 30000/1001",
       "YUV4MPEG2 W6 H6 F30000:1001 Ip A1:1 Cmono16\n"},
      {"--size 6 --fps 29.97", "YUV4MPEG2 W6 H6 F30000:1001 Ip A1:1 Cmono\n"},
      {"--size 6 --fps 50/2", "YUV4MPEG2 W6 H6 F25:1 Ip A1:1 Cmono\n"},
      {"--size 6 --range limited", "YUV4MPEG2 W6 H6 F25:1 Ip A1:1 Cmono XCOLORRANGE=LIMITED\n"},
      {"--size 6 --range full --depth 16",
       "YUV4MPEG2 W6 H6 F25:1 Ip A1:1 Cmono16 XCOLORRANGE=FULL\n"},
      {"--size 6 --pixel-format gray", "YUV4MPEG2 W6 H6 F25:1 Ip A1:1 Cmono XCOLORRANGE=FULL\n"},
      {"--size 6 --pixel-format yuv420p10",
       "YUV4MPEG2 W6 H6 F25:1 Ip A1:1 C420p10 XYSCSS=420P10 XCOLORRANGE=FULL\n"},
      {"--size 6 --pixel-format yuv420p --chroma-siting mpeg2 --range limited",
       "YUV4MPEG2 W6 H6 F25:1 Ip A1:1 C420mpeg2 XYSCSS=420MPEG2 XCOLORRANGE=LIMITED\n"},
      {"--size 6 --format pure --pixel-format yuv444p16",
       "YUV4MPEG2 W6 H6 F25:1 Ip A1:1 C444p16 XYSCSS=444P16 XCOLORRANGE=FULL\n"},
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(Run(c.Args + " --quiet --output v.y4m").Status, 0) << c.Args;
    const std::string file = ReadFile(Dir() / "v.y4m");
    // Compares up to and including the first newline.
    EXPECT_EQ(file.substr(0, file.find('\n') + 1), c.Header) << c.Args;
  }
}

TEST_F(Cli, NumberedNamesWriteOneFileAFrame) {
  using namespace tessarin::synthesis;
  const TResult r = Run(
      "--width 22 --height 15 --format halftone --frames 3 --phase-step 0.5 --output 'f%02d.png'");
  ASSERT_EQ(r.Status, 0) << r.Err;
  // The summary keeps the name pattern, not the names made.
  EXPECT_EQ(r.Out, "Wrote 3 frames to f%02d.png: 22 x 15, halftone, cycle period 4\n");
  // %02d gives two digits counting from 0: f00 to f02.
  EXPECT_EQ(Names(), (std::vector<std::string>{"f00.png", "f01.png", "f02.png"}));
  // All three frames from one library run; frame n starts at n x 22 x 15 = n x 330 samples.
  const TLevels all =
      LibraryLevels(Pattern(22, 15, 4, zfRandomHalfTone, [](auto& p) { p.PhaseStep = 0.5; }), 3);
  for (int frame = 0; frame < 3; ++frame) {
    const std::string name = "f0" + std::to_string(frame) + ".png";
    int width = 0;
    int height = 0;
    const auto first = all.begin() + frame * 22 * 15;
    ExpectLevels(QtLevels(Dir() / name, width, height), TLevels(first, first + 22 * 15), name);
    const QImage image(QString::fromStdString((Dir() / name).string()));
    // Each PNG's Description ends with its frame number after a newline.
    EXPECT_TRUE(image.text("Description").endsWith("\nframe " + QString::number(frame)))
        << image.text("Description").toStdString();
  }
  // A fresh folder so the next name list holds only the new files.
  TearDown();
  SetUp();
  // %% in the name is a literal percent sign, so 100%%-%d gives 100%-0 and 100%-1.
  ASSERT_EQ(Run("--size 4 --frames 2 --quiet --output '100%%-%d.pgm'").Status, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"100%-0.pgm", "100%-1.pgm"}));
}

// What a file records rebuilds it: the recorded options, run again, make the same picture.
TEST_F(Cli, RecordedSettingsRebuildThePicture) {
  struct TCase {
    std::string Args;
    std::string File;
  };
  const TCase cases[] = {
      {"--width 21 --height 17 --centre 7.25,-2 --phase 0.3 --invert --fade 0.6 --period 2.7",
       "a.png"},
      {"--size 24 --depth 16 --filter box --phase-step 0.1 --frames 2", "b%d.tif"},
      {"--width 18 --height 11 --format halftone --fade 1 --period -3.3", "c.pbm"},
      {"--size 13 --format antialiased --centre 1e1,2", "d.pgm"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    TearDown();
    SetUp();
    ASSERT_EQ(Run(c.Args + " --quiet --output " + c.File).Status, 0);
    // For the numbered row, the first frame b0.tif is checked.
    const fs::path file = Dir() / (c.File.find('%') == std::string::npos ? c.File : "b0.tif");
    std::string software;
    std::string description;
    // PNG text chunks through Qt, TIFF Software and ImageDescription tags through libtiff, and the
    // header comments of PBM and PGM.
    if (file.extension() == ".png") {
      const QImage image(QString::fromStdString(file.string()));
      software = image.text("Software").toStdString();
      description = image.text("Description").toStdString();
    } else if (file.extension() == ".tif") {
      TIFF* tiff = TIFFOpen(file.c_str(), "r");
      ASSERT_NE(tiff, nullptr);
      char* text = nullptr;
      if (TIFFGetField(tiff, TIFFTAG_SOFTWARE, &text)) software = text;
      if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &text)) description = text;
      TIFFClose(tiff);
    } else {
      // "# " comment lines after the magic number: the program, then the settings.
      std::istringstream header(ReadFile(file));
      std::string line;
      std::getline(header, line);
      std::getline(header, line);
      // substr(2) drops the "# " that starts each comment line.
      software = line.substr(2);
      std::getline(header, line);
      description = line.substr(2);
    }
    EXPECT_EQ(software, "tessarin-render " TESSARIN_VERSION);
    ASSERT_TRUE(description.starts_with("tessarin-render --")) << description;
    // "tessarin-render" is 15 characters, so the options keep their leading space; they end at the
    // first newline, before any later line such as the frame number. A description with no newline
    // makes the length npos - 15, which substr clips to the end.
    const std::string options = description.substr(15, description.find('\n') - 15);
    const std::string again = "again" + file.extension().string();
    // A numbered run is rebuilt as numbered files again, with the frame count its options carry.
    const std::string rebuilt = c.File.find('%') == std::string::npos
                                    ? options + " --output " + again
                                    : options + " --output 'again%d.tif'";
    ASSERT_EQ(Run(rebuilt + " --quiet").Status, 0) << rebuilt;
    const std::string made = c.File.find('%') == std::string::npos ? again : "again0.tif";
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const bool tiff = file.extension() == ".tif";
    const TLevels first = tiff ? TiffLevels(file, w1, h1) : QtLevels(file, w1, h1);
    const TLevels second = tiff ? TiffLevels(Dir() / made, w2, h2) : QtLevels(Dir() / made, w2, h2);
    // Guards against two empty reads, which would compare equal.
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "rebuilt from: " << rebuilt;
  }
  // Every setting written out, in one fixed order.
  TearDown();
  SetUp();
  // --invert is not written out: it shows as --phase 1.5, the given 0.5 plus 1, and defaults such
  // as --centre 4,4, half of 8, are all spelt out.
  ASSERT_EQ(Run("--size 8 --phase 0.5 --invert --quiet --output x.pgm").Status, 0);
  EXPECT_NE(ReadFile(Dir() / "x.pgm")
                .find("# tessarin-render --width 8 --height 8 --centre 4,4 --period 4 --format "
                      "greyscale --phase 1.5 --depth 8 --filter point\n"),
            std::string::npos);
}

TEST_F(Cli, PictureOnStandardOutputInTheFormatNamed) {
  using namespace tessarin::synthesis;
  // For each format a fresh folder; 16-bit PNG and TIFF on stdout are read from out.txt and
  // compared with the library, PGM only by its header.
  for (const std::string format : {"png", "tiff", "pgm"}) {
    TearDown();
    SetUp();
    const TResult r =
        Run("--width 12 --height 9 --depth 16 --quiet --output - --output-format " + format);
    ASSERT_EQ(r.Status, 0) << format << ": " << r.Err;
    int width = 0;
    int height = 0;
    const TLevels got = format == "tiff"  ? TiffLevels(Dir() / "out.txt", width, height)
                        : format == "pgm" ? TLevels{}
                                          : QtLevels(Dir() / "out.txt", width, height);
    if (format == "pgm") {
      EXPECT_TRUE(r.Out.starts_with("P5\n")) << format;
      // "12 9" is the size and 65535 the largest level of a 16-bit PGM.
      EXPECT_NE(r.Out.find("\n12 9\n65535\n"), std::string::npos) << format;
      continue;
    }
    ExpectLevels(got, LibraryLevels(Pattern(12, 9, 4, zfGreyscale, [](auto& p) { p.Depth = 16; })),
                 format);
  }
}

// With every new option at its default, the BMP file is the library's picture of the dialog's
// settings, byte for byte, and so is the one with those defaults written out.
TEST_F(Cli, NewOptionsAtTheirDefaultsKeepTheBmpFile) {
  using namespace tessarin::synthesis;
  // Four dialog settings of size, period and format: odd and even sizes, a negative period, and
  // each output format.
  const TZonePlateSettings settings[] = {{257, 2.2f, zfGreyscale},
                                         {300, -3.7f, zfRandomHalfTone},
                                         {255, 4.0f, zfTwoToneAntiAliased},
                                         {100, 2.5f, zfTwoTonePure}};
  for (const TZonePlateSettings& s : settings) {
    const std::string size = std::to_string(s.Size);
    char period[32];
    // %.9g prints enough significant digits for a 32-bit float to come back exactly, so the
    // program gets the period the library uses.
    std::snprintf(period, sizeof period, "%.9g", static_cast<double>(s.CyclePeriod));
    const std::string base = std::string(" --period ") + period + " --format " +
                             OutputFormatName(s.OutputFormat) + " --quiet";
    ASSERT_EQ(Run("--size " + size + base + " --output plain.bmp").Status, 0);
    // Integer half of the size: 257 gives centre 128,128, the centre the explicit run spells out.
    const std::string half = std::to_string(s.Size / 2);
    ASSERT_EQ(
        Run("--width " + size + " --height " + size + " --centre " + half + "," + half +
            " --phase 0 --depth 8 --filter point --frames 1" + base + " --output explicit.bmp")
            .Status,
        0);
    TIndexedBitmap bitmap;
    PrepareBitmap(bitmap, s);
    TRandomSource random;
    // The library's picture of the same settings, saved by the bitmap itself; both files from the
    // program must match it byte for byte.
    RenderZonePlate(s, bitmap, {}, random);
    bitmap.SaveToFile(Path("library.bmp"));
    const std::string library = ReadFile(Dir() / "library.bmp");
    EXPECT_TRUE(ReadFile(Dir() / "plain.bmp") == library) << size;
    EXPECT_TRUE(ReadFile(Dir() / "explicit.bmp") == library) << size;
  }
}

TEST_F(Cli, RefusesOptionsThatDoNotGoTogether) {
  struct TCase {
    std::string Args;
    std::string Message;
  };
  // --compress none with no --output is refused because the default output is a BMP.
  const TCase cases[] = {
      {"--size 8 --width 9", "--size cannot be given with --width or --height"},
      {"--height 9 --size 8", "--size cannot be given with --width or --height"},
      {"--width 0", "--width must be a whole number from 1 to 1048576, not \"0\""},
      {"--height 1048577", "--height must be a whole number from 1 to 1048576, not \"1048577\""},
      {"--compress group4 --output x.png",
       "--compress group4 is for a .tif output only; a .png takes fast, small or none"},
      {"--compress small --output x.pgm", "--compress is for a .png or .tif output only"},
      {"--compress none", "--compress is for a .png or .tif output only"},
      {"--compress group4 --output x.tif",
       "CCITT Group 4 compression holds only 1-bit pictures; compress an 8-bit TIFF fast, small or "
       "none"},
      {"--centre 3", "--centre must be two decimal numbers X,Y, not \"3\""},
      {"--centre 3,nan", "--centre must be two decimal numbers X,Y, not \"3,nan\""},
      {"--centre 20000000.5,4",
       "The centre (20000000.5, 4) lies too far from the frame: at most 16777216 pixels from its "
       "middle"},
      {"--phase inf", "--phase must be a finite decimal number, not \"inf\""},
      {"--depth 12", "--depth must be 8, 16 or 32, not \"12\""},
      {"--depth 32 --output x.png", "PNG cannot hold a 32-bit picture; write it as .tif or .tiff"},
      {"--depth 32 --offset 0.4 --output x.tif",
       "--offset is for levels, not the float values of --depth 32"},
      {"--depth 32 --format pure --output x.tif",
       "--depth 32 is for --format greyscale only, not pure"},
      {"--filter gauss", "--filter must be point or box, not \"gauss\""},
      {"--fade 0", "--fade must be a decimal number above 0 and at most 1, not \"0\""},
      {"--fade 1.5", "--fade must be a decimal number above 0 and at most 1, not \"1.5\""},
      {"--frames 0", "--frames must be a whole number from 1 to 2147483647, not \"0\""},
      {"--fps 0 --output v.y4m",
       "--fps must be a frame rate above 0 such as 25, 29.97 or 30000/1001, not \"0\""},
      {"--fps 1/0 --output v.y4m",
       "--fps must be a frame rate above 0 such as 25, 29.97 or 30000/1001, not \"1/0\""},
      // Nearer 0 than any 32-bit fraction above it.
      {"--fps 1e-19 --output v.y4m",
       "--fps must be a frame rate above 0 such as 25, 29.97 or 30000/1001, not \"1e-19\""},
      {"--output-format jpeg --output -",
       "--output-format must be bmp, png, tif, tiff, pgm, pbm, y4m or raw, not \"jpeg\""},
      {"--invert --invert", "--invert is given more than once"},
      {"--depth 16",
       "BMP cannot hold a 16-bit picture; write it as .png, .tif, .tiff, .pgm, .y4m or .raw"},
      {"--depth 16 --output x.pbm",
       "PBM cannot hold a 16-bit picture; write it as .png, .tif, .tiff, .pgm, .y4m or .raw"},
      {"--output x.pbm",
       "PBM cannot hold an 8-bit picture; write it as .bmp, .png, .tif, .tiff, .pgm, .y4m or .raw"},
      {"--depth 16 --output - --output-format bmp",
       "BMP cannot hold a 16-bit picture; write it as .png, .tif, .tiff, .pgm, .y4m or .raw"},
      {"--depth 16 --format pure --output x.png",
       "--depth 16 is for --format greyscale only, not pure"},
      {"--filter box --format halftone --output x.png",
       "--filter box is for --format greyscale only, not halftone"},
      {"--fade 0.5 --format antialiased",
       "--fade is for --format greyscale or halftone only, not antialiased"},
      {"--output 'f%d.png'", "--output \"f%d.png\" numbers frames: it needs --frames above 1"},
      {"--frames 2 --output 'f%d-%03d.png'",
       "--output may hold one %d or %0Nd, not more: \"f%d-%03d.png\""},
      {"--frames 2",
       "--frames above 1 needs an --output name with %d or %0Nd, a .y4m or .raw name or -"},
      {"--frames 2 --output x.png",
       "--frames above 1 needs an --output name with %d or %0Nd, a .y4m or .raw name or -"},
      {"--phase-step 0.5 --output x.png", "--phase-step is for --frames above 1 or --interlace"},
      {"--interlace tff --output x.png", "--interlace is for a .y4m stream only"},
      {"--interlace bff --preset circular --output v.y4m",
       "--interlace cannot be given with --sweep or --preset, whose time is whole frames"},
      {"--interlace top --output v.y4m", "--interlace must be tff or bff, not \"top\""},
      {"--output x.png --output-format png", "--output-format is for --output - only"},
      {"--frames 2 --output - --output-format png",
       "--output - with --frames above 1 writes a y4m, raw or pgm stream, not png"},
      {"--fps 30 --output x.png", "--fps is for a .y4m stream only"},
      {"--fps 30 --frames 2 --output 'f%d.png'", "--fps is for a .y4m stream only"},
      {"--pixel-format nv12 --output v.y4m",
       "--pixel-format must be one of gray, gray10le, gray12le, gray16le, yuv420p, yuv422p, "
       "yuv444p, yuv420p10le, yuv422p10le, yuv444p10le, yuv420p12le, yuv422p12le, yuv444p12le, "
       "yuv420p16le, yuv422p16le, yuv444p16le, not \"nv12\""},
      {"--pixel-format yuv420p --output x.png",
       "--pixel-format is for a .y4m stream or raw video only"},
      {"--pixel-format yuv420p10 --frames 2 --output 'f%d.pgm'",
       "--pixel-format is for a .y4m stream or raw video only"},
      {"--chroma-siting mpeg2 --output v.y4m",
       "--chroma-siting is for --pixel-format yuv420p only"},
      {"--chroma-siting paldv --pixel-format yuv420p10 --output v.y4m",
       "--chroma-siting is for --pixel-format yuv420p only"},
      {"--chroma-siting left --pixel-format yuv420p --output v.y4m",
       "--chroma-siting must be jpeg, mpeg2 or paldv, not \"left\""},
      {"--depth 16 --pixel-format yuv420p10 --output v.y4m",
       "--depth 16 does not match --pixel-format yuv420p10le, whose samples have 10 bits"},
      {"--range tv", "--range must be full or limited, not \"tv\""},
      {"--range limited --format pure", "--range is for --format greyscale only, not pure"},
      {"--amplitude 0.5 --format halftone",
       "--amplitude is for --format greyscale only, not halftone"},
      {"--offset 0.4 --format antialiased",
       "--offset is for --format greyscale only, not antialiased"},
      {"--amplitude 1.5", "--amplitude must be a decimal number from 0 to 1, not \"1.5\""},
      {"--offset -0.1", "--offset must be a decimal number from 0 to 1, not \"-0.1\""},
      {"--offset 0.8",
       "--amplitude 1 about --offset 0.8 takes the levels above 255, out of the range 0 to 255"},
      {"--amplitude 0.5 --offset 0.2 --range limited --depth 16 --output x.png",
       "--amplitude 0.5 about --offset 0.2 takes the levels below 4096, out of the range 4096 to "
       "60160"},
  };
  for (const TCase& c : cases) {
    const TResult r = Run("--size 8 " + c.Args);
    // Each case runs with --size 8 in front, keeping any run small; a case that holds --size
    // itself is run alone instead, since the prefix would make --size appear twice or clash with
    // --width and --height. The outcome checked is alone, which is r whenever the case has no
    // --size.
    const TResult alone = c.Args.find("--size") == std::string::npos ? r : Run(c.Args);
    EXPECT_EQ(alone.Status, 2) << c.Args;
    EXPECT_EQ(alone.Err, "tessarin-render: " + c.Message + "\n") << c.Args;
    // Checked after both runs, so neither may have written anything.
    EXPECT_EQ(FilesIn(), 2) << "nothing written for " << c.Args;
  }
}

// A phase that fails only at the last frame is a mistake in the arguments, found before the
// first frame is written.
TEST_F(Cli, AMovingPlateFailsBeforeAnyFrameIsWritten) {
  // Status 2 marks this as a mistake in the arguments, found from them before any frame, so no
  // numbered file exists afterwards.
  const TResult r = Run("--size 8 --frames 3 --phase-step 4e15 --quiet --output 'f%d.pgm'");
  EXPECT_EQ(r.Status, 2);
  EXPECT_EQ(r.Err,
            "tessarin-render: --phase-step 4e+15 takes the samples of frame 2 to phases beyond "
            "the range of sine and cosine (2^53 radians)\n");
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

// A picture written band by band is the file the whole bitmap gives, in every format that can
// be written so, for single pictures, numbered frames and streams.
TEST_F(Cli, BandsWriteTheFileOfTheWholePicture) {
  // Pairs of options and file name over TIFF plain and Group 4, PBM, PNG at 1, 8 and 16 bits, PGM,
  // y4m, numbered PBM frames and a plate given by optics.
  const std::string cases[][2] = {
      {"--width 1001 --height 703 --format pure --centre 300,200.5", "a.tif"},
      {"--width 1001 --height 703 --format pure --compress group4", "b.tif"},
      {"--size 777 --format antialiased --phase 0.25", "c.pbm"},
      {"--size 500 --format halftone --fade 0.5", "d.png"},
      {"--width 640 --height 401 --depth 16 --centre -20,100", "e.png"},
      {"--width 640 --height 401 --filter box --period 2.5", "f.pgm"},
      {"--size 300 --compress none --depth 16", "g.tif"},
      {"--width 320 --height 240 --frames 3", "h.y4m"},
      {"--size 200 --format antialiased --frames 2", "i%d.pbm"},
      {"--wavelength 633nm --focal-length 20mm --dpi 4800 --zones 40 --format pure", "j.png"},
  };
  // Each case renders twice, whole and with --bands, under the prefixes whole- and bands-.
  for (const auto& [args, file] : cases) {
    const TResult whole = Run(args + " --quiet --output whole-" + file);
    const TResult bands = Run(args + " --quiet --bands --output bands-" + file);
    ASSERT_EQ(whole.Status, 0) << args << ": " << whole.Err;
    ASSERT_EQ(bands.Status, 0) << args << ": " << bands.Err;
    // The numbered case makes i0.pbm and i1.pbm under each prefix.
    const std::vector<std::string> names = file == "i%d.pbm"
                                               ? std::vector<std::string>{"i0.pbm", "i1.pbm"}
                                               : std::vector<std::string>{file};
    for (const std::string& name : names) {
      const std::string a = ReadFile(Dir() / ("whole-" + name));
      // Not empty, so two absent files cannot pass as equal.
      EXPECT_FALSE(a.empty()) << args << " " << name;
      EXPECT_TRUE(a == ReadFile(Dir() / ("bands-" + name))) << args << " " << name;
    }
  }
}

// A PNG file at every compression, written whole and band by band, holds the pixels of the
// BMP file of the same settings, read back by libpng and by FFmpeg: from one pixel to rows of
// 65537 pixels across several pieces of the Deflate stream, at 8 bits and at 1. The settings it
// records name its compression.
TEST_F(Cli, PngAtEveryCompressionHoldsThePixelsOfTheBmp) {
  ASSERT_TRUE(tessarin::test::ReaderRuns(tessarin::test::readers::Ffmpeg));
  // Sizes from a single pixel to rows of 65537 pixels; at 8 bits a stored PNG row of 65537 bytes
  // plus its filter byte is longer than one Deflate stored block, which holds at most 65535 bytes,
  // so each row spans pieces.
  const std::string frames[] = {
      "--size 1",
      "--size 1 --format pure",
      "--width 65537 --height 65",
      "--width 65537 --height 65 --format halftone --period 7",
      "--width 65 --height 3001 --format antialiased --period -3",
  };
  for (const std::string& frame : frames) {
    ASSERT_EQ(Run(frame + " --quiet --output same.bmp").Status, 0) << frame;
    int width = 0;
    int height = 0;
    // The BMP of the same frame is the reference; each PNG below must hold its levels.
    const TLevels bmp = QtLevels(Dir() / "same.bmp", width, height);
    ASSERT_FALSE(bmp.empty()) << frame;
    for (const std::string compression : {"fast", "small", "none"}) {
      for (const std::string bands : {"", " --bands"}) {
        const std::string args = frame + " --compress " + compression + bands;
        const TResult r = Run(args + " --quiet --output x.png");
        ASSERT_EQ(r.Status, 0) << args << ": " << r.Err;
        const tessarin::test::TPngPixels png = tessarin::test::ReadPngWithLibpng(Dir() / "x.png");
        EXPECT_EQ(png.Error, "") << args;
        EXPECT_EQ(png.Width, width) << args;
        ExpectLevels(png.Levels, bmp, "libpng, " + args);
        // FFmpeg through 8-bit grey, where its 1-bit white comes out as 255, matching the BMP's
        // levels.
        ExpectLevels(FfmpegLevels(Dir() / "x.png", false), bmp, "FFmpeg, " + args);
        const QImage image(QString::fromStdString((Dir() / "x.png").string()));
        // The recorded settings end with the compression asked for.
        EXPECT_TRUE(image.text("Description")
                        .endsWith(QString::fromStdString(" --compress " + compression)))
            << args;
      }
    }
  }
}

// A frame whose bitmap alone would take 1.2 GiB is rendered and written in far less.
TEST_F(Cli, LargeFramesStayWithinTheMemoryBound) {
  // exec replaces the shell with the program, so the pid waited on is the program itself and
  // wait4's usage is its own. Its 1048576 x 600 16-bit frame would take 1048576 x 600 x 2 =
  // 1258291200 bytes, 1.2 GiB, as one bitmap.
  const pid_t pid = StartProgram({"/bin/sh", "-c",
                                  "exec '" TESSARIN_RENDER
                                  "' --width 1048576 --height 600 --depth 16 --quiet --output - "
                                  "--output-format pgm >/dev/null"});
  int status = 0;
  rusage usage{};
  // wait4 reaps the program and fills in its resource usage.
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB; the peak must stay below
  // 1024 MiB, under the bitmap's size.
  const double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
  EXPECT_LT(peakMiB, 1024) << "peak resident memory " << peakMiB << " MiB";
}

}  // namespace
