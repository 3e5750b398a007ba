// BMP files into bit-image column data, and the files that are refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "bmp_builder.h"
#include "printer/bitmap_loader.h"

namespace kd {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::MakeBmp;

// Pixel predicates for MakeBmp, called with x and the row counted from the top; true makes a black
// pixel, which loads as a printed dot.
bool All(int, int) { return true; }
bool None(int, int) { return false; }

// The dot at column c, row r of a loaded image.
bool DotAt(const BitImage& image, int c, int r) {
  // Columns follow each other, image.y bytes each, with the top dot of a byte in bit 7. With y =
  // 2, column 2, row 9 is byte 2 * 2 + 1 = 5, bit 6.
  return (image.columns[static_cast<std::size_t>(c) * image.y + static_cast<std::size_t>(r) / 8] >> (7 - r % 8)) & 1;
}

// x counts groups of 8 columns and y bands of 8 dots. A row of 8 pixels fills one byte, but BMP
// rows are padded to 4 bytes, so x is 4 and the image has 4 * 8 * 1 = 32 column bytes.
TEST(BitmapLoader, EightByEightGivesFourBytesByOneBand) {
  const BitImage image = LoadBitImage(MakeBmp(8, 8, 1, [](int x, int y) { return x == y; }));
  ASSERT_EQ(image.status, BitImage::Status::Ready);
  EXPECT_EQ(image.x, 4);
  EXPECT_EQ(image.y, 1);
  Bytes expected(32, 0);
  for (int c = 0; c < 8; ++c) expected[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(0x80 >> c);
  EXPECT_EQ(image.columns, expected) << "the diagonal, top dot in bit 7; columns 8 to 31 blank";
}

TEST(BitmapLoader, SizesRoundUpToWholeWordsAndBands) {
  struct Case {
    int width, height;
    int x, y;
  };
  // 33 pixels need 5 bytes, which round up to 8, while 32 fit 4 exactly. 10 rows spill into a
  // second band; 16 fill two.
  for (const Case c : {Case{33, 8, 8, 1}, Case{32, 8, 4, 1}, Case{64, 8, 8, 1}, Case{1, 10, 4, 2}, Case{8, 16, 4, 2}}) {
    const BitImage image = LoadBitImage(MakeBmp(c.width, c.height, 1, All));
    ASSERT_EQ(image.status, BitImage::Status::Ready) << c.width << "x" << c.height;
    EXPECT_EQ(image.x, c.x) << c.width;
    EXPECT_EQ(image.y, c.y) << c.height;
    EXPECT_EQ(image.columns.size(), static_cast<std::size_t>(c.x) * 8 * c.y);
  }
}

// 13 by 10 pixels load as 32 columns of 16 dots, so columns 13 to 31 and rows 10 to 15 are padding
// that has to stay blank even when every pixel is black.
TEST(BitmapLoader, SolidPictureCoversExactlyItsWidthAndHeight) {
  const BitImage image = LoadBitImage(MakeBmp(13, 10, 1, All));
  ASSERT_EQ(image.status, BitImage::Status::Ready);
  for (int c = 0; c < image.x * 8; ++c) {
    for (int r = 0; r < image.y * 8; ++r) EXPECT_EQ(DotAt(image, c, r), c < 13 && r < 10) << c << "," << r;
  }
  const BitImage blank = LoadBitImage(MakeBmp(13, 10, 1, None));
  EXPECT_EQ(blank.columns, Bytes(blank.columns.size(), 0));
}

// BMP stores the bottom row first, so the top row is the last one in the file. The 6 trailing
// bytes are no multiple of the 4-byte row, so rows located by counting back from the end of the
// file would come out shifted.
TEST(BitmapLoader, RowsAreTakenTopFirstAlsoWithBytesAfterThePixels) {
  const auto topRow = [](int, int y) { return y == 0; };
  for (std::size_t trailing : {std::size_t{0}, std::size_t{6}}) {
    const BitImage image = LoadBitImage(MakeBmp(8, 4, 1, topRow, trailing));
    ASSERT_EQ(image.status, BitImage::Status::Ready);
    EXPECT_TRUE(DotAt(image, 0, 0)) << trailing;
    EXPECT_FALSE(DotAt(image, 0, 3)) << trailing;
  }
}

TEST(BitmapLoader, AColourPictureIsReducedByLuminance) {
  const BitImage black = LoadBitImage(MakeBmp(13, 10, 24, All));
  ASSERT_EQ(black.status, BitImage::Status::Ready);
  EXPECT_EQ(black.columns, LoadBitImage(MakeBmp(13, 10, 1, All)).columns);
  struct Colour {
    std::uint8_t blue, green, red;
    bool dot;
  };
  // Components stand in file order: blue, green, red. The two greys fix the threshold: 0x7F still
  // prints, 0x80 does not.
  const Colour colours[] = {{0, 0, 0, true},        {255, 255, 255, false},   {0, 0, 128, true},
                            {0, 255, 255, false},   {128, 0, 0, true},        {0, 100, 0, true},
                            {200, 200, 200, false}, {0x7F, 0x7F, 0x7F, true}, {0x80, 0x80, 0x80, false}};
  for (const Colour& c : colours) {
    Bytes file = MakeBmp(1, 1, 24, None);
    // A 24-bit file has no palette, so its pixels start right after the 54 header bytes.
    file[54] = c.blue;
    file[55] = c.green;
    file[56] = c.red;
    const BitImage image = LoadBitImage(file);
    ASSERT_EQ(image.status, BitImage::Status::Ready);
    EXPECT_EQ(DotAt(image, 0, 0), c.dot) << int(c.red) << "," << int(c.green) << "," << int(c.blue);
  }
}

TEST(BitmapLoader, ThePaletteDecidesWhichIndexIsBlack) {
  const auto diagonal = [](int x, int y) { return x == y; };
  Bytes whiteFirst = MakeBmp(8, 8, 1, diagonal);
  // The two 4-byte palette entries lie at 54 and 58, the pixels from 62. Swapping the entries and
  // inverting the pixel bits describes the same picture. The row padding is inverted too, so the
  // equality also shows that padding bits never become dots.
  std::swap_ranges(whiteFirst.begin() + 54, whiteFirst.begin() + 58, whiteFirst.begin() + 58);
  for (std::size_t i = 62; i < whiteFirst.size(); ++i) whiteFirst[i] = static_cast<std::uint8_t>(~whiteFirst[i]);
  EXPECT_EQ(LoadBitImage(whiteFirst).columns, LoadBitImage(MakeBmp(8, 8, 1, diagonal)).columns);
}

TEST(BitmapLoader, TopDownRowsAreTakenFirstRowFirst) {
  Bytes file = MakeBmp(8, 4, 1, [](int, int y) { return y == 3; });  // bottom row stored first
  file[22] = 0xFC;                                                   // height -4: the same rows now read from the top
  file[23] = file[24] = file[25] = 0xFF;
  const BitImage image = LoadBitImage(file);
  ASSERT_EQ(image.status, BitImage::Status::Ready);
  EXPECT_TRUE(DotAt(image, 0, 0));
  EXPECT_FALSE(DotAt(image, 0, 3));
}

TEST(BitmapLoader, KindsThatAreNotReadAreUnsupported) {
  const Bytes good = MakeBmp(64, 16, 1, All);
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"RLE 8", 30, 1},    {"RLE 4", 30, 2},  {"bit fields on 1 bit", 30, 3},   {"JPEG", 30, 4}, {"PNG", 30, 5},
      {"16 bits", 28, 16}, {"2 bits", 28, 2}, {"header of 100 bytes", 14, 100},
  };
  for (const Case& c : cases) {
    // Each case changes one byte of a fresh copy, so a refusal cannot come from an earlier case.
    Bytes b = good;
    b[c.at] = c.value;
    EXPECT_EQ(LoadBitImage(b).status, BitImage::Status::Unsupported) << c.what;
  }
}

TEST(BitmapLoader, FilesThatAreRefused) {
  const Bytes good = MakeBmp(8, 8, 1, All);
  // Overwrites a 32-bit header field, low byte first; 0xFFFFFFF8 is thus a width of -8.
  const auto with = [&good](std::size_t at, std::uint32_t value) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    Bytes file;
  };
  Bytes notBmp = good;
  notBmp[0] = 'X';
  const Case cases[] = {
      {"empty", {}},
      {"not BM", notBmp},
      {"shorter than its header", Bytes(good.begin(), good.begin() + 20)},
      {"65536 bytes",
       [&] {
         Bytes b = good;
         b.resize(65536);
         return b;
       }()},
      {"file size beyond the bytes read", with(2, 100000)},
      {"pixel offset beyond the file size", with(10, 5000)},
      {"width 0", with(18, 0)},
      {"negative width", with(18, 0xFFFFFFF8)},
      {"height 0", with(22, 0)},
      {"wider than 255 bytes", with(18, 2041)},
      {"larger than a work area",
       [&] {
         Bytes b = with(18, 2000);  // 252 bytes wide
         // 257 is the first height to need a 33rd band; 256 rows would give 252 * 8 * 32 = 64512
         // bytes.
         for (int i = 0; i < 4; ++i) b[22 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(257 >> (8 * i));
         return b;  // 33 bands: 66528 bytes of columns
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadBitImage(c.file).status, BitImage::Status::Refused) << c.what;
}

}  // namespace
}  // namespace kd
