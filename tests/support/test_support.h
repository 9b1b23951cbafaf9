#pragma once

// What the test suites share: whole-file reads, a fresh folder per test, exact error texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pixels.h"

namespace tessarin::test {

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// For tests that run programs through the shell: `text` as one single-quoted word (it must hold
// no single quote), a double with all 17 significant digits, and whether a command exits with 0,
// its output thrown away (to find out whether an independent reader is installed).
std::string ShellQuote(const std::string& text);
std::string ExactText(double value);
bool CommandSucceeds(const std::string& command);

// A fixture that gives each test a fresh, empty folder of its own and removes it afterwards,
// also when the test took its permissions away.
class TTempDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& Dir() const { return Dir_; }
  std::string Path(const std::string& name) const { return (Dir_ / name).string(); }
  int FilesIn() const;

 private:
  std::filesystem::path Dir_;
};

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
