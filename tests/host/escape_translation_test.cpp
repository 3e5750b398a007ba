// The escape translation tables of PrintNormal and of the left-90 page, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "printer/escape_translation.h"

namespace kd {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string E = "\x1b|";  // ESC and the bar

struct Case {
  const char* what;
  std::string data;
  Bytes out;
  std::uint8_t flagsAfter = 0;
  bool smallFont = false;
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
const Bytes kNineLf(9, 0x0A);
const Bytes kCut = {0x1D, 0x56, 0x01};

TEST(NormalTranslation, TheTable) {
  const Case cases[] = {
      {"centre", E + "cATotal\n", Cat({{0x1B, 0x61, 0x01}, Text("Total\n")})},
      {"right", E + "rA", {0x1B, 0x61, 0x02}},
      {"reset with 42 characters", E + "Nx", {0x1B, 0x61, 0x00, 0x1B, 0x47, 0x00, 0x1D, 0x21, 0x00, 'x'}},
      {"reset with 56 characters", E + "N", {0x1B, 0x61, 0x00, 0x1B, 0x47, 0x00, 0x1D, 0x21, 0x01}, 0x01, true},
      {"bold", E + "bC", {0x1B, 0x47, 0x01}},
      {"double width then double underline", E + "2C" + E + "2uC",
       {0x1D, 0x21, 0x20, 0x1B, 0x21, 0xA0, 0x1B, 0x2D, 0xA2}, 0xA2},
      {"underline at the start", E + "uC", {0x1D, 0x21, 0x80}, 0x80},
      {"double height clears double width", E + "2C" + E + "3C", {0x1D, 0x21, 0x20, 0x1D, 0x21, 0x10}, 0x10},
      {"double both", E + "3C" + E + "4C", {0x1D, 0x21, 0x10, 0x1D, 0x21, 0x30}, 0x30},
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
    EXPECT_EQ(TranslateNormal(c.data, c.smallFont, flags), c.out) << c.what;
    EXPECT_EQ(flags, c.flagsAfter) << c.what;
  }
}

TEST(NormalTranslation, DataIsCopiedUnchanged) {
  std::string data;
  for (int c = 1; c < 256; ++c) {
    if (c != 0x1B) data += static_cast<char>(c);
  }
  std::uint8_t flags = 0;
  EXPECT_EQ(TranslateNormal(data, false, flags), Text(data));
}

TEST(LeftPageTranslation, LinesWidthsAndTheirEnds) {
  struct LeftCase {
    const char* what;
    std::string text;
    Bytes body;
    std::uint32_t longest;
  };
  const Bytes lineEnd = {0x1B, 0x4A, 0x19, 0x1D, 0x21, 0x00};
  const Bytes lastEnd = {0x1B, 0x4A, 0x1A, 0x1D, 0x21, 0x00};
  const LeftCase cases[] = {
      {"two lines", "0123456789\nabcd\n", Cat({Text("0123456789"), lineEnd, Text("abcd"), lineEnd}), 10},
      {"no final line feed", "0123456789", Cat({Text("0123456789"), lastEnd}), 10},
      {"double width counts twice", E + "2Cabcde", Cat({{0x1D, 0x21, 0x20, 0x1B, 0x4A, 15}, Text("abcde"), lastEnd}), 10},
      {"quadruple counts four times", E + "4Cab\nabc", Cat({{0x1D, 0x21, 0x30, 0x1B, 0x4A, 30}, Text("ab"), lineEnd, Text("abc"), lastEnd}), 8},
      {"reset selects the print mode", E + "Nab", Cat({{0x1B, 0x21, 0x00}, Text("ab"), lastEnd}), 2},
      {"cut without feed", E + "P", {0x1D, 0x56, 0x01}, 0},
      {"only feeds append nothing", E + "1lF", {}, 0},
      {"unknown code", E + "sCx", Cat({Text("x"), lastEnd}), 1},
      {"double underline through the character size", E + "2uCa", Cat({{0x1D, 0x21, 0x80, 0x1B, 0x2D, 0x82}, Text("a"), lastEnd}), 1},
  };
  for (const LeftCase& c : cases) {
    std::uint8_t flags = 0;
    const LeftPage page = TranslateLeft90(c.text, false, flags);
    EXPECT_EQ(page.body, c.body) << c.what;
    EXPECT_EQ(page.longestLine, c.longest) << c.what;
  }
}

}  // namespace
}  // namespace kd
