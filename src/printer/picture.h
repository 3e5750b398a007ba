// A picture as rows of dots, and the printer commands that print it: raster bands
// (GS v 0) that every ESC/POS printer takes, or a downloaded bit image (GS *) that the
// printer keeps and prints again with GS / alone.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "printer/bitmap_loader.h"

namespace kd {

using ByteString = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kLineDots = 512;  // the receipt's printable width
// One GS v 0 band holds at most kRasterBandRows rows and, past its first row, at most
// kRasterBandBytes of dots: a band cut on the line (by a Release or a Close while a picture
// goes out, or a sender that ends) is completed with zero bytes before anything else, and
// at 9600 baud that much takes 0.4 s, so whoever sends next waits well under a second.
inline constexpr std::uint32_t kRasterBandRows = 128;
inline constexpr std::uint32_t kRasterBandBytes = 384;
inline constexpr std::uint32_t kDownloadBytes = 1536;   // x * y that the printer's image memory holds
inline constexpr std::uint32_t kDownloadMaxBands = 48;  // y of GS * at most

struct Picture {
  std::uint32_t width = 0;         // dots
  std::uint32_t height = 0;        // rows
  std::vector<std::uint8_t> rows;  // height rows of RowBytes(), the leftmost dot in bit 7

  std::uint32_t RowBytes() const { return (width + 7) / 8; }
  bool Dot(std::uint32_t x, std::uint32_t y) const;
};

// The dots of a loaded image, one per pixel.
Picture PictureOf(const BitImage& image);
// The picture at a new width, its height in proportion (nearest pixel, at least one row).
Picture Scaled(const Picture& picture, std::uint32_t width);

// The rows of one raster band of a picture whose rows hold rowBytes bytes.
std::uint32_t RasterBandRows(std::uint32_t rowBytes);
// The picture as raster bands of RasterBandRows rows (the last one the rest), with
// betweenBands before every band after the first.
ByteString RasterCommands(const Picture& picture, const ByteString& betweenBands = {});

// GS * with the picture's columns, when it fits the printer's image memory.
std::optional<ByteString> DownloadCommand(const Picture& picture);

}  // namespace kd
