// The character code tables the printer selects with ESC t n, and what each holds:
// generated from Python's codecs into tools/codepages/code_tables.inc (gen_codepages.py there).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kd::codepage {

struct CodeTable {
  std::uint8_t number;    // n of ESC t n
  const char* name;       // "PC437", "WPC1252", ...
  std::int32_t codePage;  // the code page number, as CharacterSet names it
  char32_t unicode[256];  // the character of each byte; U+FFFD where the page has none
};

// Every table the printer has, in the order of their ESC t numbers.
std::span<const CodeTable> Tables();
// The table of a code page number (437, 850, ... 1252), or nullptr.
const CodeTable* TableForCodePage(std::int32_t codePage);
// The byte that stands for a character in a table, if the table has it.
std::optional<std::uint8_t> ByteFor(const CodeTable& table, char32_t character);

}  // namespace kd::codepage
