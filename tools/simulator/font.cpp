#include "font.h"

#include <zlib.h>

#include <memory>
#include <string_view>

#include "code_tables.h"

namespace sim {

namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

struct GzCloser {
  void operator()(gzFile file) const { gzclose(file); }
};

// gzread gives 0 at the end of the data and a negative value on an error, so a damaged file fails
// even after some bytes were appended to out.
bool ReadGzip(const std::string& path, std::vector<std::uint8_t>& out) {
  const std::unique_ptr<gzFile_s, GzCloser> file(gzopen(path.c_str(), "rb"));
  if (!file) return false;
  std::vector<std::uint8_t> chunk(65536);
  int n = 0;
  while ((n = gzread(file.get(), chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
    out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  }
  return n == 0;
}

// The header of a PSF1 or PSF2 font: where its glyphs and Unicode table are.
struct PsfLayout {
  bool psf2 = false;
  std::size_t count = 0, header = 0, bytesPerGlyph = 0;
  int width = 0, height = 0;
};

bool ReadLayout(const std::vector<std::uint8_t>& b, PsfLayout& l) {
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    // PSF1 glyphs are always 8 wide with one byte a row, so b[3] is both the glyph's size and its
    // height.
    l = {false, (b[2] & 0x01) ? 512u : 256u, 4, b[3], 8, b[3]};
  } else if (b.size() >= 32 && Le32(b, 0) == 0x864AB572) {
    l = {true, Le32(b, 16), Le32(b, 8), Le32(b, 20), static_cast<int>(Le32(b, 28)), static_cast<int>(Le32(b, 24))};
  } else {
    return false;
  }
  return b.size() >= l.header + l.count * l.bytesPerGlyph;
}

Bitmap GlyphAt(const std::vector<std::uint8_t>& b, const PsfLayout& l, std::size_t index) {
  Bitmap glyph(l.width, l.height);
  // Rows are padded to whole bytes: at width 12 a row takes 2, and x = 9 is mask 0x40 of the
  // second.
  const std::size_t rowBytes = (static_cast<std::size_t>(l.width) + 7) / 8;
  const std::size_t base = l.header + index * l.bytesPerGlyph;
  for (int y = 0; y < l.height; ++y) {
    for (int x = 0; x < l.width; ++x) {
      const std::uint8_t byte = b[base + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) / 8];
      if (byte & (0x80 >> (x % 8))) glyph.Set(x, y);
    }
  }
  return glyph;
}

// A glyph drawn again at another cell size, each dot taken from the nearest one.
Bitmap Resized(const Bitmap& glyph, int width, int height) {
  if (glyph.width() == width && glyph.height() == height) return glyph;
  Bitmap out(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out.Set(x, y, glyph.Get(x * glyph.width() / width, y * glyph.height() / height));
  }
  return out;
}

}  // namespace

bool Font::Load(const std::string& path) {
  std::vector<std::uint8_t> b;
  PsfLayout l;
  if (!ReadGzip(path, b) || !ReadLayout(b, l)) return false;
  if (glyphs_.empty()) {
    width_ = l.width;
    height_ = l.height;
  }
  const std::size_t first = glyphs_.size();
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  for (std::size_t g = 0; g < l.count; ++g) glyphs_.push_back(Resized(GlyphAt(b, l, g), width_, height_));
  // The Unicode table: for each glyph its code points, ended by FF (PSF2) or FFFF (PSF1).
  // A character already known from an earlier font keeps its glyph.
  std::size_t glyph = 0;
  for (std::size_t i = l.header + l.count * l.bytesPerGlyph; i < b.size() && glyph < l.count;) {
    if (l.psf2) {
      if (b[i] == 0xFF) {
        ++glyph;
        ++i;
      } else if (b[i] == 0xFE) {
        while (i < b.size() && b[i] != 0xFF) ++i;  // sequences are not needed
      } else {
        // A malformed entry (one byte read as U+FFFD) names no character of the font;
        // the font's own U+FFFD is three bytes long.
        const std::size_t at = i;
        const char32_t c = NextUtf8(text, i);
        if (c != kReplacementCharacter || i - at == 3) byCodePoint_.emplace(c, first + glyph);
      }
    } else {
      if (i + 1 >= b.size()) break;
      const std::uint16_t v = static_cast<std::uint16_t>(b[i] | b[i + 1] << 8);
      i += 2;
      if (v == 0xFFFF) {
        ++glyph;
      } else if (v != 0xFFFE) {
        byCodePoint_.emplace(v, first + glyph);
      }
    }
  }
  return true;
}

// At 12 x 24 the frame runs along columns 1 and 10 and rows 2 and 21.
Bitmap Font::MissingBox() const {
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

Bitmap Font::Glyph(char32_t codePoint) const {
  const auto it = byCodePoint_.find(codePoint);
  return it != byCodePoint_.end() ? glyphs_[it->second] : MissingBox();
}

}  // namespace sim
