// Text drawn by the system's own text engine, for characters the printer has no table
// for: shaped and put in visual order (right-to-left scripts included) as the system
// does it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kd::platform {

// A run of text as dots: width x height, rows from the top, one byte (0 or 1) a dot.
struct DrawnText {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> dots;
  bool Dot(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && dots[static_cast<std::size_t>(y) * width + x] != 0;
  }
};

// Draws text (characters in logical order) height dots high in the face named, or when
// face is empty in one the installed fonts have for the text's script. A character that
// no font has is drawn as "?". Empty (width 0) when nothing could be drawn.
DrawnText DrawTextRun(std::u32string_view text, int height, const std::string& face);

}  // namespace kd::platform
