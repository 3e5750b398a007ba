// A 1-bit picture of dots for the simulated printer: true is a printed (black) dot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height) : width_(width), height_(height), dots_(static_cast<std::size_t>(width) * height, 0) {}

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  bool Get(int x, int y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && dots_[static_cast<std::size_t>(y) * width_ + x];
  }
  void Set(int x, int y, bool dot = true) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) dots_[static_cast<std::size_t>(y) * width_ + x] = dot;
  }
  void FillRect(int x, int y, int w, int h) {
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) Set(i, j);
    }
  }
  // Ors another picture in with its top left corner at (x, y).
  void Draw(const Bitmap& other, int x, int y);
  void GrowTo(int height);
  Bitmap Rotated90Clockwise() const;
  Bitmap Rotated90CounterClockwise() const;
  Bitmap Rotated180() const;
  // White for black and black for white.
  Bitmap Inverted() const;
  // Each dot becomes sx by sy dots.
  Bitmap Scaled(int sx, int sy) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> dots_;
};

// Writes the picture as a PNG (libpng), black dots on white paper with a margin.
bool WritePng(const Bitmap& picture, const std::string& path, int margin);
// Reads a PNG written by WritePng back into dots (any dark pixel is a dot), without the
// margin. Empty on failure.
Bitmap ReadPng(const std::string& path, int margin);

}  // namespace sim
