#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tessarin::test {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string ShellQuote(const std::string& text) {
  return "'" + text + "'";
}

std::string ExactText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

bool CommandSucceeds(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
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

}  // namespace tessarin::test
