#include "printer/bitmap_loader.h"

#include <algorithm>

namespace kd {

namespace {

constexpr std::size_t kOffsetFileSize = 2;
constexpr std::size_t kOffsetPixels = 10;
constexpr std::size_t kOffsetWidth = 18;
constexpr std::size_t kOffsetHeight = 22;
constexpr std::size_t kOffsetBitCount = 28;
constexpr std::size_t kHeaderBytes = kOffsetBitCount + 2;
constexpr std::int64_t kMaxSide = 255;  // X and Y travel as single bytes

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Masks that keep the top 1 to 7 pixels of a byte.
constexpr std::uint8_t kPartialMask[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

}  // namespace

BitImage LoadBitImage(std::span<const std::uint8_t> file) {
  BitImage image;
  if (file.empty() || file.size() >= kBitmapFileBytes || file.size() < 2 || file[0] != 'B' || file[1] != 'M') return image;
  if (file.size() < kHeaderBytes) return image;
  if (file[kOffsetBitCount] != 1) {
    image.status = BitImage::Status::NotMonochrome;
    return image;
  }
  const std::int64_t fileSize = Le32(file, kOffsetFileSize);
  const std::int64_t pixels = Le32(file, kOffsetPixels);
  const std::int64_t width = static_cast<std::int32_t>(Le32(file, kOffsetWidth));
  const std::int64_t height = static_cast<std::int32_t>(Le32(file, kOffsetHeight));
  // The header must agree with what was read, and the picture must fit the work areas.
  if (fileSize > static_cast<std::int64_t>(file.size()) || pixels >= fileSize ||
      width <= 0 || height <= 0) {
    return image;
  }
  const std::int64_t x = 4 * ((width + 31) / 32);
  const std::int64_t y = (height + 7) / 8;
  if (x > kMaxSide || y > kMaxSide || x * y * 8 > static_cast<std::int64_t>(kBitmapWorkBytes)) return image;
  const std::int64_t rowBytes = (fileSize - pixels) / height;  // the row size the file gives
  if (rowBytes == 0) return image;

  // Rows from the top of the picture: the file stores them bottom-up, ending at the
  // file size. A row gives the picture its first X bytes (0 past the row), inverted so
  // that a 0 bit prints; pixels past the width stay blank.
  const std::size_t widthBytes = static_cast<std::size_t>(x);
  const std::size_t bandRows = static_cast<std::size_t>(y) * 8;
  std::vector<std::uint8_t> rows(bandRows * widthBytes, 0);
  for (std::int64_t j = 0; j < height; ++j) {
    const std::int64_t start = fileSize - (j + 1) * rowBytes;
    for (std::int64_t k = 0; k < std::min<std::int64_t>(rowBytes, x); ++k) {
      const std::int64_t pixelsLeft = width - k * 8;
      if (pixelsLeft <= 0) break;
      std::uint8_t byte = static_cast<std::uint8_t>(~file[static_cast<std::size_t>(start + k)]);
      if (pixelsLeft < 8) byte &= kPartialMask[pixelsLeft];
      rows[static_cast<std::size_t>(j) * widthBytes + static_cast<std::size_t>(k)] = byte;
    }
  }

  // Columns from the left, each as its bands from the top, the top dot in bit 7.
  const std::size_t columns = widthBytes * 8;
  image.columns.assign(columns * static_cast<std::size_t>(y), 0);
  for (std::size_t c = 0; c < columns; ++c) {
    for (std::size_t j = 0; j < bandRows; ++j) {
      const bool dot = (rows[j * widthBytes + c / 8] >> (7 - c % 8)) & 1;
      if (dot) image.columns[c * static_cast<std::size_t>(y) + j / 8] |= static_cast<std::uint8_t>(0x80 >> (j % 8));
    }
  }
  image.x = static_cast<std::uint8_t>(x);
  image.y = static_cast<std::uint8_t>(y);
  image.status = BitImage::Status::Ready;
  return image;
}

}  // namespace kd
