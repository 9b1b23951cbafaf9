// The mirror geometry of a line of samples, on its own: which samples are computed, and that
// every other sample copies one exactly as far from the centre, for centres left of, inside and
// right of the line, on and off the grid of half steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "row_mirror.h"

namespace tessarin::synthesis::detail {
namespace {

struct TLine {
  double Centre, First, Step;
  int64_t Count;
};

std::string Describe(const TLine& line) {
  std::ostringstream text;
  text << "centre " << line.Centre << " first " << line.First << " step " << line.Step << " count "
       << line.Count;
  return text.str();
}

double Distance(const TLine& line, int64_t i) {
  return std::fabs(line.First + static_cast<double>(i) * line.Step - line.Centre);
}

// What the renderer relies on: the computed samples are no more than the line's, every
// sample of the line outside them copies a computed sample exactly as far from the centre,
// and the pivot splits the line into the samples copied mirrored and those copied straight.
void ExpectMirrorHolds(const TLine& line) {
  const std::string where = Describe(line);
  const TLineMirror m = MirrorOf(line.Centre, line.First, line.Step, line.Count);
  ASSERT_LE(m.Low, m.High) << where;
  EXPECT_GE(m.Low, 0) << where;
  EXPECT_LE(m.High - m.Low + 1, line.Count) << where;
  const int64_t pivot = MirrorPivot(m, line.Count);
  EXPECT_GE(pivot, 0) << where;
  EXPECT_LE(pivot, line.Count) << where;
  if (!m.On) {
    EXPECT_EQ(m.Low, 0) << where;
    EXPECT_EQ(m.High, line.Count - 1) << where;
    EXPECT_EQ(pivot, 0) << where;
    return;
  }
  for (int64_t i = 0; i < line.Count; ++i) {
    const bool computed = i >= m.Low && i <= m.High;
    if (!computed) {
      const int64_t source = m.K - i;
      EXPECT_TRUE(source >= m.Low && source <= m.High) << where << " sample " << i;
      EXPECT_EQ(Distance(line, i), Distance(line, source)) << where << " sample " << i;
    }
    if (i < pivot) {
      EXPECT_TRUE(m.K - i >= m.Low && m.K - i <= m.High) << where << " sample " << i;
      EXPECT_EQ(Distance(line, i), Distance(line, m.K - i)) << where << " sample " << i;
    } else {
      EXPECT_TRUE(computed) << where << " sample " << i;
    }
  }
}

TEST(RowMirror, ListedLines) {
  struct Case {
    TLine Line;
    bool On;
    int64_t K, Low, High, Pivot;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      // The centre inside the line: the right half is computed, reaching one sample past the
      // end when sample 0 mirrors it.
      {{256, 0, 1, 512}, true, 512, 256, 512, 256},
      {{16, 0, 1, 33}, true, 32, 16, 32, 16},
      {{16.5, 0, 1, 33}, true, 33, 17, 33, 17},
      {{3, 0, 1, 12}, true, 6, 3, 11, 3},
      {{10, 3, 1, 20}, true, 14, 7, 19, 7},
      // Half steps, as the anti-aliassed samples take them: a centre on a quarter pixel is on
      // their grid, not on that of whole steps.
      {{16, 0, 0.5, 64}, true, 64, 32, 64, 32},
      {{10.25, 0, 0.5, 40}, true, 41, 21, 41, 21},
      {{10.25, 0, 1, 40}, false, 0, 0, 39, 0},
      // At the first sample and left of the line, K of 0 or below: every sample computed.
      {{0, 0, 1, 10}, true, 0, 0, 9, 0},
      {{-0.5, 0, 1, 10}, true, -1, 0, 9, 0},
      {{-5, 0, 1, 10}, true, -10, 0, 9, 0},
      {{-7.5, 0, 0.5, 8}, true, -30, 0, 7, 0},
      // At the last sample and right of the line: the mirror image of the line is computed.
      {{9, 0, 1, 10}, true, 18, 9, 18, 9},
      {{9.5, 0, 1, 10}, true, 19, 10, 19, 10},
      {{30, 0, 1, 10}, true, 60, 51, 60, 10},
      {{4e14, 0, 1, 10}, true, 800000000000000, 799999999999991, 800000000000000, 10},
      // One sample.
      {{0, 0, 1, 1}, true, 0, 0, 0, 0},
      {{5, 0, 1, 1}, true, 10, 10, 10, 1},
      // Off the grid, too far to be exact, or no number: no mirror.
      {{10.3, 0, 1, 40}, false, 0, 0, 39, 0},
      {{12.1, 0, 0.5, 40}, false, 0, 0, 39, 0},
      {{1e15, 0, 1, 10}, false, 0, 0, 9, 0},
      {{inf, 0, 1, 10}, false, 0, 0, 9, 0},
      {{nan, 0, 1, 10}, false, 0, 0, 9, 0},
  };
  for (const Case& c : cases) {
    const std::string where = Describe(c.Line);
    const TLineMirror m = MirrorOf(c.Line.Centre, c.Line.First, c.Line.Step, c.Line.Count);
    EXPECT_EQ(m.On, c.On) << where;
    if (c.On) {
      EXPECT_EQ(m.K, c.K) << where;
    }
    EXPECT_EQ(m.Low, c.Low) << where;
    EXPECT_EQ(m.High, c.High) << where;
    EXPECT_EQ(MirrorPivot(m, c.Line.Count), c.Pivot) << where;
    ExpectMirrorHolds(c.Line);
  }
}

// Every centre on a grid of quarter steps from well left of the line to well right of it,
// for lines of every length up to a few dozen samples.
TEST(RowMirror, EveryCentreOfShortLines) {
  for (const double step : {1.0, 0.5}) {
    for (int64_t count = 1; count <= 40; ++count) {
      for (int quarter = -100; quarter <= 4 * 50; ++quarter) {
        const TLine line{quarter * 0.25, 0, step, count};
        ExpectMirrorHolds(line);
        // A centre on the grid of half steps is mirrored; any other is not.
        const bool onGrid = std::fmod(2 * line.Centre, step) == 0;
        EXPECT_EQ(MirrorOf(line.Centre, 0, step, count).On, onGrid) << Describe(line);
      }
    }
  }
}

TEST(RowMirror, UnmirroredLineIsComputedWhole) {
  for (const int64_t count : {int64_t{1}, int64_t{7}, int64_t{4096}}) {
    const TLineMirror m = Unmirrored(count);
    EXPECT_FALSE(m.On);
    EXPECT_EQ(m.Low, 0);
    EXPECT_EQ(m.High, count - 1);
    EXPECT_EQ(MirrorPivot(m, count), 0);
  }
}

}  // namespace
}  // namespace tessarin::synthesis::detail
