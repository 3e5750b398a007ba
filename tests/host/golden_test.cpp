// Golden receipts: each is printed through the printer object onto the simulated
// printer, every call must answer success, and the bytes on the line, the decoded log
// and the rendered picture must equal the reviewed files in tests/golden. After a
// deliberate change, run the tests with KD_UPDATE_GOLDEN=1 to write the new files there,
// look at the pictures, and commit them (a case with a failed call writes nothing).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

#include "base/opos.h"
#include "bitmap.h"
#include "bmp_builder.h"
#include "port/port_io.h"
#include "port/shared_port.h"
#include "printer/pos_printer.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const std::string E = "\x1b|";

// The printer as a golden case drives it: each call's result is checked, so that a call
// that fails fails the case instead of leaving a shorter receipt behind.
class Printing {
 public:
  explicit Printing(CPOSPrinter& printer) : p_(printer) {}
  void PrintNormal(std::int32_t station, const std::string& text) {
    Check("PrintNormal", p_.PrintNormal(station, text));
  }
  void RotatePrint(std::int32_t station, std::int32_t rotation) {
    Check("RotatePrint", p_.RotatePrint(station, rotation));
  }
  void PrintBitmap(std::int32_t station, const std::string& file, std::int32_t width, std::int32_t alignment) {
    Check("PrintBitmap", p_.PrintBitmap(station, file, width, alignment));
  }
  void SetBitmap(std::int32_t number, std::int32_t station, const std::string& file, std::int32_t width,
                 std::int32_t alignment) {
    Check("SetBitmap", p_.SetBitmap(number, station, file, width, alignment));
  }
  void PrintBarCode(std::int32_t station, const std::string& data, std::int32_t symbology, std::int32_t height,
                    std::int32_t width, std::int32_t alignment, std::int32_t textPosition) {
    Check("PrintBarCode", p_.PrintBarCode(station, data, symbology, height, width, alignment, textPosition));
  }
  void SetPropertyNumber(std::int32_t index, std::int32_t value) {
    Check("SetPropertyNumber(" + std::to_string(index) + ")", p_.SetPropertyNumber(index, value));
  }
  void SetPropertyString(std::int32_t index, const std::string& value) {
    Check("SetPropertyString(" + std::to_string(index) + ")", p_.SetPropertyString(index, value));
  }
  void PageModePrint(std::int32_t control) { Check("PageModePrint", p_.PageModePrint(control)); }
  void DrawRuledLine(const std::string& positions, std::int32_t direction, std::int32_t width, std::int32_t style) {
    Check("DrawRuledLine", p_.DrawRuledLine(2, positions, direction, width, style, opos::kColorPrimary));
  }
  // Bytes straight to the port, for what no method sends.
  void Raw(const Bytes& bytes) {
    // Uses the port the printer object itself is on, so raw bytes fall in order between those of
    // the methods. They are numbered and checked like any other call.
    Check("a raw send",
          SendToPort(SharedPort::Named(p_.PortName), bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  }

 private:
  // Counts every call, also those that succeed, so the number in a message is the call's place in
  // the case. ADD_FAILURE does not stop anything: the rest of the receipt is still printed, and
  // the caller has to ask HasFailure. GoldenBroken matches this message's wording.
  void Check(const std::string& call, std::int32_t result) {
    ++calls_;
    if (result != opos::kSuccess) ADD_FAILURE() << "call " << calls_ << ", " << call << ", answered " << result;
  }
  // Only a reference, so the printer has to outlive this object.
  CPOSPrinter& p_;
  int calls_ = 0;
};

// The name serves as output directory, simulator job, golden file name and test name, so it must
// be unique and may hold only letters, digits and hyphens. It is a bare pointer and its text must
// live as long as the case.
struct GoldenCase {
  const char* name;
  std::function<void(Printing&)> print;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace. Without
// it a failing case would be shown as raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// A page in page mode in one print direction, sent as raw commands.
void Page(Printing& p, std::uint8_t direction, const std::string& text) {
  // ESC L enters page mode, ESC W sets the area and ESC T the direction. The area's numbers go low
  // byte first: origin 0,0, width 0x0200 = 512 dots, height 0x0078 = 120.
  p.Raw({0x1B, 0x4C, 0x1B, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x78, 0x00, 0x1B, 0x54, direction});
  p.Raw(Bytes(text.begin(), text.end()));
  // FF prints the page and returns to standard mode; until then the text is only collected.
  p.Raw({0x0C});
}

// Each character attribute on a line of its own, after a plain line; ESC|N returns to
// plain characters before the next.
std::string AttributeLines() {
  const char* const attributes[][2] = {
      {"bC", "bold ESC|bC"},        {"uC", "underline ESC|uC"},   {"2uC", "thick underline ESC|2uC"},
      {"2C", "double wide ESC|2C"}, {"3C", "double high ESC|3C"}, {"4C", "double both ESC|4C"},
      {"3hC", "ESC|3hC x3"},        {"2vC", "height 2 ESC|2vC"},
  };
  std::string text;
  // ESC|N stands before the plain line, so each attribute starts from plain characters and one
  // that failed to end would show on that line.
  for (const auto& a : attributes) text += E + "Nplain line\n" + E + a[0] + a[1] + "\n";
  return text + E + "Nplain after ESC|N\n";
}

// A line in each character set the printer serves, printed through its table.
void CharacterSetLines(Printing& p) {
  const std::pair<std::int32_t, const char*> lines[] = {
      {437, "437: Ça coûte ½ ß ░▒▓ ┌─┐ ╔═╗"}, {850, "850: Ø ø Ã ã ® ¾ Ê Ë"}, {852, "852: Łódź Příliš žluťoučký"},
      {858, "858: Preis 5,00 € Ø"},           {860, "860: Ã Õ Ç ê Não São"}, {863, "863: À È ¶ § Québec"},
      {865, "865: Ø ø Å ¤ Blåbær"},           {866, "866: Привет мир ╔═╗"},  {1252, "1252: € ‚ Œ ™ é ñ Ž"},
  };
  for (const auto& [characterSet, text] : lines) {
    // The set has to be chosen before its line is printed, since the text is converted from UTF-8
    // for the set in force. The last one stays selected when the function returns.
    p.SetPropertyNumber(opos::kPropCharacterSet, characterSet);
    p.PrintNormal(2, std::string(text) + "\n");
  }
}

// A line in each of the further code tables, Greek to Kazakh, printed through its table
// (Hebrew and Arabic go out in logical order, as the table holds them).
void MoreCharacterSetLines(Printing& p) {
  // The Vietnamese line writes its accented e as U+00EA followed by the combining dot U+0323,
  // because table 1258 holds the two parts and not the finished letter.
  const std::pair<std::int32_t, const char*> lines[] = {
      {737, "737: Καλημέρα κόσμε, ψωμί 2,50"},
      {775, "775: Rīga Vilnius ąčęėįšųūž"},
      {855, "855: Београд Привет ђљњћџ"},
      {857, "857: İstanbul ğüşöç ı Ğ Ş"},
      {862, "862: שלום עולם"},
      {864, "864: ٠١٢٣٤ ﻻ ﺍ ﺏ ﺕ ﻡ"},
      {874, "874: สวัสดี ขอบคุณ ฿"},
      {1250, "1250: Łódź Příliš Győr €"},
      {1251, "1251: Привет «ёж» € №"},
      {1253, "1253: Γειά σου κόσμε €"},
      {1254, "1254: İstanbul ğüşöç ı €"},
      {1255, "1255: שלום ₪ €"},
      {1256, "1256: مرحبا بالعالم €"},
      {1257, "1257: Rīga Kaunas ąčęėįšųūž €"},
      {1258, "1258: Vi\u00EA\u0323t Nam ơ ư đ ₫"},
      {1048, "1048: Қазақстан әғқңөұүһі"},
  };
  for (const auto& [characterSet, text] : lines) {
    p.SetPropertyNumber(opos::kPropCharacterSet, characterSet);
    p.PrintNormal(2, std::string(text) + "\n");
  }
}

// Every print escape of the OPOS list, each beside the text it works on: those the
// printer cannot do (italic, colour, shading, stamp, an unknown form) leave nothing.
std::string EscapeLines() {
  std::string t;
  t += E + "bCbold" + E + "!bC off " + E + "uCunderline" + E + "!uC " + E + "2uCthick" + E + "!uC\n";
  t += E + "rvCreverse" + E + "!rvC off " + E + "iCitalic" + E + "!iC " + E + "1rCcolour" + E + "!rC " + E +
       "25sCshade\n";
  t += E + "2Cwide" + E + "1C " + E + "3Chigh" + E + "1C " + E + "4Cboth" + E + "1C plain\n";
  // ESC|1C ends both factors at once, and ESC|0fT goes back to the configured font after the two
  // chosen by number.
  t += E + "2hC" + E + "3vCscaled" + E + "1C " + E + "2fTfont B " + E + "1fTfont A " + E + "0fTdefault\n";
  // Bitmap 1 and the two logos are called for here although the case has set none of them.
  t += E + "cAcentre\n" + E + "rAright\n" + E + "lAleft" + E + "sL" + E + "tL" + E + "bL" + E + "1B" + E + "123456X\n";
  t += "two lines:" + E + "2lFone line:" + E + "lF40 dots:" + E + "40uF\n" + E + "rFa line back, on the blank one\n";
  return t + E + "4Cbig" + E + "Nplain after ESC|N\n";
}

// Each case ends with one feed and cut. Of the pictures only the one named with "-1" is waited for
// and compared, while the stream and the log are compared whole. A new case needs its three golden
// files, written by a run with KD_UPDATE_GOLDEN.
const GoldenCase kCases[] = {
    {"escapes",
     [](Printing& p) {
       p.PrintNormal(2, EscapeLines());
       // The rotations are 258 for left 90, 257 for right 90, 259 for upside down and 1 for
       // normal. This case goes from left straight to right, without passing through normal
       // between them.
       p.RotatePrint(2, 258);
       p.PrintNormal(2, EscapeLines());
       p.RotatePrint(2, 257);
       p.PrintNormal(2, EscapeLines());
       // Back to normal before the cut, so that the cut is not part of a sideways block.
       p.RotatePrint(2, 1);
       p.PrintNormal(2, E + "100fP");
     }},
    {"pictures",
     [](Printing& p) {
       const std::string logo = test::DriveC() + "/golden-logo.bmp";
       test::WriteFile(logo,
                       test::MakeBmp(300, 80, 1, [](int x, int y) { return (x / 10 + y / 10) % 2 == 0 || y < 2; }));
       // The width -11 prints the picture as it is, and -1, -2 and -3 place it left, centred and
       // right. At 300 dots on a roll of 512 the three positions differ clearly.
       for (const std::int32_t alignment : {-1, -2, -3}) p.PrintBitmap(2, logo, -11, alignment);
       const std::string wide = test::DriveC() + "/golden-wide.bmp";
       // As wide as the roll, with its first and last columns marked, so a picture shifted or
       // clipped by a single dot shows at the edge.
       test::WriteFile(
           wide, test::MakeBmp(512, 200, 1, [](int x, int y) { return x == 0 || x == 511 || (x + y) % 25 == 0; }));
       // SetBitmap only keeps the picture. Nothing of it may appear above the text line that
       // follows, and the escapes 1B and 2B print it, the second one twice.
       p.SetBitmap(1, 2, wide, -11, -2);
       const std::string small = test::DriveC() + "/golden-small.bmp";
       test::WriteFile(small, test::MakeBmp(64, 32, 1, [](int x, int y) { return (x / 8 + y / 8) % 2 == 0; }));
       p.SetBitmap(2, 2, small, -11, -3);
       p.PrintNormal(2, "kept, nothing printed yet\n" + E + "1B" + E + "2Bagain:\n" + E + "2B");
       // Prints the 64-dot picture 128 dots wide, so it is scaled by two, and 50 is a distance
       // from the left edge instead of one of the named alignments.
       p.PrintBitmap(2, small, 128, 50);
       p.PrintNormal(2, E + "fP");
     }},
    {"attributes",
     [](Printing& p) {
       p.PrintNormal(2, AttributeLines());
       // ESC|N takes its font from the line width in force: font B at 56 characters, font A again
       // once the property is back at 42.
       p.SetPropertyNumber(opos::kPropRecLineChars, 56);
       p.PrintNormal(2, E + "Nsmall font: ESC|N at 56 characters\n");
       p.SetPropertyNumber(opos::kPropRecLineChars, 42);
       p.PrintNormal(2, E + "Nfont A again: ESC|N at 42\n");
       p.RotatePrint(2, 258);
       p.PrintNormal(2, AttributeLines());
       p.RotatePrint(2, 257);
       p.PrintNormal(2, AttributeLines());
       p.RotatePrint(2, 1);
       p.PrintNormal(2, E + "fP");
     }},
    {"styles",
     [](Printing& p) {
       p.PrintNormal(2, "Left aligned\n" + E + "cACentred\n" + E + "rARight aligned\n");
       p.PrintNormal(2, E + "bCDouble-strike stays on\n" + E + "NAnd ESC|N ends it\n");
       p.PrintNormal(2, E + "2uCUnderlined print mode\n");
       p.PrintNormal(2, "Plain again, then " + E + "2lF" + "two feeds\n" + E + "30uFthirty dots\n" + E + "fP");
     }},
    {"styles-end-with-the-call",
     [](Printing& p) {
       p.PrintNormal(2, E + "bC" + E + "2CTOTAL 95.12\n");
       p.PrintNormal(2, "the next call prints plain\n");
       p.PrintNormal(2, E + "2fT" + E + "uCfont B underlined\n");
       p.PrintNormal(2, "and again plain, in font A\n");
       p.RotatePrint(2, 258);
       // Both lines belong to one call, so the second stays bold. The next call starts plain
       // although it adds to the same sideways block.
       p.PrintNormal(2, E + "bCbold\nstill bold: the same call\n");
       p.PrintNormal(2, "plain sideways\n");
       p.RotatePrint(2, 1);
       p.PrintNormal(2, "plain after the block\n" + E + "fP");
     }},
    {"sizes",
     [](Printing& p) {
       p.PrintNormal(2, E + "1hC" + E + "1vCx1 " + E + "2hCx2 " + E + "3hCx3\n");
       // Width and height factors combine, so "big" is two wide and three high. The fixed forms on
       // the next line replace each other instead: ESC|3C after ESC|2C is high but no longer wide.
       p.PrintNormal(2, E + "2vCtall\n" + E + "3vC" + E + "2hCbig\n");
       p.PrintNormal(2, E + "2Cwide " + E + "3Chigh " + E + "4Cquad\n" + E + "fP");
     }},
    {"page-directions",
     [](Printing& p) {
       Page(p, 48, "direction 0\n");
       Page(p, 50, "direction 2\n");
       p.RotatePrint(2, 258);
       p.PrintNormal(2, "left 90\nsecond line\n");
       p.RotatePrint(2, 257);
       // Has no final line feed, unlike the left block before it, so the two blocks cover both
       // ways a block can end.
       p.PrintNormal(2, "right 90\nline 2");
       p.RotatePrint(2, 1);
       p.PrintNormal(2, E + "fP");
     }},
    {"upside-down",
     [](Printing& p) {
       p.RotatePrint(2, 259);
       // The justification changes inside the turned block, so the second line has to be placed on
       // its own side after turning.
       p.PrintNormal(2, "first line\n" + E + "rAsecond line\n");
       p.RotatePrint(2, 1);
       p.PrintNormal(2, "upright again\n" + E + "fP");
     }},
    {"bar-codes",
     [](Printing& p) {
       struct Code {
         std::int32_t symbology;
         const char* data;
         std::int32_t width;
       };
       // The retail codes come without their check digit: 11 digits for UPC-A (101), 7 for EAN-8
       // (103), 12 for EAN-13 (104). Code 128 (110) appears once with mixed text and once with 14
       // digits, which it can pack in pairs. In the row for 123 the braces are part of the data:
       // {A and {B choose a code set, {S shifts one character and {{ is a literal brace.
       const Code codes[] = {
           {101, "01234567890", 300},
           {102, "0123456", 300},
           {103, "1234567", 300},
           {104, "490272000507", 300},
           {108, "KD-R310", 300},
           {106, "12345678", 300},
           {107, "A40156B", 300},
           {109, "KD-R310 93", 300},
           {110, "KD-R310 receipt #0042", 400},
           {110, "12345678900007", 300},
           {120, "0109501101530003", 300},
           {123, "{AKD{Sx{B{{y", 300},
           {204, "https://receipts.example.com/kd-r310", 200},
           {201, "KD-R310 PDF417 receipt 0042", 300},
       };
       for (const Code& c : codes) {
         // The escape ends at its capital letter, so this is ESC|cA followed by the word
         // "symbology".
         p.PrintNormal(2, E + "cAsymbology " + std::to_string(c.symbology) + "\n");
         p.PrintBarCode(2, c.data, c.symbology, 60, c.width, -2, -13);
         p.PrintNormal(2, "\n");
       }
       // Property 8036 is given the same rotation values as RotatePrint, one before each of the
       // next three bar codes, and then 1 again so that the feed and cut come out normally.
       p.SetPropertyNumber(8036, 258);
       p.PrintBarCode(2, "KD-R310 receipt #0042", 110, 60, 400, -2, -12);
       p.SetPropertyNumber(8036, 257);
       p.PrintBarCode(2, "https://receipts.example.com/kd-r310", 204, 60, 200, -2, -13);
       p.SetPropertyNumber(8036, 259);
       p.PrintBarCode(2, "490272000507", 104, 60, 300, -2, -13);
       p.SetPropertyNumber(8036, 1);
       p.RotatePrint(2, 1);
       p.PrintNormal(2, E + "fP");
     }},
    {"character-sets",
     [](Printing& p) {
       CharacterSetLines(p);
       p.PrintNormal(2, E + "fP");
     }},
    {"more-character-sets",
     [](Printing& p) {
       MoreCharacterSetLines(p);
       p.PrintNormal(2, E + "fP");
     }},
    {"drawn-text",
     [](Printing& p) {
       // Runs no table holds, drawn (on this side a frame a character, two cells for a
       // wide one) and held in line: columns, alignment, sizes, styles, font B, sideways.
       p.PrintNormal(2, "Kaffee \u65E5\u672C 4,50\n" + E + "rA\u05E9\u05DC\u05D5\u05DD 9,00\n");
       // Puts drawn characters under each kind of attribute in turn: Han at double size, Hangul in
       // bold with underline, Thai in reverse video. The plain " x " between them goes through the
       // code table on the same line.
       p.PrintNormal(2, E + "4C\u5496\u5561" + E + "1C x " + E + "bC" + E + "uC\uAC00\uB098" + E + "!uC" + E + "!bC" +
                            " " + E + "rvC\u0E01\u0E32" + E + "!rvC\n");
       p.PrintNormal(2, E + "2fTfont B \u65E5\u672C 4,50" + E + "1fT\n");
       p.RotatePrint(2, 258);
       p.PrintNormal(2, "sideways \u65E5\u672C\n");
       p.RotatePrint(2, 1);
       p.PrintNormal(2, E + "fP");
     }},
    {"unicode",
     [](Printing& p) {
       // With the Unicode set one call can mix Latin, Cyrillic, box drawing and Han, which no
       // single code table holds.
       p.SetPropertyNumber(opos::kPropCharacterSet, opos::kCharacterSetUnicode);
       p.PrintNormal(2, "Café 5,00 € Łódź Příliš\nПривет ╔═╗ ┌─┐ 日本\n");
       p.PrintNormal(2, "╔═══════╗\n║ Kaffe ║ Crème brûlée 4,50 €\n╚═══════╝\n");
       p.PrintNormal(2, E + "fP");
     }},
    {"line-widths",
     [](Printing& p) {
       // Both long lines just fill the roll: 42 characters of 12 dots and 56 of 9 dots each take
       // 504 of the 512. One character more would not fit.
       p.PrintNormal(2, "123456789012345678901234567890123456789012\n");
       p.SetPropertyNumber(opos::kPropRecLineChars, 56);
       p.PrintNormal(2, "12345678901234567890123456789012345678901234567890123456\n");
       // ESC|N ends the bold but has to keep font B, since 56 characters are still in force.
       p.PrintNormal(2, E + "bC" + "bold" + E + "N plain, still font B\n");
       p.SetPropertyNumber(opos::kPropRecLineChars, 42);
       p.PrintNormal(2, "font A again\n" + E + "fP");
     }},
    {"further-symbols",
     [](Printing& p) {
       struct Code {
         const char* label;
         std::int32_t symbology;
         std::string data;
         std::int32_t height, width;
       };
       // In the GS1 rows 01 comes before a 14-digit item number, 17 before an expiry date, 10
       // before a batch; 3103 with 001250 is 1.250 kg and 3922 with 499 a price of 4.99. A bar
       // parts the linear code from its composite part. The literals are split to keep these
       // fields apart, and after \x1d the split is needed, because the hex escape would otherwise
       // take in the digits that follow.
       const Code codes[] = {
           {"GS1 DataMatrix: GTIN, expiry, batch", 203,
            "\x1d"
            "0109501101530003"
            "17261231"
            "10ABC123",
            0, 200},
           {"Aztec ticket", 206, "TICKET 0042;FROM Berlin Hbf;TO Hamburg Hbf;2026-12-24 10:15;CAR 7 SEAT 42", 0, 200},
           {"MaxiCode", 202, "KD-R310 MaxiCode receipt 0042", 0, 300},
           {"GS1 DataBar omnidirectional", 131, "0950110153000", 60, 300},
           {"GS1 DataBar expanded: weight, price", 132,
            "0109501101530003"
            "3103001250"
            "3922"
            "499",
            60, 400},
           {"GS1 DataBar stacked omnidirectional", 133, "0950110153000", 0, 300},
           {"GS1 DataBar expanded stacked", 134,
            "0109501101530003"
            "3103001250"
            "3922"
            "499",
            0, 300},
           {"EAN-13 with a 5-digit add-on", 119,
            "490272000507"
            "12345",
            60, 400},
           {"GS1 composite: EAN-13, expiry, batch", 104, "490272000507|1726123110ABC123", 60, 300},
           {"GS1 composite: DataBar expanded", 132,
            "0109501101530003"
            "3103001250|1726123110ABC123",
            60, 400},
       };
       for (const Code& c : codes) {
         p.PrintNormal(2, E + "cA" + c.label + "\n");
         p.PrintBarCode(2, c.data, c.symbology, c.height, c.width, -2, -13);
         p.PrintNormal(2, "\n");
       }
       p.PrintNormal(2, E + "fP");
     }},
    {"ruled-lines",
     [](Printing& p) {
       // Each style on the roll, then a page boxed by horizontal and vertical lines with
       // a column line between its two columns.
       const std::pair<const char*, std::int32_t> styles[] = {{"single", opos::kLineStyleSingle},
                                                              {"double", opos::kLineStyleDouble},
                                                              {"broken", opos::kLineStyleBroken},
                                                              {"chain", opos::kLineStyleChain}};
       for (const auto& [name, style] : styles) {
         p.PrintNormal(2, std::string(name) + "\n");
         // A horizontal line is given as start and length, so "0,512" spans the whole roll.
         p.DrawRuledLine("0,512", opos::kRuledLineHorizontal, 2, style);
         p.PrintNormal(2, "\n");
       }
       // The area is left, top, width and height, and it is set before page mode is entered.
       p.SetPropertyString(opos::kPropPageModePrintArea, "0,0,512,200");
       p.PageModePrint(opos::kPageModeEnter);
       p.DrawRuledLine("0,512", opos::kRuledLineHorizontal, 2, opos::kLineStyleSingle);
       // Starts the vertical lines at the top edge, whatever position the line above left behind.
       p.SetPropertyNumber(opos::kPropPageModeVerticalPosition, 0);
       // Three lines in one call, at 0, 300 and 510, each 200 dots long. The last starts at 510
       // because it is 2 dots wide and has to end at 512; for the same reason the bottom line
       // below starts at 198.
       p.DrawRuledLine("0,200;300,200;510,200", opos::kRuledLineVertical, 2, opos::kLineStyleSingle);
       p.SetPropertyNumber(opos::kPropPageModeVerticalPosition, 198);
       p.DrawRuledLine("0,512", opos::kRuledLineHorizontal, 2, opos::kLineStyleSingle);
       // Lies between the third row, at 20 + 2 x 40 = 100, and the total at 140.
       p.SetPropertyNumber(opos::kPropPageModeVerticalPosition, 132);
       p.DrawRuledLine("0,300", opos::kRuledLineHorizontal, 1, opos::kLineStyleBroken);
       const char* const items[] = {"Coffee", "Croissant", "Water", "Total"};
       const char* const prices[] = {"3.20", "2.50", "1.80", "7.50"};
       for (int i = 0; i < 4; ++i) {
         p.SetPropertyNumber(opos::kPropPageModeVerticalPosition, 20 + i * 40);
         p.SetPropertyNumber(opos::kPropPageModeHorizontalPosition, 16);
         p.PrintNormal(2, std::string(items[i]) + "\n");
         // The item ended with a line feed, which moves the position on, so the row's height is
         // set again before the price. Without this the price would stand below its item.
         p.SetPropertyNumber(opos::kPropPageModeVerticalPosition, 20 + i * 40);
         p.SetPropertyNumber(opos::kPropPageModeHorizontalPosition, 320);
         p.PrintNormal(2, std::string(prices[i]) + " EUR\n");
       }
       p.PageModePrint(opos::kPageModeNormal);
       p.PrintNormal(2, E + "fP");
     }},
    {"page-layout",
     [](Printing& p) {
       // A page as shops lay one out: a logo at the left, four lines beside it, a bar code
       // under them; then a second page printed bottom to top.
       const std::string logo = test::DriveC() + "/golden-page-logo.bmp";
       test::WriteFile(logo, test::MakeBmp(160, 160, 1, [](int x, int y) { return (x / 20 + y / 20) % 2 == 0; }));
       p.SetPropertyString(opos::kPropPageModePrintArea, "0,0,512,300");
       p.PageModePrint(opos::kPageModeEnter);
       p.PrintBitmap(2, logo, opos::kBitmapAsIs, opos::kAlignLeft);
       // Narrows the area while the page is still open. It starts 20 dots right of the 160-dot
       // logo and ends at 180 + 332 = 512, so the lines wrap and return beside the logo.
       p.SetPropertyString(opos::kPropPageModePrintArea, "180,0,332,160");
       for (const char* line : {"KD-R310 Coffee House\n", "Main Street 42\n", "Berlin\n", "Tel 030 1234567\n"}) {
         p.PrintNormal(2, line);
       }
       // This last area starts below the logo and ends at 180 + 120 = 300, the height of the page.
       p.SetPropertyString(opos::kPropPageModePrintArea, "0,180,512,120");
       p.PrintBarCode(2, "490272000507", 104, 80, 300, -2, -13);
       p.PageModePrint(opos::kPageModeNormal);
       p.SetPropertyString(opos::kPropPageModePrintArea, "0,0,512,240");
       // Set outside page mode, so it holds for the whole second page, and put back to 1 after
       // that page is printed.
       p.SetPropertyNumber(opos::kPropPageModePrintDirection, 2);
       p.PageModePrint(opos::kPageModeEnter);
       p.PrintNormal(2, "Turned page: bottom to top\n" + E + "bCThank you" + E + "!bC\n");
       p.PageModePrint(opos::kPageModeNormal);
       p.SetPropertyNumber(opos::kPropPageModePrintDirection, 1);
       p.PrintNormal(2, E + "fP");
     }},
    {"bit-image",
     [](Printing& p) {
       const std::string file = test::DriveC() + "/golden.bmp";
       // The diagonal breaks the symmetry of the squares, so a picture mirrored top to bottom or
       // left to right would differ from the reviewed one.
       test::WriteFile(file, test::MakeBmp(40, 20, 1, [](int x, int y) { return (x / 5 + y / 5) % 2 == 0 || x == y; }));
       p.SetBitmap(1, 2, file, 0, -2);
       p.PrintNormal(2, E + "1B\n" + E + "fP");
     }},
};

// Reads in binary so that stream bytes come back unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Prints a case onto the simulated printer, its files in out.
void PrintCase(const GoldenCase& c, const fs::path& out) {
  fs::create_directories(out);
  test::SimulatedPrinter sim(
      {"--identity", "_EPSON", "--out-dir", out.string(), "--job", c.name, "--record", (out / "stream.bin").string()});
  // The registry has to name the simulator's port before OpenService is called, and the simulator
  // has to be running first because its port is known only then. Open, claim and enable must
  // follow in this order.
  test::UseRegistry(test::PrinterOnPort(sim.port()));
  const auto printer = MakeRef<CPOSPrinter>();
  ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  ASSERT_EQ(printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1), opos::kSuccess);
  Printing printing(*printer);
  c.print(printing);
  // The simulator works on its own and may still be drawing when the last call returns, so the
  // picture's appearance marks the receipt as finished.
  ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(out / (std::string(c.name) + "-1.png")); }));
  printer->Close();
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, Receipt) {
  const GoldenCase& c = GetParam();
  const fs::path out = fs::path(test::DriveC()) / ".." / (std::string("golden-") + c.name);
  PrintCase(c, out);
  // Also sees failures that did not stop the case, which keeps a receipt with a failed call from
  // overwriting the golden files.
  ASSERT_FALSE(HasFailure()) << "a call of the case failed; nothing is compared or written";
  const fs::path golden = KD_GOLDEN_DIR;
  const std::string name = c.name;
  const fs::path stream = out / "stream.bin", log = out / (name + ".log"), png = out / (name + "-1.png");
  // Any value counts, even an empty one or 0, since only the presence of the variable is tested.
  // The skip below ends the test, so an updating run compares nothing.
  if (std::getenv("KD_UPDATE_GOLDEN")) {
    fs::copy_file(stream, golden / (name + ".bin"), fs::copy_options::overwrite_existing);
    fs::copy_file(log, golden / (name + ".log"), fs::copy_options::overwrite_existing);
    fs::copy_file(png, golden / (name + ".png"), fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "golden files of " << name << " written; review " << (golden / (name + ".png"));
  }
  EXPECT_EQ(ReadText(stream), ReadText(golden / (name + ".bin"))) << "bytes on the line";
  EXPECT_EQ(ReadText(log), ReadText(golden / (name + ".log"))) << "decoded log";
  // The pictures are decoded and compared dot by dot, so the failure can tell how many dots
  // differ. The sizes are asserted first, which keeps both reads inside their pictures.
  const sim::Bitmap drawn = sim::ReadPng(png.string(), 0);
  const sim::Bitmap reviewed = sim::ReadPng((golden / (name + ".png")).string(), 0);
  ASSERT_FALSE(reviewed.empty()) << "no reviewed picture for " << name;
  ASSERT_EQ(drawn.width(), reviewed.width());
  ASSERT_EQ(drawn.height(), reviewed.height());
  int differing = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) differing += drawn.Get(x, y) != reviewed.Get(x, y);
  }
  EXPECT_EQ(differing, 0) << "dots that differ from the reviewed picture";

  // The recorded stream alone renders the same picture.
  const fs::path replayed = out / "replay";
  fs::create_directories(replayed);
  // LD_PRELOAD is removed so that the simulator does not inherit a library loaded into the tests.
  // The paths are quoted for the shell, but the case name is not, so it must not contain spaces.
  const std::string command = "env -u LD_PRELOAD " + std::string(KD_SIMULATOR) + " --replay '" + stream.string() +
                              "' --out-dir '" + replayed.string() + "' --job " + name;
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Both pictures come from the same simulator program, so here even the file bytes have to agree.
  EXPECT_EQ(ReadText(replayed / (name + "-1.png")), ReadText(png));
}

INSTANTIATE_TEST_SUITE_P(Receipts, Golden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           // GoogleTest allows no hyphen in a test name, so "page-layout" runs as
                           // page_layout. The golden files keep the hyphen.
                           std::string n = info.param.name;
                           for (char& ch : n) {
                             if (ch == '-') ch = '_';
                           }
                           return n;
                         });

// A case whose printing call fails fails, though it still prints a receipt: here a
// picture that is not there, between two lines that print.
TEST(GoldenBroken, AFailedPrintingCallFailsTheCase) {
  const GoldenCase broken{"broken", [](Printing& p) {
                            p.PrintNormal(2, "before\n");
                            p.PrintBitmap(2, test::DriveC() + "/no-such-picture.bmp", -11, -2);
                            p.PrintNormal(2, "after\n" + E + "fP");
                          }};
  const fs::path out = fs::path(test::DriveC()) / ".." / "golden-broken";
  // Demands exactly one non-fatal failure containing this text. A second failing call, or an
  // assertion that stopped PrintCase, would fail the test too. The picture is call 2 because the
  // line before it counts as call 1.
  EXPECT_NONFATAL_FAILURE(PrintCase(broken, out), "call 2, PrintBitmap, answered");
  EXPECT_TRUE(fs::exists(out / "broken-1.png")) << "the receipt was printed all the same";
}

// In a page, a picture and a bar code go where PageModeHorizontalPosition puts them: the
// page printed from dot 160 is the page printed from dot 0 moved 160 dots to the right,
// every dot at the same height.
TEST(PagePosition, PicturesAndBarCodesStartAtTheHorizontalPosition) {
  // The bar code is asked for at 300 dots wide, so moved it ends by 160 + 300 = 460, still inside
  // the 512 dots of the area; nothing is cut off by the shift.
  constexpr int kShift = 160;
  const std::string logo = test::DriveC() + "/page-position-logo.bmp";
  test::WriteFile(logo, test::MakeBmp(96, 48, 1, [](int x, int y) { return (x / 8 + y / 8) % 2 == 0; }));
  const auto printed = [&](int horizontal) {
    // The case keeps only a pointer into this string, so the string has to live until PrintCase
    // returns. The number in it gives the two runs separate directories.
    const std::string name = "page-at-" + std::to_string(horizontal);
    const GoldenCase c{name.c_str(), [&](Printing& p) {
                         p.SetPropertyNumber(opos::kPropMapMode, opos::kMapDots);
                         p.SetPropertyString(opos::kPropPageModePrintArea, "0,0,512,260");
                         p.PageModePrint(opos::kPageModeEnter);
                         p.SetPropertyNumber(opos::kPropPageModeVerticalPosition, 10);
                         p.SetPropertyNumber(opos::kPropPageModeHorizontalPosition, horizontal);
                         p.PrintBitmap(2, logo, opos::kBitmapAsIs, opos::kAlignLeft);
                         p.SetPropertyNumber(opos::kPropPageModeVerticalPosition, 100);
                         // Set again for the bar code, so that its start does not depend on where
                         // the picture left the position.
                         p.SetPropertyNumber(opos::kPropPageModeHorizontalPosition, horizontal);
                         p.PrintBarCode(2, "490272000507", 104, 80, 300, opos::kAlignLeft, -13);
                         p.PageModePrint(opos::kPageModeNormal);
                         p.PrintNormal(2, E + "fP");
                       }};
    const fs::path out = fs::path(test::DriveC()) / ".." / name;
    PrintCase(c, out);
    return sim::ReadPng((out / (name + "-1.png")).string(), 0);
  };
  const sim::Bitmap atLeft = printed(0), moved = printed(kShift);
  // A failed assertion in PrintCase does not stop this test by itself, so it is checked before the
  // two pictures are compared.
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(moved.width(), atLeft.width());
  ASSERT_EQ(moved.height(), atLeft.height()) << "the page is as long wherever its contents start";
  int inked = 0, differing = 0;
  for (int y = 0; y < atLeft.height(); ++y) {
    for (int x = 0; x < atLeft.width(); ++x) {
      inked += atLeft.Get(x, y);
      // Dot 200 of the moved page must match dot 40 of the other, and everything left of dot 160
      // must be blank.
      const bool expected = x >= kShift && atLeft.Get(x - kShift, y);
      differing += moved.Get(x, y) != expected;
    }
  }
  // The picture's squares mark exactly half of it, 36 x 64 = 2304 dots, so the count exceeds this
  // bound only if something beyond the picture, such as the bar code, is there as well. It also
  // keeps two blank pages from passing as equal.
  EXPECT_GT(inked, 96 * 48 / 2) << "the picture and the code are on the page";
  EXPECT_EQ(differing, 0) << "dots not where the page at dot 0 has them, moved right";
}

}  // namespace
}  // namespace kd
