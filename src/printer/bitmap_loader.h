// Turns a monochrome BMP file into the column data of a downloaded bit image (GS *).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kd {

inline constexpr std::size_t kBitmapFileBytes = 65536;  // the file buffer; a file this long is refused
inline constexpr std::size_t kBitmapWorkBytes = 65536;  // each work area

struct BitImage {
  enum class Status { Ready, NotMonochrome, Refused };
  Status status = Status::Refused;
  std::uint8_t x = 0;  // width in bytes (a multiple of 4: the width rounded up to 32 dots)
  std::uint8_t y = 0;  // height in bands of 8 dots
  std::vector<std::uint8_t> columns;  // x * 8 columns, each y bytes from the top band down
};

// file holds the bytes read from the file (at most kBitmapFileBytes). Refused: not a BMP,
// or a header that disagrees with what was read; NotMonochrome: a bit count other than 1.
BitImage LoadBitImage(std::span<const std::uint8_t> file);

}  // namespace kd
