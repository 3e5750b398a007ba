// Small BMP files made by the tests themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kd::test {

// A bottom-up BMP of width x height pixels. With bitsPerPixel 1, ink(x, y) (y from the
// top) chooses a 0 bit, which prints as a dot; with 24 the pixel is black or white.
// trailing adds bytes after the pixel data.
std::vector<std::uint8_t> MakeBmp(int width, int height, int bitsPerPixel, const std::function<bool(int, int)>& ink,
                                  std::size_t trailing = 0);

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace kd::test
