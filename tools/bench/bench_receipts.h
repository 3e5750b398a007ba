// The bench's five receipts, each described by the paper it is to give (lines and their
// justification, size and double-strike; a sideways block; bar codes; a kept picture
// printed again and again). From that one description come both the calls the POS
// application makes and the careful count: the bytes a careful ESC/POS driver sends for
// the same paper when the claim has set the printer up (left, line spacing 24, plain
// characters), sending each setting once where it changes and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct PaperLine {
  std::uint8_t justification = 0;  // ESC a n
  std::uint8_t size = 0;           // GS ! n
  bool bold = false;               // ESC G 1
  std::string text;
};

// The careful writer's state: what the printer holds.
struct CarefulState {
  std::uint8_t justification = 0, size = 0;
  bool bold = false;
};

// Bytes for a line: the settings that change, the text, LF.
inline std::size_t CarefulLine(const PaperLine& line, CarefulState& state) {
  std::size_t bytes = 0;
  if (line.justification != state.justification) bytes += 3;
  if (line.size != state.size) bytes += 3;
  if (line.bold != state.bold) bytes += 3;
  state = CarefulState{line.justification, line.size, line.bold};
  return bytes + line.text.size() + 1;
}

// PrintNormal data for a line: its escapes, the text, LF (each call starts plain and left).
inline std::string PrintData(const PaperLine& line) {
  const std::string e = "\x1b|";
  std::string data;
  if (line.justification == 1) data += e + "cA";
  if (line.justification == 2) data += e + "rA";
  if (line.bold) data += e + "bC";
  if (line.size == 0x10) data += e + "2C";
  if (line.size == 0x01) data += e + "3C";
  if (line.size == 0x11) data += e + "4C";
  return data + line.text + "\n";
}

// A page-mode page of lines turned left: page mode, the area, the direction, each line
// with its feed (ESC J n), the print of the page.
inline std::size_t CarefulSidewaysPage(const std::vector<std::string>& lines) {
  std::size_t bytes = 2 + 10 + 3 + 1;  // ESC L, ESC W, ESC T, FF
  for (const std::string& line : lines) bytes += line.size() + 3;
  return bytes;
}

// CODE128 in set B: height, module width, text below, centred, GS k 73 n {B data.
inline std::size_t CarefulCode128(const std::string& data) { return 3 + 3 + 3 + 3 + 4 + 2 + data.size(); }

// A QR code (model 2, module size, error correction, store, print); centred already.
inline std::size_t CarefulQr(const std::string& data) { return 9 + 8 + 8 + (8 + data.size()) + 8; }

// A picture defined once (GS * x y and its data) and printed count times with GS /,
// centred.
inline std::size_t CarefulHeldPicture(std::uint32_t widthDots, std::uint32_t heightDots, std::size_t count,
                                      bool download) {
  const std::size_t define = 4 + static_cast<std::size_t>((widthDots + 7) / 8) * ((heightDots + 7) / 8) * 8;
  return 3 + (download ? define : 0) + 3 * count;
}

// A 1-bit BMP of width by height pixels, bottom-up, with a pattern of dots that the seed
// shifts.
inline std::vector<std::uint8_t> LogoBmp(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  const std::uint32_t row = (width + 31) / 32 * 4;
  const std::uint32_t pixels = 62, size = pixels + row * height;
  std::vector<std::uint8_t> bmp(size, 0);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, size);
  put32(10, pixels);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bmp[26] = 1;            // planes
  bmp[28] = 1;            // bits per pixel
  put32(46, 2);           // colours
  put32(54, 0x00000000);  // index 0 black
  put32(58, 0x00FFFFFF);  // index 1 white
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool ink = ((x + seed) / 8 + y / 8) % 2 == 0 || y == 0 || y == height - 1;
      if (!ink) bmp[pixels + (height - 1 - y) * row + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return bmp;
}

}  // namespace bench
