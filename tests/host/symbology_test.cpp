// The symbology rules behind PrintBarCode: what each code carries and in what form the
// printer gets it. QR versions are checked against ZXing's own encoder.
#include <gtest/gtest.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <string>

#include "base/opos.h"
#include "byte_strings.h"
#include "printer/symbology.h"

namespace kd {
namespace {

using test::Bytes;
using test::Cat;
using test::Text;

TEST(Symbology, LinearCodesTakeOnlyWhatTheirSymbologyCarries) {
  struct Case {
    std::int32_t symbology;
    std::string data;
    int system;  // 0: refused
    // Width of the whole symbol in narrow modules, start, stop and guard bars included. UPC-A has
    // 3 + 42 + 5 + 42 + 3 = 95.
    std::uint32_t modules;
  };
  // A check digit may be left out but must be right when given: 01234567890 yields 5, so the form
  // ending in 905 passes and 904 is refused. Code 39 takes 16 modules a character with start and
  // stop counted, so KD-R310 is 9 * 16. Interleaved 2 of 5 takes 9 a digit plus 4 to start and 5
  // to stop: 8 * 9 + 9 = 81. Codabar has 12 or 14 a character, less the gap after the last. In
  // Code 128 the 24 is the check character (11) and the stop (13). Data may be 255 bytes long, not
  // 256.
  const Case cases[] = {
      {opos::kBarCodeUpcA, "01234567890", 65, 95},
      {opos::kBarCodeUpcA, "012345678905", 65, 95},
      {opos::kBarCodeUpcA, "012345678904", 0, 0},  // wrong check digit
      {opos::kBarCodeUpcA, "12345", 0, 0},
      {opos::kBarCodeUpcA, "0123456789O", 0, 0},
      {opos::kBarCodeUpcE, "0123456", 66, 51},
      {opos::kBarCodeUpcE, "01234565", 66, 51},
      {opos::kBarCodeUpcE, "123456", 66, 51},
      {opos::kBarCodeUpcE, "01234564", 0, 0},
      {opos::kBarCodeUpcE, "2123456", 0, 0},  // number system 0 or 1 only
      {opos::kBarCodeEan8, "1234567", 68, 67},
      {opos::kBarCodeEan8, "12345670", 68, 67},
      {opos::kBarCodeEan8, "12345671", 0, 0},
      {opos::kBarCodeEan13, "490272000507", 67, 95},
      {opos::kBarCodeEan13, "4902720005074", 67, 95},
      {opos::kBarCodeEan13, "4902720005075", 0, 0},
      {opos::kBarCodeEan13, "ABCDEFGHIJKLM", 0, 0},
      {opos::kBarCodeCode39, "KD-R310", 69, 9 * 16},
      {opos::kBarCodeCode39, "abc-12", 0, 0},
      {opos::kBarCodeCode39, "A*B", 0, 0},
      {opos::kBarCodeItf, "12345678", 70, 81},
      {opos::kBarCodeItf, "1234567", 0, 0},
      {opos::kBarCodeItf, "12A4", 0, 0},
      {opos::kBarCodeCodabar, "A40156B", 71, 5 * 12 + 2 * 14 - 1},
      {opos::kBarCodeCodabar, "A12:3D", 71, 3 * 12 + 3 * 14 - 1},
      {opos::kBarCodeCodabar, "40156", 0, 0},  // start and stop characters A to D
      {opos::kBarCodeCodabar, "A40E56B", 0, 0},
      {opos::kBarCodeCode93, "CODE93", 72, 9 * 10 + 1},
      {opos::kBarCodeCode93, "Code 93", 72, 9 * 14 + 1},  // lower case takes a shift each
      {opos::kBarCodeCode93, "\xe9", 0, 0},
      {opos::kBarCodeCode128, "ABC", 73, 11 * 4 + 24},
      {opos::kBarCodeCode128, "\xe9", 0, 0},
      {opos::kBarCodeGs1_128, "0109501101530003", 73, 11 * 10 + 24},
      {opos::kBarCodeGs1_128, "01{", 0, 0},
      {opos::kBarCodeCode128Parsed, "{C123", 0, 0},
      {opos::kBarCodeCode128Parsed, "{C1234", 73, 11 * 3 + 24},
      {105, "1234", 0, 0},  // discrete 2 of 5: no command for it
      {opos::kBarCodePdf417, "1234", 0, 0},
      {999, "1234", 0, 0},
      {opos::kBarCodeEan13, "", 0, 0},
      {opos::kBarCodeCode39, std::string(256, 'A'), 0, 0},
      {opos::kBarCodeCode39, std::string(255, 'A'), 69, 257 * 16},
  };
  for (const Case& c : cases) {
    const auto symbol = EncodeLinear(c.symbology, c.data);
    const std::string what = std::to_string(c.symbology) + " " + c.data;
    // A refusal is an empty optional, so there is no payload or width to compare.
    if (c.system == 0) {
      EXPECT_FALSE(symbol) << what;
      continue;
    }
    ASSERT_TRUE(symbol) << what;
    EXPECT_EQ(symbol->system, c.system) << what;
    EXPECT_EQ(symbol->modules, c.modules) << what;
    // System 73 is left out because its payload gains set selectors; the Code 128 and GS1-128
    // tests below check those bytes.
    if (c.system != 73) { EXPECT_EQ(symbol->payload, Text(c.data)) << what << ": sent as given"; }
  }
}

TEST(Symbology, EanCheckDigits) {
  // The weights 3, 1, 3... run from the right, so 7, 11 and 12 digits follow the same rule. For
  // 1234567: 21 + 6 + 15 + 4 + 9 + 2 + 3 = 60, already a multiple of ten, hence '0'.
  const std::pair<const char*, char> cases[] = {
      {"490272000507", '4'}, {"01234567890", '5'}, {"1234567", '0'}, {"9638507", '4'}, {"000000000000", '0'}};
  for (const auto& [digits, check] : cases) EXPECT_EQ(EanCheckDigit(digits), check) << digits;
}

// Set B, set C for digit runs that come out shorter, set A for control characters; a
// literal '{' twice; set C digits as byte values.
TEST(Symbology, Code128ChoosesItsSets) {
  // The start character and each change of set cost one symbol. "1234" is three symbols in set C
  // and five in B, so C wins; "ABC12" is six in B and six with a change to C, so it stays in B. An
  // odd run such as "12345" gives its first digit to set B and pairs the rest. Set C values can be
  // zero bytes, as in "X000000Y", so payloads are compared as Bytes.
  const std::pair<std::string, Bytes> cases[] = {
      {"ABC", Text("{BABC")},
      {"12", {'{', 'C', 12}},
      {"1234", {'{', 'C', 12, 34}},
      {"123", Text("{B123")},
      {"ABC12", Text("{BABC12")},  // as many symbols either way: set B
      {"AB1234", {'{', 'B', 'A', 'B', '{', 'C', 12, 34}},
      {"1234AB", {'{', 'C', 12, 34, '{', 'B', 'A', 'B'}},
      {"12345", {'{', 'B', '1', '{', 'C', 23, 45}},
      {"X000000Y", {'{', 'B', 'X', '{', 'C', 0, 0, 0, '{', 'B', 'Y'}},
      {"a{b", Text("{Ba{{b")},
      {"\tA", {'{', 'A', '\t', 'A'}},
      {"a\tb", {'{', 'B', 'a', '{', 'A', '\t', '{', 'B', 'b'}},
  };
  for (const auto& [data, payload] : cases) {
    const auto encoded = Code128Plain(data);
    ASSERT_TRUE(encoded) << data;
    EXPECT_EQ(*encoded, payload) << data;
  }
  EXPECT_FALSE(Code128Plain(""));
  EXPECT_FALSE(Code128Plain("\x80"));
  // The selector "{B" takes two bytes: 253 letters make 255 and fit, 254 make 256 and do not.
  EXPECT_FALSE(Code128Plain(std::string(254, 'A'))) << "with its set selector over 255 bytes";
  EXPECT_TRUE(Code128Plain(std::string(253, 'A')));
}

TEST(Symbology, Code128ParsedKeepsTheApplicationsSets) {
  // Here the data carries its own selectors: "{A", "{B" and "{C" choose a set, "{S" shifts one
  // character, "{1" is FNC1 and "{{" a brace. Data without a selector starts in set B. In set C
  // each digit pair becomes one byte, so an odd digit or a letter is refused, and so is a shift. A
  // selector with nothing after it is refused too. The first literal is split because "\x01AB"
  // would read as one long hex escape.
  const std::pair<std::string, std::optional<Bytes>> cases[] = {
      {"{A\x01"
       "AB{C1234{Bab",
       Bytes{'{', 'A', 0x01, 'A', 'B', '{', 'C', 12, 34, '{', 'B', 'a', 'b'}},
      {"{C0099", Bytes{'{', 'C', 0, 99}},
      {"{B1234", Text("{B1234")},
      {"{C{112{B{{x", Bytes{'{', 'C', '{', '1', 12, '{', 'B', '{', '{', 'x'}},
      {"{Aab", std::nullopt},   // lower case has no place in set A
      {"{B{Sx", std::nullopt},  // shifted into set A: no lower case there
      {"{B{S\x01", Bytes{'{', 'B', '{', 'S', 0x01}},
      {"{C123", std::nullopt},
      {"{C12a4", std::nullopt},
      {"{C{S12", std::nullopt},
      {"{B", std::nullopt},
      {"{Bab{", std::nullopt},
      {"{Bab{X", std::nullopt},
      {"plain", Text("{Bplain")},
  };
  // Comparing optionals checks refusals and payloads in one go: nullopt equals only nullopt.
  for (const auto& [data, payload] : cases) EXPECT_EQ(Code128Parsed(data), payload) << data;
}

TEST(Symbology, Gs1_128BeginsWithFnc1) {
  // FNC1 ("{1") follows the first set selector, which is what tells GS1-128 from plain Code 128. A
  // group separator (0x1D) in the data is sent as a further FNC1, and after it the set may change,
  // here to C for 3712. Other control characters are refused.
  const std::pair<std::string, std::optional<Bytes>> cases[] = {
      {"0109501101530003", Bytes{'{', 'C', '{', '1', 1, 9, 50, 11, 1, 53, 0, 3}},
      {"10ABC\x1d"
       "3712",
       Bytes{'{', 'B', '{', '1', '1', '0', 'A', 'B', 'C', '{', '1', '{', 'C', 37, 12}},
      {"", std::nullopt},
      {"10\x01", std::nullopt},
  };
  for (const auto& [data, payload] : cases) EXPECT_EQ(Gs1_128(data), payload) << data;
}

TEST(Symbology, ModuleWidthFitsTheWidthAskedFor) {
  struct Case {
    std::int32_t symbology;
    std::uint32_t modules;
    std::int32_t width;
    std::uint8_t module;
  };
  // UPC-A and Code 39 go by the width alone: up to 200 gives 2, up to 400 gives 3, above that 4.
  // Code 128 and ITF use width / modules rounded down and held between 1 and 6: 299 / 100 gives 2,
  // 5000 / 100 is held at 6, and 10 / 475 is raised to 1.
  const Case cases[] = {
      {opos::kBarCodeUpcA, 95, 200, 2},     {opos::kBarCodeUpcA, 95, 201, 3},     {opos::kBarCodeUpcA, 95, 400, 3},
      {opos::kBarCodeUpcA, 95, 401, 4},     {opos::kBarCodeCode39, 500, -5, 2},  // the long-standing three steps
      {opos::kBarCodeCode128, 100, 300, 3}, {opos::kBarCodeCode128, 100, 299, 2}, {opos::kBarCodeCode128, 100, 5000, 6},
      {opos::kBarCodeCode128, 475, 512, 1}, {opos::kBarCodeCode128, 475, 10, 1},  {opos::kBarCodeItf, 81, 486, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinearModuleWidth(c.symbology, c.modules, c.width), c.module) << c.symbology << " " << c.width;
  }
}

// With no margin and a requested size of 1 by 1, the matrix comes out at one cell per module. A QR
// symbol is 4 * version + 17 modules wide, so 21 gives version 1 and 177 gives 40.
int ZxingQrVersion(const std::string& data, int eccLevel) {
  const ZXing::BitMatrix m =
      ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setEccLevel(eccLevel).setMargin(0).encode(data, 1, 1);
  return (m.width() - 17) / 4;
}

// Level M unless only L holds the data; the smallest version that holds it, as ZXing's
// encoder finds it (its levels 3 and 0 are M and L).
TEST(Symbology, QrVersionsAndLevelsAgreeWithZxing) {
  const std::string alnum = "HTTPS://EXAMPLE.COM/R/";
  // Lengths sit on the edges of what a version holds: 14 bytes fill version 1 at level M and 15
  // need version 2. In version 40, M ends at 2331 bytes or 5596 digits and L at 2953 bytes or 7089
  // digits.
  std::vector<std::string> data = {"1",
                                   "12345678901234",
                                   "123456789012345678901234567890123456789012",
                                   "HELLO WORLD",
                                   "hello",
                                   std::string(14, 'x'),
                                   std::string(15, 'x'),
                                   std::string(300, 'u'),
                                   std::string(2331, 'b'),
                                   std::string(2332, 'b'),
                                   std::string(2953, 'b'),
                                   std::string(5596, '7'),
                                   std::string(7089, '7'),
                                   alnum + std::string(200, 'Z')};
  // Sixteen more lengths, 20 to 1475, to reach versions between those edges.
  for (int n = 20; n < 1500; n += 97) data.push_back(std::string(static_cast<std::size_t>(n), 'q'));
  for (const std::string& d : data) {
    const auto plan = PlanQr(d);
    ASSERT_TRUE(plan) << d.size();
    // Only these three lengths are too long for M. In the plan 49 stands for M and 48 for L,
    // matched below with ZXing's 3 and 0.
    const int level = d.size() == 2332 || d.size() == 2953 || d.size() == 7089 ? 48 : 49;
    EXPECT_EQ(plan->level, level) << d.size();
    EXPECT_EQ(plan->version, ZxingQrVersion(d, level == 49 ? 3 : 0)) << d.substr(0, 20) << " of " << d.size();
  }
  // One byte and one digit more than version 40 holds at level L.
  EXPECT_FALSE(PlanQr(std::string(2954, 'b')));
  EXPECT_FALSE(PlanQr(std::string(7090, '7')));
  EXPECT_FALSE(PlanQr(""));
}

TEST(Symbology, QrModuleSizeIsTheLargestThatFits) {
  struct Case {
    int version;
    std::int32_t width;
    std::uint8_t size;
  };
  // The size is width / (4 * version + 17) rounded down and held between 1 and 16. Version 1 has
  // 21 modules: 336 / 21 = 16, 335 gives 15 and 1000 is held at 16. A width too small, or
  // negative, still gives 1.
  const Case cases[] = {{1, 1000, 16}, {1, 336, 16}, {1, 335, 15}, {1, 42, 2}, {1, 41, 1},
                        {3, 290, 10},  {40, 512, 2}, {40, 353, 1}, {2, -5, 1}};
  for (const Case& c : cases) EXPECT_EQ(QrModuleSize(c.version, c.width), c.size) << c.version << " " << c.width;
}

TEST(Symbology, Pdf417PlansItsParametersAndCapacity) {
  struct Case {
    std::string data;
    std::int32_t width, height;
    std::optional<Pdf417Plan> plan;
  };
  // A symbol with c data columns is 17c + 69 modules wide. One column is 86 modules: 430 dots at 5
  // dots a module, but 516 at 6, more than the roll. At 3 dots five columns take 462 and six would
  // take 513; at 2 dots eleven take exactly 512. The later rows bracket the capacity for letters,
  // digits and bytes above ASCII.
  const Case cases[] = {
      {"PDF417", 300, 80, Pdf417Plan{2, 4, 1}},
      {"PDF417", 512, 80, Pdf417Plan{3, 2, 1}},
      // The widest module at which the symbol fits the 512-dot roll: one data column at 5.
      {"PDF417", 5000, 5000, Pdf417Plan{5, 8, 1}},
      // 1000 letters need more than 90 rows at 3 dots (5 columns), fit at 2 (11 columns).
      {std::string(1000, 'A'), 411, 80, Pdf417Plan{2, 4, 1}},
      {"PDF417", -1, 0, Pdf417Plan{2, 2, 1}},
      {std::string(1540, 'A'), 300, 80, Pdf417Plan{2, 4, 1}},
      {std::string(1560, 'A'), 300, 80, std::nullopt},
      {std::string(2200, '9'), 300, 80, Pdf417Plan{2, 4, 1}},
      {std::string(2300, '9'), 300, 80, std::nullopt},
      {std::string(1000, '\xe9'), 300, 80, std::nullopt},
      {std::string(700, '\xe9'), 300, 80, Pdf417Plan{2, 4, 1}},
      {"", 300, 80, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto plan = PlanPdf417(c.data, c.width, c.height);
    // Both sides must agree on refusal first; where both are empty there are no fields to compare.
    ASSERT_EQ(plan.has_value(), c.plan.has_value()) << c.data.size() << " bytes";
    if (!plan) continue;
    EXPECT_EQ(plan->moduleWidth, c.plan->moduleWidth) << c.width;
    EXPECT_EQ(plan->rowHeight, c.plan->rowHeight) << c.height;
    EXPECT_EQ(plan->errorRatio, c.plan->errorRatio);
  }
  // The last term is the data itself. Capital letters go two to a codeword. 44 digits pack into 15
  // codewords. Twelve digits as text need one switch to the digit table, and 13 values make 7
  // codewords. Six bytes pack into 5.
  const std::pair<std::string, std::uint32_t> codewords[] = {
      {"ABCD", 1 + 1 + 2},
      {"AbCd", 1 + 1 + 5},  // a change of case costs a codeword at most
      {std::string(44, '1'), 1 + 1 + 15},
      {std::string(12, '1'), 1 + 1 + 7},  // too short for numeric compaction: text
      {std::string(6, '\x01'), 1 + 1 + 5},
  };
  for (const auto& [data, count] : codewords) EXPECT_EQ(Pdf417DataCodewords(data), count) << data;
}

}  // namespace
}  // namespace kd
