/*
 * Keeps the code tables as one constant array, finds them by number, and converts between code
 * points and UTF-8. Lookups hand out pointers and references into that static array, so they stay
 * valid for the whole run and callers must not free them. Utf8 and NextUtf8 are independent of the
 * tables.
 */
#include "code_tables.h"

#include <algorithm>

namespace sim {

namespace {

// Each entry of the included list becomes one CodeTable initializer, its trailing arguments
// filling the unicode array.
#define KD_CODE_TABLE(number, name, codePage, ...) CodeTable{number, name, codePage, {__VA_ARGS__}},
const CodeTable kTables[] = {
#include "code_tables.inc"
};
#undef KD_CODE_TABLE

}  // namespace

const CodeTable* FindCodeTable(int number) {
  const auto it =
      std::find_if(std::begin(kTables), std::end(kTables), [number](const CodeTable& t) { return t.number == number; });
  return it == std::end(kTables) ? nullptr : &*it;
}

// Goes by position, not number, so the default must stay first in the included list.
const CodeTable& DefaultCodeTable() { return kTables[0]; }

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three-byte example: U+20AC gives E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace sim

namespace sim {

char32_t NextUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // Needs i < text.size(). Only the lead byte is consumed here; the rest is skipped once the whole
  // sequence has passed, so after a bad one decoding resumes at the very next byte.
  const unsigned lead = byte(i++);
  if (lead < 0x80) return lead;
  std::size_t extra = 0;
  char32_t value = 0, least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, least = 0x10000;
  } else {
    return kReplacementCharacter;
  }
  if (i + extra > text.size()) return kReplacementCharacter;
  for (std::size_t k = 0; k < extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return kReplacementCharacter;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // The least value for the length catches overlong forms: C0 80 decodes to 0, below 0x80.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacementCharacter;
  i += extra;
  return value;
}

}  // namespace sim
