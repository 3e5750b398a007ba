// The BMP files of tests/host/tools/tool_bmps.py and the tools' own renderings of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kd::test {

struct ToolBitmap {
  std::string bmp;
  std::string pbm;  // empty: a file that must be refused as not supported
};

// Runs the script once per process (into the process's test folder) and lists its files.
const std::vector<ToolBitmap>& ToolBitmaps();

// A binary PBM (P4): true is black.
struct Pbm {
  int width = 0;
  int height = 0;
  std::vector<bool> dots;
  bool Get(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && dots[static_cast<std::size_t>(y) * width + x];
  }
};
Pbm ReadPbm(const std::string& path);

std::vector<std::uint8_t> ReadBytes(const std::string& path);

}  // namespace kd::test
