// The escape translation tables of PrintNormal and of the sideways pages, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "byte_strings.h"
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

struct Case {
  const char* what;
  std::string data;
  Bytes out;
  std::uint8_t flagsAfter = 0;
  bool smallFont = false;
};

const Bytes kNineLf(9, 0x0A);
const Bytes kCut = {0x1D, 0x56, 0x01};
// ESC|N's plain characters: double-strike off, normal size, font A (or B), underline off.
const Bytes kPlain = {0x1B, 0x47, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x21, 0x00, 0x1B, 0x2D, 0x00};
const Bytes kPlainSmall = {0x1B, 0x47, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x21, 0x01, 0x1B, 0x2D, 0x00};

TEST(NormalTranslation, TheTable) {
  const Case cases[] = {
      {"centre", E + "cATotal\n", Cat({{0x1B, 0x61, 0x01}, Text("Total\n")})},
      {"right", E + "rA", {0x1B, 0x61, 0x02}},
      {"reset with 42 characters", E + "Nx", Cat({{0x1B, 0x61, 0x00}, kPlain, {'x'}})},
      {"reset with 56 characters selects font B", E + "N", Cat({{0x1B, 0x61, 0x00}, kPlainSmall}), 0x00, true},
      {"reset after sizes and underline", E + "4C" + E + "2uC" + E + "N",
       Cat({{0x1D, 0x21, 0x11, 0x1B, 0x2D, 0x02, 0x1B, 0x61, 0x00}, kPlain})},
      {"bold", E + "bC", {0x1B, 0x47, 0x01}},
      {"double width then thick underline, ended with the data", E + "2C" + E + "2uC",
       {0x1D, 0x21, 0x10, 0x1B, 0x2D, 0x02, 0x1B, 0x2D, 0x00}, 0x10},
      {"underline at the start", E + "uCx", {0x1B, 0x2D, 0x01, 'x', 0x1B, 0x2D, 0x00}},
      {"double height replaces double width", E + "2C" + E + "3C", {0x1D, 0x21, 0x10, 0x1D, 0x21, 0x01}, 0x01},
      {"double both", E + "3C" + E + "4C", {0x1D, 0x21, 0x01, 0x1D, 0x21, 0x11}, 0x11},
      {"feed and cut", E + "fP", Cat({kNineLf, kCut})},
      {"cut", E + "P", Cat({kNineLf, kCut})},
      {"percentage cut keeps what follows", E + "50Px", Cat({kCut, {'x'}})},
      {"factors", E + "2hC" + E + "3vC", {0x1D, 0x21, 0x10, 0x1D, 0x21, 0x12}},
      {"factor out of range is consumed", E + "9hCz", {'z'}},
      {"one line feed fewer than the digit", E + "3lF", {0x0A, 0x0A}},
      {"1lF and 0lF feed nothing", E + "1lF" + E + "0lF", {}},
      {"feed of one digit", E + "5uF", {0x1B, 0x4A, 0x05}},
      {"feed of two digits", E + "24uF", {0x1B, 0x4A, 24}},
      {"feed modulo 256", E + "300uF", {0x1B, 0x4A, 0x2C}},
      {"feed digits are not checked", E + "a5uF", {0x1B, 0x4A, static_cast<std::uint8_t>(('a' - '0') * 10 + 5)}},
      {"font size sequence prints nothing", E + "1sCx", {'x'}},
      {"unknown code loses four characters", E + "100fP", Text("0fP")},
      {"ESC|1C is unknown", E + "1Cab", Text("ab")},
      {"ESC without the bar", std::string("a\x1bXb"), Text("ab")},
      {"ESC last", std::string("a\x1b"), Text("a")},
      {"sequence cut by the end", E + "c", {}},
      {"bar last", E + "", {}},
  };
  for (const Case& c : cases) {
    std::uint8_t flags = 0;
    EXPECT_EQ(TranslateNormal(c.data, c.smallFont, flags, Pc437()), c.out) << c.what;
    EXPECT_EQ(flags, c.flagsAfter) << c.what;
  }
}

// Unmapped (MapCharacterSet 0): each character's code up to 255 is the byte.
TEST(NormalTranslation, UnmappedCharactersGoOutAsTheirCodes) {
  std::string data;
  Bytes expected;
  for (char32_t c = 1; c < 256; ++c) {
    if (c == 0x1B) continue;
    data += test::Utf8(c);
    expected.push_back(static_cast<std::uint8_t>(c));
  }
  std::uint8_t flags = 0;
  std::uint8_t table = 0;
  EXPECT_EQ(TranslateNormal(data, false, flags, TextEncoding{437, false, table}), expected);
  EXPECT_EQ(TranslateNormal("\u0100\u65E5", false, flags, TextEncoding{437, false, table}), Text("??"));
  EXPECT_EQ(table, 0) << "no table is selected for unmapped text";
}

Bytes Joined(const SidewaysPage& page) {
  Bytes all;
  for (const ByteString& line : page.lines) all.insert(all.end(), line.begin(), line.end());
  return all;
}

const Bytes kLeftEnd = {0x1B, 0x4A, 0x19, 0x1D, 0x21, 0x00};
const Bytes kLeftLastEnd = {0x1B, 0x4A, 0x1A, 0x1D, 0x21, 0x00};
const Bytes kRightEnd = {0x1B, 0x4A, 0x1E, 0x1B, 0x4A, 0x00, 0x1D, 0x21, 0x00};

TEST(SidewaysTranslation, LinesWidthsAndTheirEnds) {
  struct SidewaysCase {
    const char* what;
    std::string text;
    std::vector<Bytes> lines;
    std::uint32_t longest;
    bool right = false;
  };
  const SidewaysCase cases[] = {
      {"two lines", "0123456789\nabcd\n", {Cat({Text("0123456789"), kLeftEnd}), Cat({Text("abcd"), kLeftEnd})}, 10},
      {"no final line feed", "0123456789", {Cat({Text("0123456789"), kLeftLastEnd})}, 10},
      {"double width counts twice", E + "2Cabcde", {Cat({{0x1D, 0x21, 0x10, 0x1B, 0x4A, 15}, Text("abcde"), kLeftLastEnd})}, 10},
      {"double both counts twice", E + "4Cab\nabc",
       {Cat({{0x1D, 0x21, 0x11, 0x1B, 0x4A, 30}, Text("ab"), kLeftEnd}), Cat({Text("abc"), kLeftLastEnd})}, 4},
      {"double height is as wide as plain", E + "3Cabc", {Cat({{0x1D, 0x21, 0x01, 0x1B, 0x4A, 8}, Text("abc"), kLeftLastEnd})}, 3},
      {"width factor counts its magnification", E + "3hCab", {Cat({{0x1D, 0x21, 0x20}, Text("ab"), kLeftLastEnd})}, 6},
      {"reset gives plain characters", E + "2C" + E + "Nab", {Cat({{0x1D, 0x21, 0x10, 0x1B, 0x4A, 15}, kPlain, Text("ab"), kLeftLastEnd})}, 2},
      {"underlines, ended with the block", E + "uCa" + E + "2uCb",
       {Cat({{0x1B, 0x2D, 0x01, 'a', 0x1B, 0x2D, 0x02, 'b'}, kLeftLastEnd, {0x1B, 0x2D, 0x00}})}, 2},
      {"an underline that ESC|N ended", E + "uCa\n" + E + "Nb\n",
       {Cat({{0x1B, 0x2D, 0x01, 'a'}, kLeftEnd}), Cat({kPlain, {'b'}, kLeftEnd})}, 1},
      {"cut without feed", E + "P", {{0x1D, 0x56, 0x01}}, 0},
      {"unknown code", E + "sCx", {Cat({Text("x"), kLeftLastEnd})}, 1},
      {"right 90 gets the same table", E + "cA" + E + "bCab\nc" + E + "xyz",
       {Cat({{0x1B, 0x61, 0x01, 0x1B, 0x47, 0x01}, Text("ab"), kRightEnd}), Cat({Text("cz"), kRightEnd})}, 2, true},
      {"right 90 sizes", E + "4Cab", {Cat({{0x1D, 0x21, 0x11, 0x1B, 0x4A, 30}, Text("ab"), kRightEnd})}, 4, true},
  };
  for (const SidewaysCase& c : cases) {
    std::uint8_t flags = 0;
    const auto pages = TranslateSideways(c.text, false, c.right ? Right90Layout() : Left90Layout(), flags, Pc437());
    ASSERT_EQ(pages.size(), 1u) << c.what;
    ASSERT_EQ(pages[0].lines.size(), c.lines.size()) << c.what;
    for (std::size_t k = 0; k < c.lines.size(); ++k) EXPECT_EQ(pages[0].lines[k], c.lines[k]) << c.what << " line " << k;
    EXPECT_EQ(pages[0].longestLine, c.longest) << c.what;
    EXPECT_EQ(flags, 0) << c.what;
  }
  std::uint8_t flags = 0;
  EXPECT_TRUE(TranslateSideways(E + "1lF", false, Left90Layout(), flags, Pc437()).empty()) << "only feeds: nothing to print";
  EXPECT_TRUE(TranslateSideways("", false, Right90Layout(), flags, Pc437()).empty());
  const auto small = TranslateSideways(E + "Na", true, Left90Layout(), flags, Pc437());
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(Joined(small[0]), Cat({kPlainSmall, Text("a"), kLeftLastEnd})) << "ESC|N selects font B with 56 characters";
}

// Every line of a long block lands on a page; a page holds the lines that fit across the
// roll, and a later page starts with the justification in force.
TEST(SidewaysTranslation, LongBlocksFillSuccessivePages) {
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
  const Expect expects[] = {{Left90Layout(), {20, 20, 20}}, {Right90Layout(), {17, 17, 17, 9}}};
  for (const Expect& e : expects) {
    std::uint8_t flags = 0;
    const auto pages = TranslateSideways(block, false, e.layout, flags, Pc437());
    ASSERT_EQ(pages.size(), e.linesPerPage.size());
    std::size_t line = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      EXPECT_EQ(pages[p].lines.size(), e.linesPerPage[p]) << "page " << p;
      EXPECT_EQ(pages[p].longestLine, 7u) << "page " << p;
      const Bytes start(pages[p].lines[0].begin(), pages[p].lines[0].begin() + 3);
      EXPECT_EQ(start, (Bytes{0x1B, 0x61, 0x01})) << "centred from the first line of page " << p;
      line += e.linesPerPage[p];
    }
  }
  std::uint8_t flags = 0;
  const auto left = TranslateSideways(block, false, Left90Layout(), flags, Pc437());
  Bytes joined;
  for (std::size_t p = 0; p < left.size(); ++p) {
    Bytes page = Joined(left[p]);
    joined = Cat({joined, Bytes(page.begin() + 3, page.end())});  // without the justification
  }
  EXPECT_EQ(joined, all) << "every line, in order";

  // Double-high lines take more room across the roll: ESC J 8 and 48 dots each.
  std::string tall;
  for (int i = 0; i < 10; ++i) tall += E + "3Ctall\n";
  const auto tallPages = TranslateSideways(tall, false, Left90Layout(), flags, Pc437());
  ASSERT_EQ(tallPages.size(), 2u);
  EXPECT_EQ(tallPages[0].lines.size(), 9u) << "9 lines of 56 dots in 512";
}

}  // namespace
}  // namespace kd
