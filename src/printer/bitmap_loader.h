// Turns a BMP file into the column data of a downloaded bit image (GS *).
//
// Headers: OS/2 1.x (12 bytes), OS/2 2.x (16 to 64 bytes, uncompressed), Windows
// BITMAPINFOHEADER (40) and its V2 to V5 forms (52, 56, 108, 124). Depths: 1, 4 and 8
// bits through the palette, 24 bits, 32 bits plain or with bit-field masks. Rows are
// read forward from the pixel-data offset with their padded stride, bottom-up or
// top-down as the height's sign says; bytes after the pixel data are ignored. A pixel
// prints when its colour is dark: luminance (0.299 R + 0.587 G + 0.114 B) below half,
// a plain threshold, so that logos keep their edges; a pixel that an alpha mask makes
// more than half transparent stays paper.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kd {

inline constexpr std::size_t kBitmapFileBytes = 65536;  // the file buffer; a file this long is refused
inline constexpr std::size_t kBitmapWorkBytes = 65536;  // each work area

struct BitImage {
  // Refused: not a BMP, or a header that disagrees with what was read, or a picture too
  // large for the printer's bit image. Unsupported: a BMP of a kind not read here
  // (compressed, 16 bits per pixel, an unknown header).
  enum class Status { Ready, Refused, Unsupported };
  Status status = Status::Refused;
  std::uint8_t x = 0;                 // width in bytes (a multiple of 4: the width rounded up to 32 dots)
  std::uint8_t y = 0;                 // height in bands of 8 dots
  std::uint32_t width = 0;            // the picture's own width in pixels
  std::uint32_t height = 0;           // and height
  std::vector<std::uint8_t> columns;  // x * 8 columns, each y bytes from the top band down
};

// file holds the bytes read from the file (at most kBitmapFileBytes).
BitImage LoadBitImage(std::span<const std::uint8_t> file);

}  // namespace kd
