#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TResult {
  int Status;
  std::string Out;
  std::string Err;
};

using tessarin::test::ReadFile;

// Starts a program with every signal at its default action and none blocked, as a user's shell
// starts it: a test runner may ignore signals such as SIGXFSZ or SIGPIPE, and a child inherits
// what its parent ignores, which would hide how the program itself handles them.
pid_t Spawn(const std::vector<std::string>& argv) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, args[0], nullptr, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? pid : -1;
}

// The exit status, or 1000 + the signal that ended the process.
int Wait(pid_t pid) {
  int raw = 0;
  if (pid < 0 || waitpid(pid, &raw, 0) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
}

class Cli : public tessarin::test::TTempDir {
 protected:
  // Runs a shell command line in the test folder, where R stands for tessarin-render; stdin is
  // empty, stdout and stderr go to files.
  TResult Shell(const std::string& line) const {
    const std::string command = "cd '" + Dir().string() +
                                "' && export R='" TESSARIN_RENDER "' && { " + line +
                                "\n} >out.txt 2>err.txt </dev/null";
    const int status = Wait(Spawn({"/bin/sh", "-c", command}));
    return {status, ReadFile(Dir() / "out.txt"), ReadFile(Dir() / "err.txt")};
  }
  TResult Run(const std::string& args) const { return Shell("\"$R\" " + args); }

  // Every name in the folder except the captured output.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir())) {
      const std::string name = entry.path().filename().string();
      if (name != "out.txt" && name != "err.txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Cli, RejectsBadArgumentsWithOneLineAndStatusTwo) {
  struct Case {
    std::string Args;
    std::string Message;
  };
  const std::string period =
      "--period must be a finite decimal number other than 0 within the 32-bit float range, "
      "not ";
  const Case cases[] = {
      {"--size", "--size needs a value"},
      {"--size abc", "--size must be a whole number from 1 to 65535, not \"abc\""},
      {"--size 0", "--size must be a whole number from 1 to 65535, not \"0\""},
      {"--size 65536", "--size must be a whole number from 1 to 65535, not \"65536\""},
      {"--size 12x", "--size must be a whole number from 1 to 65535, not \"12x\""},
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
      {"--size 0x10", "--size must be a whole number from 1 to 65535, not \"0x10\""},
      {"--size 5 --size=6", "--size is given more than once"},
      {"--quiet --output a.bmp --quiet", "--quiet is given more than once"},
      {"--output a.bmp extra", "unexpected argument \"extra\" (see --help)"},
      {"--period \"$(printf '4\\n\\033[2J')\"", period + "\"4\\n\\x1b[2J\""},
  };
  for (const Case& c : cases) {
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.Status, 2) << c.Args;
    EXPECT_EQ(r.Err, "tessarin-render: " + c.Message + "\n") << c.Args;
    EXPECT_EQ(FilesIn(), 2) << "nothing written for " << c.Args;
  }
}

TEST_F(Cli, WritesTheDefaultPicture) {
  const TResult r = Run("");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "Wrote zoneplate.bmp: 512 x 512, greyscale, cycle period 4\n");
  EXPECT_EQ(r.Err, "") << "no progress bar when stderr is not a terminal";
  const QImage image(QString::fromStdString((Dir() / "zoneplate.bmp").string()));
  ASSERT_EQ(image.width(), 512);
  EXPECT_EQ(image.pixelIndex(256, 256), 255);
  EXPECT_EQ(image.pixelIndex(100, 200), 19);
}

TEST_F(Cli, WritesEachFormatAsBmpOrPng) {
  struct Case {
    std::string Args;
    std::string File;
    QImage::Format Format;
    int CentreIndex;
  };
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
    const int centre = image.width() / 2;
    if (c.Format == QImage::Format_Mono) {
      EXPECT_EQ(image.pixel(centre, centre), qRgb(255, 255, 255)) << c.Args;
    } else {
      EXPECT_EQ(qGray(image.pixel(centre, centre)), c.CentreIndex) << c.Args;
    }
  }
  EXPECT_EQ(Run("--quiet --size 8").Out, "");
}

TEST_F(Cli, FailuresGiveStatusOne) {
  EXPECT_EQ(Run("--period 1e-30").Status, 1);  // a phase beyond 2^53 at the first pixel
  const TResult r = Run("--output missing/x.bmp");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("missing/x.bmp"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("No such file or directory"), std::string::npos) << r.Err;
}

TEST_F(Cli, HelpAndVersion) {
  const TResult help = Run("--help");
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("--format F"), std::string::npos);
  EXPECT_EQ(Run("--version").Out, "tessarin-render 1.0.0.16\n");
}

TEST_F(Cli, WritingTheHelpOrVersionToAFullDeviceFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const std::string option : {"--help", "--version"}) {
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
  std::string Case;
  std::function<void(const fs::path&)> Setup;
  std::string Line;
  int Status;
  std::string Error;  // a part of stderr; empty: nothing on stderr
  std::function<void(const fs::path&, const std::string& picture)> Check;
};

class CliTargets : public Cli {
 protected:
  void RunTargets(const std::vector<TTarget>& targets, const std::string& wrapper = "") {
    const std::string picture = ReferencePicture();
    for (const TTarget& target : targets) {
      SCOPED_TRACE(target.Case);
      TearDown();
      SetUp();
      if (target.Setup) target.Setup(Dir());
      const TResult r = Shell("export P='--size 8 --quiet'; " +
                              (wrapper.empty() ? target.Line : wrapper + " '" + target.Line + "'"));
      EXPECT_EQ(r.Status, target.Status) << r.Err;
      if (target.Error.empty()) {
        EXPECT_EQ(r.Err, "");
      } else {
        EXPECT_NE(r.Err.find(target.Error), std::string::npos) << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
      }
      if (target.Check) target.Check(Dir(), picture);
    }
  }

  // The bytes of the small picture, written to a plain new file.
  std::string ReferencePicture() {
    const TResult r = Run("--size 8 --quiet --output reference.bmp");
    EXPECT_EQ(r.Status, 0) << r.Err;
    return ReadFile(Dir() / "reference.bmp");
  }
};

void WriteFile(const fs::path& path, const std::string& text, fs::perms mode) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

fs::perms Mode(const fs::path& path) {
  return fs::symlink_status(path).permissions();
}

TEST_F(CliTargets, TargetsAndOutcomes) {
  const bool root = ::geteuid() == 0;
  const std::string longName = std::string(251, 'n') + ".bmp";
  const std::vector<TTarget> targets = {
      {"a regular file is replaced and keeps its mode",
       [](const fs::path& dir) {
         WriteFile(dir / "pic.bmp", "old",
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
       },
       "\"$R\" $P --output pic.bmp", 0, "",
       [this](const fs::path& dir, const std::string& picture) {
         EXPECT_TRUE(ReadFile(dir / "pic.bmp") == picture) << "not the picture";
         EXPECT_EQ(Mode(dir / "pic.bmp"),
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         EXPECT_EQ(Names(), std::vector<std::string>{"pic.bmp"});
       }},
      // As root the file is the unprivileged user's own, and so is the run.
      {"a read-only file is refused",
       [root](const fs::path& dir) {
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
         EXPECT_EQ(ReadFile(dir / "pic.bmp"), "old");
         EXPECT_EQ(Names(), std::vector<std::string>{"pic.bmp"});
       }},
      {"a symbolic link: the file it names is replaced in its own folder",
       [](const fs::path& dir) {
         fs::create_directory(dir / "real");
         WriteFile(dir / "real" / "pic.bmp", "old", fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink("real/pic.bmp", dir / "link.bmp");
       },
       "\"$R\" $P --output link.bmp", 0, "",
       [](const fs::path& dir, const std::string& picture) {
         ASSERT_TRUE(fs::is_symlink(dir / "link.bmp"));
         EXPECT_EQ(fs::read_symlink(dir / "link.bmp"), "real/pic.bmp");
         EXPECT_TRUE(ReadFile(dir / "real" / "pic.bmp") == picture) << "not the picture";
         EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), {}), 1);
       }},
      {"a dangling symbolic link: the file it names is made",
       [](const fs::path& dir) { fs::create_symlink("made.bmp", dir / "link.bmp"); },
       "\"$R\" $P --output link.bmp", 0, "",
       [this](const fs::path& dir, const std::string& picture) {
         EXPECT_TRUE(fs::is_symlink(dir / "link.bmp"));
         EXPECT_TRUE(ReadFile(dir / "made.bmp") == picture) << "not the picture";
         EXPECT_EQ(Names(), (std::vector<std::string>{"link.bmp", "made.bmp"}));
       }},
      {"a FIFO is written in place for its reader",
       [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0); },
       "timeout 20 cat fifo >read.bmp & \"$R\" $P --output fifo; status=$?; wait; exit $status", 0,
       "",
       [](const fs::path& dir, const std::string& picture) {
         EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
         EXPECT_TRUE(ReadFile(dir / "read.bmp") == picture) << "not the picture";
       }},
      {"- is standard output", nullptr, "\"$R\" $P --output -", 0, "",
       [this](const fs::path& dir, const std::string& picture) {
         EXPECT_TRUE(ReadFile(dir / "out.txt") == picture) << "not the picture";
         EXPECT_EQ(Names(), std::vector<std::string>{});
       }},
      {"the summary of a picture on standard output goes to stderr", nullptr,
       "\"$R\" --size 8 --output -", 0, "Wrote standard output: 8 x 8, greyscale, cycle period 4",
       [](const fs::path& dir, const std::string& picture) {
         EXPECT_TRUE(ReadFile(dir / "out.txt") == picture) << "not the picture";
       }},
      // The period makes the render itself fail: the target's error shows it is found first.
      {"a folder is refused before the render",
       [](const fs::path& dir) { fs::create_directory(dir / "folder.bmp"); },
       "\"$R\" $P --period 1e-30 --output folder.bmp", 1,
       "tessarin-render: The file \"folder.bmp\" cannot be written: Is a directory",
       [this](const fs::path&, const std::string&) {
         EXPECT_EQ(Names(), std::vector<std::string>{"folder.bmp"});
       }},
      {"a missing folder is refused before the render", nullptr,
       "\"$R\" $P --period 1e-30 --output missing/pic.bmp", 1,
       "tessarin-render: The file \"missing/pic.bmp\" cannot be written: No such file or "
       "directory",
       [this](const fs::path&, const std::string&) {
         EXPECT_EQ(Names(), std::vector<std::string>{});
       }},
      {"a hard link is split: the other name keeps the old contents",
       [](const fs::path& dir) {
         WriteFile(dir / "pic.bmp", "old", fs::perms::owner_read | fs::perms::owner_write);
         fs::create_hard_link(dir / "pic.bmp", dir / "other.bmp");
       },
       "\"$R\" $P --output pic.bmp", 0, "",
       [](const fs::path& dir, const std::string& picture) {
         EXPECT_TRUE(ReadFile(dir / "pic.bmp") == picture) << "not the picture";
         EXPECT_EQ(ReadFile(dir / "other.bmp"), "old");
       }},
      {"a name of 255 bytes", nullptr, "\"$R\" $P --output " + longName, 0, "",
       [&](const fs::path& dir, const std::string& picture) {
         EXPECT_TRUE(ReadFile(dir / longName) == picture) << "not the picture";
         EXPECT_EQ(Names(), std::vector<std::string>{longName});
       }},
  };
  RunTargets(targets);
}

TEST_F(Cli, StandardOutputOnATerminalIsRefused) {
  const TResult r = Shell("script -qec '\"$R\" --size 8 --output -' /dev/null");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("tessarin-render: Standard output is a terminal: redirect it to a file or "
                       "a pipe"),
            std::string::npos)
      << r.Out;
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

// Devices are made afresh on a tmpfs over /dev inside a private mount namespace, so the
// machine's own /dev is never at stake; ns.sh reports what the nodes are afterwards.
TEST_F(CliTargets, DevicesAndOwnersAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  if (Wait(Spawn({"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/true"})) != 0) {
    GTEST_SKIP() << "no private mount namespace here";
  }
  const std::string script =
      "mount -t tmpfs -o mode=755 tmpfs /dev || exit 99\n"
      "mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c 1 7 &&\n"
      "  ln -s /proc/self/fd/1 /dev/stdout || exit 99\n"
      "sh -c \"$1\"; status=$?\n"
      "stat -c '%n: %F' /dev/null /dev/full /dev/stdout >devices.txt\n"
      "exit $status\n";
  const auto writeScript = [&](const fs::path& dir) { std::ofstream(dir / "ns.sh") << script; };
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
         devicesUntouched(dir, picture);
         EXPECT_TRUE(ReadFile(dir / "piped.bmp") == picture) << "not the picture";
         EXPECT_EQ(ReadFile(dir / "status.txt"), "0\n");
       }},
  };
  RunTargets(devices, "unshare -m --propagation private sh ns.sh");

  const std::vector<TTarget> owners = {
      {"a replaced file keeps its owner and group but no set-ID bits",
       [](const fs::path& dir) {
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
         EXPECT_EQ(node.st_mode & 07777, 0751u);
         EXPECT_TRUE(ReadFile(dir / "pic.bmp") == picture) << "not the picture";
       }},
  };
  RunTargets(owners);
}

// A save ended by a signal: the temporary file is gone, the old file intact. The signal is
// sent as soon as the temporary file appears.
TEST_F(Cli, AnInterruptedSaveLeavesTheOldFileAndNothingElse) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    WriteFile(Dir() / "pic.bmp", "old", fs::perms::owner_read | fs::perms::owner_write);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, Dir().c_str(), IN_CREATE), 0);
    const pid_t pid = Spawn(
        {TESSARIN_RENDER, "--size", "8192", "--quiet", "--output", (Dir() / "pic.bmp").string()});
    bool sent = false;
    alignas(inotify_event) char events[4096];
    while (!sent) {
      pollfd ready{watch, POLLIN, 0};
      if (poll(&ready, 1, 60000) != 1) break;
      const ssize_t length = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < length && !sent;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name).rfind(".tessarin-", 0) == 0) {
          sent = kill(pid, signal) == 0;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    close(watch);
    EXPECT_TRUE(sent) << "no temporary file appeared";
    EXPECT_EQ(Wait(pid), 128 + signal);
    EXPECT_EQ(ReadFile(Dir() / "pic.bmp"), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"pic.bmp"});
  }
}

TEST_F(Cli, AFileSizeLimitFailsTheSaveWithAMessage) {
  WriteFile(Dir() / "pic.bmp", "old", fs::perms::owner_read | fs::perms::owner_write);
  const TResult r = Shell("prlimit --fsize=4096 \"$R\" --size 600 --quiet --output pic.bmp");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "tessarin-render: The file \"pic.bmp\" cannot be written: File too large\n");
  EXPECT_EQ(ReadFile(Dir() / "pic.bmp"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"pic.bmp"});
}

// Too little address space for the pixels, then enough for the pixels but not for the threads.
TEST_F(Cli, RunningOutOfMemoryGivesAPlainMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
  for (const std::string limits :
       {"--as=150000000 \"$R\"", "--as=400000000 \"$R\" --threads 1024"}) {
    const TResult r = Shell("prlimit " + limits + " --size 16384 --quiet --output pic.bmp");
    EXPECT_EQ(r.Status, 1) << limits;
    EXPECT_EQ(r.Err, "tessarin-render: Not enough memory to render a 16384 x 16384 picture\n")
        << limits;
    EXPECT_EQ(Names(), std::vector<std::string>{}) << limits;
  }
}

}  // namespace
