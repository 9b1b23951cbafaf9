#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace tessarin::test {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

std::string ExactText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

bool CommandSucceeds(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& out,
                   const std::string& err) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (!out.empty()) {
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (!err.empty()) {
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, args[0], &files, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? pid : -1;
}

int WaitProgram(pid_t pid) {
  int raw = 0;
  if (pid < 0 || waitpid(pid, &raw, 0) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
}

TShellRun RunShellLine(const std::filesystem::path& folder, const std::string& program,
                       const std::string& line) {
  const std::filesystem::path out = folder / "out.txt";
  const std::filesystem::path err = folder / "err.txt";
  const std::string command = "cd " + ShellQuote(folder.string()) +
                              " && export R=" + ShellQuote(program) + " && { " + line +
                              "\n} >out.txt 2>err.txt </dev/null";
  TShellRun run;
  run.Status = WaitProgram(StartProgram({"/bin/sh", "-c", command}));
  run.Out = ReadFile(out);
  run.Err = ReadFile(err);
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
  std::filesystem::remove(err, ignored);
  return run;
}

TCommandRun RunCommand(const std::string& command) {
  TCommandRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) run.Output += buffer.data();
  const int status = ::pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

::testing::AssertionResult ReaderRuns(const TReader& reader) {
  if (CommandSucceeds(reader.Probe)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the independent reader of this test is missing: install " << reader.Package
         << " (./test installs it with everything in tools/packages)";
}

TCommandRun RunVectorCheck(const std::string& script, const std::string& arguments) {
  return RunCommand("/usr/bin/python3 " + ShellQuote(TESSARIN_VECTOR_CHECKS "/" + script) + " " +
                    arguments);
}

std::map<std::string, double> LayerAreas(const std::string& file, const std::string& script) {
  const TCommandRun read = RunVectorCheck(script, ShellQuote(file));
  EXPECT_EQ(read.Status, 0) << read.Output;
  std::map<std::string, double> areas;
  std::istringstream lines(read.Output);
  std::string name;
  double value = 0;
  while (lines >> name >> value) areas[name] = value;
  return areas;
}

void TTempDir::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "tessarin-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a temporary folder";
  Dir_ = pattern;
}

void TTempDir::TearDown() {
  if (Dir_.empty()) return;
  // A test may have made its folder or files read-only to provoke a failure.
  std::error_code ignored;
  fs::permissions(Dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (const auto& entry : fs::recursive_directory_iterator(Dir_, ignored)) {
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(Dir_, ignored);
}

int TTempDir::FilesIn() const {
  return static_cast<int>(std::distance(fs::directory_iterator(Dir_), {}));
}

std::vector<std::string> TTempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Dir_)) {
    const std::string name = entry.path().filename().string();
    if (name != "out.txt" && name != "err.txt") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tessarin::test
