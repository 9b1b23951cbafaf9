// tessarin-render's parser read in-process: every option that takes a number accepts and
// refuses exactly the texts of the one number grammar, within its own range, and each refusal
// is one usage error that names the option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "number_texts.h"
#include "options.h"
#include "usage_error.h"

namespace tessarin::cli {
namespace {

struct TNumberOption {
  std::string Name;
  std::vector<std::string> Context;  // the other options that it needs
  std::string Suffix;                // a unit after the number
};

// Whether ParseOptions takes `value` for the option; a refusal must name the option.
bool Accepts(const TNumberOption& option, const std::string& value) {
  std::vector<std::string> args = option.Context;
  args.push_back(option.Name);
  args.push_back(value);
  try {
    static_cast<void>(ParseOptions(args));
    return true;
  } catch (const EUsageError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(option.Name, 0), 0u)
        << "the line names " << option.Name << ": " << e.what();
    return false;
  }
}

const std::vector<std::string> Plate = {"--focal-length", "50mm", "--wavelength", "550nm",
                                        "--dpi",          "2400", "--report"};
const std::vector<std::string> GdsMask = {"--size", "64", "--format", "pure", "--output", "m.gds"};

TEST(CliOptions, EveryWholeNumberOptionTakesTheSameTexts) {
  const TNumberOption options[] = {
      {"--size", {}, ""},
      {"--width", {}, ""},
      {"--height", {}, ""},
      {"--depth", {"--output", "x.png"}, ""},
      {"--frames", {"--output", "f%d.png"}, ""},
      {"--threads", {}, ""},
      {"--zones", Plate, ""},
      {"--layer", GdsMask, ""},
  };
  for (const TNumberOption& option : options) {
    for (const std::string_view text : test::WholeEights) {
      EXPECT_TRUE(Accepts(option, std::string(text))) << option.Name << " \"" << text << '"';
    }
    for (const std::string_view text : test::NotWhole) {
      EXPECT_FALSE(Accepts(option, std::string(text))) << option.Name << " \"" << text << '"';
    }
  }
}

TEST(CliOptions, EveryDecimalOptionTakesTheSameTexts) {
  const std::vector<std::string> physical = {"--focal-length", "50mm", "--wavelength", "550nm",
                                             "--pitch",        "1um",  "--report"};
  const TNumberOption options[] = {
      {"--period", {}, ""},
      {"--phase", {}, ""},
      {"--phase-step", {"--frames", "2", "--output", "f%d.png"}, ""},
      {"--fade", {}, ""},
      {"--fps", {"--output", "v.y4m"}, ""},
      {"--dpi", {"--output", "x.png"}, ""},
      {"--wavelength", {"--focal-length", "50mm", "--dpi", "2400", "--report"}, "um"},
      {"--focal-length", {"--wavelength", "550nm", "--dpi", "2400", "--report"}, "mm"},
      {"--pitch", {"--wavelength", "550nm", "--focal-length", "50mm", "--report"}, "um"},
      {"--diameter", physical, "mm"},
      {"--frequency", {"--focal-length", "50mm", "--dpi", "2400", "--report"}, "THz"},
      {"--energy", {"--focal-length", "50mm", "--dpi", "2400", "--report"}, "eV"},
      {"--tolerance", GdsMask, ""},
      {"--db-unit", GdsMask, "nm"},
  };
  for (const TNumberOption& option : options) {
    for (const std::string_view text : test::DecimalHalves) {
      const std::string value = std::string(text) + option.Suffix;
      EXPECT_TRUE(Accepts(option, value)) << option.Name << " \"" << value << '"';
    }
    for (const std::string_view text : test::NotDecimal) {
      const std::string value = std::string(text) + option.Suffix;
      EXPECT_FALSE(Accepts(option, value)) << option.Name << " \"" << value << '"';
    }
  }
  // The centre is two of them.
  const TNumberOption centre{"--centre", {}, ""};
  for (const std::string_view text : test::DecimalHalves) {
    EXPECT_TRUE(Accepts(centre, std::string(text) + "," + std::string(text))) << text;
  }
  for (const std::string_view text : test::NotDecimal) {
    EXPECT_FALSE(Accepts(centre, "0.5," + std::string(text))) << text;
    EXPECT_FALSE(Accepts(centre, std::string(text) + ",0.5")) << text;
  }
}

// A frame rate is the exact fraction of its decimal, or N/M of whole numbers.
TEST(CliOptions, FrameRatesAreExactFractions) {
  struct TCase {
    std::string Text;
    int32_t Numerator;
    int32_t Denominator;
  };
  const TCase cases[] = {
      {"25", 25, 1},
      {"+25", 25, 1},
      // Television's 1000/1001 rates as people write them.
      {"29.97", 30000, 1001},
      {"23.976", 24000, 1001},
      {"23.98", 24000, 1001},
      {"59.94", 60000, 1001},
      {"29.970", 30000, 1001},
      // Other decimals exactly.
      {"2.997e1", 2997, 100},
      {"29.9700", 2997, 100},
      {"29.9", 299, 10},
      {"25.00000000000", 25, 1},
      {"30000/1001", 30000, 1001},
      {"+60/2", 30, 1},
      {"50 / 2", 25, 1},
      // Decimals that no 32-bit fraction holds exactly take the nearest one.
      {"0.3333333333", 1, 3},
      {"0.000001", 1, 1000000},
      {"3.0000000000000000000001", 3, 1},
      {"23.976023976023976", 24000, 1001},
      {"0.0000000004656612873", 1, 2147483647},
  };
  for (const TCase& c : cases) {
    const TOptions options = ParseOptions({"--output", "v.y4m", "--fps", c.Text});
    EXPECT_EQ(options.FpsNumerator, c.Numerator) << c.Text;
    EXPECT_EQ(options.FpsDenominator, c.Denominator) << c.Text;
  }
  const TNumberOption fps{"--fps", {"--output", "v.y4m"}, ""};
  for (const std::string text : {"0", "-25", "1/0", "0/5", "2147483648", "2147483648/2", "25/-1",
                                 "1.5/2", "1e-19", "1e-10", "x"}) {
    EXPECT_FALSE(Accepts(fps, text)) << text;
  }
}

}  // namespace
}  // namespace tessarin::cli
