// The escape sequences of PrintNormal data that print what the printer object keeps:
// ESC|nB a bitmap kept by SetBitmap under number n, ESC|tL and ESC|bL the top and
// bottom logo kept by SetLogo. The data is cut at them before the escape translation.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kd {

struct PrintPiece {
  enum class Kind { Text, Bitmap, TopLogo, BottomLogo };
  Kind kind = Kind::Text;
  std::string_view text;    // Text: the data between the sequences
  std::int32_t bitmap = 0;  // Bitmap: its number as written (one or two digits)
};

// The data in order as text pieces and the sequences between them. Data without such a
// sequence gives one text piece (none when it is empty).
std::vector<PrintPiece> SplitStoredSequences(std::string_view data);

}  // namespace kd
