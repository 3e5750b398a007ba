// BMP files as two independent tools write them (ImageMagick and Pillow, through
// tests/host/tools/tool_bmps.py), in every depth, header kind, row order, palette order
// and with bytes after the pixels: the loader's columns must hold, dot for dot, the
// black-and-white picture that the writing tool itself renders from the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "printer/bitmap_loader.h"
#include "test_support.h"
#include "tool_bitmaps.h"

namespace kd {
namespace {

TEST(ToolBitmaps, EveryFilePrintsWhatItsToolRenders) {
  const std::vector<test::ToolBitmap> files = test::ToolBitmaps();
  ASSERT_FALSE(files.empty());
  for (const test::ToolBitmap& f : files) {
    const BitImage image = LoadBitImage(test::ReadBytes(f.bmp));
    if (f.pbm.empty()) {
      EXPECT_EQ(image.status, BitImage::Status::Unsupported) << f.bmp;
      continue;
    }
    ASSERT_EQ(image.status, BitImage::Status::Ready) << f.bmp;
    const test::Pbm expected = test::ReadPbm(f.pbm);
    ASSERT_FALSE(expected.dots.empty()) << f.pbm;
    ASSERT_EQ(image.x, (expected.width + 31) / 32 * 4) << f.bmp;
    ASSERT_EQ(image.y, (expected.height + 7) / 8) << f.bmp;
    int differing = 0;
    for (int c = 0; c < image.x * 8; ++c) {
      for (int r = 0; r < image.y * 8; ++r) {
        const bool dot =
            (image.columns[static_cast<std::size_t>(c) * image.y + static_cast<std::size_t>(r) / 8] >> (7 - r % 8)) & 1;
        differing += dot != expected.Get(c, r);
      }
    }
    EXPECT_EQ(differing, 0) << f.bmp << " against " << f.pbm;
  }
}

}  // namespace
}  // namespace kd
