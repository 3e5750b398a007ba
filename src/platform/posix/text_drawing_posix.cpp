// The POSIX side has no text engine of the system's: each character is drawn as a frame
// as wide as a character takes (two cells for wide East Asian characters and emoji, none
// for a combining mark), enough for the layout to be checked.
#include "platform/text_drawing.h"

namespace kd::platform {

namespace {

bool IsCombining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0591 && c <= 0x05C7) || (c >= 0x064B && c <= 0x065F) || c == 0x0E31 ||
         (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E);
}

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0x1F300 && c <= 0x1FAFF);
}

}  // namespace

DrawnText DrawTextRun(std::u32string_view text, int height, const std::string&) {
  const int cell = height / 2;
  int width = 0;
  for (const char32_t c : text) width += IsCombining(c) ? 0 : IsWide(c) ? 2 * cell : cell;
  DrawnText drawn{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)};
  const auto set = [&](int x, int y) { drawn.dots[static_cast<std::size_t>(y) * width + x] = 1; };
  int left = 0;
  for (const char32_t c : text) {
    const int w = IsCombining(c) ? 0 : IsWide(c) ? 2 * cell : cell;
    if (w == 0 || c == U' ') {
      left += w;
      continue;
    }
    for (int x = left + 1; x < left + w - 1; ++x) set(x, 2), set(x, height - 3);
    for (int y = 2; y < height - 2; ++y) set(left + 1, y), set(left + w - 2, y);
    left += w;
  }
  return drawn;
}

}  // namespace kd::platform
