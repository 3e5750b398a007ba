// Any print data cut at the sequences of kept pictures and logos: the text pieces lie
// inside the data, in order and without overlap, and every bitmap number has at most
// two digits.
#include <cstdint>
#include <string_view>

#include "printer/stored_sequences.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const char* next = text.data();
  for (const kd::PrintPiece& piece : kd::SplitStoredSequences(text)) {
    if (piece.kind == kd::PrintPiece::Kind::Bitmap && (piece.bitmap < 0 || piece.bitmap > 99)) __builtin_trap();
    if (piece.kind != kd::PrintPiece::Kind::Text) continue;
    if (piece.text.empty() || piece.text.data() < next || piece.text.data() + piece.text.size() > text.data() + size) {
      __builtin_trap();
    }
    next = piece.text.data() + piece.text.size();
  }
  return 0;
}
