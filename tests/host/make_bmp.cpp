// Writes a small test BMP: kd_make_bmp PATH WIDTH HEIGHT diagonal|solid|stripes|logo [BITS]
#include <algorithm>
#include <cstdlib>
#include <string>

#include "bmp_builder.h"

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  const std::string pattern = argv[4];
  const int bits = argc > 5 ? std::atoi(argv[5]) : 1;
  const auto ink = [&pattern, width, height](int x, int y) {
    if (pattern == "diagonal") return x == y;
    // Integer division makes 4-by-4 squares that alternate like a chessboard: (0,0) gives 0 and is
    // inked, (4,0) gives 1 and is not, (4,4) gives 2 and is.
    if (pattern == "stripes") return (x / 4 + y / 4) % 2 == 0;
    if (pattern == "logo") {  // a framed disc
      const int cx = width / 2, cy = height / 2, r = std::min(width, height) / 3;
      const bool frame = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
      const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
      return frame || disc;
    }
    // "solid" lands here, and so does any unknown pattern name: a misspelt one inks every pixel
    // instead of failing.
    return true;
  };
  kd::test::WriteFile(argv[1], kd::test::MakeBmp(width, height, bits, ink));
  return 0;
}
