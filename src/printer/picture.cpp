/*
 * Turns a loaded image's column bytes into rows of packed dots, resizes them, and encodes them for
 * the printer. PictureOf and Scaled each fill a zeroed Picture dot by dot; RasterCommands copies
 * its rows out band by band, while DownloadCommand turns them back into columns.
 */
#include "printer/picture.h"

#include <algorithm>

#include "base/printer_commands.h"

namespace kd {

// No range check: callers keep x below width and y below height. For x = 10 it reads byte 1 of the
// row, bit 5.
bool Picture::Dot(std::uint32_t x, std::uint32_t y) const {
  return ((rows[static_cast<std::size_t>(y) * RowBytes() + x / 8] >> (7 - x % 8)) & 1) != 0;
}

namespace {

// Only ever turns dots on, so it relies on Blank having zeroed the rows.
void SetDot(Picture& p, std::uint32_t x, std::uint32_t y) {
  p.rows[static_cast<std::size_t>(y) * p.RowBytes() + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

Picture Blank(std::uint32_t width, std::uint32_t height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rows.assign(static_cast<std::size_t>(p.RowBytes()) * height, 0);
  return p;
}

}  // namespace

Picture PictureOf(const BitImage& image) {
  Picture p = Blank(image.width, image.height);
  for (std::uint32_t x = 0; x < image.width; ++x) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
      // The source runs down each column, so y = 10 is bit 5 of the column's second byte.
      const std::uint8_t band = image.columns[static_cast<std::size_t>(x) * image.y + y / 8];
      if ((band >> (7 - y % 8)) & 1) SetDot(p, x, y);
    }
  }
  return p;
}

Picture Scaled(const Picture& picture, std::uint32_t width) {
  if (width == picture.width || picture.width == 0) return picture;
  // Adding half the divisor rounds to nearest: 100 by 50 dots at width 33 gives 1700 / 100 = 17
  // rows. The 64-bit product cannot overflow.
  const std::uint64_t rounded =
      (static_cast<std::uint64_t>(picture.height) * width + picture.width / 2) / picture.width;
  const auto height = static_cast<std::uint32_t>(std::max<std::uint64_t>(rounded, 1));
  Picture p = Blank(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto sy = static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * picture.height / height);
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto sx = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * picture.width / width);
      if (picture.Dot(sx, sy)) SetDot(p, x, y);
    }
  }
  return p;
}

std::uint32_t RasterBandRows(std::uint32_t rowBytes) {
  // Rows of 64 bytes give 384 / 64 = 6. The lower limit of 1 serves rows over 384 bytes and keeps
  // the loop in RasterCommands advancing.
  return std::clamp<std::uint32_t>(rowBytes == 0 ? kRasterBandRows : kRasterBandBytes / rowBytes, 1, kRasterBandRows);
}

ByteString RasterCommands(const Picture& picture, const ByteString& betweenBands) {
  ByteString out;
  const std::uint32_t rowBytes = picture.RowBytes();
  const std::uint32_t bandRows = RasterBandRows(rowBytes);
  for (std::uint32_t top = 0; top < picture.height; top += bandRows) {
    if (top != 0) out.insert(out.end(), betweenBands.begin(), betweenBands.end());
    // A picture of 20 rows at 64 bytes each goes out as bands of 6, 6, 6 and 2.
    const std::uint32_t rows = std::min(bandRows, picture.height - top);
    out.insert(out.end(), {cmd::GS, cmd::kRasterImage, '0', cmd::kRasterNormal,
                           static_cast<std::uint8_t>(rowBytes & 0xFF), static_cast<std::uint8_t>(rowBytes >> 8),
                           static_cast<std::uint8_t>(rows & 0xFF), static_cast<std::uint8_t>(rows >> 8)});
    const auto first = picture.rows.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(top) * rowBytes);
    out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(rows) * rowBytes));
  }
  return out;
}

std::optional<ByteString> DownloadCommand(const Picture& picture) {
  const std::uint32_t x = picture.RowBytes();
  const std::uint32_t y = (picture.height + 7) / 8;
  // At 64 bytes across, 24 bands (192 rows) just fit 1536; row 193 makes it 25 and is refused.
  if (x == 0 || y == 0 || x > 255 || y > kDownloadMaxBands || x * y > kDownloadBytes) return std::nullopt;
  ByteString out{cmd::GS, cmd::kDefineImage, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
  out.reserve(4 + static_cast<std::size_t>(x) * y * 8);
  // Column by column from the left, each as its bands from the top, the top dot in bit 7.
  for (std::uint32_t c = 0; c < x * 8; ++c) {
    for (std::uint32_t band = 0; band < y; ++band) {
      std::uint8_t byte = 0;
      for (std::uint32_t bit = 0; bit < 8; ++bit) {
        const std::uint32_t r = band * 8 + bit;
        // The loops run over whole bytes, so columns and rows past the picture's edge stay blank;
        // the height test must precede Dot, which would read past the last row.
        if (c < picture.width && r < picture.height && picture.Dot(c, r))
          byte |= static_cast<std::uint8_t>(0x80 >> bit);
      }
      out.push_back(byte);
    }
  }
  return out;
}

}  // namespace kd
