#include "code_tables.h"

#include <algorithm>

namespace sim {

namespace {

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

const CodeTable& DefaultCodeTable() { return kTables[0]; }

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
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
