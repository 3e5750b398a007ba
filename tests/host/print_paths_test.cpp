// Every print path through the simulated printer, byte for byte on the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <filesystem>
#include <functional>
#include <string>

#include "base/code_tables.h"
#include "base/opos.h"
#include "bitmap.h"
#include "code_tables.h"  // the simulated printer's, for its UTF-8 encoder
#include "bmp_builder.h"
#include "byte_strings.h"
#include "platform/posix/operator_seam.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"
#include "printer/printer_modes.h"
#include "simulator_harness.h"
#include "symbol_readers.h"
#include "test_support.h"
#include "tool_bitmaps.h"

namespace kd {
namespace {

using test::Cat;
using test::Text;

using test::Bytes;

const std::string E = "\x1b|";
constexpr int kPngMargin = 16;  // the simulated printer's paper edge around each picture
const Bytes kPreamble = {0x1B, 0x61, 0x00, 0x1B, 0x33, 0x18};
const Bytes kSizeReset = {0x1D, 0x21, 0x00};
// Font A, no emphasis, no underline, normal size: what the claim's print mode set.
const Bytes kPlainCharacters = {0x1B, 0x4D, 0x00, 0x1B, 0x45, 0x00, 0x1B, 0x2D, 0x00, 0x1D, 0x21, 0x00};
// Every setting a receipt after the claim has asked for, as it goes out when nothing is
// known of the printer: left, spacing 24, plain characters, PC437, upright, peripheral on.
const Bytes kAllSettings = test::Cat({{0x1B, 0x61, 0x00, 0x1B, 0x33, 0x18},
                                      kPlainCharacters,
                                      {0x1B, 0x74, 0x00, 0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00, 0x1B, 0x3D, 0x01}});

class PrintPaths : public ::testing::Test {
 protected:
  // The simulator member is built first because its port goes into the registry here; this has to
  // happen before SetUp opens the service. The arguments let derived fixtures choose the
  // simulator's identity and output folder.
  explicit PrintPaths(std::vector<std::string> simulatorArgs = {}) : sim(std::move(simulatorArgs)) {
    test::UseRegistry(test::PrinterOnPort(sim.port()));
  }
  // The order is the one OPOS asks for: open, claim, enable. ASSERT stops the test early, since
  // later comparisons would mean nothing on a printer that did not open.
  void SetUp() override {
    ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
    ASSERT_EQ(printer->Claim(0), opos::kSuccess);
    printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
    // Enabling sends 24 bytes. Waiting for them keeps them from being counted as output of the
    // first call under test; whoever changes what enabling sends must change this number as well.
    ASSERT_TRUE(test::WaitUntil([&] { return sim.Received().size() == 24; }));
  }
  // The object is closed while the simulator still lives: members are destroyed only after
  // TearDown, and the printer goes before the simulator, in reverse order of declaration.
  void TearDown() override { printer->Close(); }

  // What the call puts on the line (SimulatedPrinter::Sent) against what is expected.
  void ExpectSent(const std::function<void()>& call, const Bytes& expected, const char* what) {
    const Bytes sent = sim.Sent(call, expected.size());
    EXPECT_EQ(sent, expected) << what << "\n  sent " << test::Hex(sent) << "\n  want " << test::Hex(expected);
  }
  // The same, against bytes as the call makes them before its settings are composed: a
  // setting the printer holds is left out, and one that nothing uses (printer_modes.h).
  void ExpectComposed(const std::function<void()>& call, const Bytes& bytes, const char* what) {
    PrinterModes modes = printer->PrinterHolds();
    ExpectSent(call, ComposeSettings(bytes, modes), what);
  }
  std::int32_t Print(const std::string& data, std::int32_t station = 2) { return printer->PrintNormal(station, data); }

  // Keep this member ahead of the printer: members are built in this order and destroyed in
  // reverse, so the printer object never outlives the line it talks to.
  test::SimulatedPrinter sim;
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
};

// Each call asks for left justification, the line spacing and plain characters; what
// the printer already holds is not sent again, and a setting goes out only before bytes
// that print or feed (the cases follow one another: each starts where the last left).
TEST_F(PrintPaths, PrintNormalTranslatesAndSendsOnlyTheSettingsItNeeds) {
  struct Case {
    const char* what;
    std::string data;
    Bytes sent;
  };
  const Case cases[] = {
      {"worked example: the claim set the spacing, not the justification", E + "cATotal\n",
       Cat({{0x1B, 0x61, 0x01}, Text("Total\n")})},
      {"empty data", "", {}},
      {"settings that nothing uses", E + "2C" + E + "2uC", {}},
      {"double width, then thick underline, after the justification this call asks for", E + "2CW" + E + "2uCu",
       Cat({{0x1B, 0x61, 0x00, 0x1D, 0x21, 0x10}, Text("W"), {0x1B, 0x2D, 0x02}, Text("u")})},
      {"a feed beyond one step goes in steps of 255, in plain characters again",
       E + "300uF",
       {0x1B, 0x2D, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0x2D}},
      {"feed and full cut", E + "100fP", {0x1D, 0x56, 0x41, 0x00}},
      {"a form the printer cannot do vanishes whole", "a" + E + "25sCb" + E + "123456X", Text("ab")},
      {"a NUL is left out and the rest follows", std::string("before\0after\n", 13), Text("beforeafter\n")},
      {"DLE EOT cannot ask for a status",
       "A\x10\x04"
       "B",
       Text("AB")},
      {"FF cannot end a page",
       "A\x0c"
       "B",
       Text("AB")},
      {"GS V cannot cut: the V is text", "A\x1dVB", Text("AVB")},
      {"HT, CR and LF stay", "a\tb\rc\n", Text("a\tb\rc\n")},
      // Bytes the driver did not compose go out as the call made them, and leave nothing
      // known: the next call sends every setting again first (and its code table).
      {"ESC|#E passes its bytes through",
       E + "3EAB\x1b"
           "c",
       Cat({kPreamble, Text("AB"), {0x1B}, Text("c"), kSizeReset})},
      {"ESC|#E counts characters, each goes out as its code",
       E + "2E\x1d\u00FF"
           "d",
       Cat({kAllSettings, kPreamble, {0x1D, 0xFF, 0x1B, 0x74, 0x00, 'd'}, kSizeReset})},
      {"ESC|#E at the end passes what there is", E + "5E\x1dV",
       Cat({kAllSettings, kPreamble, {0x1D, 'V'}, kSizeReset})},
  };
  for (const Case& c : cases) {
    std::int32_t result = -1;
    ExpectSent([&] { result = Print(c.data); }, c.sent, c.what);
    EXPECT_EQ(result, opos::kSuccess) << c.what;
  }
  ExpectSent([&] { EXPECT_EQ(Print("x", 1), opos::kIllegal); }, {}, "the journal station is refused, nothing sent");
  EXPECT_EQ(printer->Styles(), 0);
}

// Each code table chosen alone: CharacterSet selects it at once, and every character it
// has goes out as its own byte.
TEST_F(PrintPaths, EveryTablePrintsItsOwnCharactersAsItsBytes) {
  for (const codepage::CodeTable& table : codepage::Tables()) {
    ExpectSent([&] { printer->SetPropertyNumber(opos::kPropCharacterSet, table.codePage); }, {0x1B, 0x74, table.number},
               table.name);
    std::string text;
    Bytes bytes;
    for (unsigned byte = 0x80; byte < 0x100; ++byte) {
      if (table.unicode[byte] == 0xFFFD) continue;
      text += sim::Utf8(table.unicode[byte]);
      bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    // The first line goes back to the left, which the claim did not set; the others find it so.
    const Bytes left = &table == &codepage::Tables().front() ? Bytes{0x1B, 0x61, 0x00} : Bytes{};
    ExpectSent([&] { EXPECT_EQ(Print(text + "\n"), opos::kSuccess); }, Cat({left, bytes, {0x0A}}), table.name);
  }
}

// An application that never sets CharacterSet prints in Unicode: each character finds
// the table that has it.
TEST_F(PrintPaths, TextPrintsInUnicodeUnlessACharacterSetIsChosen) {
  EXPECT_EQ(printer->GetPropertyNumber(opos::kPropCharacterSet), opos::kCharacterSetUnicode);
  ExpectSent([&] { EXPECT_EQ(Print("Café 5,00 €\n"), opos::kSuccess); },
             Cat({{0x1B, 0x61, 0x00}, Text("Caf"), {0x82}, Text(" 5,00 "), {0x1B, 0x74, 16, 0x80, 0x0A}}),
             "the euro sign from WPC1252");
}

// Control codes in mapped text are left out with a trace line; unmapped text sends its
// bytes as they are.
TEST_F(PrintPaths, ControlCodesReachThePrinterOnlyUnmapped) {
  const test::TraceWatch trace;
  ExpectSent(
      [&] {
        EXPECT_EQ(Print("A\x1dV\x01"
                        "B\n"),
                  opos::kSuccess);
      },
      Cat({{0x1B, 0x61, 0x00}, Text("AVB\n")}), "mapped");
  EXPECT_NE(trace.Added().find("Control code 1D left out of print text\r\r\n"), std::string::npos) << trace.Added();
  printer->SetPropertyNumber(opos::kPropMapCharacterSet, 0);
  ExpectSent([&] { EXPECT_EQ(Print(std::string("A\x1dV\0B\n", 6)), opos::kSuccess); },
             Cat({kPreamble, {'A', 0x1D, 'V', 0x00, 'B', 0x0A}, kSizeReset}),
             "unmapped: as it is, the settings included");
  printer->SetPropertyNumber(opos::kPropMapCharacterSet, 1);
}

TEST_F(PrintPaths, PrintNormalChecksThisObjectsClaimAndTheEnabledState) {
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 0);
  ExpectSent([&] { EXPECT_EQ(Print("x"), opos::kDisabled); }, {}, "disabled");
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  printer->Claimed = 0;
  ExpectSent([&] { EXPECT_EQ(Print("x"), opos::kNotClaimed); }, {}, "this object's claim decides, not the port's");
  printer->Claimed = 1;
}

// Printer objects that take the printer in turn each bring it to their own table at
// their claim and then start their text from the table the printer has.
TEST_F(PrintPaths, TextStartsFromTheTableAnotherObjectLeftSelected) {
  const auto select = [](std::uint8_t table) { return Bytes{0x1B, 0x74, table}; };
  ExpectSent([&] { printer->SetPropertyNumber(opos::kPropCharacterSet, 850); }, select(2), "CharacterSet 850");
  ASSERT_EQ(printer->Release(), opos::kSuccess);
  const auto peer = MakeRef<CPOSPrinter>();
  ASSERT_EQ(peer->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
  ASSERT_EQ(peer->SetPropertyNumber(opos::kPropCharacterSet, 437), opos::kSuccess);  // not claimed: nothing sent
  ASSERT_EQ(peer->Claim(1000), opos::kSuccess);
  ASSERT_EQ(peer->SetPropertyNumber(opos::kPropDeviceEnabled, 1), opos::kSuccess);
  ExpectSent([&] { EXPECT_EQ(peer->PrintNormal(2, "Ç\n"), opos::kSuccess); }, Cat({{0x1B, 0x61, 0x00}, {0x80, 0x0A}}),
             "the other object's claim selected its PC437");
  ASSERT_EQ(peer->Close(), opos::kSuccess);
  ASSERT_EQ(printer->Claim(1000), opos::kSuccess);
  ASSERT_EQ(printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1), opos::kSuccess);
  ExpectSent([&] { EXPECT_EQ(Print("Ø\n"), opos::kSuccess); }, Cat({{0x1B, 0x61, 0x00}, {0x9D, 0x0A}}),
             "this object's claim selected its PC850 again");
  ExpectSent([&] { EXPECT_EQ(Print("Ø\n"), opos::kSuccess); }, Bytes{0x9D, 0x0A}, "and then keeps it");
}

// Arguments and the claim are checked before anything goes to the printer.
TEST_F(PrintPaths, RotatePrintAndCutPaperCheckBeforeSending) {
  struct Case {
    const char* what;
    bool claimed;
    std::function<std::int32_t()> call;
    std::int32_t result;
  };
  const Case cases[] = {
      {"right 90, unclaimed", false, [&] { return printer->RotatePrint(2, opos::kRotateRight90); }, opos::kNotClaimed},
      {"normal, unclaimed", false, [&] { return printer->RotatePrint(2, opos::kRotateNormal); }, opos::kNotClaimed},
      {"upside down, unclaimed", false, [&] { return printer->RotatePrint(2, opos::kRotate180); }, opos::kNotClaimed},
      {"unknown rotation", true, [&] { return printer->RotatePrint(2, 12345); }, opos::kIllegal},
      {"journal station", true, [&] { return printer->RotatePrint(9, opos::kRotateRight90); }, opos::kIllegal},
      {"cut below 0 percent", true, [&] { return printer->CutPaper(-1); }, opos::kIllegal},
      {"cut beyond 100 percent", true, [&] { return printer->CutPaper(101); }, opos::kIllegal},
      {"cut, unclaimed", false, [&] { return printer->CutPaper(100); }, opos::kNotClaimed},
  };
  for (const Case& c : cases) {
    // The object's own claim mark is set directly instead of through Claim and Release, so that
    // nothing else about the printer changes between cases. PrintNormal, by contrast, is tested
    // above through the shared flag.
    printer->Claimed = c.claimed ? 1 : 0;
    std::int32_t result = -1;
    ExpectSent([&] { result = c.call(); }, {}, c.what);
    EXPECT_EQ(result, c.result) << c.what;
    // A refused call must not change the stored rotation either; otherwise later text would be
    // collected for a block that never began.
    EXPECT_EQ(printer->Rotation(), opos::kRotateNormal) << c.what;
  }
  // The last case left the claim mark at 0, and the cut below needs it.
  printer->Claimed = 1;
  // 0 is the lowest percentage accepted (-1 is refused above). It gives GS V 1, the partial cut,
  // and is not taken to mean "no cut".
  ExpectSent([&] { EXPECT_EQ(printer->CutPaper(0), opos::kSuccess); }, {0x1D, 0x56, 0x01}, "0 percent is a cut");
}

// A printer that freezes with its buffer full: the call that finds the line stalled fails
// within its bound, the calls after it at once, and once the printer reads again the
// next call prints.
TEST_F(PrintPaths, AFrozenPrinterFailsEachCallUntilItReadsAgain) {
  sim.Control("reading stop");
  const std::uint64_t started = platform::MonotonicMs();
  EXPECT_EQ(Print(std::string(60000, 'x')), opos::kFailure) << "more than the line holds";
  EXPECT_EQ(Print("next"), opos::kFailure);
  EXPECT_EQ(printer->CutPaper(100), opos::kFailure);
  EXPECT_LT(platform::MonotonicMs() - started, 15000u) << "a generous bound: each fill used to wait 30 s";
  sim.Control("reading go");
  EXPECT_TRUE(test::WaitUntil([&] { return Print("after") == opos::kSuccess; })) << "the printer reads again";
  // The failed sends left nothing known of the printer: the text sends every setting it
  // needs again, and selects its code table again.
  const Bytes line = Cat({kAllSettings, Text("after")});
  const Bytes all = sim.Settled();
  ASSERT_GE(all.size(), line.size());
  EXPECT_EQ(Bytes(all.end() - static_cast<std::ptrdiff_t>(line.size()), all.end()), line);
}

TEST_F(PrintPaths, ALongTranslationArrivesWhole) {
  std::string data;
  for (int i = 0; i < 400; ++i) data += E + "bCline " + std::to_string(i) + " of a long translation\n";
  Bytes body;
  for (int i = 0; i < 400; ++i) body = Cat({body, Text("line " + std::to_string(i) + " of a long translation\n")});
  ASSERT_GT(body.size(), 4096u);
  // Double-strike, asked for again on every line, is sent once.
  ExpectSent([&] { EXPECT_EQ(Print(data), opos::kSuccess); }, Cat({{0x1B, 0x61, 0x00, 0x1B, 0x47, 0x01}, body}),
             "long");
}

// 100 gives the full cut, GS V 0; 10 gives the partial cut, GS V 1, as 0 does in the test above.
TEST_F(PrintPaths, CutPaperCutsByItsPercentage) {
  ExpectSent([&] { EXPECT_EQ(printer->CutPaper(10), opos::kSuccess); }, {0x1D, 0x56, 0x01}, "10: partial");
  ExpectSent([&] { EXPECT_EQ(printer->CutPaper(100), opos::kSuccess); }, {0x1D, 0x56, 0x00}, "100: full");
}

TEST_F(PrintPaths, HealthChecksFollowTheLineAndTheOperator) {
  ExpectSent([&] { EXPECT_EQ(printer->CheckHealth(1), opos::kSuccess); }, {}, "internal");
  EXPECT_EQ(printer->CheckHealthText, "Internal HCheck: Completed");
  ExpectSent([&] { EXPECT_EQ(printer->CheckHealth(2), opos::kSuccess); }, Text("External HCheck\n"), "external");
  EXPECT_EQ(printer->CheckHealthText, "External HCheck: Completed");

  std::vector<std::string> asked;
  std::vector<platform::Answer> answers;
  platform::posix::SetOperator([&](const std::string& text, const std::string& caption) {
    asked.push_back(caption + ": " + text);
    const platform::Answer a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  struct Interactive {
    std::vector<platform::Answer> answers;
    Bytes printed;
    const char* text;
  };
  using A = platform::Answer;
  const Interactive cases[] = {
      {{A::Yes, A::Yes}, Text("Interactive HCheck\n"), "Interactive HCheck: Completed"},
      {{A::Yes, A::No}, Text("Interactive HCheck\n"), "Interactive HCheck: No Response"},
      {{A::No}, {}, "Interactive HCheck: Canceled"},
  };
  for (const Interactive& c : cases) {
    answers = c.answers;
    ExpectSent([&] { EXPECT_EQ(printer->CheckHealth(3), opos::kSuccess); }, c.printed, c.text);
    EXPECT_EQ(printer->CheckHealthText, c.text);
  }
  platform::posix::SetOperator(nullptr);
  EXPECT_EQ(asked.front(), "External HCheck: Please press YES to test, or NO for cancel!!");
  EXPECT_EQ(asked[1], "Confirm: Do you see Interactive HCheck on the paper?");

  EXPECT_EQ(printer->CheckHealth(4), opos::kIllegal);
  EXPECT_EQ(printer->CheckHealthText, "Interactive HCheck: Canceled") << "unchanged";
  sim.Control("offline");
  ASSERT_TRUE(test::WaitUntil([&] { return CheckOnline(sim.line()) != 0; }));
  ExpectSent([&] { EXPECT_EQ(printer->CheckHealth(2), opos::kFailure); }, {}, "off line: no test line");
  EXPECT_EQ(printer->CheckHealthText, "External HCheck: Off line");
  EXPECT_EQ(printer->CheckHealth(1), opos::kFailure);
  EXPECT_EQ(printer->CheckHealthText, "Internal HCheck: Off line");
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 0);
  EXPECT_EQ(printer->CheckHealth(1), opos::kDisabled);
}

// A sideways block carries its page-mode set-up and its lines: the settings the printer
// holds are not sent again, nor a setting that nothing uses.
TEST_F(PrintPaths, RotatedPrinting) {
  // What the first block after the claim sets up (the standard-mode spacing too: a line
  // left unprinted would print with it at ESC L), then every block after a printed line:
  // page mode, area and direction (unknown once the mode changed); no page spacing, as
  // the lines end with feeds of their own.
  const Bytes firstSetUp = {0x1B, 0x61, 0x00, 0x1B, 0x33, 0x3C, 0x1B, 0x52,
                            0x00, 0x1D, 0x4C, 0x00, 0x00, 0x1D, 0x62, 0x00};
  const auto setUp = [](std::uint8_t hL, std::uint8_t hH, std::uint8_t direction) {
    return Bytes{0x1B, 0x4C, 0x1B, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, hL, hH, 0x1B, 0x54, direction};
  };
  ExpectSent([&] { EXPECT_EQ(printer->RotatePrint(2, 259), opos::kSuccess); }, {0x1B, 0x7B, 0x01}, "180 on");
  EXPECT_EQ(printer->Rotation(), opos::kRotate180);
  ExpectSent([&] { printer->RotatePrint(2, 1); }, {0x1B, 0x7B, 0x00}, "180 off: 90-degree rotation was off already");
  ExpectSent([&] { printer->RotatePrint(2, 258); }, {}, "left 90 starts quietly");

  ExpectSent([&] { EXPECT_EQ(Print("0123456789\nabcd\n"), opos::kSuccess); }, {}, "collected, not printed");
  const Bytes lineEnd = {0x1B, 0x4A, 0x19};
  const Bytes lastEnd = {0x1B, 0x4A, 0x1A};
  ExpectSent([&] { printer->RotatePrint(2, 1); },
             Cat({firstSetUp, setUp(0x78, 0x00, 49), Text("0123456789"), lineEnd, Text("abcd"), lineEnd, {0x0C}}),
             "left 90 page of two lines, 120 dots long: ten characters of 12 dots");

  printer->RotatePrint(2, 257);
  Print("ab\n" + E + "2Cc" + E + "cA");
  const Bytes rightEnd = {0x1B, 0x4A, 0x1E, 0x1B, 0x4A, 0x00};
  ExpectSent([&] { printer->RotatePrint(2, 4353); },
             Cat({setUp(0x18, 0x00, 51),
                  Text("ab"),
                  rightEnd,
                  {0x1D, 0x21, 0x10, 'c', 0x1B, 0x61, 0x01},
                  rightEnd,
                  {0x1D, 0x21, 0x00, 0x0C}}),
             "right 90 page, line by line and translated; with the bar code flag the block goes on turned");
  EXPECT_EQ(printer->Rotation(), opos::kRotateRight90);

  printer->RotatePrint(2, 258);
  Print(E + "0lF" + E + "iC");
  ExpectSent([&] { printer->RotatePrint(2, 1); }, {0x0C}, "nothing to print: FF alone");

  printer->RotatePrint(2, 258);
  const std::string big(300, 'x');
  EXPECT_EQ(Print(big), opos::kSuccess);
  const Bytes page = sim.Sent([&] { printer->RotatePrint(2, 1); }, 3 + 15 + 300 + 3 + 1);
  EXPECT_EQ(page, Cat({{0x1B, 0x61, 0x00}, setUp(0x10, 0x0E, 49), Text(big), lastEnd, {0x0C}}))
      << "a page beyond one fill goes out whole, 3600 dots long, left again after the centred line before";
}

// A block longer than the rotation buffer: whenever the buffer fills, its whole lines
// are printed as pages and collecting goes on; nothing is lost.
TEST_F(PrintPaths, SidewaysBlocksLongerThanTheBufferPrintWhole) {
  printer->RotatePrint(2, 258);
  const std::string line = std::string(99, 'a') + "\n";
  const Bytes printedLine = Cat({Text(std::string(99, 'a')), {0x1B, 0x4A, 0x19}});
  constexpr std::size_t kLines = 30;
  // Two pages: the 20 lines that filled the buffer at the 21st call, then the last 10;
  // the first page sets up what the claim left unknown, the second follows a printed one.
  const std::size_t expected = 16 + 2 * (15 + 1) + kLines * printedLine.size();
  const Bytes sent = sim.Sent(
      [&] {
        for (std::size_t i = 0; i < kLines; ++i) EXPECT_EQ(Print(line), opos::kSuccess) << i;
        EXPECT_EQ(printer->RotatePrint(2, 1), opos::kSuccess);
      },
      expected);
  ASSERT_EQ(sent.size(), expected);
  std::size_t found = 0;
  for (auto at = sent.begin(); (at = std::search(at, sent.end(), printedLine.begin(), printedLine.end())) != sent.end();
       at += static_cast<std::ptrdiff_t>(printedLine.size())) {
    ++found;
  }
  EXPECT_EQ(found, kLines) << "every line printed";
}

// Independent readers decode what the simulated printer drew: every symbology, one
// receipt each, read back from the PNG by zbarimg (ZXing's reader for PDF417, the error
// correction level of a QR code and the FNC1 of GS1-128). The printer answers as the
// own printer does.
class RenderedPrintPaths : public PrintPaths {
 protected:
  // Folder() is static because it is called for the simulator's arguments, before any part of this
  // object exists. The job name "codes" gives the pictures their names, codes-1.png and so on, one
  // for each receipt cut off.
  RenderedPrintPaths() : PrintPaths({"--identity", "KELDAR", "--out-dir", Folder(), "--job", "codes"}) {}
  static std::string Folder() {
    // A static local, so the folder is made once per process, on first use.
    static const std::string folder = [] {
      const std::string f = test::DriveC() + "/../rendered";
      std::filesystem::create_directories(f);
      return f;
    }();
    return folder;
  }
};

// One character is added at a time, so the address ends at exactly 300 bytes.
std::string Url300() {
  std::string url = "https://receipts.example.com/kd-r310/check?id=";
  for (int i = 0; url.size() < 300; ++i) url += static_cast<char>('a' + i % 26);
  return url;
}

// A ticket of 300 bytes: its number, the journey and the fare, and filler.
std::string AztecTicket() {
  std::string ticket = "TICKET 0042;FROM Berlin Hbf;TO Hamburg Hbf;2026-12-24 10:15;CAR 7 SEAT 42;EUR 39.90;";
  for (int i = 0; ticket.size() < 300; ++i) ticket += static_cast<char>('A' + i % 26);
  return ticket;
}

// Receipt items, letters, figures and punctuation, cut to the bytes asked for.
std::string ReceiptItems(std::size_t bytes) {
  std::string items;
  // Whole items are added until there is enough, and the last one is then cut off mid-item if need
  // be.
  for (int i = 1; items.size() < bytes; ++i) items += "item " + std::to_string(i) + " Coffee beans x2 EUR 12.34;";
  items.resize(bytes);
  return items;
}

TEST_F(RenderedPrintPaths, ReadersFindEveryBarCodeAtEveryRotation) {
  // kZxingDataBar: ZXing-C++ 3 reads the stacked DataBar forms (ZXing 1.4 and zbar read
  // neither).
  enum Reader { kZbar, kZbarSupplement, kZxing, kZxingLinear, kZxingMore, kZxingDataBar };
  struct Code {
    std::int32_t symbology;
    std::string data;
    std::vector<std::int32_t> widths;
    Reader reader;
    std::string read;
  };
  // The long-standing five at their three module widths (at 4 dots CODE39 of seven
  // characters is wider than the roll: upright it steps down to 3).
  const std::vector<std::int32_t> steps = {200, 300, 450};
  const std::string code128 = "KD-R310 receipt #0042: total 12.34 EUR.!";
  const Code codes[] = {
      {101, "01234567890", steps, kZbar, "UPC-A:012345678905\n"},
      {102, "0123456", steps, kZbar, "UPC-E:01234565\n"},
      {103, "1234567", steps, kZbar, "EAN-8:12345670\n"},
      {104, "490272000507", steps, kZbar, "EAN-13:4902720005074\n"},
      {108, "KD-R310", steps, kZbar, "CODE-39:KD-R310\n"},
      {106, "12345678", {300}, kZbar, "I2/5:12345678\n"},
      {107, "A40156B", {300}, kZbar, "Codabar:A40156B\n"},
      {109, "KD-R310 93", {300}, kZbar, "CODE-93:KD-R310 93\n"},
      {110, code128, {512, 1000}, kZbar, "CODE-128:" + code128 + "\n"},
      {110, "12345678900007", {300}, kZbar, "CODE-128:12345678900007\n"},
      {110, "No.20240131", {300}, kZbar, "CODE-128:No.20240131\n"},
      {123, "{AKD{Sx{B{{y", {300}, kZbar, "CODE-128:KDx{y\n"},
      {120, "0109501101530003", {300}, kZbar, "CODE-128:0109501101530003\n"},
      {120,
       "0109501101530003\x1d"
       "10ABC",
       {300},
       kZxingLinear,
       "]C10109501101530003\x1d"
       "10ABC"},  // FNC1 first, then as GS
      {204, Url300(), {512}, kZbar, "QR-Code:" + Url300() + "\n"},
      {204, "KD-R310 QR", {300}, kZxing, "QRCode:KD-R310 QR (M)"},
      {201, "KD-R310 PDF417 receipt 0042", {300}, kZxing, "PDF417:KD-R310 PDF417 receipt 0042 (1)"},
      // Modules of 2 dots: the printer narrows the symbol to the roll.
      {201, ReceiptItems(600), {300}, kZxing, "PDF417:" + ReceiptItems(600) + " (4)"},
      {201, ReceiptItems(1000), {300}, kZxing, "PDF417:" + ReceiptItems(1000) + " (5)"},
      // The caller's text as UTF-8, whatever the code page; a NUL is data to CODE128.
      {204, "Привет €", {300}, kZxing, "QRCode:Привет € (M)"},
      {201, "Привет €", {300}, kZxing, "PDF417:Привет € (1)"},
      {110, std::string("AB\0CD", 5), {300}, kZxingLinear, std::string("]C0AB\0CD", 8)},
      // The further symbols with the data shops give them: a GS1 DataMatrix of a GTIN, an
      // expiry date and a batch, an Aztec ticket of 300 bytes (and a compact one), a
      // DataBar expanded of a GTIN, a weight and a price.
      {203,
       "\x1d"
       "0109501101530003"
       "17261231"
       "10ABC123",
       {300},
       kZxingMore,
       "DataMatrix:]d201095011015300031726123110ABC123"},
      {203, "KD-R310 return 0042", {200}, kZxingMore, "DataMatrix:]d1KD-R310 return 0042"},
      {206, AztecTicket(), {400}, kZxingMore, "Aztec:]z0" + AztecTicket()},
      {206, "KD-R310", {200}, kZxingMore, "Aztec:]z0KD-R310"},
      {202, "KD-R310 MaxiCode receipt 0042", {300}, kZxingMore, "MaxiCode:]U0KD-R310 MaxiCode receipt 0042"},
      {131, "0950110153000", {300}, kZxingMore, "DataBar:]e009501101530003"},
      {132,
       "0109501101530003"
       "3103001250"
       "3922"
       "499",
       {400},
       kZxingMore,
       "DataBarExpanded:]e0(01)09501101530003(3103)001250(3922)499"},
      // EAN and UPC with supplements: bars drawn by the service object; zbar reads the main
      // symbol and its supplement each with its data.
      {119,
       "490272000507"
       "12345",
       {400},
       kZbarSupplement,
       "EAN-5:12345\nEAN-13:4902720005074\n"},
      {119,
       "4902720005074"
       "07",
       {400},
       kZbarSupplement,
       "EAN-2:07\nEAN-13:4902720005074\n"},
      {111,
       "01234567890"
       "12",
       {400},
       kZbarSupplement,
       "EAN-2:12\nUPC-A:012345678905\n"},
      {118,
       "1234567"
       "54321",
       {400},
       kZbarSupplement,
       "EAN-5:54321\nEAN-8:12345670\n"},
      {112,
       "0123456"
       "12",
       {400},
       kZbarSupplement,
       "EAN-2:12\nUPC-E:01234565\n"},
      {133, "0950110153000", {300}, kZxingDataBar, "DataBarStk:]e0(01)09501101530003"},
      {134,
       "0109501101530003"
       "3103001250"
       "3922"
       "499",
       {300},
       kZxingDataBar,
       "DataBarExpStk:]e0(01)09501101530003(3103)001250(3922)499"},
      // A batch as long as GS1 allows (20 characters).
      {132,
       "0109501101530003"
       "10" +
           std::string(20, 'A'),
       {400},
       kZxingMore,
       "DataBarExpanded:]e0(01)09501101530003(10)" + std::string(20, 'A')},
      // GS1 composites, an expiry date and a batch above the linear part: the readers here
      // read the linear part (none reads a CC-A or CC-B 2D part; ZXing 1.4 takes the
      // DataBar's link to its 2D part for a digit of its GTIN).
      {104, "490272000507|1726123110ABC123", {300}, kZbar, "EAN-13:4902720005074\n"},
      {103, "1234567|1726123110ABC123", {300}, kZbar, "EAN-8:12345670\n"},
      {101, "01234567890|1726123110ABC123", {300}, kZbar, "UPC-A:012345678905\n"},
      {131,
       "0950110153000|1726123110ABC123",
       {300},
       kZbar,
       "DataBar:0109501101530003\n"},  // ZXing misreads the linked GTIN
      {132,
       "0109501101530003"
       "3103001250|1726123110ABC123",
       {400},
       kZxingMore,
       "DataBarExpanded:]e0(01)09501101530003(3103)001250"},
      {133, "0950110153000|1726123110ABC123", {300}, kZxingDataBar, "DataBarStk:]e0(01)09501101530003"},
      {134,
       "0109501101530003"
       "3103001250|1726123110ABC123",
       {300},
       kZxingDataBar,
       "DataBarExpStk:]e0(01)09501101530003(3103)001250"},
  };
  const std::int32_t rotations[] = {opos::kRotateNormal, opos::kRotateRight90, opos::kRotate180, opos::kRotateLeft90};
  struct Printed {
    const Code* code;
    std::int32_t rotation, width;
  };
  std::vector<Printed> printed;
  for (const std::int32_t rotation : rotations) {
    printer->SetPropertyNumber(opos::kPropRotateSpecial, rotation);
    const bool turned = rotation == opos::kRotateRight90 || rotation == opos::kRotateLeft90;
    for (const Code& c : codes) {
      for (const std::int32_t width : c.widths) {
        if (width > 512 && !turned) continue;  // along the roll only
        ASSERT_EQ(printer->PrintBarCode(2, c.data, c.symbology, 80, width, -2, -13), opos::kSuccess)
            << c.data << " turned " << rotation << ", width " << width;
        ASSERT_EQ(printer->CutPaper(100), opos::kSuccess);
        printed.push_back({&c, rotation, width});
      }
    }
  }
  // The same turns asked for by RotatePrint with the bar code flag, for the block's codes.
  printer->SetPropertyNumber(opos::kPropRotateSpecial, opos::kRotateNormal);
  // 40 characters of CODE128, the URL, PDF417 short and of 1000 bytes.
  const Code* blockCodes[] = {&codes[8], &codes[14], &codes[16], &codes[18]};
  for (const std::int32_t rotation : rotations) {
    for (const Code* c : blockCodes) {
      const std::int32_t width = c->widths.back();
      ASSERT_EQ(printer->RotatePrint(2, opos::kRotateBarCodeFlag | rotation), opos::kSuccess);
      ASSERT_EQ(printer->PrintBarCode(2, c->data, c->symbology, 80, width, -2, -13), opos::kSuccess)
          << c->data << " in a block turned " << rotation;
      ASSERT_EQ(printer->RotatePrint(2, opos::kRotateNormal), opos::kSuccess);
      ASSERT_EQ(printer->CutPaper(100), opos::kSuccess);
      printed.push_back({c, rotation, width});
    }
  }
  for (std::size_t i = 0; i < printed.size(); ++i) {
    const std::string png = Folder() + "/codes-" + std::to_string(i + 1) + ".png";
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(png); })) << png;
    const Code& c = *printed[i].code;
    const std::string read = c.reader == kZbar             ? test::Zbar(png)
                             : c.reader == kZbarSupplement ? test::ZbarSupplement(png)
                             : c.reader == kZxing          ? test::Zxing(png)
                             : c.reader == kZxingLinear    ? test::ZxingLinear(png)
                             : c.reader == kZxingMore      ? test::ZxingMore(png)
                                                           : test::ZxingDataBar(png);
    EXPECT_EQ(read, c.read) << c.data << " turned " << printed[i].rotation << ", width " << printed[i].width << ": "
                            << png;
  }
}

// A sideways block of 60 lines: three left-90 pages of 20 lines, each page as long as
// its lines (7 characters of 12 dots), every line on the paper.
TEST_F(RenderedPrintPaths, ASixtyLineSidewaysBlockPrintsEveryLine) {
  printer->RotatePrint(2, opos::kRotateLeft90);
  for (int i = 0; i < 60; ++i)
    ASSERT_EQ(Print("line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n"), opos::kSuccess);
  printer->RotatePrint(2, opos::kRotateNormal);
  ASSERT_EQ(printer->CutPaper(100), opos::kSuccess);
  const std::string png = Folder() + "/codes-1.png";
  ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(png); })) << png;
  const sim::Bitmap paper = sim::ReadPng(png, kPngMargin);
  constexpr int kPageLength = 7 * 12;
  ASSERT_EQ(paper.height(), 3 * kPageLength);
  for (int page = 0; page < 3; ++page) {
    // The lines run along the roll; across it they are bands of columns with ink.
    int bands = 0;
    bool inBand = false;
    for (int x = 0; x < paper.width(); ++x) {
      bool ink = false;
      for (int y = page * kPageLength; y < (page + 1) * kPageLength && !ink; ++y) ink = paper.Get(x, y);
      bands += ink && !inBand;
      inBand = ink;
    }
    EXPECT_EQ(bands, 20) << "lines on page " << page;
  }
}

// A colour logo from ImageMagick, printed through the simulated printer: the paper shows
// the tool's own black-and-white rendering, one dot per pixel, centred.
TEST_F(RenderedPrintPaths, AColourLogoPrintsAsItsToolRendersIt) {
  const auto& files = test::ToolBitmaps();
  // Picks one particular file by the end of its path, as the folder in front of it may differ.
  const auto logo = std::find_if(files.begin(), files.end(), [](const test::ToolBitmap& f) {
    return f.bmp.ends_with("/im5-24-topdown-trailing.bmp");
  });
  ASSERT_NE(logo, files.end());
  ASSERT_EQ(printer->PrintBitmap(2, logo->bmp, opos::kBitmapAsIs, -2), opos::kSuccess);
  ASSERT_EQ(printer->CutPaper(100), opos::kSuccess);
  const std::string png = Folder() + "/codes-1.png";
  ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(png); })) << png;
  const sim::Bitmap paper = sim::ReadPng(png, kPngMargin);
  const test::Pbm expected = test::ReadPbm(logo->pbm);
  // The picture is sent in whole bytes, so its width is rounded up to a multiple of 8: a width of
  // 61 becomes 64.
  const int imageWidth = (expected.width + 7) / 8 * 8;
  // The printer centres the rounded width, not the picture's own. For 64 dots the left edge is at
  // (512 - 64) / 2 = 224.
  const int left = (512 - imageWidth) / 2;
  int differing = 0;
  for (int y = 0; y < paper.height(); ++y) {
    for (int x = 0; x < paper.width(); ++x) {
      // Outside the picture the paper has to be blank. The bounds are tested first, so Get is
      // asked only for columns that exist in the picture.
      const bool wanted = x >= left && x - left < expected.width && expected.Get(x - left, y);
      // Wrong dots are added up and checked once, which gives one failure with a count instead of
      // one per dot.
      differing += paper.Get(x, y) != wanted;
    }
  }
  EXPECT_EQ(paper.height(), expected.height);
  EXPECT_EQ(differing, 0);
}

// Bar codes are the same bytes whatever the printer answered to the identity request:
// the own printer ("KELDAR"), an EPSON-compatible one, or none yet.
class BarCodePaths : public PrintPaths, public ::testing::WithParamInterface<const char*> {
 protected:
  BarCodePaths() : PrintPaths({"--identity", std::string(GetParam()) == "unknown" ? "_EPSON" : GetParam()}) {}
  void SetUp() override {
    PrintPaths::SetUp();
    if (std::string(GetParam()) == "unknown") sim.line().block().PrinterIdentity.store(0);
  }
};
INSTANTIATE_TEST_SUITE_P(Identities, BarCodePaths, ::testing::Values("KELDAR", "_EPSON", "unknown"));

const Bytes kUpright = {0x1B, 0x7B, 0x00, 0x1B, 0x54, 0x00};
Bytes Settings(std::uint8_t module, std::uint8_t height, std::uint8_t justification, std::uint8_t text) {
  return {0x1D, 0x77, module, 0x1D, 0x68, height, 0x1B, 0x61, justification, 0x1D, 0x48, text};
}
// A turned code's settings: GS $ puts its top where its alignment places it across the roll.
Bytes TurnedSettings(std::uint8_t module, std::uint8_t height, std::uint8_t justification, std::uint16_t top,
                     std::uint8_t text) {
  return {0x1D,
          0x77,
          module,
          0x1D,
          0x68,
          height,
          0x1B,
          0x61,
          justification,
          0x1D,
          0x24,
          static_cast<std::uint8_t>(top & 0xFF),
          static_cast<std::uint8_t>(top >> 8),
          0x1D,
          0x48,
          text};
}
Bytes GsK(std::uint8_t system, const Bytes& payload) {
  return Cat({{0x1D, 0x6B, system, static_cast<std::uint8_t>(payload.size())}, payload});
}
Bytes Symbol2D(std::uint8_t cn, std::uint8_t fn, const Bytes& parameters) {
  return Cat({{0x1D, 0x28, 0x6B, static_cast<std::uint8_t>(parameters.size() + 2), 0x00, cn, fn}, parameters});
}
Bytes Store2D(std::uint8_t cn, const std::string& data) {
  const std::size_t count = data.size() + 3;
  return Cat({{0x1D, 0x28, 0x6B, static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8), cn,
               0x50, 0x30},
              Text(data),
              Symbol2D(cn, 0x51, {0x30})});
}
Bytes PagePrefix(std::uint8_t direction, std::uint16_t length) {
  return {0x1B,
          0x3D,
          0x01,
          0x1B,
          0x4C,
          0x1B,
          0x57,
          0x00,
          0x00,
          0x00,
          0x00,
          0x00,
          0x02,
          static_cast<std::uint8_t>(length & 0xFF),
          static_cast<std::uint8_t>(length >> 8),
          0x1B,
          0x54,
          direction,
          0x1B,
          0x4A,
          0x09,
          0x1D,
          0x48,
          0x00};
}

TEST_P(BarCodePaths, LongStandingSymbologiesKeepTheirBytes) {
  const std::string digits = "012345678905";
  const Bytes upcA = Cat({{0x1B, 0x7B, 0x00, 0x1B, 0x54, 0x00, 0x1D, 0x77, 0x03, 0x1D, 0x68,
                           0x32, 0x1B, 0x61, 0x01, 0x1D, 0x48, 0x02, 0x1D, 0x6B, 0x41, 0x0C},
                          Text(digits)});
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, digits, 101, 50, 300, -2, -13), opos::kSuccess); }, upcA,
                 "UPC-A");

  printer->SetPropertyNumber(opos::kPropRotateSpecial, opos::kRotateRight90);
  const Bytes pagePrefix = {0x1B, 0x3D, 0x01, 0x1B, 0x4C, 0x1B, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x02, 0x7C, 0x01, 0x1B, 0x54, 0x33, 0x1B, 0x4A, 0x09, 0x1D, 0x48, 0x00};
  ExpectComposed([&] { printer->PrintBarCode(2, digits, 101, 50, 300, -2, -13); },
                 Cat({pagePrefix, TurnedSettings(3, 50, 1, 217, 2), GsK(65, Text(digits)), {0x0C}}),
                 "right 90 in page mode, centred across the roll");
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, "", 101, 50, 300, -2, -13), opos::kIllegal); }, {},
                 "refused while turned: no page mode left behind");
  printer->SetPropertyNumber(opos::kPropRotateSpecial, opos::kRotateLeft90);
  // CODE39 of 7 characters at 3 dots a module: 9 characters of 16 modules and two quiet
  // zones of 11, 498 dots; the page is that long.
  Bytes code39Prefix = pagePrefix;
  code39Prefix[13] = 0xF2;
  code39Prefix[14] = 0x01;
  code39Prefix[17] = 0x31;
  ExpectComposed(
      [&] { EXPECT_EQ(printer->PrintBarCode(2, "KD-R310", 108, 50, 300, -2, -13), opos::kSuccess); },
      Cat({code39Prefix, TurnedSettings(3, 50, 1, 217, 2), {0x1D, 0x6B, 0x45, 0x07}, Text("KD-R310"), {0x0C}}),
      "left 90 CODE39 on a page as long as it needs");

  struct Setting {
    std::int32_t width, height, alignment, position;
    Bytes settings;
  };
  printer->SetPropertyNumber(opos::kPropRotateSpecial, opos::kRotateNormal);
  // A position puts the code that far from the left edge with a left margin, taken back
  // after it.
  const Setting settings[] = {
      {200,
       19,
       100,
       -13,
       {0x1D, 0x77, 0x02, 0x1D, 0x68, 0x13, 0x1B, 0x61, 0x00, 0x1D, 0x4C, 100, 0x00, 0x1D, 0x48, 0x02}},
      {201, 255, -1, -11, {0x1D, 0x77, 0x03, 0x1D, 0x68, 0xFF, 0x1B, 0x61, 0x00, 0x1D, 0x48, 0x00}},
      {400, 100, -3, -12, {0x1D, 0x77, 0x03, 0x1D, 0x68, 0x64, 0x1B, 0x61, 0x02, 0x1D, 0x48, 0x01}},
      {401, 1, -2, -13, {0x1D, 0x77, 0x04, 0x1D, 0x68, 0x01, 0x1B, 0x61, 0x01, 0x1D, 0x48, 0x02}},
      {100, 50, 0, -13, {0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1B, 0x61, 0x00, 0x1D, 0x48, 0x02}},
  };
  for (const Setting& s : settings) {
    const Bytes back = s.alignment > 0 ? Bytes{0x1D, 0x4C, 0x00, 0x00} : Bytes{};
    ExpectComposed(
        [&] { printer->PrintBarCode(2, "1234567", 103, s.height, s.width, s.alignment, s.position); },
        Cat({{0x1B, 0x7B, 0x00, 0x1B, 0x54, 0x00}, s.settings, {0x1D, 0x6B, 0x44, 0x07}, Text("1234567"), back}),
        "settings");
  }
  // Numbers out of their range: refused, nothing sent.
  const Setting refused[] = {
      {300, -80, -2, -13, {}}, {300, 0, -2, -13, {}},  {300, 256, -2, -13, {}},    {-1, 50, -2, -13, {}},
      {0, 50, -2, -13, {}},    {300, 50, -7, -13, {}}, {300, 50, 100000, -13, {}}, {300, 50, 512, -13, {}},
      {300, 50, 400, -13, {}}, {300, 50, -2, -99, {}}, {300, 50, -2, 0, {}},       {300, 50, -2, -14, {}},
  };
  for (const Setting& s : refused) {
    ExpectComposed(
        [&] {
          EXPECT_EQ(printer->PrintBarCode(2, "1234567", 103, s.height, s.width, s.alignment, s.position),
                    opos::kIllegal)
              << s.width << " " << s.height << " " << s.alignment << " " << s.position;
        },
        {}, "out of range");
  }
  for (const std::int32_t symbology : {opos::kBarCodeQrCode, opos::kBarCodePdf417}) {
    for (const Setting& s : {Setting{300, -1, -2, -13, {}}, Setting{0, 50, -2, -13, {}}, Setting{300, 50, -5, -13, {}},
                             Setting{300, 50, -2, 3, {}}}) {
      ExpectComposed(
          [&] {
            EXPECT_EQ(printer->PrintBarCode(2, "HELLO", symbology, s.height, s.width, s.alignment, s.position),
                      opos::kIllegal);
          },
          {}, "2D out of range");
    }
  }
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(1, digits, 101, 50, 300, -1, -13), opos::kIllegal); }, {},
                 "station 1");
  printer->SetPropertyNumber(opos::kPropRotateSpecial, opos::kRotate180);
  ExpectComposed([&] { printer->PrintBarCode(2, "12345670", 103, 19, 100, -1, -13); },
                 Cat({{0x1B, 0x7B, 0x01, 0x1B, 0x54, 0x02, 0x1D, 0x77, 0x02, 0x1D, 0x68,
                       0x13, 0x1B, 0x61, 0x00, 0x1D, 0x48, 0x02, 0x1D, 0x6B, 0x44, 0x08},
                      Text("12345670")}),
                 "upside down");
}

// The symbologies beyond the long-standing five: GS k 70 to 73 with the module width
// that fits Width, and GS ( k for QR codes and PDF417.
TEST_P(BarCodePaths, EverySymbologyGoesOutInItsOwnCommand) {
  struct Case {
    const char* what;
    std::int32_t symbology;
    std::string data;
    std::int32_t width;
    Bytes body;
  };
  const Case cases[] = {
      {"CODE39 of 144 modules: 4 dots would be wider than the roll, 3 fit", 108, "KD-R310", 450,
       Cat({Settings(3, 50, 0, 2), GsK(69, Text("KD-R310"))})},
      {"ITF, 81 modules", 106, "12345678", 300, Cat({Settings(3, 50, 0, 2), GsK(70, Text("12345678"))})},
      {"Codabar", 107, "A40156B", 300, Cat({Settings(3, 50, 0, 2), GsK(71, Text("A40156B"))})},
      {"CODE93", 109, "CODE93", 300, Cat({Settings(3, 50, 0, 2), GsK(72, Text("CODE93"))})},
      {"CODE128 digits in set C", 110, "1234567890", 300,
       Cat({Settings(3, 50, 0, 2), GsK(73, {'{', 'C', 12, 34, 56, 78, 90})})},
      {"CODE128 text in set B", 110, "ABC", 300, Cat({Settings(4, 50, 0, 2), GsK(73, Text("{BABC"))})},
      {"CODE128 narrow Width", 110, "ABC", 100, Cat({Settings(1, 50, 0, 2), GsK(73, Text("{BABC"))})},
      {"GS1-128", 120, "0109501101530003", 300,
       Cat({Settings(2, 50, 0, 2), GsK(73, {'{', 'C', '{', '1', 1, 9, 50, 11, 1, 53, 0, 3})})},
      {"CODE128 parsed", 123,
       "{A\x01"
       "AB{C1234",
       300, Cat({Settings(2, 50, 0, 2), GsK(73, {'{', 'A', 0x01, 'A', 'B', '{', 'C', 12, 34})})},
      {"QR code, version 1 at 14 dots", 204, "HELLO", 300,
       Cat({{0x1B, 0x61, 0x00},
            Symbol2D(0x31, 0x41, {0x32, 0x00}),
            Symbol2D(0x31, 0x43, {14}),
            Symbol2D(0x31, 0x45, {0x31}),
            Store2D(0x31, "HELLO")})},
      {"PDF417", 201, "PDF417", 300,
       Cat({{0x1B, 0x61, 0x00},
            Symbol2D(0x30, 0x41, {0}),
            Symbol2D(0x30, 0x42, {0}),
            Symbol2D(0x30, 0x43, {2}),
            Symbol2D(0x30, 0x44, {2}),
            Symbol2D(0x30, 0x45, {0x31, 1}),
            Symbol2D(0x30, 0x46, {0}),
            Store2D(0x30, "PDF417")})},
      // 117 modules across: 2 dots at Width 300. The linear part's digits go without their
      // check digit, the 2D part's element string as it is.
      {"GS1 composite of EAN-13", 104, "4902720005074|1726123110ABC123", 300,
       Cat({{0x1B, 0x61, 0x00},
            Symbol2D(0x34, 0x43, {2}),
            {0x1D, 0x28, 0x6B, 17, 0x00, 0x34, 0x50, 0x30, 0x30, 0x42},
            Text("490272000507"),
            {0x1D, 0x28, 0x6B, 21, 0x00, 0x34, 0x50, 0x30, 0x31, 0x41},
            Text("1726123110ABC123"),
            Symbol2D(0x34, 0x51, {0x30})})},
  };
  for (const Case& c : cases) {
    ExpectComposed(
        [&] {
          EXPECT_EQ(printer->PrintBarCode(2, c.data, c.symbology, 50, c.width, -1, -13), opos::kSuccess) << c.what;
        },
        Cat({kUpright, c.body}), c.what);
  }
  const std::string url = "https://receipts.example.com/r/" + std::string(269, 'x');
  ASSERT_EQ(url.size(), 300u);
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, url, 204, 0, 512, -2, -11), opos::kSuccess); },
                 Cat({kUpright,
                      {0x1B, 0x61, 0x01},
                      Symbol2D(0x31, 0x41, {0x32, 0x00}),
                      Symbol2D(0x31, 0x43, {7}),
                      Symbol2D(0x31, 0x45, {0x31}),
                      Store2D(0x31, url)}),
                 "a 300-byte URL: version 13 at M, 69 modules of 7 dots");
}

// Turned codes: the page is as long as the symbol; 2D symbols turn whole.
TEST_P(BarCodePaths, TurnedCodesGetPagesAsLongAsTheirSymbols) {
  printer->SetPropertyNumber(opos::kPropRotateSpecial, 258);
  const std::string code128 = "RETURN VOUCHER 2026-12-24 STORE 0042 #17";
  ASSERT_EQ(code128.size(), 40u);
  // Start, 40 symbols in set B, check and stop: 475 modules, at 2 dots 950 with the
  // quiet zones 994.
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, code128, 110, 80, 1000, -2, -13), opos::kSuccess); },
                 Cat({PagePrefix(49, 994), TurnedSettings(2, 80, 1, 202, 2), GsK(73, Text("{B" + code128)), {0x0C}}),
                 "40-character CODE128 at 90 degrees, centred: 80 dots of bars and 28 of text across the roll");
  printer->SetPropertyNumber(opos::kPropRotateSpecial, 257);
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, "HELLO", 204, 0, 300, -2, -13), opos::kSuccess); },
                 Cat({PagePrefix(51, 406),
                      {0x1B, 0x61, 0x01, 0x1D, 0x24, 109, 0},
                      Symbol2D(0x31, 0x41, {0x32, 0x00}),
                      Symbol2D(0x31, 0x43, {14}),
                      Symbol2D(0x31, 0x45, {0x31}),
                      Store2D(0x31, "HELLO"),
                      {0x0C}}),
                 "QR code turned whole: 21 modules and the quiet zones of 14 dots");
  // PDF417 gets the columns its Width holds, 4 at 2 dots a module; its 3 rows of 4 dots
  // are 12 dots across the roll: at the left edge its top is 500 dots from the right.
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, "PDF417", 201, 50, 300, -1, -13), opos::kSuccess); },
                 Cat({PagePrefix(51, 512),
                      {0x1B, 0x61, 0x00, 0x1D, 0x24, 0xF4, 0x01},
                      Symbol2D(0x30, 0x41, {4}),
                      Symbol2D(0x30, 0x42, {0}),
                      Symbol2D(0x30, 0x43, {2}),
                      Symbol2D(0x30, 0x44, {2}),
                      Symbol2D(0x30, 0x45, {0x31, 1}),
                      Symbol2D(0x30, 0x46, {0}),
                      Store2D(0x30, "PDF417"),
                      {0x0C}}),
                 "PDF417 on a square page, placed by its alignment");
}

// Under BinaryConversion the data stands for its bytes, which go out as they are: a QR
// code of the bytes, not of the text; text not in the conversion's form is refused.
TEST_P(BarCodePaths, BinaryConversionGivesTheBytes) {
  const std::string bytes("\xFF\x00\x80QR", 5);
  // The QR code of those five bytes, however they were written.
  const Bytes qrOfTheBytes = Cat({kUpright,
                                  {0x1B, 0x61, 0x01},
                                  Symbol2D(0x31, 0x41, {0x32, 0x00}),
                                  Symbol2D(0x31, 0x43, {14}),
                                  Symbol2D(0x31, 0x45, {0x31}),
                                  Store2D(0x31, bytes)});
  printer->SetPropertyNumber(opos::kPropBinaryConversion, opos::kBinaryConversionNibble);
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, "??00805152", 204, 0, 300, -2, -11), opos::kSuccess); },
                 qrOfTheBytes, "nibbles");
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, "??0", 204, 0, 300, -2, -11), opos::kIllegal); }, {},
                 "an odd count of nibbles");
  printer->SetPropertyNumber(opos::kPropBinaryConversion, opos::kBinaryConversionDecimal);
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, "255000128081082", 204, 0, 300, -2, -11), opos::kSuccess); },
                 qrOfTheBytes, "decimal");
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, "256", 204, 0, 300, -2, -11), opos::kIllegal); }, {},
                 "a decimal beyond a byte");
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, "065066000", 110, 50, 300, -2, -13), opos::kSuccess); },
                 Cat({kUpright, Settings(4, 50, 1, 2), GsK(73, Cat({Text("{AAB"), {0x00}}))}), "a NUL in CODE128");
  printer->SetPropertyNumber(opos::kPropBinaryConversion, opos::kBinaryConversionNone);
}

// What cannot print is refused before anything is sent; the call after prints.
TEST_P(BarCodePaths, RefusalsSendNothing) {
  struct Case {
    const char* what;
    std::int32_t symbology;
    std::string data;
  };
  const Case cases[] = {
      {"unknown symbology", 999, "1234"},
      {"MaxiCode of 94 characters", 202, std::string(94, 'A')},
      {"MaxiCode beyond ASCII", 202, "Z\xc3\xbcrich"},
      {"DataMatrix beyond 144 by 144", 203, std::string(1600, 'a')},
      {"GS1 DataMatrix of an identifier the printer does not know", 203,
       "\x1d"
       "99"},
      {"GS1 DataMatrix of a GTIN cut short", 203,
       "\x1d"
       "01095011"},
      {"Aztec beyond 32 layers", 206, std::string(2000, 'x')},
      {"GS1 DataBar of 12 digits", 131, "012345678901"},
      {"GS1 DataBar of a wrong check digit", 131, "09501101530004"},
      {"GS1 DataBar expanded of no element string", 132, "hello"},
      {"GS1 DataBar stacked of letters", 133, "ABCDEFGHIJKLM"},
      {"composite", 999, "1234"},
      {"a composite's 2D part of no element string", 104, "490272000507|hello"},
      {"a composite's empty 2D part", 104, "490272000507|"},
      {"a composite's 2D part beyond CC-B", 104, "490272000507|10" + std::string(55, 'A')},
      {"a composite's linear part of a wrong check digit", 104, "4902720005075|17261231"},
      {"a composite's linear part of letters", 131, "ABCDEFGHIJKLM|17261231"},
      {"a composite of two 2D parts", 104, "490272000507|17261231|10AB"},
      {"a composite of UPC-E", 102, "0123456|17261231"},
      // A field of variable length beyond what GS1 allows it: a batch or serial of 21.
      {"GS1 DataBar expanded of a batch of 21 characters", 132,
       "0109501101530003"
       "10" +
           std::string(21, 'A')},
      {"GS1 DataMatrix of a serial of 21 characters", 203,
       "\x1d"
       "21" +
           std::string(21, 'A')},
      {"a composite's batch of 21 characters", 104, "490272000507|10" + std::string(21, 'A')},
      {"EAN13_S without a supplement", 119, "490272000507"},
      {"EAN13_S of a wrong check digit", 119,
       "4902720005075"
       "12"},
      {"UPCE_S of a number system 2", 112,
       "2123456"
       "12"},
      {"EAN-13 letters", 104, "ABCDEFGHIJKLM"},
      {"UPC-A too short", 101, "12345"},
      {"CODE39 lower case", 108, "abc-12"},
      {"EAN-13 wrong check digit", 104, "4902720005075"},
      {"empty", 110, ""},
      {"CODE128 of a letter beyond ASCII", 110, "Zürich"},
      {"CODE128 of letters no code page near it has", 110, "ŻŁ"},
      {"CODE128 of Cyrillic", 110, "Москва"},
      {"CODE39 of a NUL", 108, std::string("AB\0CD", 5)},
      {"ITF of a NUL", 106,
       std::string("12\0"
                   "34",
                   5)},
      {"ITF odd digits", 106, "12345"},
      {"Codabar without start and stop", 107, "40156"},
      {"CODE128 wider than the roll", 110, std::string(60, 'a')},
      {"CODE39 over 255 bytes", 108, std::string(256, '1')},
      {"QR beyond version 40 at L", 204, std::string(2954, 'b')},
      {"PDF417 beyond 928 codewords", 201, std::string(1000, '\xe9')},
  };
  const Bytes upcA = Cat({kUpright, Settings(3, 50, 1, 2), GsK(65, Text("012345678905"))});
  for (const Case& c : cases) {
    ExpectComposed(
        [&] { EXPECT_EQ(printer->PrintBarCode(2, c.data, c.symbology, 50, 300, -2, -13), opos::kIllegal) << c.what; },
        {}, c.what);
    ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, "012345678905", 101, 50, 300, -2, -13), opos::kSuccess); },
                   upcA, "the call after a refusal");
  }
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 0);
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, "012345678905", 101, 50, 300, -2, -13), opos::kDisabled); },
                 {}, "disabled");
}

// An application that sets MapMode first and gives every length in that unit prints the
// receipt it prints in dots: line spacing, feeds, bar code height and width, picture width
// and position, each rounded to the nearest dot.
TEST_P(BarCodePaths, EveryMapModePrintsTheReceiptOfDots) {
  const std::string file = test::DriveC() + "/units.bmp";
  test::WriteFile(file, test::MakeBmp(8, 8, 1, [](int x, int y) { return x == y; }));
  struct Units {
    std::int32_t mapMode;
    std::int32_t spacing, feed, barHeight, barWidth, pictureWidth, position;
  };
  const Units cases[] = {
      {opos::kMapDots, 30, 40, 50, 300, 16, 100},
      {opos::kMapTwips, 213, 283, 354, 2126, 113, 709},
      {opos::kMapEnglish, 148, 197, 246, 1476, 79, 492},
      {opos::kMapMetric, 375, 500, 625, 3750, 200, 1250},
  };
  std::vector<Bytes> receipts;
  for (const Units& u : cases) {
    const std::size_t before = sim.Settled().size();
    printer->SetPropertyNumber(opos::kPropMapMode, u.mapMode);
    EXPECT_EQ(printer->GetPropertyNumber(opos::kPropMapMode), u.mapMode);
    EXPECT_EQ(printer->SetPropertyNumber(opos::kPropRecLineSpacing, u.spacing), opos::kSuccess) << u.mapMode;
    EXPECT_EQ(Print("a" + E + std::to_string(u.feed) + "uFb\n"), opos::kSuccess);
    EXPECT_EQ(printer->PrintBarCode(2, "012345678905", 101, u.barHeight, u.barWidth, u.position, -13), opos::kSuccess);
    EXPECT_EQ(printer->PrintBitmap(2, file, u.pictureWidth, u.position), opos::kSuccess);
    const Bytes all = sim.Settled();
    receipts.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }
  ASSERT_GT(receipts[0].size(), 16u);
  EXPECT_EQ(Bytes(receipts[0].begin(), receipts[0].begin() + 12),
            (Bytes{0x1B, 0x61, 0x00, 0x1B, 0x33, 30, 'a', 0x1B, 0x4A, 40, 'b', '\n'}));
  // The first receipt sets up what the claim left unknown; the others find it set.
  for (std::size_t i = 2; i < receipts.size(); ++i)
    EXPECT_EQ(receipts[i], receipts[1]) << "MapMode " << cases[i].mapMode;
}

// RotatePrint with the bar code flag turns the block's bar codes (and its text, as
// without the flag); text collected before a code prints before it.
TEST_P(BarCodePaths, RotatePrintWithTheBarCodeFlagTurnsTheBlocksCodes) {
  ExpectComposed([&] { EXPECT_EQ(printer->RotatePrint(2, 0x1000 | 5), opos::kIllegal); }, {}, "no rotation");
  ExpectComposed([&] { EXPECT_EQ(printer->RotatePrint(2, 0x3000 | 257), opos::kIllegal); }, {}, "bitmaps too");
  EXPECT_EQ(printer->Rotation(), 1);
  ExpectComposed([&] { EXPECT_EQ(printer->RotatePrint(2, 0x1000 | 257), opos::kSuccess); }, {}, "right 90 with codes");
  EXPECT_EQ(printer->Rotation(), 257);
  ExpectComposed([&] { EXPECT_EQ(Print("ab\n"), opos::kSuccess); }, kPreamble, "text collected");
  const Bytes setUp = {0x1B, 0x3D, 0x01, 0x1B, 0x61, 0x00, 0x1D, 0x4C, 0x00, 0x00, 0x1B, 0x7B, 0x00, 0x1B,
                       0x74, 0x00, 0x1B, 0x52, 0x00, 0x1D, 0x21, 0x00, 0x1D, 0x62, 0x00, 0x1B, 0x33, 0x3C,
                       0x1B, 0x4C, 0x1B, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x18, 0x00, 0x1B, 0x54,
                       0x33, 0x1B, 0x74, 0x00, 0x1B, 0x52, 0x00, 0x1D, 0x21, 0x00, 0x1D, 0x62, 0x00};
  const Bytes textPage = Cat({setUp, Text("ab"), {0x1B, 0x4A, 0x1E, 0x1B, 0x4A, 0x00, 0x1D, 0x21, 0x00}, {0x0C}});
  const Bytes turnedUpcA =
      Cat({PagePrefix(51, 380), TurnedSettings(3, 50, 1, 217, 2), GsK(65, Text("012345678905")), {0x0C}});
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, "012345678905", 101, 50, 300, -2, -13), opos::kSuccess); },
                 Cat({textPage, turnedUpcA}), "the text first, then the code turned");
  ExpectComposed([&] { EXPECT_EQ(printer->RotatePrint(2, 1), opos::kSuccess); }, {0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00},
                 "end of the block");
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, "012345678905", 101, 50, 300, -2, -13), opos::kSuccess); },
                 Cat({kUpright, Settings(3, 50, 1, 2), GsK(65, Text("012345678905"))}), "upright again");
  printer->RotatePrint(2, 0x1000 | 259);
  ExpectComposed([&] { printer->PrintBarCode(2, "012345678905", 101, 50, 300, -2, -13); },
                 Cat({{0x1B, 0x7B, 0x01, 0x1B, 0x54, 0x02}, Settings(3, 50, 1, 2), GsK(65, Text("012345678905"))}),
                 "upside down with the block");
  printer->RotatePrint(2, 1);
}

// GS v 0 of one band: x bytes a row, y rows, then the rows.
Bytes RasterBand(std::uint32_t x, std::uint32_t y, const Bytes& rows) {
  const auto lo = [](std::uint32_t n) { return static_cast<std::uint8_t>(n & 0xFF); };
  const auto hi = [](std::uint32_t n) { return static_cast<std::uint8_t>(n >> 8); };
  return Cat({{0x1D, 0x76, 0x30, 0x00, lo(x), hi(x), lo(y), hi(y)}, rows});
}

// The rows of a diagonal picture drawn with square dots of the given size.
Bytes DiagonalRows(std::uint32_t pixels, std::uint32_t scale) {
  const std::uint32_t dots = pixels * scale, rowBytes = (dots + 7) / 8;
  Bytes rows(static_cast<std::size_t>(rowBytes) * dots, 0);
  for (std::uint32_t y = 0; y < dots; ++y) {
    for (std::uint32_t x = 0; x < dots; ++x) {
      if (x / scale == y / scale) rows[y * rowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return rows;
}

TEST_F(PrintPaths, Bitmaps) {
  const std::string file = test::DriveC() + "/logo.bmp";
  test::WriteFile(file, test::MakeBmp(8, 8, 1, [](int x, int y) { return x == y; }));
  const std::string colour = test::DriveC() + "/colour.bmp";
  test::WriteFile(colour, test::MakeBmp(8, 8, 24, [](int x, int y) { return x == y; }));
  const Bytes diagonal = RasterBand(1, 8, DiagonalRows(8, 1));
  const Bytes left = {0x1B, 0x61, 0x00};
  struct PictureCase {
    const char* what;
    std::string file;
    std::int32_t mapMode, width, alignment;
    Bytes sent;
  };
  // Each picture is placed by its justification; the return to the left that follows it
  // goes out with the next bytes that need it (here the next picture's own placing).
  const PictureCase cases[] = {
      {"8 by 8 at its size, right", file, opos::kMapDots, opos::kBitmapAsIs, -3, Cat({{0x1B, 0x61, 0x02}, diagonal})},
      {"a width scales it", file, opos::kMapDots, 16, -1, Cat({left, RasterBand(2, 16, DiagonalRows(8, 2))})},
      {"the width in the MapMode unit: 2 mm", file, opos::kMapMetric, 200, -2,
       Cat({{0x1B, 0x61, 0x01}, RasterBand(2, 16, DiagonalRows(8, 2))})},
      {"a position from the left, the margin back at 0 after it", file, opos::kMapDots, opos::kBitmapAsIs, 100,
       Cat({left, {0x1D, 0x4C, 100, 0x00}, diagonal, {0x1D, 0x4C, 0x00, 0x00}})},
      {"a colour picture in black and white", colour, opos::kMapDots, opos::kBitmapAsIs, -2,
       Cat({{0x1B, 0x61, 0x01}, diagonal})},
  };
  for (const PictureCase& c : cases) {
    printer->SetPropertyNumber(opos::kPropMapMode, c.mapMode);
    ExpectSent([&] { EXPECT_EQ(printer->PrintBitmap(2, c.file, c.width, c.alignment), opos::kSuccess); }, c.sent,
               c.what);
  }
  printer->SetPropertyNumber(opos::kPropMapMode, opos::kMapDots);

  // Wide logos print whole: one row of the picture is one row of dots, in bands of at
  // most 384 bytes (a band cut on the line owes well under a second of filler at 9600).
  struct Logo {
    int width, height;
    std::vector<std::uint32_t> bands;
  };
  const auto bands = [](std::uint32_t height, std::uint32_t rows) {
    std::vector<std::uint32_t> each(height / rows, rows);
    if (height % rows != 0) each.push_back(height % rows);
    return each;
  };
  const Logo logos[] = {{300, 80, bands(80, 10)}, {512, 200, bands(200, 6)}};
  for (const Logo& logo : logos) {
    const std::string name = test::DriveC() + "/wide.bmp";
    test::WriteFile(name, test::MakeBmp(logo.width, logo.height, 1, [](int x, int) { return x % 2 == 0; }));
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(logo.width) + 7) / 8;
    for (const std::int32_t alignment : {-1, -2, -3}) {
      Bytes expected = {0x1B, 0x61, static_cast<std::uint8_t>(-1 - alignment)};
      for (const std::uint32_t rows : logo.bands) {
        Bytes row(rowBytes, 0xAA);
        if (logo.width % 8 != 0) row.back() = 0xA0;  // the dots past the width stay blank
        Bytes data;
        for (std::uint32_t r = 0; r < rows; ++r) data = Cat({data, row});
        expected = Cat({expected, RasterBand(rowBytes, rows, data)});
      }
      ExpectSent([&] { EXPECT_EQ(printer->PrintBitmap(2, name, opos::kBitmapAsIs, alignment), opos::kSuccess); },
                 expected, "a wide logo");
    }
    ExpectSent([&] { EXPECT_EQ(printer->SetBitmap(2, 2, name, opos::kBitmapAsIs, -2), opos::kSuccess); }, {},
               "SetBitmap keeps it and prints nothing");
    if (logo.width == 512) {
      // 64 x 25 bands would overflow the printer's image memory: the kept picture goes
      // as raster bands every time.
      const std::size_t length = 3 + 34 * 8 + 64 * 200;  // the centring and 34 bands of 6 rows (the last 2)
      const Bytes sent = sim.Sent([&] { EXPECT_EQ(Print(E + "2B"), opos::kSuccess); }, length);
      ASSERT_GE(sent.size(), 6u);
      EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 6), (Bytes{0x1B, 0x61, 0x01, 0x1D, 0x76, 0x30}));
      EXPECT_EQ(sent.size(), length);
    }
  }
  const std::string tooWide = test::DriveC() + "/too-wide.bmp";
  test::WriteFile(tooWide, test::MakeBmp(513, 8, 1, [](int, int) { return true; }));
  ExpectSent([&] { EXPECT_EQ(printer->PrintBitmap(2, tooWide, opos::kBitmapAsIs, -1), opos::kIllegal); }, {},
             "wider than the paper");
  ExpectSent([&] { EXPECT_EQ(printer->PrintBitmap(2, file, 513, -1), opos::kIllegal); }, {},
             "scaled wider than the paper");
  ExpectSent([&] { EXPECT_EQ(printer->PrintBitmap(2, file, opos::kBitmapAsIs, 505), opos::kIllegal); }, {},
             "placed beyond the paper's edge");
  ExpectSent([&] { EXPECT_EQ(printer->SetBitmap(1, 2, test::DriveC() + "/missing.bmp", 0, -2), opos::kIllegal); }, {},
             "missing file");

  // Names that are no regular file are refused at once; nothing is read from them.
  const std::string fifo = test::DriveC() + "/logo.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name :
       {fifo, std::string("/dev/null"), std::string("/dev/tty"), sim.port(), test::DriveC()}) {
    ExpectSent([&] { EXPECT_EQ(printer->SetBitmap(1, 2, name, 0, -2), opos::kIllegal) << name; }, {}, name.c_str());
  }
  for (const test::ToolBitmap& f : test::ToolBitmaps()) {
    if (!f.pbm.empty()) continue;
    ExpectSent([&] { EXPECT_EQ(printer->SetBitmap(1, 2, f.bmp, 0, -2), opos::kIllegal) << f.bmp; }, {}, f.bmp.c_str());
  }
  ExpectSent([&] { EXPECT_EQ(printer->SetBitmap(1, 1, file, 0, -2), opos::kIllegal); }, {}, "station 1");
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 0);
  EXPECT_EQ(printer->SetBitmap(1, 2, file, 0, -2), opos::kDisabled);
}

// Page mode: PageModePrint in its order, the print area and the positions in MapMode
// units, what goes into the page; what is out of order or range answers 106 and sends
// nothing.
TEST_F(PrintPaths, PageModeLaysOutAPageAndPrintsIt) {
  EXPECT_EQ(printer->GetPropertyNumber(opos::kPropCapRecPageMode), 1);
  EXPECT_EQ(printer->GetPropertyNumber(opos::kPropPageModeDescriptor), 3) << "bitmaps and bar codes";
  EXPECT_EQ(printer->GetPropertyNumber(opos::kPropPageModeStation), 2);
  EXPECT_EQ(printer->GetPropertyString(opos::kPropPageModeArea), "512,1600");
  EXPECT_EQ(printer->GetPropertyString(opos::kPropPageModePrintArea), "0,0,0,0");
  for (const std::int32_t control : {2, 3, 4, 0, 5}) {
    ExpectSent([&] { EXPECT_EQ(printer->PageModePrint(control), opos::kIllegal) << control; }, {}, "outside a page");
  }
  ExpectSent([&] { EXPECT_EQ(printer->ClearPrintArea(), opos::kIllegal); }, {}, "nothing to clear");
  const auto setArea = [&](const std::string& area) {
    return printer->SetPropertyString(opos::kPropPageModePrintArea, area);
  };
  for (const char* bad : {"0,0,600,100", "0,0,10", "-1,0,10,10", "0,1590,10,20", "a,b,c,d", "0,0,10,0", ""}) {
    EXPECT_EQ(setArea(bad), opos::kIllegal) << bad;
  }
  for (const std::int32_t direction : {0, 5, -1}) {
    EXPECT_EQ(printer->SetPropertyNumber(opos::kPropPageModePrintDirection, direction), opos::kIllegal);
  }
  EXPECT_EQ(printer->SetPropertyNumber(opos::kPropPageModeStation, 1), opos::kIllegal);
  // Metric units: 0.01 mm, 8 dots a millimetre.
  printer->SetPropertyNumber(opos::kPropMapMode, opos::kMapMetric);
  EXPECT_EQ(printer->GetPropertyString(opos::kPropPageModeArea), "6400,20000");
  EXPECT_EQ(setArea("0,0,6400,5000"), opos::kSuccess);
  EXPECT_EQ(printer->GetPropertyString(opos::kPropPageModePrintArea), "0,0,6400,5000");
  EXPECT_EQ(printer->SetPropertyNumber(opos::kPropPageModeHorizontalPosition, 6400), opos::kIllegal) << "the edge";
  ExpectSent([&] { EXPECT_EQ(printer->PageModePrint(1), opos::kSuccess); },
             {0x1B, 0x4C, 0x1B, 0x57, 0, 0, 0, 0, 0x00, 0x02, 0x90, 0x01, 0x1B, 0x54, 0x00}, "enter: area, direction");
  ExpectSent([&] { EXPECT_EQ(printer->PageModePrint(1), opos::kIllegal); }, {}, "already in a page");
  ExpectSent([&] { EXPECT_EQ(printer->RotatePrint(2, opos::kRotateLeft90), opos::kSuccess); }, {}, "sideways");
  EXPECT_EQ(printer->RotatePrint(2, opos::kRotateNormal), opos::kSuccess);
  EXPECT_EQ(printer->SetPropertyNumber(opos::kPropPageModeHorizontalPosition, 1250), opos::kSuccess);
  EXPECT_EQ(printer->SetPropertyNumber(opos::kPropPageModeVerticalPosition, 625), opos::kSuccess);
  EXPECT_EQ(printer->GetPropertyNumber(opos::kPropPageModeHorizontalPosition), 1250);
  ExpectComposed([&] { EXPECT_EQ(Print("abc\n"), opos::kSuccess); },
                 Cat({{0x1B, 0x24, 100, 0x00, 0x1D, 0x24, 50, 0x00}, kPreamble, Text("abc\n"), {0x1D, 0x21, 0x00}}),
                 "the positions, then the text");
  ExpectComposed([&] { EXPECT_EQ(Print("d\n"), opos::kSuccess); }, Cat({kPreamble, Text("d\n"), {0x1D, 0x21, 0x00}}),
                 "on from there");
  ExpectComposed([&] { EXPECT_EQ(printer->PrintBarCode(2, "490272000507", 104, 625, 3750, -2, -13), opos::kSuccess); },
                 Cat({Settings(3, 50, 1, 2), GsK(67, Text("490272000507"))}), "a bar code in the page's direction");
  ExpectSent([&] { EXPECT_EQ(printer->SetPropertyNumber(opos::kPropPageModePrintDirection, 2), opos::kSuccess); },
             {0x1B, 0x57, 0, 0, 0, 0, 0x00, 0x02, 0x90, 0x01, 0x1B, 0x54, 0x01}, "a new direction inside the page");
  ExpectSent([&] { EXPECT_EQ(printer->ClearPrintArea(), opos::kSuccess); }, {0x18}, "CAN");
  ExpectSent([&] { EXPECT_EQ(printer->PageModePrint(2), opos::kSuccess); }, {0x1B, 0x0C}, "print, keep");
  ExpectSent([&] { EXPECT_EQ(printer->PageModePrint(3), opos::kSuccess); }, {0x0C}, "print, leave");
  ExpectSent([&] { EXPECT_EQ(printer->PageModePrint(3), opos::kIllegal); }, {}, "left");
  EXPECT_EQ(printer->PageModePrint(1), opos::kSuccess);
  ExpectSent([&] { EXPECT_EQ(printer->PageModePrint(4), opos::kSuccess); }, {0x18, 0x1B, 0x53}, "cancel");
  printer->SetPropertyNumber(opos::kPropMapMode, opos::kMapDots);
}

// A page as shops lay one out: a logo at the left, four lines beside it, a bar code under
// them; then a second page printed bottom to top. Checked in the simulated printer's
// picture: where the dots are, and the bar code read back.
TEST_F(RenderedPrintPaths, APageWithALogoTextBesideItAndACodeUnder) {
  const std::string logo = test::DriveC() + "/page-logo.bmp";
  test::WriteFile(logo, test::MakeBmp(160, 160, 1, [](int x, int y) { return (x / 20 + y / 20) % 2 == 0; }));
  const auto setArea = [&](const std::string& area) {
    return printer->SetPropertyString(opos::kPropPageModePrintArea, area);
  };
  ASSERT_EQ(setArea("0,0,512,400"), opos::kSuccess);
  ASSERT_EQ(printer->PageModePrint(opos::kPageModeEnter), opos::kSuccess);
  ASSERT_EQ(printer->PrintBitmap(2, logo, opos::kBitmapAsIs, opos::kAlignLeft), opos::kSuccess);
  ASSERT_EQ(setArea("180,0,332,160"), opos::kSuccess);
  for (const char* line : {"KD-R310 Coffee House\n", "Main Street 42\n", "Berlin\n", "Tel 030 1234567\n"}) {
    ASSERT_EQ(Print(line), opos::kSuccess);
  }
  ASSERT_EQ(setArea("0,200,512,200"), opos::kSuccess);
  ASSERT_EQ(printer->PrintBarCode(2, "490272000507", 104, 80, 300, -2, -13), opos::kSuccess);
  ASSERT_EQ(printer->PageModePrint(opos::kPageModeNormal), opos::kSuccess);
  ASSERT_EQ(setArea("0,0,512,300"), opos::kSuccess);
  ASSERT_EQ(printer->SetPropertyNumber(opos::kPropPageModePrintDirection, 2), opos::kSuccess);
  ASSERT_EQ(printer->PageModePrint(opos::kPageModeEnter), opos::kSuccess);
  ASSERT_EQ(Print("Turned page\n"), opos::kSuccess);
  ASSERT_EQ(printer->PageModePrint(opos::kPageModeNormal), opos::kSuccess);
  ASSERT_EQ(printer->CutPaper(100), opos::kSuccess);
  const std::string png = Folder() + "/codes-1.png";
  ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(png); })) << png;
  const sim::Bitmap paper = sim::ReadPng(png, 16);
  const auto dots = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += paper.Get(x, y) ? 1 : 0;
    }
    return n;
  };
  EXPECT_EQ(dots(0, 0, 20, 20), 400) << "the logo's first square, at the page's corner";
  EXPECT_EQ(dots(20, 0, 40, 20), 0);
  EXPECT_EQ(dots(160, 0, 180, 160), 0) << "the gap between logo and text";
  EXPECT_GT(dots(180, 0, 512, 24), 100) << "the first line beside the logo";
  EXPECT_GT(dots(180, 72, 512, 96), 50) << "the fourth line";
  EXPECT_EQ(dots(180, 100, 512, 200), 0) << "nothing below the four lines";
  EXPECT_EQ(dots(0, 160, 512, 200), 0) << "nothing between the logo and the code";
  EXPECT_GT(dots(0, 200, 512, 280), 1000) << "the bar code under them";
  // The second page, 300 dots along the roll: its line runs up the roll at its left edge.
  EXPECT_GT(dots(0, 400, 24, 700), 100) << "the turned line";
  EXPECT_EQ(dots(40, 400, 512, 700), 0);
  EXPECT_EQ(test::Zbar(png), "EAN-13:4902720005074\n");
  if (const char* keep = std::getenv("KD_KEEP_PAGE")) std::filesystem::copy_file(png, keep);
}

// Ruled lines go out as one raster picture at the line's left: here a single dot-wide
// line over the first 8 dots, byte for byte.
TEST_F(PrintPaths, ARuledLineIsARasterPictureAtTheLeft) {
  EXPECT_EQ(printer->GetPropertyNumber(opos::kPropCapRecRuledLine),
            opos::kRuledLineHorizontal | opos::kRuledLineVertical);
  EXPECT_EQ(printer->GetPropertyNumber(opos::kPropCapSlpRuledLine), 0);
  EXPECT_EQ(printer->SetPropertyNumber(opos::kPropCapRecRuledLine, 3), opos::kIllegal);
  ExpectSent([&] { EXPECT_EQ(printer->DrawRuledLine(2, "0,8", 1, 1, 1, 1), opos::kSuccess); },
             {0x1B, 0x61, 0x00, 0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x01, 0x00, 0xFF, 0x1B, 0x61, 0x00},
             "a byte of dots");
  // Two stretches of a double line 1 dot wide: a solid line of twice the width.
  ExpectSent(
      [&] { EXPECT_EQ(printer->DrawRuledLine(2, "0,4;12,16", 1, 1, 2, 1), opos::kSuccess); },
      {0x1B, 0x61, 0x00, 0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x02, 0x00, 0xF0, 0x0F, 0xF0, 0x0F, 0x1B, 0x61, 0x00},
      "double");
}

// Every refused value answers 106 and sends nothing; so do the states of the other
// printing calls with their own answers.
TEST_F(PrintPaths, RuledLinesRefusedSendNothing) {
  struct Refused {
    const char* what;
    std::int32_t station;
    const char* list;
    std::int32_t direction, width, style, color;
  };
  const Refused cases[] = {
      {"the journal", 1, "0,100", 1, 2, 1, 1},
      {"the slip", 4, "0,100", 1, 2, 1, 1},
      {"an empty list", 2, "", 1, 2, 1, 1},
      {"one number", 2, "100", 1, 2, 1, 1},
      {"three numbers", 2, "0,10,20", 1, 2, 1, 1},
      {"a letter", 2, "0,1x", 1, 2, 1, 1},
      {"a space", 2, "0, 10", 1, 2, 1, 1},
      {"a trailing semicolon", 2, "0,10;", 1, 2, 1, 1},
      {"an empty pair", 2, "0,10;;20,30", 1, 2, 1, 1},
      {"a negative start", 2, "-1,10", 1, 2, 1, 1},
      {"an end before its start", 2, "100,50", 1, 2, 1, 1},
      {"no length", 2, "50,50", 1, 2, 1, 1},
      {"beyond the line", 2, "0,513", 1, 2, 1, 1},
      {"a huge number", 2, "0,99999999999999999999", 1, 2, 1, 1},
      {"a good pair and a bad one", 2, "0,100;200,600", 1, 2, 1, 1},
      {"vertical outside a page", 2, "0,100", 2, 2, 1, 1},
      {"no direction", 2, "0,100", 0, 2, 1, 1},
      {"both directions", 2, "0,100", 3, 2, 1, 1},
      {"width 0", 2, "0,100", 1, 0, 1, 1},
      {"a negative width", 2, "0,100", 1, -3, 1, 1},
      {"wider than taken", 2, "0,100", 1, 256, 1, 1},
      {"style 0", 2, "0,100", 1, 2, 0, 1},
      {"style 5", 2, "0,100", 1, 2, 5, 1},
      {"no colour", 2, "0,100", 1, 2, 1, 0},
      {"a custom colour", 2, "0,100", 1, 2, 1, 2},
  };
  for (const Refused& c : cases) {
    ExpectSent(
        [&] {
          EXPECT_EQ(printer->DrawRuledLine(c.station, c.list, c.direction, c.width, c.style, c.color), opos::kIllegal)
              << c.what;
        },
        {}, c.what);
  }
  printer->SetPropertyNumber(opos::kPropMapMode, opos::kMapMetric);
  ExpectSent([&] { EXPECT_EQ(printer->DrawRuledLine(2, "0,6407", 1, 2, 1, 1), opos::kIllegal); }, {},
             "beyond the line in 0.01 mm");
  printer->SetPropertyNumber(opos::kPropMapMode, opos::kMapDots);
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 0);
  ExpectSent([&] { EXPECT_EQ(printer->DrawRuledLine(2, "0,100", 1, 2, 1, 1), opos::kDisabled); }, {}, "disabled");
  ASSERT_EQ(printer->Release(), opos::kSuccess);
  ExpectSent([&] { EXPECT_EQ(printer->DrawRuledLine(2, "0,100", 1, 2, 1, 1), opos::kNotClaimed); }, {}, "released");
  ASSERT_EQ(printer->Close(), opos::kSuccess);
  EXPECT_EQ(printer->DrawRuledLine(2, "0,100", 1, 2, 1, 1), opos::kClosed);
}

// In a page a ruled line goes to the page's position and stays within the print area.
TEST_F(PrintPaths, RuledLinesInAPageGoToItsPosition) {
  ASSERT_EQ(printer->SetPropertyString(opos::kPropPageModePrintArea, "0,0,200,100"), opos::kSuccess);
  ASSERT_EQ(printer->PageModePrint(opos::kPageModeEnter), opos::kSuccess);
  ASSERT_EQ(printer->SetPropertyNumber(opos::kPropPageModeVerticalPosition, 40), opos::kSuccess);
  ExpectSent([&] { EXPECT_EQ(printer->DrawRuledLine(2, "0,201", 1, 1, 1, 1), opos::kIllegal); }, {},
             "beyond the print area");
  ExpectSent([&] { EXPECT_EQ(printer->DrawRuledLine(2, "0,8", 1, 1, 1, 1), opos::kSuccess); },
             {0x1B, 0x24, 0x00, 0x00, 0x1D, 0x24, 40,   0x00, 0x1B, 0x61, 0x00, 0x1D,
              0x76, 0x30, 0x00, 0x01, 0x00, 0x01, 0x00, 0xFF, 0x1B, 0x61, 0x00},
             "the position, then the line");
  EXPECT_EQ(printer->PageModePrint(opos::kPageModeCancel), opos::kSuccess);
}

// A vertical line in a page is a picture of its columns at the page's position: here
// one dot wide and three long, then a double line of width 1 (two columns) at dot 9.
// One that leaves the print area across or along it is refused with nothing sent.
TEST_F(PrintPaths, VerticalLinesInAPageAreColumnsOfDots) {
  ASSERT_EQ(printer->SetPropertyString(opos::kPropPageModePrintArea, "0,0,200,100"), opos::kSuccess);
  ASSERT_EQ(printer->PageModePrint(opos::kPageModeEnter), opos::kSuccess);
  ASSERT_EQ(printer->SetPropertyNumber(opos::kPropPageModeVerticalPosition, 40), opos::kSuccess);
  // The positions are from the area's left edge, whatever the horizontal position.
  ASSERT_EQ(printer->SetPropertyNumber(opos::kPropPageModeHorizontalPosition, 100), opos::kSuccess);
  ExpectSent([&] { EXPECT_EQ(printer->DrawRuledLine(2, "0,3", 2, 1, 1, 1), opos::kSuccess); },
             {0x1B, 0x24, 0x00, 0x00, 0x1D, 0x24, 40,   0x00, 0x1B, 0x61, 0x00, 0x1D, 0x76,
              0x30, 0x00, 0x01, 0x00, 0x03, 0x00, 0x80, 0x80, 0x80, 0x1B, 0x61, 0x00},
             "the position, then three rows of one dot");
  ExpectSent(
      [&] { EXPECT_EQ(printer->DrawRuledLine(2, "9,2", 2, 1, 2, 1), opos::kSuccess); },
      {0x1B, 0x61, 0x00, 0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x60, 0x00, 0x60, 0x1B, 0x61, 0x00},
      "a double line: two columns");
  ASSERT_EQ(printer->SetPropertyNumber(opos::kPropPageModeVerticalPosition, 40), opos::kSuccess);
  struct Refused {
    const char* what;
    const char* list;
    std::int32_t width, style;
  };
  const Refused cases[] = {
      {"across the area's right edge", "200,10", 1, 1},
      {"a line wider than the room left", "199,10", 2, 1},
      {"a double line wider than the room left", "198,10", 2, 2},
      {"below the area's end", "0,61", 1, 1},
      {"no length", "0,0", 1, 1},
      {"one number", "10", 1, 1},
      {"three numbers", "10,20,30", 1, 1},
      {"a negative position", "-1,10", 1, 1},
      {"an empty list", "", 1, 1},
      {"a good line and a bad one", "0,10;0,100", 1, 1},
  };
  for (const Refused& c : cases) {
    ExpectSent([&] { EXPECT_EQ(printer->DrawRuledLine(2, c.list, 2, c.width, c.style, 1), opos::kIllegal) << c.what; },
               {}, c.what);
  }
  // Up to the area's corner: 60 rows of 25 bytes, the last dot of each inked, in four
  // bands of 15 rows.
  Bytes corner = {0x1B, 0x24, 0x00, 0x00, 0x1D, 0x24, 40, 0x00, 0x1B, 0x61, 0x00};
  for (int band = 0; band < 4; ++band) {
    corner.insert(corner.end(), {0x1D, 0x76, 0x30, 0x00, 25, 0x00, 15, 0x00});
    for (int row = 0; row < 15; ++row) {
      corner.insert(corner.end(), 24, 0x00);
      corner.push_back(0x01);
    }
  }
  corner.insert(corner.end(), {0x1B, 0x61, 0x00});
  ExpectSent([&] { EXPECT_EQ(printer->DrawRuledLine(2, "199,60", 2, 1, 1, 1), opos::kSuccess); }, corner,
             "up to the area's corner");
  EXPECT_EQ(printer->PageModePrint(opos::kPageModeCancel), opos::kSuccess);
  ExpectSent([&] { EXPECT_EQ(printer->DrawRuledLine(2, "0,10", 2, 1, 1, 1), opos::kIllegal); }, {},
             "no longer in a page");
}

// Each style drawn through the simulated printer: every dot of the picture where the
// lines are, and only there. One width in 0.01 mm: positions follow MapMode, the width
// is in dots.
TEST_F(RenderedPrintPaths, RuledLinesOfEveryStyleLandOnTheirDots) {
  struct Line {
    const char* list;
    std::int32_t width, style;
    std::vector<std::pair<int, int>> stretches;  // in dots, the end not included
  };
  const Line lines[] = {
      {"10,100;200,300", 4, opos::kLineStyleSingle, {{10, 100}, {200, 300}}},
      {"0,512", 2, opos::kLineStyleDouble, {{0, 512}}},
      {"30,130", 3, opos::kLineStyleBroken, {{30, 130}}},
      {"125,2500", 3, opos::kLineStyleChain, {{10, 200}}},  // 0.01 mm
  };
  for (const Line& l : lines) {
    const bool metric = l.style == opos::kLineStyleChain;
    printer->SetPropertyNumber(opos::kPropMapMode, metric ? opos::kMapMetric : opos::kMapDots);
    ASSERT_EQ(printer->DrawRuledLine(2, l.list, opos::kRuledLineHorizontal, l.width, l.style, 1), opos::kSuccess)
        << l.list;
  }
  printer->SetPropertyNumber(opos::kPropMapMode, opos::kMapDots);
  ASSERT_EQ(printer->CutPaper(100), opos::kSuccess);
  const std::string png = Folder() + "/codes-1.png";
  ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(png); })) << png;
  const sim::Bitmap paper = sim::ReadPng(png, kPngMargin);
  // What each style inks at a distance d from its stretch's start.
  const auto inked = [](std::int32_t style, int d) {
    if (style == opos::kLineStyleBroken) return d % 24 < 16;                                  // dash 16, gap 8
    if (style == opos::kLineStyleChain) return d % 28 < 16 || (d % 28 >= 20 && d % 28 < 24);  // 16, 4, 4, 4
    return true;
  };
  int top = 0;
  for (const Line& l : lines) {
    // A double line is a solid line of twice the width.
    const int rows = l.style == opos::kLineStyleDouble ? 2 * l.width : l.width;
    for (int y = top; y < top + rows; ++y) {
      int wrong = 0;
      for (int x = 0; x < 512; ++x) {
        bool expected = false;
        for (const auto& [from, to] : l.stretches) expected |= x >= from && x < to && inked(l.style, x - from);
        wrong += paper.Get(x, y) != expected ? 1 : 0;
      }
      EXPECT_EQ(wrong, 0) << l.list << " row " << y - top;
    }
    top += rows;
  }
  int after = 0;
  for (int y = top; y < paper.height(); ++y) {
    for (int x = 0; x < paper.width(); ++x) after += paper.Get(x, y) ? 1 : 0;
  }
  EXPECT_EQ(after, 0) << "nothing under the lines";
}

// Vertical lines of each style in a page, checked dot by dot in the simulated printer's
// picture: each runs down from the page's vertical position at its place across. One in
// 0.01 mm: its position, length and start follow MapMode, its width is in dots.
TEST_F(RenderedPrintPaths, VerticalLinesInAPageLandOnTheirDots) {
  struct Line {
    const char* list;
    std::int32_t width, style, start;
    int position, across, top, length;  // in dots
  };
  const Line lines[] = {
      {"10,200", 4, opos::kLineStyleSingle, 20, 10, 4, 20, 200},
      {"100,150", 2, opos::kLineStyleDouble, 20, 100, 4, 20, 150},
      {"200,200", 3, opos::kLineStyleBroken, 20, 200, 3, 20, 200},
      {"4000,2500", 3, opos::kLineStyleChain, 625, 320, 3, 50, 200},  // 0.01 mm
  };
  ASSERT_EQ(printer->SetPropertyString(opos::kPropPageModePrintArea, "0,0,512,300"), opos::kSuccess);
  ASSERT_EQ(printer->PageModePrint(opos::kPageModeEnter), opos::kSuccess);
  for (const Line& l : lines) {
    const bool metric = l.style == opos::kLineStyleChain;
    printer->SetPropertyNumber(opos::kPropMapMode, metric ? opos::kMapMetric : opos::kMapDots);
    ASSERT_EQ(printer->SetPropertyNumber(opos::kPropPageModeVerticalPosition, l.start), opos::kSuccess) << l.list;
    ASSERT_EQ(printer->DrawRuledLine(2, l.list, opos::kRuledLineVertical, l.width, l.style, 1), opos::kSuccess)
        << l.list;
  }
  printer->SetPropertyNumber(opos::kPropMapMode, opos::kMapDots);
  ASSERT_EQ(printer->PageModePrint(opos::kPageModeNormal), opos::kSuccess);
  ASSERT_EQ(printer->CutPaper(100), opos::kSuccess);
  const std::string png = Folder() + "/codes-1.png";
  ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(png); })) << png;
  const sim::Bitmap paper = sim::ReadPng(png, kPngMargin);
  const auto inked = [](std::int32_t style, int d) {
    if (style == opos::kLineStyleBroken) return d % 24 < 16;
    if (style == opos::kLineStyleChain) return d % 28 < 16 || (d % 28 >= 20 && d % 28 < 24);
    return true;
  };
  for (const Line& l : lines) {
    int wrong = 0;
    for (int y = 0; y < 300; ++y) {
      for (int x = l.position - 2; x < l.position + l.across + 2; ++x) {
        const bool expected = x >= l.position && x < l.position + l.across && y >= l.top && y < l.top + l.length &&
                              inked(l.style, y - l.top);
        wrong += paper.Get(x, y) != expected ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0) << l.list;
  }
  int elsewhere = 0;
  for (int y = 0; y < paper.height(); ++y) {
    for (int x = 0; x < paper.width(); ++x) {
      bool onALine = false;
      for (const Line& l : lines) onALine |= x >= l.position && x < l.position + l.across;
      elsewhere += !onALine && paper.Get(x, y) ? 1 : 0;
    }
  }
  EXPECT_EQ(elsewhere, 0) << "nothing beside the lines";
}

}  // namespace
}  // namespace kd
