// The escape translation tables of PrintNormal and of the sideways pages, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "byte_strings.h"
#include "code_tables.h"  // the simulated printer's, for its UTF-8 encoder
#include "base/opos.h"
#include "printer/escape_translation.h"

namespace kd {
namespace {

using test::Cat;
using test::Text;

using Bytes = std::vector<std::uint8_t>;

const std::string E = "\x1b|";  // ESC and the bar

// PC437 already selected: ASCII text goes out as it is.
TextEncoding Pc437() {
  static std::uint8_t selected = 0;
  selected = 0;
  return TextEncoding{437, true, selected};
}

// One row of the table: the data, the exact bytes expected, and what flags must hold afterwards.
// Only the doubling escapes leave something there: ESC|2C leaves 0x10, ESC|3C 0x01 and ESC|4C
// 0x11, while the factor escapes (2hC, 3vC) change the size on the printer but leave flags at 0.
struct Case {
  const char* what;
  std::string data;
  Bytes out;
  std::uint8_t flagsAfter = 0;
  bool smallFont = false;
};

// ESC|N's plain characters: double-strike off, normal size, font A (or B), underline off.
const Bytes kPlain = {0x1B, 0x47, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x21, 0x00, 0x1B, 0x2D, 0x00};
// Differs from kPlain only in its ninth byte, the parameter of ESC !, where 0x01 selects font B.
const Bytes kPlainSmall = {0x1B, 0x47, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x21, 0x01, 0x1B, 0x2D, 0x00};

// The rows fix two different rules for the end of the data. Bold, underline, reverse video and a
// typeface other than the configured one are switched off by bytes appended to the output, unless
// ESC|N or the off form has ended them already. Justification and size get no such ending, so a
// row that ends enlarged simply stops after its last byte.
TEST(NormalTranslation, TheTable) {
  // In the GS ! byte the high four bits hold the width factor less one and the low four the height
  // factor less one: 2hC then 3vC gives 0x10, then 0x12. Feeds carry one count byte, so long ones
  // are split: 300 lines are 255 + 45 (0xFF, 0x2D) and 1000 dots are 3 x 255 + 235 (0xEB last). A
  // percentage below 100 turns a cut into a partial one: fP gives 0x41, 90fP gives 0x42.
  const Case cases[] = {
      // justification
      {"centre", E + "cATotal\n", Cat({{0x1B, 0x61, 0x01}, Text("Total\n")})},
      {"right", E + "rA", {0x1B, 0x61, 0x02}},
      {"left", E + "lA", {0x1B, 0x61, 0x00}},
      // back to normal
      {"reset with 42 characters", E + "Nx", Cat({{0x1B, 0x61, 0x00}, kPlain, {'x'}})},
      {"reset with 56 characters selects font B", E + "N", Cat({{0x1B, 0x61, 0x00}, kPlainSmall}), 0x00, true},
      {"reset after sizes and underline", E + "4C" + E + "2uC" + E + "N",
       Cat({{0x1D, 0x21, 0x11, 0x1B, 0x2D, 0x02, 0x1B, 0x61, 0x00}, kPlain})},
      {"reset ends reverse video", E + "rvC" + E + "N",
       Cat({{0x1D, 0x42, 0x01, 0x1B, 0x61, 0x00}, kPlain, {0x1D, 0x42, 0x00}})},
      // styles on and off
      {"bold, ended with the data", E + "bCx", {0x1B, 0x47, 0x01, 'x', 0x1B, 0x47, 0x00}},
      {"bold off", E + "bCa" + E + "!bCb", {0x1B, 0x47, 0x01, 'a', 0x1B, 0x47, 0x00, 'b'}},
      {"underline, ended with the data", E + "uCx", {0x1B, 0x2D, 0x01, 'x', 0x1B, 0x2D, 0x00}},
      {"underline off", E + "uCa" + E + "!uCb", {0x1B, 0x2D, 0x01, 'a', 0x1B, 0x2D, 0x00, 'b'}},
      {"underline thickness", E + "2uCa" + E + "0uCb", {0x1B, 0x2D, 0x02, 'a', 0x1B, 0x2D, 0x00, 'b'}},
      {"underline thicker than the printer's is its thickest",
       E + "5uC" + E + "!uC",
       {0x1B, 0x2D, 0x02, 0x1B, 0x2D, 0x00}},
      {"reverse video, ended with the data", E + "rvCx", {0x1D, 0x42, 0x01, 'x', 0x1D, 0x42, 0x00}},
      {"reverse video off", E + "rvCa" + E + "!rvCb", {0x1D, 0x42, 0x01, 'a', 0x1D, 0x42, 0x00, 'b'}},
      // sizes
      {"double width then thick underline",
       E + "2C" + E + "2uC",
       {0x1D, 0x21, 0x10, 0x1B, 0x2D, 0x02, 0x1B, 0x2D, 0x00},
       0x10},
      {"double height replaces double width", E + "2C" + E + "3C", {0x1D, 0x21, 0x10, 0x1D, 0x21, 0x01}, 0x01},
      {"double both", E + "3C" + E + "4C", {0x1D, 0x21, 0x01, 0x1D, 0x21, 0x11}, 0x11},
      {"normal size", E + "2Ca" + E + "1Cb", {0x1D, 0x21, 0x10, 'a', 0x1D, 0x21, 0x00, 'b'}},
      {"factors", E + "2hC" + E + "3vC", {0x1D, 0x21, 0x10, 0x1D, 0x21, 0x12}},
      {"factor out of range vanishes", E + "9hCz", {'z'}},
      // typefaces: the configured one, font A, font B
      {"typeface 1 is font A", E + "1fTx", {0x1B, 0x4D, 0x00, 'x'}},
      {"typeface 2 is font B, ended with the data", E + "2fTx", {0x1B, 0x4D, 0x01, 'x', 0x1B, 0x4D, 0x00}},
      {"typeface 0 is the configured font", E + "0fT", {0x1B, 0x4D, 0x01}, 0, true},
      {"no third typeface", E + "3fTx", {'x'}},
      // cuts: 100 percent or none given is a full cut
      {"cut", E + "P", {0x1D, 0x56, 0x00}},
      {"full cut", E + "100Px", {0x1D, 0x56, 0x00, 'x'}},
      {"partial cut", E + "50Px", {0x1D, 0x56, 0x01, 'x'}},
      {"feed and cut", E + "fP", {0x1D, 0x56, 0x41, 0x00}},
      {"feed and full cut", E + "100fP", {0x1D, 0x56, 0x41, 0x00}},
      {"feed and partial cut", E + "90fP", {0x1D, 0x56, 0x42, 0x00}},
      {"stamp: no stamp, feed and cut", E + "75sP", {0x1D, 0x56, 0x42, 0x00}},
      {"no percentage over 100", E + "101Px", {'x'}},
      // feeds
      {"one line when no count is given", E + "lF", {0x1B, 0x64, 0x01}},
      {"line feeds", E + "2lF" + E + "10lF", {0x1B, 0x64, 0x02, 0x1B, 0x64, 0x0A}},
      {"no lines", E + "0lF", {}},
      {"lines in steps of 255", E + "300lF", {0x1B, 0x64, 0xFF, 0x1B, 0x64, 0x2D}},
      {"feed of dots", E + "5uF", {0x1B, 0x4A, 0x05}},
      {"dots in steps of 255", E + "1000uF", {0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0xEB}},
      {"a unit feed needs its count", E + "uFx", {'x'}},
      {"reverse feed", E + "2rF" + E + "rF", {0x1B, 0x65, 0x02, 0x1B, 0x65, 0x01}},
      {"a count beyond any feed vanishes", E + "99999999lFx", {'x'}},
      // what the printer cannot do vanishes whole
      {"italic", E + "iCa" + E + "!iCb", Text("ab")},
      {"colour", E + "1rCa" + E + "rCb" + E + "!rCc", Text("abc")},
      {"shading", E + "25sCa" + E + "sCb", Text("ab")},
      {"stamp", E + "sLx", Text("x")},
      {"unknown letters", E + "tbCa" + E + "120stCb", Text("ab")},
      {"unknown kind", E + "123456Xa", Text("a")},
      {"letters out of order", E + "a5uFx", Text("x")},
      {"off form of what has none", E + "!2CxN", Text("xN")},
      // pictures and logos come from what the object keeps, not from the translation
      {"bitmap and logos", E + "1B" + E + "tL" + E + "bLx", Text("x")},
      // escapes that are not sequences
      {"ESC without the bar", std::string("a\x1bXb"), Text("ab")},
      {"ESC last", std::string("a\x1b"), Text("a")},
      {"sequence cut by the end", E + "c", {}},
      {"bar last", E + "", {}},
      {"sequence stopped by a character that cannot be in it", E + "ab cd", Text(" cd")},
      // mixed in text
      {"mixed", "Item" + E + "bC 1" + E + "!bC" + E + "2C 2" + E + "1C" + E + "rA 3\n" + E + "100fP",
       Cat({Text("Item"),
            {0x1B, 0x47, 0x01},
            Text(" 1"),
            {0x1B, 0x47, 0x00, 0x1D, 0x21, 0x10},
            Text(" 2"),
            {0x1D, 0x21, 0x00, 0x1B, 0x61, 0x02},
            Text(" 3\n"),
            {0x1D, 0x56, 0x41, 0x00}})},
  };
  for (const Case& c : cases) {
    // Starts from 0 for each row, because the translation writes to flags and the check below must
    // see this row's effect alone.
    std::uint8_t flags = 0;
    EXPECT_EQ(TranslateNormal(c.data, c.smallFont, flags, Pc437()), c.out) << c.what;
    EXPECT_EQ(flags, c.flagsAfter) << c.what;
  }
}

// ESC|#uF counts in MapMode units, rounded to the nearest dot.
TEST(NormalTranslation, UnitFeedsFollowTheMapMode) {
  // With 203 dots to the inch, metric units are hundredths of a millimetre, twips 1440 to the inch
  // and English units 1000 to the inch. So 170 twips are 170 x 203 / 1440 = 23.97 and 118 English
  // units are 23.95, both rounded up to 24. Every result stays below 256, so one ESC J with one
  // count byte is enough.
  struct Units {
    std::int32_t mapMode;
    std::string count;
    std::uint8_t dots;
  };
  const Units cases[] = {
      {opos::kMapDots, "30", 30},     {opos::kMapMetric, "100", 8}, {opos::kMapMetric, "300", 24},
      {opos::kMapTwips, "1440", 203}, {opos::kMapTwips, "170", 24}, {opos::kMapEnglish, "1000", 203},
      {opos::kMapEnglish, "118", 24},
  };
  for (const Units& c : cases) {
    std::uint8_t flags = 0;
    EXPECT_EQ(TranslateNormal(E + c.count + "uF", TranslationSettings{false, c.mapMode}, flags, Pc437()),
              (Bytes{0x1B, 0x4A, c.dots}))
        << c.mapMode << " " << c.count;
  }
}

TEST(NormalTranslation, ValidationKnowsWhatThePrinterDoes) {
  // Validation accepts ESC|1B, ESC|tL and ESC|bL although the translation by itself gives no bytes
  // for them. In the row with 3E the count covers the three bytes after the E, so the ESC among
  // them does not start a sequence; a count of 0 is accepted as well.
  const std::string supported[] = {
      "plain text\n", E + "P",   E + "50fP", E + "sP",   E + "3lF",
      E + "30uF",     E + "1rF", E + "1fT",  E + "bC",   E + "!bC",
      E + "2uC",      E + "!uC", E + "rvC",  E + "!rvC", E + "1C",
      E + "4C",       E + "8hC", E + "2vC",  E + "cA",   E + "lA",
      E + "N",        E + "1B",  E + "tL",   E + "bL",   "a" + E + "bCb" + E + "NC",
      E + "3E\x1bXy", E + "0E",
  };
  // substr(2) drops the ESC and the bar from the failure message. It throws on a string shorter
  // than two characters, so each row has to be at least that long.
  for (const std::string& data : supported) EXPECT_TRUE(EscapesSupported(data)) << data.substr(2);
  // These are refused for what the printer lacks (italic, colour, shading, stamp), for a number
  // out of range (101P, 9hC where 8hC passes, 5C, 3fT), for a missing count (E, uF) or for a
  // broken form. One refused sequence is enough to refuse the whole string, as the last row shows
  // with a good ESC|bC before the italic.
  const std::string refused[] = {
      E + "iC",
      E + "E",
      E + "1rC",
      E + "25sC",
      E + "sL",
      E + "101P",
      E + "9hC",
      E + "5C",
      E + "uF",
      E + "3fT",
      E + "123456X",
      E + "tbC",
      E + "c",
      std::string("\x1bX"),
      "ok" + E + "bC" + E + "iC",
  };
  for (const std::string& data : refused) EXPECT_FALSE(EscapesSupported(data)) << data;
}

// Unmapped (MapCharacterSet 0): each character's code up to 255 is the byte.
TEST(NormalTranslation, UnmappedCharactersGoOutAsTheirCodes) {
  // The text goes in as UTF-8 and comes out as one byte a character, so from 0x80 up two bytes of
  // input become one of output. Control codes such as 0x0A and 0x1D are included and must pass
  // unchanged.
  std::string data;
  Bytes expected;
  for (char32_t c = 1; c < 256; ++c) {
    // ESC is left out because it opens an escape and would take the following character with it,
    // as the table's row "ESC without the bar" shows.
    if (c == 0x1B) continue;
    data += sim::Utf8(c);
    expected.push_back(static_cast<std::uint8_t>(c));
  }
  std::uint8_t flags = 0;
  std::uint8_t table = 0;
  EXPECT_EQ(TranslateNormal(data, false, flags, TextEncoding{437, false, table}), expected);
  // A character above 255 has no byte of its own and becomes one question mark, however many bytes
  // its UTF-8 form has: here two and three bytes give two marks.
  EXPECT_EQ(TranslateNormal("\u0100\u65E5", false, flags, TextEncoding{437, false, table}), Text("??"));
  EXPECT_EQ(table, 0) << "no table is selected for unmapped text";
}

// The lines carry their own feeds and size resets, so putting them end to end gives the page's
// full byte sequence with nothing to add between them.
Bytes Joined(const SidewaysPage& page) {
  Bytes all;
  for (const ByteString& line : page.lines) all.insert(all.end(), line.begin(), line.end());
  return all;
}

// Every line end feeds the line (0x19 is 25 dots) and then sets the size back to normal, so that
// an enlarged line does not enlarge the next.
const Bytes kLeftEnd = {0x1B, 0x4A, 0x19, 0x1D, 0x21, 0x00};
// A plain last line without a line feed of its own is fed 26 dots instead of 25.
const Bytes kLeftLastEnd = {0x1B, 0x4A, 0x1A, 0x1D, 0x21, 0x00};
// Turned right, a plain line is fed 30 dots, with or without a final line feed, and a second ESC J
// of 0 dots follows.
const Bytes kRightEnd = {0x1B, 0x4A, 0x1E, 0x1B, 0x4A, 0x00, 0x1D, 0x21, 0x00};
// The ends of lines taller than the usual feed: ESC J feeds the line's own height.
Bytes LeftEnd(std::uint8_t dots) { return {0x1B, 0x4A, dots, 0x1D, 0x21, 0x00}; }
Bytes RightEnd(std::uint8_t dots) { return {0x1B, 0x4A, dots, 0x1B, 0x4A, 0x00, 0x1D, 0x21, 0x00}; }

// Sizes and styles follow different rules in a sideways block. A size lasts to the end of its
// line, where the line end resets it. Bold, underline and typeface run on over the line ends and
// are switched off once, after the last line, unless ESC|N ended them before.
TEST(SidewaysTranslation, LinesWidthsAndTheirEnds) {
  struct SidewaysCase {
    const char* what;
    std::string text;
    std::vector<Bytes> lines;
    std::uint32_t longest;  // dots
    bool right = false;
  };
  // A font A character is 12 dots wide and 24 high, a font B one 9 wide, each multiplied by its
  // factors. In "double both is twice as wide" the first line is 2 x 24 = 48 dots and the second 3
  // x 12 = 36, so the longest is 48, and the first is fed 2 x 24 = 48. Height factors do not
  // change the width. A line feed inside the bytes counted by ESC|2E does not break the line, and
  // those bytes add no width.
  const SidewaysCase cases[] = {
      {"two lines", "0123456789\nabcd\n", {Cat({Text("0123456789"), kLeftEnd}), Cat({Text("abcd"), kLeftEnd})}, 120},
      {"no final line feed", "0123456789", {Cat({Text("0123456789"), kLeftLastEnd})}, 120},
      {"a size change keeps the rest of the line on it",
       "ab" + E + "2Ccde",
       {Cat({Text("ab"), {0x1D, 0x21, 0x10}, Text("cde"), kLeftLastEnd})},
       2 * 12 + 3 * 24},
      {"double both is twice as wide",
       E + "4Cab\nabc",
       {Cat({{0x1D, 0x21, 0x11}, Text("ab"), LeftEnd(48)}), Cat({Text("abc"), kLeftLastEnd})},
       48},
      {"double height is as wide as plain", E + "3Cabc", {Cat({{0x1D, 0x21, 0x01}, Text("abc"), LeftEnd(48)})}, 36},
      {"triple height is fed by its height",
       E + "3vCab\nc",
       {Cat({{0x1D, 0x21, 0x02}, Text("ab"), LeftEnd(72)}), Cat({Text("c"), kLeftLastEnd})},
       24},
      {"width factor counts its magnification", E + "3hCab", {Cat({{0x1D, 0x21, 0x20}, Text("ab"), kLeftLastEnd})}, 72},
      {"font B is narrower",
       E + "2fTabcd",
       {Cat({{0x1B, 0x4D, 0x01}, Text("abcd"), kLeftLastEnd, {0x1B, 0x4D, 0x00}})},
       36},
      {"reset gives plain characters",
       E + "2C" + E + "Nab",
       {Cat({{0x1D, 0x21, 0x10, 0x1B, 0x61, 0x00}, kPlain, Text("ab"), kLeftLastEnd})},
       24},
      {"underlines, ended with the block",
       E + "uCa" + E + "2uCb",
       {Cat({{0x1B, 0x2D, 0x01, 'a', 0x1B, 0x2D, 0x02, 'b'}, kLeftLastEnd, {0x1B, 0x2D, 0x00}})},
       24},
      {"an underline that ESC|N ended",
       E + "uCa\n" + E + "Nb\n",
       {Cat({{0x1B, 0x2D, 0x01, 'a'}, kLeftEnd}), Cat({{0x1B, 0x61, 0x00}, kPlain, {'b'}, kLeftEnd})},
       12},
      {"feeds and cuts as in normal print",
       "a" + E + "2lFb" + E + "100fP",
       {Cat({{'a', 0x1B, 0x64, 0x02, 'b', 0x1D, 0x56, 0x41, 0x00}, kLeftLastEnd})},
       24},
      {"what the printer cannot do vanishes",
       E + "iC" + E + "25sCx" + E + "!rvC",
       {Cat({{'x', 0x1D, 0x42, 0x00}, kLeftLastEnd})},
       12},
      {"right 90 gets the same table",
       E + "cA" + E + "bCab\nc" + E + "xyz",
       {Cat({{0x1B, 0x61, 0x01, 0x1B, 0x47, 0x01}, Text("ab"), kRightEnd}),
        Cat({Text("c"), kRightEnd, {0x1B, 0x47, 0x00}})},
       24,
       true},
      {"right 90 sizes", E + "4Cab", {Cat({{0x1D, 0x21, 0x11}, Text("ab"), RightEnd(48)})}, 48, true},
      {"control codes take no room",
       "a\x1d\x01"
       "b",
       {Cat({Text("ab"), kLeftLastEnd})},
       24},
      {"an application's bytes stay on their line",
       E + "2E\x1b\nab",
       {Cat({{0x1B, 0x0A}, Text("ab"), kLeftLastEnd})},
       24},
  };
  for (const SidewaysCase& c : cases) {
    std::uint8_t flags = 0;
    const auto pages = TranslateSideways(c.text, false, c.right ? Right90Layout() : Left90Layout(), flags, Pc437());
    // The checks below index the page and its lines, so a wrong count has to stop the test here.
    ASSERT_EQ(pages.size(), 1u) << c.what;
    ASSERT_EQ(pages[0].lines.size(), c.lines.size()) << c.what;
    for (std::size_t k = 0; k < c.lines.size(); ++k)
      EXPECT_EQ(pages[0].lines[k], c.lines[k]) << c.what << " line " << k;
    EXPECT_EQ(pages[0].longestDots, c.longest) << c.what;
    // Unlike normal print, a sideways block leaves flags at 0 even after ESC|4C, since its last
    // line end has already reset the size.
    EXPECT_EQ(flags, 0) << c.what;
  }
  std::uint8_t flags = 0;
  // A block whose escapes all come to nothing gives no page at all, not a page with an empty line.
  EXPECT_TRUE(TranslateSideways(E + "0lF" + E + "iC", false, Left90Layout(), flags, Pc437()).empty())
      << "nothing to print";
  EXPECT_TRUE(TranslateSideways("", false, Right90Layout(), flags, Pc437()).empty());
  const auto small = TranslateSideways(E + "Na", true, Left90Layout(), flags, Pc437());
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(Joined(small[0]), Cat({{0x1B, 0x61, 0x00}, kPlainSmall, Text("a"), kLeftLastEnd}))
      << "ESC|N selects font B with 56 characters";
  EXPECT_EQ(small[0].longestDots, 9u);
}

// Every line of a long block lands on a page; a page holds the lines that fit across the
// roll, and a later page starts with the justification in force.
TEST(SidewaysTranslation, LongBlocksFillSuccessivePages) {
  // The centring is given once, at the very start of the block. It is kept out of the expected
  // bytes in all, because each page repeats it and the comparison further down strips it.
  std::string block = E + "cA";
  Bytes all;
  for (int i = 0; i < 60; ++i) {
    const std::string line = "line " + std::to_string(i);
    block += line + "\n";
    all = Cat({all, Text(line), kLeftEnd});
  }
  struct Expect {
    const SidewaysLayout& layout;
    std::vector<std::size_t> linesPerPage;
  };
  // Plain lines take 25 dots (left) or 30 (right) of the 512.
  const Expect expects[] = {{Left90Layout(), {20, 20, 20}}, {Right90Layout(), {17, 17, 17, 9}}};
  for (const Expect& e : expects) {
    std::uint8_t flags = 0;
    const auto pages = TranslateSideways(block, false, e.layout, flags, Pc437());
    ASSERT_EQ(pages.size(), e.linesPerPage.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
      EXPECT_EQ(pages[p].lines.size(), e.linesPerPage[p]) << "page " << p;
      EXPECT_EQ(pages[p].longestDots, 84u) << "page " << p;
      const Bytes start(pages[p].lines[0].begin(), pages[p].lines[0].begin() + 3);
      EXPECT_EQ(start, (Bytes{0x1B, 0x61, 0x01})) << "centred from the first line of page " << p;
    }
  }
  std::uint8_t flags = 0;
  const auto left = TranslateSideways(block, false, Left90Layout(), flags, Pc437());
  Bytes joined;
  for (std::size_t p = 0; p < left.size(); ++p) {
    Bytes page = Joined(left[p]);
    // Each page opens with the three bytes of ESC a 1. The first has them from the block itself
    // and the later ones from the translation.
    joined = Cat({joined, Bytes(page.begin() + 3, page.end())});  // without the justification
  }
  EXPECT_EQ(joined, all) << "every line, in order";

  // Taller lines take the room of their tallest characters: 48 dots double high, 96 at
  // four times; a feed inside a line adds its dots.
  struct Tall {
    std::string line;
    std::size_t firstPage;
  };
  // At 48 dots a line an eleventh would need 528, and at 96 a sixth would need 576, both over 512.
  // In the second row a single plain character stands before the tall ones, and the tall ones
  // still set the height of the whole line.
  const Tall talls[] = {
      {E + "3Ctall\n", 10},              // 10 x 48 = 480
      {"a" + E + "4vCtall\n", 5},        // 5 x 96 = 480
      {"a" + E + "40uFb\n", 7},          // 24 + 40 + 25 = 89 a line
      {E + "2C" + E + "3Cmixed\n", 10},  // the last size counts
  };
  for (const Tall& t : talls) {
    std::string text;
    // Twelve lines are more than any row fits on a page, so a second page must follow and the
    // count on the first is set by the room, not by the end of the text.
    for (int i = 0; i < 12; ++i) text += t.line;
    const auto pages = TranslateSideways(text, false, Left90Layout(), flags, Pc437());
    ASSERT_GE(pages.size(), 2u) << t.line;
    EXPECT_EQ(pages[0].lines.size(), t.firstPage) << t.line;
  }
}

}  // namespace
}  // namespace kd
