#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "file_size_limit.h"
#include "tessarin/synthesis/bmp_row_file.h"
#include "tessarin/synthesis/errors.h"
#include "tessarin/synthesis/indexed_bitmap.h"
#include "tessarin/synthesis/output_file.h"
#include "tessarin/synthesis/settings.h"
#include "test_support.h"

namespace tessarin::synthesis {
namespace {

namespace fs = std::filesystem;

TIndexedBitmap MakeBitmap(TPixelFormat format, int width, int height) {
  TIndexedBitmap bitmap;
  bitmap.SetPixelFormat(format);
  bitmap.SetWidth(width);
  bitmap.SetHeight(height);
  AssignPalette(bitmap);
  return bitmap;
}

using test::ReadFile;

// Saving needs a folder of its own per test.
class BitmapFile : public test::TTempDir {};

TEST(IndexedBitmap, Palettes) {
  const TPalette grey = MakePalette(pf8bit);
  ASSERT_EQ(grey.size(), 256u);
  for (size_t i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    EXPECT_EQ(grey[i], (TPaletteEntry{v, v, v}));
  }
  EXPECT_EQ(MakePalette(pf1bit), (TPalette{{0, 0, 0}, {255, 255, 255}}));

  TIndexedBitmap bitmap = MakeBitmap(pf1bit, 3, 3);
  {
    TPalette given = MakePalette(pf8bit);
    bitmap.SetPalette(given);
  }  // the giver's palette is gone; the bitmap keeps its own
  EXPECT_EQ(bitmap.Palette().size(), 256u);
}

TEST(IndexedBitmap, FormatKeptAndRowLayout) {
  TIndexedBitmap bitmap;
  EXPECT_EQ(bitmap.Width(), 0);
  bitmap.SetPixelFormat(pf1bit);
  bitmap.SetWidth(10);
  bitmap.SetHeight(2);
  EXPECT_EQ(bitmap.PixelFormat(), pf1bit);
  EXPECT_EQ(bitmap.SignificantBytes(), 2);
  struct Case {
    TPixelFormat Format;
    int Width;
    int64_t Significant;
  };
  for (const Case c :
       {Case{pf1bit, 8, 1}, Case{pf1bit, 9, 2}, Case{pf8bit, 3, 3}, Case{pf1bit, 0, 0}}) {
    EXPECT_EQ(TIndexedBitmap::SignificantBytes(c.Format, c.Width), c.Significant);
  }
  // Rows are independent pieces of memory.
  bitmap.ScanLine(0)[0] = 0xAB;
  EXPECT_EQ(bitmap.ScanLine(1)[0], 0);
  EXPECT_THROW(bitmap.ScanLine(2), std::out_of_range);
  EXPECT_THROW(bitmap.ScanLine(-1), std::out_of_range);
}

TEST(IndexedBitmap, RefusesNegativeSidesUnknownFormatsAndImpossibleStorage) {
  TIndexedBitmap bitmap = MakeBitmap(pf8bit, 4, 0);
  // Each message names only the value asked for, not the side that is still unchanged.
  EXPECT_THROW_MSG(bitmap.SetWidth(-1), EBitmapError,
                   "Invalid bitmap width -1: a side cannot be negative");
  EXPECT_THROW_MSG(bitmap.SetHeight(-5), EBitmapError,
                   "Invalid bitmap height -5: a side cannot be negative");
  EXPECT_THROW_MSG(bitmap.SetPixelFormat(static_cast<TPixelFormat>(4)), EBitmapError,
                   "Unknown pixel format 4");
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
  bitmap.SetWidth(2147483647);
  EXPECT_THROW_MSG(bitmap.SetHeight(2147483647), EOutOfMemory,  // about 4.6e18 bytes
                   "A 2147483647 x 2147483647 bitmap is too large for this machine");
  EXPECT_EQ(bitmap.Height(), 0);
  // Float rows of the largest sides, whose bytes would overflow a 64-bit product.
  bitmap.SetPixelFormat(pf32float);
  EXPECT_THROW_MSG(bitmap.SetHeight(2147483647), EOutOfMemory,
                   "A 2147483647 x 2147483647 bitmap is too large for this machine");
  EXPECT_EQ(bitmap.Height(), 0);
  // Preparing for a render names the square that was asked for.
  EXPECT_THROW_MSG(PrepareBitmap(bitmap, {-1, 4, zfGreyscale}), EBitmapError,
                   "Invalid bitmap size -1 x -1: a side cannot be negative");
}

TEST(IndexedBitmap, OutputFormatsOutsideTheEnumerationAreRefused) {
  for (const int value : {-1, 4, 1000}) {
    const auto format = static_cast<TOutputFormat>(value);
    EXPECT_FALSE(IsOutputFormat(format));
    EXPECT_THROW_MSG(OutputFormatName(format), ESettingsError,
                     "Unknown output format " + std::to_string(value));
    TIndexedBitmap bitmap;
    EXPECT_THROW_MSG(PrepareBitmap(bitmap, {8, 4, format}), ESettingsError,
                     "Unknown output format " + std::to_string(value));
    EXPECT_EQ(bitmap.Width(), 0);
  }
  EXPECT_STREQ(OutputFormatName(zfTwoTonePure), "pure");
}

// A bitmap moved from is empty, not a size without pixels behind it.
TEST(IndexedBitmap, MovedFromBitmapsAreEmpty) {
  TIndexedBitmap source = MakeBitmap(pf1bit, 9, 3);
  source.ScanLine(2)[1] = 0x5A;
  TIndexedBitmap constructed(std::move(source));
  TIndexedBitmap assigned = MakeBitmap(pf8bit, 2, 2);
  assigned = std::move(constructed);
  // The state left behind by a move is what this test is about.
  // NOLINTNEXTLINE(bugprone-use-after-move)
  for (const TIndexedBitmap* empty : {&source, &constructed}) {
    EXPECT_EQ(empty->Width(), 0);
    EXPECT_EQ(empty->Height(), 0);
    EXPECT_EQ(empty->PixelFormat(), pf8bit);
    EXPECT_TRUE(empty->Palette().empty());
    EXPECT_THROW(empty->ScanLine(0), std::out_of_range);
  }
  EXPECT_EQ(assigned.Width(), 9);
  EXPECT_EQ(assigned.PixelFormat(), pf1bit);
  EXPECT_EQ(assigned.ScanLine(2)[1], 0x5A);
  // A moved-from bitmap takes a new size like a new one, with zeroed rows.
  source.SetWidth(5);
  source.SetHeight(5);
  EXPECT_EQ(source.ScanLine(4)[4], 0);
}

TEST(IndexedBitmap, CopiesAreIndependent) {
  auto original = std::make_unique<TIndexedBitmap>(MakeBitmap(pf8bit, 5, 5));
  original->ScanLine(2)[3] = 77;
  const TIndexedBitmap copy = *original;
  original->ScanLine(2)[3] = 1;
  original.reset();
  EXPECT_EQ(copy.ScanLine(2)[3], 77);
  EXPECT_EQ(copy.Palette(), MakePalette(pf8bit));
  EXPECT_EQ(copy.Width(), 5);
}

// A white top row over grey rows, read back by Qt's BMP reader.
TEST_F(BitmapFile, SavedFilesReadBackWithTheTopRowAtTheTop) {
  struct Case {
    TPixelFormat Format;
    int Width, Height;
  };
  for (const Case c : {Case{pf8bit, 3, 4}, Case{pf8bit, 33, 5}, Case{pf1bit, 10, 3},
                       Case{pf1bit, 1, 1}, Case{pf1bit, 70, 9}}) {
    TIndexedBitmap bitmap = MakeBitmap(c.Format, c.Width, c.Height);
    const int significant = static_cast<int>(bitmap.SignificantBytes());
    for (int y = 0; y < c.Height; ++y) {
      uint8_t* row = bitmap.ScanLine(y);
      for (int i = 0; i < significant; ++i) {
        row[i] = c.Format == pf8bit ? (y == 0 ? 255 : 1) : (y == 0 ? 0xFF : 0x40 >> (y % 7));
      }
      // Bytes past the significant ones belong to no pixel and must not reach the file.
      for (int i = significant; i < (significant + 3) / 4 * 4; ++i) row[i] = 0xEE;
    }
    const fs::path file = Dir() / "picture.bmp";
    bitmap.SaveToFile(file.string());
    const std::string bytes = ReadFile(file);
    const size_t stride = static_cast<size_t>(significant + 3) / 4 * 4;
    const size_t paletteSize = c.Format == pf8bit ? 256 : 2;
    ASSERT_EQ(bytes.size(), 54 + 4 * paletteSize + stride * static_cast<size_t>(c.Height));
    EXPECT_EQ(bytes.find('\xEE', 54 + 4 * paletteSize), std::string::npos) << "padding is zero";

    // The colour table as stored: blue, green, red, 0 for each entry in order.
    for (size_t i = 0; i < paletteSize; ++i) {
      const TPaletteEntry e = bitmap.Palette()[i];
      EXPECT_EQ(bytes.substr(54 + 4 * i, 4),
                std::string({static_cast<char>(e.Blue), static_cast<char>(e.Green),
                             static_cast<char>(e.Red), 0}));
    }
    // Qt's reader may reorder a 1-bit colour table, so pixels are compared by colour.
    QImage image(QString::fromStdString(file.string()), "BMP");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), c.Width);
    EXPECT_EQ(image.height(), c.Height);
    EXPECT_EQ(image.depth(), c.Format == pf8bit ? 8 : 1);
    for (int y = 0; y < c.Height; ++y) {
      for (int x = 0; x < c.Width; ++x) {
        const auto e = bitmap.Palette()[static_cast<size_t>(test::Pixel(bitmap, x, y))];
        ASSERT_EQ(image.pixel(x, y), qRgb(e.Red, e.Green, e.Blue)) << x << "," << y;
      }
    }
  }
}

// Rows written at their places, in any order and from two threads at once, give the bytes of
// SaveToFile, padding as zeros and the resolution included; a target written in place is refused.
TEST_F(BitmapFile, RowsAtTheirPlacesMakeTheSavedFile) {
  struct Case {
    TPixelFormat Format;
    int Width, Height;
    double PixelsPerMetre;
  };
  for (const Case c : {Case{pf8bit, 33, 7, 3780}, Case{pf1bit, 21, 9, 94488.2},
                       Case{pf1bit, 64, 5, 3780}, Case{pf8bit, 1, 1, 1}}) {
    TIndexedBitmap bitmap = MakeBitmap(c.Format, c.Width, c.Height);
    for (int y = 0; y < c.Height; ++y) {
      uint8_t* row = bitmap.ScanLine(y);
      for (int i = 0; i < bitmap.BytesPerRow(); ++i) row[i] = static_cast<uint8_t>(7 * y + i + 1);
    }
    const fs::path saved = Dir() / "saved.bmp";
    bitmap.SaveToFile(saved.string(), c.PixelsPerMetre);
    const fs::path placed = Dir() / "placed.bmp";
    TOutputFile file(placed.string());
    const TBmpRowFile rows(file, placed.string(), c.Format, c.Width, c.Height, bitmap.Palette(),
                           c.PixelsPerMetre);
    std::thread odd([&] {
      for (int y = 1; y < c.Height; y += 2) rows.WriteRow(y, bitmap.ScanLine(y));
    });
    for (int y = (c.Height - 1) / 2 * 2; y >= 0; y -= 2) rows.WriteRow(y, bitmap.ScanLine(y));
    odd.join();
    file.Commit();
    EXPECT_TRUE(ReadFile(placed) == ReadFile(saved)) << c.Width << " x " << c.Height;
  }
  EXPECT_TRUE(TOutputFile::Positional((Dir() / "new.bmp").string()));
  EXPECT_TRUE(TOutputFile::Positional((Dir() / "placed.bmp").string()));
  EXPECT_FALSE(TOutputFile::Positional("/dev/null"));
  TOutputFile tooLarge((Dir() / "x.bmp").string());
  EXPECT_THROW_MSG(
      TBmpRowFile(tooLarge, "x.bmp", pf8bit, 70000, 70000, MakeBitmap(pf8bit, 1, 1).Palette()),
      EFileError,
      "The file \"x.bmp\" was not written: a 70000 x 70000 picture is larger than "
      "the BMP format's 4 GiB");
}

TEST_F(BitmapFile, SavingReplacesAnExistingFile) {
  const fs::path file = Dir() / "old.bmp";
  std::ofstream(file) << std::string(100000, 'x');
  MakeBitmap(pf1bit, 8, 8).SaveToFile(file.string());
  EXPECT_EQ(fs::file_size(file), 54u + 8 + 4 * 8);
  EXPECT_EQ(FilesIn(), 1);
}

TEST_F(BitmapFile, AFailedSaveLeavesTheOldFileAndNoLitter) {
  const fs::path file = Dir() / "keep.bmp";
  const std::string old = "the previous picture";
  std::ofstream(file) << old;
  TIndexedBitmap big = MakeBitmap(pf8bit, 600, 600);

  {
    const TFileSizeLimit fullDisk(4096);
    try {
      big.SaveToFile(file.string());
      ADD_FAILURE() << "a save past the size limit succeeded";
    } catch (const EFileError& e) {
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("File too large"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(ReadFile(file), old);
  EXPECT_EQ(FilesIn(), 1);

  // A folder that does not exist, and a target that is a folder.
  EXPECT_THROW(big.SaveToFile((Dir() / "missing" / "x.bmp").string()), EFileError);
  fs::create_directory(Dir() / "folder.bmp");
  EXPECT_THROW(big.SaveToFile((Dir() / "folder.bmp").string()), EFileError);
  EXPECT_EQ(FilesIn(), 2);

  // A folder without write access (only meaningful when not running as root).
  if (::geteuid() != 0) {
    fs::permissions(Dir(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(big.SaveToFile(file.string()), EFileError);
    fs::permissions(Dir(), fs::perms::owner_all);
    EXPECT_EQ(ReadFile(file), old);
  }
}

// Readers reject a colour table that is missing or longer than the pixels can index.
TEST_F(BitmapFile, PaletteSizeMustSuitThePixelFormat) {
  struct Case {
    TPixelFormat Format;
    size_t Entries;
    std::string Refusal;  // empty: saved
  };
  const Case cases[] = {
      {pf1bit, 0, "a 1-bit bitmap needs 1 to 2 palette entries, not 0"},
      {pf1bit, 3, "a 1-bit bitmap needs 1 to 2 palette entries, not 3"},
      {pf8bit, 0, "an 8-bit bitmap needs 1 to 256 palette entries, not 0"},
      {pf8bit, 257, "an 8-bit bitmap needs 1 to 256 palette entries, not 257"},
      {pf1bit, 2, ""},
      {pf8bit, 256, ""},
      {pf8bit, 2, ""},
  };
  const std::string file = (Dir() / "palette.bmp").string();
  for (const Case& c : cases) {
    TIndexedBitmap bitmap = MakeBitmap(c.Format, 4, 4);
    bitmap.SetPalette(TPalette(c.Entries, TPaletteEntry{9, 9, 9}));
    if (c.Refusal.empty()) {
      bitmap.SaveToFile(file);
      EXPECT_FALSE(QImage(QString::fromStdString(file), "BMP").isNull()) << c.Entries;
      fs::remove(file);
    } else {
      EXPECT_THROW_MSG(bitmap.SaveToFile(file), EFileError,
                       "The file \"" + file + "\" was not written: " + c.Refusal);
      EXPECT_EQ(FilesIn(), 0) << c.Refusal;
    }
  }
}

// Check() raises what opening would raise, without creating anything.
TEST_F(BitmapFile, CheckingATargetCreatesNothing) {
  fs::create_directory(Dir() / "folder");
  fs::create_directory(Dir() / "locked");
  fs::permissions(Dir() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::string Target;
    std::string Reason;  // empty: writable
  };
  std::vector<Case> cases = {
      {(Dir() / "new.bmp").string(), ""},
      {(Dir() / "folder").string(), "Is a directory"},
      {(Dir() / "missing" / "x.bmp").string(), "No such file or directory"},
      {(Dir() / "new.bmp" / "x.bmp").string(), "No such file or directory"},
  };
  if (::geteuid() != 0)
    cases.push_back({(Dir() / "locked" / "x.bmp").string(), "Permission denied"});
  for (const Case& c : cases) {
    if (c.Reason.empty()) {
      TOutputFile::Check(c.Target);
      continue;
    }
    const std::string message = "The file \"" + c.Target + "\" cannot be written: " + c.Reason;
    EXPECT_THROW_MSG(TOutputFile::Check(c.Target), EFileError, message);
    EXPECT_THROW_MSG(TOutputFile file(c.Target), EFileError, message);
  }
  EXPECT_EQ(FilesIn(), 2);
  EXPECT_TRUE(fs::is_empty(Dir() / "locked"));
}

// What a signal handler does before the process ends: the temporary file goes, the old file
// stays, and the interrupted file can no longer replace it.
// The new file has no name of its own until it is complete (where the file system has unnamed
// files, as this one does), so nothing is left behind however the process ends; what a signal
// handler removes cannot harm it.
TEST_F(BitmapFile, TheNewFileIsUnseenUntilItReplacesTheOld) {
  const fs::path target = Dir() / "keep.bmp";
  std::ofstream(target) << "old";
  {
    TOutputFile file(target.string());
    file.Write("new", 3);
    EXPECT_EQ(FilesIn(), 1);
    RemoveTemporaryFiles();
    EXPECT_EQ(ReadFile(target), "old");
    file.Commit();
  }
  EXPECT_EQ(FilesIn(), 1);
  EXPECT_EQ(ReadFile(target), "new");
}

TEST_F(BitmapFile, RefusesToSaveABitmapWithoutPixels) {
  for (const auto& size : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 5}}) {
    TIndexedBitmap empty = MakeBitmap(pf8bit, size.first, size.second);
    const std::string file = Path("empty.bmp");
    EXPECT_THROW_MSG(empty.SaveToFile(file), EFileError,
                     "The file \"" + file + "\" was not written: a bitmap of " +
                         std::to_string(size.first) + " x " + std::to_string(size.second) +
                         " pixels has no picture to save");
  }
  EXPECT_EQ(FilesIn(), 0);
}

}  // namespace
}  // namespace tessarin::synthesis
