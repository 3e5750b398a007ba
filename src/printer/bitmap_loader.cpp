#include "printer/bitmap_loader.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace kd {

namespace {

// The file header.
constexpr std::size_t kOffsetFileSize = 2;
constexpr std::size_t kOffsetPixels = 10;
constexpr std::size_t kFileHeaderBytes = 14;
// The information header that follows it, at kFileHeaderBytes.
constexpr std::size_t kOffsetHeaderSize = 14;
constexpr std::size_t kCoreHeaderBytes = 12;    // OS/2 1.x: 16-bit sizes, 3-byte palette entries
constexpr std::size_t kInfoHeaderBytes = 40;    // Windows BITMAPINFOHEADER
constexpr std::size_t kMinOs2HeaderBytes = 16;  // OS/2 2.x headers are 16 to 64 bytes
constexpr std::size_t kMaxOs2HeaderBytes = 64;
constexpr std::size_t kV2HeaderBytes = 52;  // with the colour masks
constexpr std::size_t kV3HeaderBytes = 56;  // with the alpha mask too
constexpr std::size_t kV4HeaderBytes = 108;
constexpr std::size_t kV5HeaderBytes = 124;
constexpr std::size_t kOffsetWidth = 18;
constexpr std::size_t kOffsetHeight = 22;
constexpr std::size_t kOffsetBitCount = 28;
constexpr std::size_t kOffsetCompression = 30;
constexpr std::size_t kOffsetColoursUsed = 46;
constexpr std::size_t kOffsetMasks = 54;  // inside a V2+ header, or just after a 40-byte one
constexpr std::size_t kCoreOffsetWidth = 18;
constexpr std::size_t kCoreOffsetHeight = 20;
constexpr std::size_t kCoreOffsetBitCount = 24;

constexpr std::uint32_t kCompressionNone = 0;       // BI_RGB
constexpr std::uint32_t kCompressionBitFields = 3;  // BI_BITFIELDS (on Windows headers)
constexpr std::uint32_t kCompressionAlphaBitFields = 6;

constexpr std::int64_t kMaxSide = 255;  // X and Y travel as single bytes

// Luminance weights in thousandths; a colour prints when it is darker than half.
constexpr std::uint32_t kWeightRed = 299, kWeightGreen = 587, kWeightBlue = 114;
constexpr std::uint32_t kDarkBelow = 128 * 1000;
constexpr std::uint32_t kOpaqueFrom = 128;

std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

bool Dark(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return kWeightRed * red + kWeightGreen * green + kWeightBlue * blue < kDarkBelow;
}

// A channel of a 32-bit pixel through its mask, scaled to 0..255 (0 without a mask).
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const std::uint32_t value = (pixel & mask) >> std::countr_zero(mask);
  const std::uint32_t top = mask >> std::countr_zero(mask);
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(value) * 255 + top / 2) / top);
}

struct Masks {
  std::uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF, alpha = 0;
};

struct Layout {
  std::int64_t width = 0;
  std::int64_t height = 0;  // rows, always positive here
  bool topDown = false;
  std::uint32_t bits = 0;
  std::size_t pixels = 0;       // offset of the first stored row
  std::vector<bool> darkIndex;  // the palette, each colour dark or not
  Masks masks;
};

using Parsed = std::optional<Layout>;

// The palette of count entries of entryBytes (blue, green, red[, reserved]) at offset.
bool ReadPalette(std::span<const std::uint8_t> file, std::size_t at, std::size_t count, std::size_t entryBytes,
                 Layout& layout) {
  if (at + count * entryBytes > file.size()) return false;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t e = at + k * entryBytes;
    layout.darkIndex.push_back(Dark(file[e + 2], file[e + 1], file[e]));
  }
  return true;
}

std::size_t PaletteSize(std::uint32_t bits, std::uint32_t used) {
  const std::size_t full = std::size_t{1} << bits;
  return used != 0 && used < full ? used : full;
}

bool Indexed(std::uint32_t bits) { return bits == 1 || bits == 4 || bits == 8; }

// Reads the header into a layout; status tells why there is none.
Parsed ParseHeader(std::span<const std::uint8_t> file, BitImage::Status& status) {
  status = BitImage::Status::Refused;
  if (file.size() < kFileHeaderBytes + 4 || file[0] != 'B' || file[1] != 'M') return std::nullopt;
  if (Le32(file, kOffsetFileSize) > file.size()) return std::nullopt;  // the file was cut short
  const std::size_t headerBytes = Le32(file, kOffsetHeaderSize);
  if (headerBytes > file.size() - kFileHeaderBytes) return std::nullopt;
  Layout layout;
  layout.pixels = Le32(file, kOffsetPixels);
  std::size_t paletteAt = kFileHeaderBytes + headerBytes;
  std::size_t entryBytes = 4;
  std::uint32_t compression = kCompressionNone;
  std::uint32_t used = 0;
  if (headerBytes == kCoreHeaderBytes) {
    layout.width = Le16(file, kCoreOffsetWidth);
    layout.height = Le16(file, kCoreOffsetHeight);
    layout.bits = Le16(file, kCoreOffsetBitCount);
    entryBytes = 3;
  } else if (headerBytes >= kMinOs2HeaderBytes && headerBytes <= kV5HeaderBytes) {
    const bool windows = headerBytes == kInfoHeaderBytes || headerBytes == kV2HeaderBytes ||
                         headerBytes == kV3HeaderBytes || headerBytes == kV4HeaderBytes ||
                         headerBytes == kV5HeaderBytes;
    if (!windows && headerBytes > kMaxOs2HeaderBytes) {
      status = BitImage::Status::Unsupported;
      return std::nullopt;
    }
    layout.width = static_cast<std::int32_t>(Le32(file, kOffsetWidth));
    layout.height = static_cast<std::int32_t>(Le32(file, kOffsetHeight));
    layout.bits = Le16(file, kOffsetBitCount);
    if (headerBytes >= kOffsetCompression + 4 - kFileHeaderBytes) compression = Le32(file, kOffsetCompression);
    if (headerBytes >= kOffsetColoursUsed + 4 - kFileHeaderBytes) used = Le32(file, kOffsetColoursUsed);
    const bool bitFields =
        windows && (compression == kCompressionBitFields || compression == kCompressionAlphaBitFields);
    if (compression != kCompressionNone && !bitFields) {  // RLE, JPEG, PNG, OS/2 Huffman
      status = BitImage::Status::Unsupported;
      return std::nullopt;
    }
    if (bitFields) {
      const std::size_t maskCount = compression == kCompressionAlphaBitFields || headerBytes >= kV3HeaderBytes ? 4 : 3;
      if (kOffsetMasks + maskCount * 4 > file.size()) return std::nullopt;
      layout.masks = {Le32(file, kOffsetMasks), Le32(file, kOffsetMasks + 4), Le32(file, kOffsetMasks + 8),
                      maskCount == 4 ? Le32(file, kOffsetMasks + 12) : 0};
      if (headerBytes == kInfoHeaderBytes) paletteAt += maskCount * 4;  // the masks follow the header
      if (layout.bits != 32) {
        status = BitImage::Status::Unsupported;
        return std::nullopt;
      }
    }
  } else {
    status = BitImage::Status::Unsupported;
    return std::nullopt;
  }
  if (!Indexed(layout.bits) && layout.bits != 24 && layout.bits != 32) {
    status = BitImage::Status::Unsupported;
    return std::nullopt;
  }
  if (layout.height < 0) {
    layout.topDown = true;
    layout.height = -layout.height;
  }
  if (layout.width <= 0 || layout.height <= 0) return std::nullopt;
  if (Indexed(layout.bits) && !ReadPalette(file, paletteAt, PaletteSize(layout.bits, used), entryBytes, layout)) {
    return std::nullopt;
  }
  if (layout.pixels < kFileHeaderBytes + headerBytes) return std::nullopt;
  return layout;
}

// Whether pixel i of the stored row at row prints.
bool PixelDark(const Layout& layout, std::span<const std::uint8_t> row, std::size_t i) {
  switch (layout.bits) {
    case 24: return Dark(row[i * 3 + 2], row[i * 3 + 1], row[i * 3]);
    case 32: {
      const std::uint32_t pixel = Le32(row, i * 4);
      const Masks& m = layout.masks;
      if (m.alpha != 0 && Channel(pixel, m.alpha) < kOpaqueFrom) return false;
      return Dark(Channel(pixel, m.red), Channel(pixel, m.green), Channel(pixel, m.blue));
    }
    default: {
      const std::size_t bit = i * layout.bits;
      const std::uint32_t shift = 8 - layout.bits - static_cast<std::uint32_t>(bit % 8);
      const std::size_t index = (row[bit / 8] >> shift) & ((1u << layout.bits) - 1);
      return index < layout.darkIndex.size() && layout.darkIndex[index];  // beyond the palette: paper
    }
  }
}

}  // namespace

BitImage LoadBitImage(std::span<const std::uint8_t> file) {
  BitImage image;
  if (file.empty() || file.size() >= kBitmapFileBytes) return image;
  const Parsed parsed = ParseHeader(file, image.status);
  if (!parsed) return image;
  image.status = BitImage::Status::Refused;
  const Layout& layout = *parsed;
  const std::int64_t x = 4 * ((layout.width + 31) / 32);
  const std::int64_t y = (layout.height + 7) / 8;
  if (x > kMaxSide || y > kMaxSide || x * y * 8 > static_cast<std::int64_t>(kBitmapWorkBytes)) return image;
  const std::int64_t stride = (layout.width * layout.bits + 31) / 32 * 4;
  if (static_cast<std::int64_t>(layout.pixels) + stride * layout.height > static_cast<std::int64_t>(file.size())) {
    return image;  // the rows do not fit the bytes read
  }

  // Columns from the left, each as its bands from the top, the top dot in bit 7.
  const auto bands = static_cast<std::size_t>(y);
  image.columns.assign(static_cast<std::size_t>(x) * 8 * bands, 0);
  for (std::int64_t j = 0; j < layout.height; ++j) {
    const std::int64_t stored = layout.topDown ? j : layout.height - 1 - j;
    const auto row =
        file.subspan(static_cast<std::size_t>(layout.pixels + stored * stride), static_cast<std::size_t>(stride));
    const auto r = static_cast<std::size_t>(j);
    for (std::size_t c = 0; c < static_cast<std::size_t>(layout.width); ++c) {
      if (PixelDark(layout, row, c)) image.columns[c * bands + r / 8] |= static_cast<std::uint8_t>(0x80 >> (r % 8));
    }
  }
  image.x = static_cast<std::uint8_t>(x);
  image.y = static_cast<std::uint8_t>(y);
  image.width = static_cast<std::uint32_t>(layout.width);
  image.height = static_cast<std::uint32_t>(layout.height);
  image.status = BitImage::Status::Ready;
  return image;
}

}  // namespace kd
