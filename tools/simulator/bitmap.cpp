/*
 * Combines and transforms dot pictures, and stores them as 8-bit gray PNG files. Draw and GrowTo
 * change the picture they are called on, while the rotations, Inverted and Scaled leave it alone
 * and return a new one. Those that build a new picture start from blank dots and copy only the
 * black ones. Draw and WritePng lean on the bounds checks in Set and Get: a dot set outside is
 * dropped, and one read outside is white.
 */
#include "bitmap.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace sim {

void Bitmap::Draw(const Bitmap& other, int x, int y) {
  for (int j = 0; j < other.height(); ++j) {
    for (int i = 0; i < other.width(); ++i) {
      // White dots of the other picture are skipped, so they never erase what is already here.
      // Parts beyond the edges are cut off, so a caller that needs more rows calls GrowTo first.
      if (other.Get(i, j)) Set(x + i, y + j);
    }
  }
}

void Bitmap::GrowTo(int height) {
  if (height <= height_) return;
  // Dots are stored row by row, so appending zeros adds blank rows at the bottom without moving
  // the old ones; this holds only because the width stays the same.
  dots_.resize(static_cast<std::size_t>(width_) * height, 0);
  height_ = height;
}

Bitmap Bitmap::Rotated90Clockwise() const {
  Bitmap out(height_, width_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // The top row becomes the right column: in a picture 3 wide and 2 high, (0, 0) goes to (1,
      // 0).
      if (Get(x, y)) out.Set(height_ - 1 - y, x);
    }
  }
  return out;
}

Bitmap Bitmap::Rotated90CounterClockwise() const {
  Bitmap out(height_, width_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (Get(x, y)) out.Set(y, width_ - 1 - x);
    }
  }
  return out;
}

Bitmap Bitmap::Rotated180() const {
  Bitmap out(width_, height_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (Get(x, y)) out.Set(width_ - 1 - x, height_ - 1 - y);
    }
  }
  return out;
}

Bitmap Bitmap::Inverted() const {
  Bitmap out = *this;
  for (std::uint8_t& dot : out.dots_) dot = !dot;
  return out;
}

Bitmap Bitmap::Scaled(int sx, int sy) const {
  if (sx == 1 && sy == 1) return *this;
  Bitmap out(width_ * sx, height_ * sy);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // With sx 3 and sy 2, dot (2, 1) fills columns 6-8 of rows 2-3.
      if (Get(x, y)) out.FillRect(x * sx, y * sy, sx, sy);
    }
  }
  return out;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

bool WritePng(const Bitmap& picture, const std::string& path, int margin) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // libpng reports an error by jumping back here, so every failure in the calls below ends in this
  // cleanup; the file closes through its own deleter.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const int width = picture.width() + 2 * margin;
  const int height = picture.height() + 2 * margin;
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    // In the margin the shifted coordinates fall outside the picture, where Get is false, so it
    // comes out white (255).
    for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = picture.Get(x - margin, y - margin) ? 0 : 255;
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

Bitmap ReadPng(const std::string& path, int margin) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  const int w = static_cast<int>(image.width) - 2 * margin;
  const int h = static_cast<int>(image.height) - 2 * margin;
  // The margin must be the one used in writing; an image no larger than its two margins holds no
  // picture.
  if (w <= 0 || h <= 0) return {};
  Bitmap out(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (pixels[static_cast<std::size_t>(y + margin) * image.width + static_cast<std::size_t>(x + margin)] < 128)
        out.Set(x, y);
    }
  }
  return out;
}

}  // namespace sim
