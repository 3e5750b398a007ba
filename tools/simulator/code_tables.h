// The character code tables the printer selects with ESC t n: each byte's Unicode
// character, from the generated table data in tools/codepages/code_tables.inc.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

struct CodeTable {
  int number;        // n of ESC t n
  const char* name;  // "PC437", "WPC1252", ...
  int codePage;      // the Windows code page number
  std::array<char32_t, 256> unicode;
};

// The table ESC t n selects, or nullptr for a table this printer does not have.
const CodeTable* FindCodeTable(int number);
// Table 0, PC437: the table after power-on and ESC @.
const CodeTable& DefaultCodeTable();
// One character as UTF-8.
std::string Utf8(char32_t codePoint);

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
// The character of UTF-8 text at text[i], advancing i past it. A byte that starts no
// well-formed character (a stray continuation, a truncated, overlong or surrogate form,
// anything beyond U+10FFFF) is U+FFFD and advances i by one. The tools' one decoder.
char32_t NextUtf8(std::string_view text, std::size_t& i);

}  // namespace sim
