#include "base/code_tables.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace kd::codepage {

namespace {

#define KD_CODE_TABLE(number, name, page, ...) CodeTable{number, name, page, {__VA_ARGS__}},
constexpr CodeTable kTables[] = {
#include "code_tables.inc"  // tools/codepages: the one generated copy, shared with the simulator
};
#undef KD_CODE_TABLE

constexpr char32_t kUndefined = 0xFFFD;

// Each table's characters sorted, with their bytes: the way back from a character.
using Reverse = std::vector<std::pair<char32_t, std::uint8_t>>;

std::vector<Reverse> BuildReverse() {
  std::vector<Reverse> all;
  for (const CodeTable& table : kTables) {
    Reverse reverse;
    for (unsigned byte = 0; byte < 256; ++byte) {
      const char32_t character = table.unicode[byte];
      if (character != kUndefined) reverse.emplace_back(character, static_cast<std::uint8_t>(byte));
    }
    std::sort(reverse.begin(), reverse.end());
    all.push_back(std::move(reverse));
  }
  return all;
}

const std::vector<Reverse>& ReverseTables() {
  static const std::vector<Reverse> reverse = BuildReverse();  // built once, never changed
  return reverse;
}

}  // namespace

std::span<const CodeTable> Tables() { return kTables; }

const CodeTable* TableForCodePage(std::int32_t codePage) {
  for (const CodeTable& table : kTables) {
    if (table.codePage == codePage) return &table;
  }
  return nullptr;
}

std::optional<std::uint8_t> ByteFor(const CodeTable& table, char32_t character) {
  if (character < 0x80) return static_cast<std::uint8_t>(character);  // ASCII is the same in every table
  const Reverse& reverse = ReverseTables()[static_cast<std::size_t>(&table - kTables)];
  const auto it = std::lower_bound(reverse.begin(), reverse.end(), std::make_pair(character, std::uint8_t{0}));
  if (it == reverse.end() || it->first != character) return std::nullopt;
  return it->second;
}

}  // namespace kd::codepage
