// Print text into the printer's code tables: one table, Unicode across tables, unmapped;
// text placed in XML.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/code_tables.h"
#include "base/opos.h"
#include "base/text_encoding.h"
#include "base/xml_text.h"
#include "byte_strings.h"
#include "code_tables.h"  // the simulated printer's, for its UTF-8 encoder

namespace kd {
namespace {

using test::Bytes;
using test::Cat;
using test::Text;

// ESC t n, the command that puts table n in use on the printer.
Bytes Select(std::uint8_t n) { return {0x1B, 0x74, n}; }

// selected goes in as the table in use and comes back as the one in use after the text, so
// successive calls with the same variable behave like successive prints.
Bytes Encode(const std::string& text, std::int32_t characterSet, std::uint8_t& selected, bool map = true) {
  Bytes out;
  EncodeText(text, TextEncoding{characterSet, map, selected}, out);
  return out;
}

// Table 19 has the euro at 0xD5 and ü at 0x81. The Japanese character is not in it and becomes a
// question mark, because a single character set gives no other table to switch to.
TEST(TextEncoding, OneTableSelectsItOnceAndPrintsWhatItLacksAsQuestionMarks) {
  std::uint8_t selected = 0;
  EXPECT_EQ(Encode("5,00 €ü日", 858, selected), Cat({Select(19), Text("5,00 "), {0xD5, 0x81, '?'}}));
  EXPECT_EQ(selected, 19);
  EXPECT_EQ(Encode("é", 858, selected), Bytes{0x82}) << "selected already";
  EXPECT_EQ(Encode("é", 1252, selected), Cat({Select(16), {0xE9}}));
  // This value matches no table, so the next text has to begin with a select command whatever was
  // in use before.
  selected = kCodeTableUnknown;
  EXPECT_EQ(Encode("a", 437, selected), Cat({Select(0), Text("a")})) << "after a failed send the table is sent again";
}

// A case passes only if both the bytes and the table left in use are right, since a wrong table
// would garble the next text.
struct UnicodeCase {
  const char* what;
  std::uint8_t before;
  std::string text;
  Bytes out;
  std::uint8_t after;
};

TEST(TextEncoding, UnicodeSwitchesTablesOnlyWhereTheTableInUseLacksACharacter) {
  const UnicodeCase cases[] = {
      {"euro after Latin-1: the switch comes at the euro", 0, "Café 5,00 €",
       Cat({Text("Caf"), {0x82}, Text(" 5,00 "), Select(16), {0x80}}), 16},
      {"Polish and Czech share PC852", 16, "Łódź Příliš",
       Cat({Select(18), {0x9D, 0xA2, 'd', 0xAB}, Text(" P"), {0xFD, 0xA1, 'l', 'i', 0xE7}}), 18},
      {"box drawing stays in the Cyrillic table that has it", 18, "Привет ╔═╗",
       Cat({Select(17), {0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, ' ', 0xC9, 0xCD, 0xBB}}), 17},
      {"characters in no table are one question mark each", 0, "日本 a\xF0\x9F\x98\x80", Text("?? a?"), 0},
      {"a byte that starts no character", 0,
       "a\xFF"
       "b",
       Text("a?b"), 0},
      {"unknown table: the first character picks one", kCodeTableUnknown, "ab", Cat({Select(0), Text("ab")}), 0},
      {"nothing to print selects nothing", 5, "", {}, 5},
  };
  for (const UnicodeCase& c : cases) {
    std::uint8_t selected = c.before;
    EXPECT_EQ(Encode(c.text, opos::kCharacterSetUnicode, selected), c.out) << c.what;
    EXPECT_EQ(selected, c.after) << c.what;
  }
}

// With drawing on, what no table has (and Hebrew, whatever PC862 holds) goes out as
// user-defined characters: each cell defined with ESC &, then printed between ESC % 1 and
// ESC % 0. The host's stand-in for the text engine draws a frame a character, two cells
// wide for a wide one.
TEST(TextEncoding, RunsNoTableHoldsAreDrawnAsUserDefinedCharacters) {
  struct DrawCase {
    const char* what;
    std::string text;
    TextCell cell;
    std::size_t cells;                // what the text takes on the line
    std::vector<std::uint8_t> codes;  // the user-defined characters printed
  };
  const DrawCase cases[] = {
      {"a wide character takes two cells", "a\u65E5b", kFontACell, 4, {0x21, 0x22}},
      {"Hebrew is drawn, its space inside the run", "\u05E9\u05DC \u05DD", kFontACell, 4, {0x21, 0x22, 0x23, 0x24}},
      {"font B cells", "\u65E5", kFontBCell, 2, {0x21, 0x22}},
  };
  for (const DrawCase& c : cases) {
    std::uint8_t selected = 0;
    std::uint8_t next = 0;
    Bytes out;
    const std::size_t cells =
        EncodeText(c.text, TextEncoding{opos::kCharacterSetUnicode, true, selected, &next}, out, c.cell);
    EXPECT_EQ(cells, c.cells) << c.what;
    const Bytes printed = Cat({{0x1B, 0x25, 0x01}, Bytes(c.codes.begin(), c.codes.end()), {0x1B, 0x25, 0x00}});
    EXPECT_NE(std::search(out.begin(), out.end(), printed.begin(), printed.end()), out.end()) << c.what;
    const Bytes define = {0x1B, 0x26, 0x03, 0x21, 0x21, static_cast<std::uint8_t>(c.cell.width)};
    EXPECT_NE(std::search(out.begin(), out.end(), define.begin(), define.end()), out.end()) << c.what;
    const std::size_t definition = define.size() + 3u * static_cast<std::size_t>(c.cell.width);
    EXPECT_EQ(out.size() - (cells - c.codes.size()), c.codes.size() * (definition + 1) + 6) << c.what;
  }
}

TEST(TextEncoding, UnmappedSendsEachCodeUpTo255AsItsByte) {
  std::uint8_t selected = 19;
  // Codes 0xD5 and 0x82 go out unchanged, while the euro is code 0x20AC, above 255, and becomes a
  // question mark even though table 19 has it.
  EXPECT_EQ(Encode("\u00D5\u0082a\u20AC", 858, selected, false), Bytes({0xD5, 0x82, 'a', '?'}));
  EXPECT_EQ(selected, 19) << "the table in use stays";
}

// Every table has each of its own characters at its byte, and round trips through UTF-8.
TEST(TextEncoding, EveryTableCharacterRoundTrips) {
  for (const codepage::CodeTable& table : codepage::Tables()) {
    for (unsigned byte = 0x20; byte < 256; ++byte) {
      const char32_t c = table.unicode[byte];
      if (c == 0xFFFD || c == 0x1B) continue;
      // Starting in the table's own number keeps the select command out of the output, so exactly
      // one byte is expected.
      std::uint8_t selected = table.number;
      EXPECT_EQ(Encode(sim::Utf8(c), table.codePage, selected), Bytes{static_cast<std::uint8_t>(byte)})
          << table.name << " byte " << byte;
    }
  }
}

TEST(TextEncoding, CharacterSetsServed) {
  // Each code page and the ESC t number of its table.
  const std::pair<std::int32_t, std::uint8_t> tables[] = {
      {437, 0},   {850, 2},   {860, 3},   {863, 4},   {865, 5},   {857, 13},  {737, 14},  {1252, 16}, {866, 17},
      {852, 18},  {858, 19},  {874, 21},  {775, 33},  {855, 34},  {862, 36},  {864, 37},  {1250, 45}, {1251, 46},
      {1253, 47}, {1254, 48}, {1255, 49}, {1256, 50}, {1257, 51}, {1258, 52}, {1048, 53},
  };
  for (const auto& [cs, number] : tables) {
    EXPECT_TRUE(IsSupportedCharacterSet(cs)) << cs;
    EXPECT_EQ(CodeTableNumber(cs), number) << cs;
  }
  EXPECT_EQ(codepage::Tables().size(), std::size(tables));
  EXPECT_TRUE(IsSupportedCharacterSet(997));
  for (const std::int32_t cs : {0, 255, 932, 936, 949, 950, 998, 999, 12345}) {
    EXPECT_FALSE(IsSupportedCharacterSet(cs)) << cs;
  }
  EXPECT_EQ(CodeTableNumber(997), 0);
}

// The simulator reads UTF-8 with its own decoder; it must read text as the service
// objects do, a malformed byte as one U+FFFD.
TEST(TextEncoding, TheSimulatorsDecoderReadsUtf8AsTheServiceObjectsDo) {
  const char32_t R = 0xFFFD;
  const struct {
    std::string bytes;
    std::u32string characters;
  } cases[] = {
      {"", U""},
      {"abc", U"abc"},
      {"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u00FC\u20AC\U0001F600"},
      {"\x80z", {R, 'z'}},                 // a stray continuation byte
      {"\xC3", {R}},                       // cut short at the end
      {"\xE2\x82z", {R, R, 'z'}},          // cut short by another character
      {"\xC0\xAF", {R, R}},                // overlong
      {"\xED\xA0\x80", {R, R, R}},         // a surrogate
      {"\xF4\x90\x80\x80", {R, R, R, R}},  // beyond U+10FFFF
      {"\xFF\xFE"
       "a",
       {R, R, 'a'}},  // bytes that start nothing
      {std::string("a\0b", 3), {'a', 0, 'b'}},
  };
  for (const auto& c : cases) {
    std::u32string simulated;
    for (std::size_t i = 0; i < c.bytes.size();) simulated.push_back(sim::NextUtf8(c.bytes, i));
    EXPECT_EQ(simulated, c.characters) << ::testing::PrintToString(Text(c.bytes));
    EXPECT_EQ(DecodeUtf8(c.bytes), c.characters) << ::testing::PrintToString(Text(c.bytes));
  }
}

TEST(XmlText, TheFiveMarkupCharactersBecomeEntitiesAndNothingElseChanges) {
  const struct {
    const char* text;
    const char* xml;
  } cases[] = {
      {"", ""},
      {"RS232", "RS232"},
      {"a<b>&c", "a&lt;b&gt;&amp;c"},
      {"\"quoted\" 'too'", "&quot;quoted&quot; &apos;too&apos;"},
      {"&amp;", "&amp;amp;"},
      {"5,00 \xE2\x82\xAC", "5,00 \xE2\x82\xAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlEscaped(c.text), c.xml) << c.text;
}

}  // namespace
}  // namespace kd
