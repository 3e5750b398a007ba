#include "font.h"

#include <zlib.h>

#include <array>

namespace sim {

namespace {

// PC437, the printer's code table 0, from 0x80 on.
constexpr std::array<std::uint16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0};

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

bool ReadGzip(const std::string& path, std::vector<std::uint8_t>& out) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return false;
  std::uint8_t chunk[65536];
  int n = 0;
  while ((n = gzread(file, chunk, sizeof(chunk))) > 0) out.insert(out.end(), chunk, chunk + n);
  gzclose(file);
  return n == 0;
}

// One code point of UTF-8 at b[i], advancing i.
std::uint32_t Utf8(const std::vector<std::uint8_t>& b, std::size_t& i) {
  const std::uint8_t c = b[i++];
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  std::uint32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
  while (extra-- > 0 && i < b.size()) cp = (cp << 6) | (b[i++] & 0x3F);
  return cp;
}

}  // namespace

bool Font::Load(const std::string& path) {
  std::vector<std::uint8_t> b;
  if (!ReadGzip(path, b) || b.size() < 4) return false;
  std::size_t count = 0, header = 0, table = 0;
  bool psf2 = false;
  if (b[0] == 0x36 && b[1] == 0x04) {
    count = (b[2] & 0x01) ? 512 : 256;
    bytesPerGlyph_ = b[3];
    height_ = b[3];
    width_ = 8;
    header = 4;
  } else if (b.size() >= 32 && Le32(b, 0) == 0x864AB572) {
    psf2 = true;
    header = Le32(b, 8);
    count = Le32(b, 16);
    bytesPerGlyph_ = Le32(b, 20);
    height_ = static_cast<int>(Le32(b, 24));
    width_ = static_cast<int>(Le32(b, 28));
  } else {
    return false;
  }
  table = header + count * bytesPerGlyph_;
  if (b.size() < table) return false;
  glyphs_.assign(b.begin() + static_cast<std::ptrdiff_t>(header), b.begin() + static_cast<std::ptrdiff_t>(table));
  // The Unicode table: for each glyph its code points, ended by FF (PSF2) or FFFF (PSF1).
  std::size_t glyph = 0;
  for (std::size_t i = table; i < b.size() && glyph < count;) {
    if (psf2) {
      if (b[i] == 0xFF) {
        ++glyph;
        ++i;
      } else if (b[i] == 0xFE) {
        while (i < b.size() && b[i] != 0xFF) ++i;  // sequences are not needed
      } else {
        byCodePoint_.emplace(Utf8(b, i), glyph);
      }
    } else {
      if (i + 1 >= b.size()) break;
      const std::uint16_t v = static_cast<std::uint16_t>(b[i] | b[i + 1] << 8);
      i += 2;
      if (v == 0xFFFF) {
        ++glyph;
      } else if (v != 0xFFFE) {
        byCodePoint_.emplace(v, glyph);
      }
    }
  }
  return true;
}

Bitmap Font::GlyphAt(std::size_t index) const {
  Bitmap glyph(width_, height_);
  const std::size_t rowBytes = (static_cast<std::size_t>(width_) + 7) / 8;
  const std::size_t base = index * bytesPerGlyph_;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const std::uint8_t byte = glyphs_[base + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) / 8];
      if (byte & (0x80 >> (x % 8))) glyph.Set(x, y);
    }
  }
  return glyph;
}

Bitmap Font::Glyph(std::uint8_t code) const {
  const std::uint32_t cp = code < 0x80 ? code : kCp437High[code - 0x80];
  const auto it = byCodePoint_.find(cp);
  if (it != byCodePoint_.end()) return GlyphAt(it->second);
  Bitmap box(width_, height_);
  for (int x = 1; x < width_ - 1; ++x) {
    box.Set(x, 2);
    box.Set(x, height_ - 3);
  }
  for (int y = 2; y < height_ - 2; ++y) {
    box.Set(1, y);
    box.Set(width_ - 2, y);
  }
  return box;
}

}  // namespace sim
