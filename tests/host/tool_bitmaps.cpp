/*
 * Runs the bitmap script and reads back what it wrote: the manifest becomes a list of file pairs,
 * a P4 picture one bool per dot, and a BMP its raw bytes. The list is made at the first call and
 * kept, while the readers open their file at each call. A file that cannot be opened gives an
 * empty result.
 */
#include "tool_bitmaps.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "test_support.h"

namespace kd::test {

namespace {

// The next number of a PBM header, past white space and comments.
int HeaderNumber(std::istream& in) {
  for (;;) {
    const int c = in.peek();
    if (c == '#') {
      std::string comment;
      std::getline(in, comment);
    } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      in.get();
    } else {
      break;
    }
  }
  int value = 0;
  in >> value;
  return value;
}

}  // namespace

const std::vector<ToolBitmap>& ToolBitmaps() {
  static const std::vector<ToolBitmap> files = [] {
    std::vector<ToolBitmap> list;
    const std::string folder = DriveC() + "/../tool-bmps";
    const std::string command = "/usr/bin/python3 '" KD_TOOL_BMPS "' '" + folder + "'";
    // A failed script leaves the list empty for the rest of the process, as the static is set only
    // once.
    if (std::system(command.c_str()) != 0) return list;
    std::ifstream manifest(folder + "/manifest.txt");
    std::string bmp, pbm;
    while (manifest >> bmp >> pbm) list.push_back({bmp, pbm == "refused" ? std::string() : pbm});
    return list;
  }();
  return files;
}

Pbm ReadPbm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Pbm pbm;
  std::string magic(2, '\0');
  in.read(magic.data(), 2);
  if (magic != "P4") return pbm;
  pbm.width = HeaderNumber(in);
  pbm.height = HeaderNumber(in);
  // Skipping more would lose pixels, since the data may itself begin with a byte equal to white
  // space or #.
  in.get();  // the one white-space byte before the data
  // Rows are padded to whole bytes, so a width of 9 takes 2.
  const std::size_t rowBytes = (static_cast<std::size_t>(pbm.width) + 7) / 8;
  std::vector<char> data(rowBytes * static_cast<std::size_t>(pbm.height));
  if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) return Pbm{};
  for (int y = 0; y < pbm.height; ++y) {
    for (int x = 0; x < pbm.width; ++x) {
      const auto byte =
          static_cast<unsigned char>(data[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) / 8]);
      // The leftmost dot is the top bit: x = 10 reads byte 1 of its row, shifted right by 5.
      pbm.dots.push_back(((byte >> (7 - x % 8)) & 1) != 0);
    }
  }
  return pbm;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kd::test
