/*
 * Builds an uncompressed BMP in memory and writes byte vectors to disk. The buffer is sized first
 * and zeroed, so header fields not set here stay 0; the fields are then patched in at fixed
 * offsets, and the ink callback is asked once for each pixel.
 */
#include "bmp_builder.h"

#include <fstream>

namespace kd::test {

namespace {

// Low byte first, as BMP fields are on any host: 62 at offset 10 gives 3E 00 00 00. The caller
// must have sized b to at least at + 4.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> MakeBmp(int width, int height, int bitsPerPixel, const std::function<bool(int, int)>& ink,
                                  std::size_t trailing) {
  const std::size_t palette = bitsPerPixel == 1 ? 8 : 0;
  const std::size_t offset = 14 + 40 + palette;
  // Rows are padded to whole 4-byte units: 8 pixels take 4 bytes at 1 bit and 24 bytes at 24 bits.
  const std::size_t rowBytes = ((static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32) * 4;
  const std::size_t size = offset + rowBytes * static_cast<std::size_t>(height) + trailing;
  std::vector<std::uint8_t> b(size, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(size));
  Put32(b, 10, static_cast<std::uint32_t>(offset));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = static_cast<std::uint8_t>(bitsPerPixel);
  Put32(b, 34, static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(height)));
  if (palette) Put32(b, 58, 0x00FFFFFF);  // colour 0 black, colour 1 white
  for (int y = 0; y < height; ++y) {
    // The file starts with the bottom row, so y = 0 goes to the last one.
    const std::size_t row = offset + rowBytes * static_cast<std::size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const bool dot = ink(x, y);
      if (bitsPerPixel == 1) {
        // A dot needs no write, because the zeroed buffer already reads as colour 0.
        if (!dot) b[row + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      } else {
        for (int c = 0; c < 3; ++c) b[row + static_cast<std::size_t>(x) * 3 + c] = dot ? 0 : 0xFF;
      }
    }
    if (bitsPerPixel == 1) {  // the padding bits past the width are set, as white
      for (std::size_t bit = static_cast<std::size_t>(width); bit < rowBytes * 8; ++bit) {
        b[row + bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
      }
    }
  }
  return b;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kd::test
