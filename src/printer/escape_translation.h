// Translation of OPOS escape sequences (ESC '|' code) in print data into printer
// commands: the table of PrintNormal and the table of the left-90 page.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kd {

using ByteString = std::vector<std::uint8_t>;

// PrintNormal's translation. smallFont: RecLineChars is 56. styleFlags is the style byte
// the sequences build up (read and written).
ByteString TranslateNormal(std::string_view data, bool smallFont, std::uint8_t& styleFlags);

// The left-90 page: the collected text with its own table, ESC J 25 / GS ! 0 after each
// line, and the width of the longest line in width units.
struct LeftPage {
  ByteString body;
  std::uint32_t longestLine = 0;
};
LeftPage TranslateLeft90(std::string_view text, bool smallFont, std::uint8_t& styleFlags);

}  // namespace kd
