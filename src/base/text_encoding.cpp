#include "base/text_encoding.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>

#include "base/code_tables.h"
#include "base/opos.h"
#include "base/printer_commands.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "platform/text_drawing.h"

namespace kd {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::int32_t kDefaultCodePage = 437;

// The length of the well-formed character that starts text[i], 0 when none does.
std::size_t Utf8Length(std::string_view text, std::size_t i, char32_t& character) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  if (lead < 0x80) {
    character = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  character = value;
  return length;
}

void SelectTable(std::uint8_t number, std::uint8_t& selected, std::vector<std::uint8_t>& out) {
  if (selected == number) return;
  const auto select = cmd::CodeTable(number);
  out.insert(out.end(), select.begin(), select.end());
  selected = number;
}

void EncodeInTable(const std::u32string& characters, const codepage::CodeTable& table, std::uint8_t& selected,
                   std::vector<std::uint8_t>& out) {
  SelectTable(table.number, selected, out);
  for (const char32_t c : characters) out.push_back(codepage::ByteFor(table, c).value_or(kUnprintable));
}

void EncodeUnmapped(const std::u32string& characters, std::vector<std::uint8_t>& out) {
  for (const char32_t c : characters) out.push_back(c <= 0xFF ? static_cast<std::uint8_t>(c) : kUnprintable);
}

// Unicode: the tables chosen so that the fewest ESC t n go out, found by keeping, for
// each table, the fewest switches that end with the text so far printed in that table.
constexpr std::size_t kMaxTables = 32;  // room for every table the printer has
constexpr unsigned kNever = std::numeric_limits<unsigned>::max() / 2;
using Costs = std::array<unsigned, kMaxTables>;
using Origins = std::array<std::uint8_t, kMaxTables>;                    // the table each cost came from
using Renderings = std::array<std::optional<std::uint8_t>, kMaxTables>;  // a character's byte per table

std::size_t TableCount(std::span<const codepage::CodeTable> tables) { return std::min(tables.size(), kMaxTables); }

// A character's byte in each table that has it; one that no table has is "?" in all.
Renderings RenderingsOf(std::span<const codepage::CodeTable> tables, char32_t character) {
  Renderings bytes{};
  bool anywhere = false;
  for (std::size_t t = 0; t < TableCount(tables); ++t) {
    bytes[t] = codepage::ByteFor(tables[t], character);
    anywhere = anywhere || bytes[t].has_value();
  }
  if (!anywhere) std::fill_n(bytes.begin(), TableCount(tables), kUnprintable);
  return bytes;
}

// Before the text: nothing to pay in the table in use (in any, when none is known).
Costs StartingCosts(std::span<const codepage::CodeTable> tables, std::uint8_t selected) {
  Costs cost{};
  for (std::size_t t = 0; t < TableCount(tables); ++t) {
    cost[t] = tables[t].number == selected || selected == kCodeTableUnknown ? 0 : kNever;
  }
  return cost;
}

// One character more: each table that can print it either stays (on a tie, so that a
// switch comes as late as possible) or is switched to from the cheapest table so far.
Costs NextCosts(const Costs& cost, const Renderings& bytes, std::size_t count, Origins& from) {
  const std::size_t best =
      static_cast<std::size_t>(std::min_element(cost.begin(), cost.begin() + count) - cost.begin());
  Costs next{};
  for (std::size_t t = 0; t < count; ++t) {
    const bool stay = cost[t] <= cost[best];
    next[t] = !bytes[t] ? kNever : stay ? cost[t] : cost[best] + 1;
    from[t] = static_cast<std::uint8_t>(stay ? t : best);
  }
  return next;
}

// The table the text ends in: the cheapest, the one in use on a tie, else the first.
std::size_t LastTable(const Costs& cost, std::span<const codepage::CodeTable> tables, std::uint8_t selected) {
  std::size_t last = 0;
  for (std::size_t t = 0; t < TableCount(tables); ++t) {
    if (cost[t] < cost[last] || (cost[t] == cost[last] && tables[t].number == selected)) last = t;
  }
  return last;
}

void EncodeUnicode(const std::u32string& characters, std::uint8_t& selected, std::vector<std::uint8_t>& out) {
  if (characters.empty()) return;
  const auto tables = codepage::Tables();
  std::vector<Renderings> bytes;
  std::vector<Origins> from(characters.size());
  Costs cost = StartingCosts(tables, selected);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    bytes.push_back(RenderingsOf(tables, characters[i]));
    cost = NextCosts(cost, bytes[i], TableCount(tables), from[i]);
  }
  std::vector<std::size_t> chosen(characters.size());
  std::size_t table = LastTable(cost, tables, selected);
  for (std::size_t i = characters.size(); i-- > 0;) {
    chosen[i] = table;
    table = from[i][table];
  }
  for (std::size_t i = 0; i < characters.size(); ++i) {
    SelectTable(tables[chosen[i]].number, selected, out);
    out.push_back(bytes[i][chosen[i]].value_or(kUnprintable));
  }
}

// ---------------------------------------------------------------- drawn runs
bool InAnyTable(char32_t c) {
  for (const codepage::CodeTable& table : codepage::Tables()) {
    if (codepage::ByteFor(table, c)) return true;
  }
  return false;
}

// Hebrew, Arabic (with their presentation forms) and Thai need the text engine whatever
// the tables hold: right-to-left order, joined forms, marks above and below.
bool NeedsEngine(char32_t c) {
  return (c >= 0x0590 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x0E00 && c <= 0x0E7F) ||
         (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool IsMark(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

// Which characters are drawn: those above, a mark on a drawn one, and a space between two
// drawn ones (so that a right-to-left phrase is ordered as one).
std::vector<bool> DrawnCharacters(const std::u32string& characters) {
  std::vector<bool> drawn(characters.size());
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const char32_t c = characters[i];
    drawn[i] = NeedsEngine(c) || (IsMark(c) && i > 0 && drawn[i - 1]) || (c >= 0x80 && !InAnyTable(c));
  }
  for (std::size_t i = 1; i + 1 < characters.size(); ++i) {
    if (characters[i] != U' ' || drawn[i] || !drawn[i - 1]) continue;
    std::size_t next = i;
    while (next < characters.size() && characters[next] == U' ') ++next;
    if (next < characters.size() && drawn[next]) std::fill(drawn.begin() + i, drawn.begin() + next, true);
  }
  return drawn;
}

constexpr std::uint8_t kFirstUserCode = 0x21, kLastUserCode = 0x7E;
constexpr std::uint8_t kRowBytes = 3;  // ESC & y: 24 rows in three bytes a column

std::uint8_t TakeUserCode(std::uint8_t& next) {
  if (next < kFirstUserCode || next > kLastUserCode) next = kFirstUserCode;
  return next++;
}

// One cell of a drawing as ESC & 3 c c x, then x columns of three bytes, top bit on top.
void DefineCell(const platform::DrawnText& drawn, int first, TextCell cell, std::uint8_t code,
                std::vector<std::uint8_t>& out) {
  out.insert(out.end(),
             {cmd::ESC, cmd::kDefineCharacters, kRowBytes, code, code, static_cast<std::uint8_t>(cell.width)});
  for (int x = first; x < first + cell.width; ++x) {
    for (int b = 0; b < kRowBytes; ++b) {
      std::uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int y = b * 8 + bit;
        if (y < cell.height && drawn.Dot(x, y)) byte |= static_cast<std::uint8_t>(0x80 >> bit);
      }
      out.push_back(byte);
    }
  }
}

// The columns a character takes on a receipt, as applications lay out their columns: two
// for a wide East Asian character or an emoji, none for a combining mark, else one.
int Columns(char32_t c) {
  const bool mark = IsMark(c) || (c >= 0x0591 && c <= 0x05C7) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
                    c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E);
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                    (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0x1F300 && c <= 0x1FAFF);
  return mark ? 0 : wide ? 2 : 1;
}

// The drawing fitted into exactly the run's columns, so that what follows stays in its
// column: narrowed when wider (each dot taken from the nearest one), from the left of its
// columns when narrower (a right-to-left run from their right, where it begins).
platform::DrawnText Fitted(const platform::DrawnText& drawn, int width, bool rightToLeft) {
  platform::DrawnText fitted{width, drawn.height,
                             std::vector<std::uint8_t>(static_cast<std::size_t>(width) * drawn.height, 0)};
  const int offset = drawn.width < width && rightToLeft ? width - drawn.width : 0;
  for (int y = 0; y < drawn.height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int from = drawn.width > width ? x * drawn.width / width : x - offset;
      fitted.dots[static_cast<std::size_t>(y) * width + x] = drawn.Dot(from, y) ? 1 : 0;
    }
  }
  return fitted;
}

// A drawn run: its cells defined, then printed as user-defined characters. "?" for each
// character when the system drew nothing.
std::size_t EncodeDrawn(const std::u32string& run, const TextEncoding& encoding, TextCell cell,
                        std::vector<std::uint8_t>& out) {
  const platform::DrawnText engine = platform::DrawTextRun(run, cell.height, std::string(encoding.face));
  if (engine.width <= 0) {
    out.insert(out.end(), run.size(), kUnprintable);
    return run.size();
  }
  int cells = 0;
  for (const char32_t c : run) cells += Columns(c);
  cells = std::max(cells, 1);
  const bool rightToLeft = std::any_of(run.begin(), run.end(), [](char32_t c) {
    return (c >= 0x0590 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
  });
  const platform::DrawnText drawn = Fitted(engine, cells * cell.width, rightToLeft);
  std::vector<std::uint8_t> codes;
  for (int c = 0; c < cells; ++c) {
    codes.push_back(TakeUserCode(*encoding.userCharacter));
    DefineCell(drawn, c * cell.width, cell, codes.back(), out);
  }
  out.insert(out.end(), {cmd::ESC, cmd::kUserCharacters, 1});
  out.insert(out.end(), codes.begin(), codes.end());
  out.insert(out.end(), {cmd::ESC, cmd::kUserCharacters, 0});
  return codes.size();
}

// Unicode with drawing: the runs of table characters and of drawn ones in turn.
std::size_t EncodeUnicodeDrawing(const std::u32string& characters, const TextEncoding& encoding, TextCell cell,
                                 std::vector<std::uint8_t>& out) {
  const std::vector<bool> drawn = DrawnCharacters(characters);
  std::size_t printed = 0;
  for (std::size_t i = 0; i < characters.size();) {
    std::size_t end = i;
    while (end < characters.size() && drawn[end] == drawn[i]) ++end;
    const std::u32string run = characters.substr(i, end - i);
    if (drawn[i]) {
      printed += EncodeDrawn(run, encoding, cell, out);
    } else {
      EncodeUnicode(run, encoding.selectedTable, out);
      printed += run.size();
    }
    i = end;
  }
  return printed;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string characters;
  characters.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = Utf8Length(text, i, c);
    characters.push_back(length ? c : kReplacement);
    i += length ? length : 1;
  }
  return characters;
}

std::size_t CharacterCount(std::string_view text) { return DecodeUtf8(text).size(); }

bool IsDroppedControl(char32_t c) {
  constexpr char32_t kLastControl = 0x1F, kTab = 0x09, kLineFeed = 0x0A, kReturn = 0x0D;
  return c <= kLastControl && c != kTab && c != kLineFeed && c != kReturn;
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (; i < text.size() && count > 0; --count) {
    char32_t c = 0;
    const std::size_t length = Utf8Length(text, i, c);
    i += length ? length : 1;
  }
  return i;
}

void AppendCodes(std::string_view text, std::vector<std::uint8_t>& out) { EncodeUnmapped(DecodeUtf8(text), out); }

bool IsSupportedCharacterSet(std::int32_t characterSet) {
  return characterSet == opos::kCharacterSetUnicode || codepage::TableForCodePage(characterSet) != nullptr;
}

std::uint8_t CodeTableNumber(std::int32_t characterSet) {
  const codepage::CodeTable* table = codepage::TableForCodePage(characterSet);
  return (table ? table : codepage::TableForCodePage(kDefaultCodePage))->number;
}

std::size_t EncodeText(std::string_view text, const TextEncoding& encoding, std::vector<std::uint8_t>& out,
                       TextCell cell) {
  std::u32string characters = DecodeUtf8(text);
  if (!encoding.mapCharacters) {
    EncodeUnmapped(characters, out);
    return characters.size();
  }
  if (const auto control = std::find_if(characters.begin(), characters.end(), IsDroppedControl);
      control != characters.end()) {
    TraceLog(trace::kControlCodeDropped, static_cast<unsigned>(*control));
    characters.erase(std::remove_if(characters.begin(), characters.end(), IsDroppedControl), characters.end());
  }
  if (const codepage::CodeTable* table = codepage::TableForCodePage(encoding.characterSet)) {
    EncodeInTable(characters, *table, encoding.selectedTable, out);
  } else if (encoding.userCharacter) {
    return EncodeUnicodeDrawing(characters, encoding, cell, out);
  } else {
    EncodeUnicode(characters, encoding.selectedTable, out);
  }
  return characters.size();
}

}  // namespace kd
