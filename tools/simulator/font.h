// Bitmap fonts for the simulated printer, from the console fonts Debian ships (PSF).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bitmap.h"

namespace sim {

class Font {
 public:
  // Loads a gzip-compressed PSF1 or PSF2 font with its Unicode table. False on failure.
  bool Load(const std::string& path);
  int width() const { return width_; }
  int height() const { return height_; }
  // The glyph of a byte of code table 0 (PC437); a byte the font lacks gives a box.
  Bitmap Glyph(std::uint8_t code) const;

 private:
  Bitmap GlyphAt(std::size_t index) const;
  int width_ = 0;
  int height_ = 0;
  std::size_t bytesPerGlyph_ = 0;
  std::vector<std::uint8_t> glyphs_;
  std::map<std::uint32_t, std::size_t> byCodePoint_;
};

}  // namespace sim
