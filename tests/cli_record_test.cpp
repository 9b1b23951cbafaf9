// What tessarin-render's files record of their making, read back by independent readers: the
// command line and the design's figures in every vector format, the same bytes from the same
// command in another folder, and the size limit of vector files.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using tessarin::test::ReaderRuns;
using tessarin::test::ReadFile;
using tessarin::test::RunVectorCheck;
using tessarin::test::ShellQuote;
using tessarin::test::TCommandRun;
namespace readers = tessarin::test::readers;

using TResult = tessarin::test::TShellRun;

class CliRecord : public tessarin::test::TTempDir {
 protected:
  // A shell command line in `folder` (under the test folder), R standing for tessarin-render.
  TResult Shell(const std::string& line, const std::string& folder = ".") const {
    std::filesystem::create_directories(Dir() / folder);
    return tessarin::test::RunShellLine(Dir() / folder, TESSARIN_RENDER, line);
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool IsAscii(const std::string& text) {
  for (const char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

TEST_F(CliRecord, VectorFilesRecordTheCommandThatMakesThemAgain) {
  ASSERT_TRUE(ReaderRuns(readers::Python));
  ASSERT_TRUE(ReaderRuns(readers::Poppler));
  ASSERT_TRUE(ReaderRuns(readers::Ezdxf));
  ASSERT_TRUE(ReaderRuns(readers::Gdspy));
  const std::string plate = "--wavelength 633nm --focal-length 100mm --zones 12 --format pure ";
  struct TCase {
    std::string Name;     // the output file, as the shell reads it from Args
    std::string Args;     // after the plate
    std::string Command;  // the command line the file records (UTF-8 formats)
    std::string Ascii;    // as DXF and GDSII record it
  };
  const TCase cases[] = {
      {"plate.EXT", "--output plate.EXT", "--output plate.EXT", "--output plate.EXT"},
      // Quotes, parentheses, the XML and shell specials, a backslash and a name beyond ASCII.
      {"it's (a) <&> \"zone\" \\ \u00f8.EXT", "--output 'it'\\''s (a) <&> \"zone\" \\ \u00f8.EXT'",
       "--output 'it'\\''s (a) <&> \"zone\" \\ \u00f8.EXT'",
       "--output $'it\\'s (a) <&> \"zone\" \\\\ \\xC3\\xB8.EXT'"},
      // ASCII alone: PDF's literal string escapes its parentheses and backslash.
      {"$HOME;(x)\\y.EXT", "--output '$HOME;(x)\\y.EXT'", "--output '$HOME;(x)\\y.EXT'",
       "--output '$HOME;(x)\\y.EXT'"},
  };
  const std::string program = "tessarin-render ";
  for (const char* format : {"svg", "pdf", "dxf", "gds"}) {
    const std::string ending = format;
    const bool ascii = ending == "dxf" || ending == "gds";
    for (const TCase& c : cases) {
      auto withEnding = [&](std::string text) {
        for (size_t at; (at = text.find("EXT")) != std::string::npos;) text.replace(at, 3, ending);
        return text;
      };
      const std::string name = withEnding(c.Name);
      const std::string args = plate + withEnding(c.Args);
      SCOPED_TRACE(args);
      const TResult report = Shell("\"$R\" " + plate + "--report");
      ASSERT_EQ(report.Status, 0) << report.Err;
      const TResult r = Shell("\"$R\" " + args + " --quiet");
      ASSERT_EQ(r.Status, 0) << r.Err;
      const TCommandRun read = RunVectorCheck("read_record.py", ShellQuote(Path(name)));
      ASSERT_EQ(read.Status, 0) << read.Output;
      const std::vector<std::string> lines = Lines(read.Output);
      ASSERT_FALSE(lines.empty());
      const std::string expected =
          "command: " + program + plate + withEnding(ascii ? c.Ascii : c.Command) + " --quiet";
      EXPECT_EQ(lines[0], expected);
      // The figures are the report's lines; the ASCII formats spell out µ and the like, so
      // there the lines that are ASCII already are compared.
      const std::vector<std::string> figures = Lines(report.Out);
      ASSERT_EQ(lines.size(), figures.size() + 1) << read.Output;
      for (size_t i = 0; i < figures.size(); ++i) {
        if (!ascii || IsAscii(figures[i])) {
          EXPECT_EQ(lines[i + 1], figures[i]);
        }
        if (ascii) {
          EXPECT_TRUE(IsAscii(lines[i + 1])) << lines[i + 1];
        }
      }
      EXPECT_NE(read.Output.find("\nzones: 12\n"), std::string::npos) << read.Output;
      EXPECT_NE(read.Output.find("\nwavelength: 633 nm\n"), std::string::npos) << read.Output;
      // Pasted into a shell in another folder, the recorded command makes the same bytes
      // (bash, for the $'...' of the ASCII formats).
      const std::string recorded = lines[0].substr(std::string("command: ").size());
      ASSERT_EQ(recorded.rfind(program, 0), 0U);
      const TResult again =
          Shell("bash -c " + ShellQuote("\"$R\" " + recorded.substr(program.size())), "again");
      ASSERT_EQ(again.Status, 0) << again.Err;
      const std::string first = ReadFile(Path(name));
      EXPECT_FALSE(first.empty());
      EXPECT_TRUE(first == ReadFile((Dir() / "again" / name).string())) << name;
      std::filesystem::remove_all(Dir() / "again");
    }
  }
}

TEST_F(CliRecord, SameCommandInAnotherFolderWritesTheSameBytes) {
  const std::string plate =
      "--energy 8keV --outermost-zone 100nm --zones 40 --format pure --quiet --output ";
  const std::string pixels = "--size 200 --period 3 --format pure --quiet --output ";
  for (const std::string& args :
       {plate + "p.svg", plate + "p.pdf", plate + "p.dxf", plate + "p.gds --cell X1",
        pixels + "q.gds --tolerance 0.05", pixels + "q.pdf", plate + "r.png --pitch 10nm",
        plate + "r.tiff --pitch 10nm"}) {
    SCOPED_TRACE(args);
    const size_t at = args.rfind("--output ") + 9;
    const std::string name = args.substr(at, args.find(' ', at) - at);
    ASSERT_EQ(Shell("\"$R\" " + args, "one").Status, 0);
    ASSERT_EQ(Shell("\"$R\" " + args, "two").Status, 0);
    const std::string first = ReadFile((Dir() / "one" / name).string());
    EXPECT_GT(first.size(), 100U);
    EXPECT_TRUE(first == ReadFile((Dir() / "two" / name).string()));
  }
}

TEST_F(CliRecord, AllowLargeWritesPastTheLimit) {
  // 100 mm at f = 50 mm: some 3 GB of GDSII at the default tolerance. Refused without
  // --allow-large, nothing written; with it the writing starts, here into a full device (a
  // .gds name linked to /dev/full), which stops it at its first block instead of gigabytes on.
  const std::string plate =
      "--wavelength 633nm --focal-length 50mm --diameter 100mm --format pure --report ";
  const TResult refused = Shell("\"$R\" " + plate + "--output big.gds");
  EXPECT_EQ(refused.Status, 2);
  EXPECT_NE(refused.Err.find("written without --allow-large: --tolerance "), std::string::npos)
      << refused.Err;
  EXPECT_FALSE(std::filesystem::exists(Dir() / "big.gds"));
  std::filesystem::create_symlink("/dev/full", Dir() / "full.gds");
  const TResult allowed = Shell("\"$R\" " + plate + "--allow-large --output full.gds");
  EXPECT_EQ(allowed.Status, 1) << allowed.Err;
  EXPECT_EQ(allowed.Err,
            "tessarin-render: The file \"full.gds\" cannot be written: No space left on device\n");
  EXPECT_EQ(allowed.Out.rfind("estimate: ", 0), 0U) << allowed.Out;
  EXPECT_NE(allowed.Out.find(" GB\n"), std::string::npos) << allowed.Out;
}

}  // namespace
