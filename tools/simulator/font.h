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
  // Loads a gzip-compressed PSF1 or PSF2 font with its Unicode table. A further font adds
  // the characters the ones before lack, its glyphs drawn at the first font's size (for
  // scripts that no console font has at that size). False on failure.
  bool Load(const std::string& path);
  int width() const { return width_; }
  int height() const { return height_; }
  // The glyph of a Unicode character; a character the font lacks gives a box.
  Bitmap Glyph(char32_t codePoint) const;

 private:
  Bitmap MissingBox() const;
  int width_ = 0;
  int height_ = 0;
  std::vector<Bitmap> glyphs_;
  std::map<char32_t, std::size_t> byCodePoint_;
};

}  // namespace sim
