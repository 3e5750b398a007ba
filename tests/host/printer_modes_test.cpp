// The composition of a call's bytes against what the printer holds, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "byte_strings.h"
#include "printer/output_ledger.h"
#include "printer/printer_modes.h"

namespace kd {
namespace {

using test::Bytes;
using test::Cat;
using test::Text;

// What a claim leaves the printer holding: spacing 24, plain characters in font A,
// PC437, upright; the justification is not known.
PrinterModes AfterClaim() {
  PrinterModes modes;
  modes.Told(PrinterSetting::LineSpacing, 24);
  modes.Told(PrinterSetting::Font, 0);
  modes.Told(PrinterSetting::Emphasized, 0);
  modes.Told(PrinterSetting::Size, 0);
  modes.Told(PrinterSetting::Underline, 0);
  modes.Told(PrinterSetting::CodeTable, 0);
  modes.Told(PrinterSetting::UpsideDown, 0);
  modes.Told(PrinterSetting::Rotation90, 0);
  return modes;
}

const Bytes kLeft = {0x1B, 0x61, 0x00};
const Bytes kSpacing24 = {0x1B, 0x33, 0x18};
const Bytes kSizeNormal = {0x1D, 0x21, 0x00};

// Each case composes after the one before it, from what it left.
TEST(ComposeSettings, ASettingGoesOutOnlyWhereTheNextBytesNeedADifferentOne) {
  struct Case {
    const char* what;
    Bytes in;
    Bytes out;
  };
  const Case cases[] = {
      {"a line: the justification is sent, the spacing held", Cat({kLeft, kSpacing24, Text("a\n"), kSizeNormal}),
       Cat({kLeft, Text("a\n")})},
      {"the same line again: nothing but the text", Cat({kLeft, kSpacing24, Text("b\n"), kSizeNormal}), Text("b\n")},
      {"settings that nothing uses are not sent", Cat({{0x1D, 0x21, 0x11, 0x1B, 0x61, 0x01}, kLeft, kSizeNormal}), {}},
      {"the last of several before the text goes", Cat({{0x1B, 0x61, 0x01, 0x1B, 0x61, 0x02}, Text("c")}),
       Cat({{0x1B, 0x61, 0x02}, Text("c")})},
      {"a size left on at the end goes back with the next text",
       Cat({kLeft, {0x1D, 0x21, 0x11}, Text("BIG\n"), kSizeNormal}), Cat({kLeft, {0x1D, 0x21, 0x11}, Text("BIG\n")})},
      {"...which is this one", Cat({kLeft, kSpacing24, Text("d\n"), kSizeNormal}), Cat({kSizeNormal, Text("d\n")})},
      {"ESC ! stands for its settings: only what differs goes", Cat({{0x1B, 0x21, 0x88}, Text("e")}),
       Cat({{0x1B, 0x45, 0x01, 0x1B, 0x2D, 0x01}, Text("e")})},
      {"a feed and a cut act on the settings: they go before them",
       Cat({{0x1B, 0x21, 0x00, 0x1B, 0x4A, 0x10, 0x1D, 0x56, 0x01}}),
       Cat({{0x1B, 0x45, 0x00, 0x1B, 0x2D, 0x00, 0x1B, 0x4A, 0x10, 0x1D, 0x56, 0x01}})},
      {"the modes go out at the end of the call that set them", Bytes{0x1B, 0x7B, 0x01, 0x1B, 0x56, 0x00},
       Bytes{0x1B, 0x7B, 0x01}},
      {"a bit image's data is data, not settings",
       Cat({{0x1D, 0x2A, 0x01, 0x01, 0x1B, 0x61, 0x01, 0x1D, 0x21, 0x11, 0x00, 0x00}}),
       Cat({{0x1D, 0x2A, 0x01, 0x01, 0x1B, 0x61, 0x01, 0x1D, 0x21, 0x11, 0x00, 0x00}})},
      {"bar code settings held are not sent again",
       Bytes{0x1D, 0x77, 0x03, 0x1D, 0x68, 0x32, 0x1D, 0x6B, 0x41, 0x01, '1'},
       Bytes{0x1D, 0x77, 0x03, 0x1D, 0x68, 0x32, 0x1D, 0x6B, 0x41, 0x01, '1'}},
      {"...the second time", Bytes{0x1D, 0x77, 0x03, 0x1D, 0x68, 0x32, 0x1D, 0x6B, 0x41, 0x01, '2'},
       Bytes{0x1D, 0x6B, 0x41, 0x01, '2'}},
      {"entering page mode leaves the spacing and direction unknown",
       Bytes{0x1B, 0x4C, 0x1B, 0x33, 0x18, 0x1B, 0x54, 0x00, 'p', 0x0C},
       Bytes{0x1B, 0x4C, 0x1B, 0x33, 0x18, 0x1B, 0x54, 0x00, 'p', 0x0C}},
      {"...and so does its end", Cat({kSpacing24, Text("f\n")}), Cat({kSpacing24, Text("f\n")})},
      {"ESC @ resets the printer: nothing is known or wanted after it", Bytes{0x1B, 0x40, 0x1D, 0x21, 0x00, 'g'},
       Bytes{0x1B, 0x40, 0x1D, 0x21, 0x00, 'g'}},
      {"a command cut short goes as it is", Bytes{'h', 0x1D, 0x6B}, Bytes{'h', 0x1D, 0x6B}},
  };
  PrinterModes modes = AfterClaim();
  for (const Case& c : cases) {
    const Bytes out = ComposeSettings(c.in, modes);
    EXPECT_EQ(out, c.out) << c.what << ": " << test::Hex(out);
  }
}

TEST(ComposeSettings, NothingHeldSendsEveryWantedSetting) {
  PrinterModes modes = AfterClaim();
  ComposeSettings(Cat({kLeft, kSpacing24, Text("a\n"), {0x1B, 0x47, 0x01}, Text("b\n"), {0x1B, 0x47, 0x00}}), modes);
  modes.ForgetHeld();  // a power cycle, a failed send, another process's claim
  EXPECT_EQ(ComposeSettings(Text("c\n"), modes),
            Cat({kLeft,
                 kSpacing24,
                 {0x1B, 0x4D, 0x00, 0x1B, 0x45, 0x00, 0x1B, 0x47, 0x00, 0x1B, 0x2D, 0x00,
                  0x1D, 0x21, 0x00, 0x1B, 0x74, 0x00, 0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00},
                 Text("c\n")}));
  EXPECT_EQ(ComposeSettings(Text("d\n"), modes), Text("d\n"));
  EXPECT_EQ(OwedSettings(modes), Bytes{});
}

// The standard-mode line spacing asked for before ESC L goes out only when a line may
// still be unprinted (ESC L prints it with that spacing); each case follows the last.
TEST(ComposeSettings, TheSpacingBeforePageModeGoesOnlyForALineLeftUnprinted) {
  const Bytes kSpacing60 = {0x1B, 0x33, 0x3C};
  const Bytes kEnter = Cat({kSpacing60, {0x1B, 0x4C}, kSpacing24, Text("p"), {0x1B, 0x4A, 0x19, 0x0C}});
  const Bytes kEntered = Cat({{0x1B, 0x4C}, kSpacing24, Text("p"), {0x1B, 0x4A, 0x19, 0x0C}});
  struct Case {
    const char* what;
    Bytes before;
    bool spacingSent;
  };
  const Case cases[] = {
      {"nothing known of the line (after a claim): sent", {}, true},
      {"after a page printed: not sent", {}, false},
      {"after a line that ended with LF: not sent", Text("a\n"), false},
      {"after a feed: not sent", Cat({Text("b"), {0x1B, 0x4A, 0x10}}), false},
      {"after a cut: not sent", Cat({Text("c\n"), {0x1D, 0x56, 0x01}}), false},
      {"after FF in standard mode on an empty line: not sent", Bytes{0x0C}, false},
      {"text left on the line: sent", Text("d"), true},
      {"text and FF in standard mode: sent", Cat({Text("e"), {0x0C}}), true},
      {"a command that may add to the line: sent", Cat({Text("f\n"), {0x1B, 0x24, 0x10, 0x00}}), true},
  };
  PrinterModes modes = AfterClaim();
  for (const Case& c : cases) {
    ComposeSettings(c.before, modes);
    const Bytes out = ComposeSettings(kEnter, modes);
    EXPECT_EQ(out, c.spacingSent ? Cat({kSpacing60, kEntered}) : kEntered) << c.what << ": " << test::Hex(out);
  }
  ComposeSettings(Text("g\n"), modes);
  modes.ForgetHeld();  // a power cycle, a failed send, bytes the composition did not read
  const Bytes out = ComposeSettings(kEnter, modes);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), kSpacing60) << "nothing known after a reset: " << test::Hex(out);
}

TEST(ComposeSettings, TheHeldImageIsTheLastDefinitionThatWentOut) {
  PrinterModes modes = AfterClaim();
  const Bytes define = {0x1D, 0x2A, 0x01, 0x01, 1, 2, 3, 4, 5, 6, 7, 8};
  ComposeSettings(Cat({define, {0x1D, 0x2F, 0x00}}), modes);
  EXPECT_EQ(modes.heldImage, ImageFingerprint(define.data(), define.size()));
  EXPECT_NE(ImageFingerprint(define.data(), define.size()), 0u);
  modes.ForgetHeld();
  EXPECT_EQ(modes.heldImage, 0u);
}

// Where a cut transfer goes on: the last point known to have gone out that leaves the
// printer between commands, and after a power cut one that leaves no line of text half
// printed.
TEST(OutputLedger, ATransferGoesOnFromTheLastPointKnownToHaveGoneOut) {
  const Bytes band = {0x1D, 0x76, 0x30, 0x00, 2, 0, 2, 0, 1, 2, 3, 4};  // 12 bytes
  const Bytes bytes = Cat({Text("ab\n"), band, Text("cd"), {0x1B, 0x61, 0x01}, Text("ef\n")});
  struct Case {
    const char* what;
    std::uint32_t known;
    bool lineEnds;
    std::uint32_t point;
  };
  const Case cases[] = {
      {"inside the first line", 2, false, 2},
      {"inside the first line, power cut", 2, true, 0},
      {"inside the band", 9, false, 3},
      {"inside the band, power cut", 9, true, 3},
      {"after the band, inside text", 16, false, 16},
      {"after the band, inside text, power cut", 16, true, 15},
      {"inside ESC a", 18, false, 17},
      {"after ESC a, power cut", 20, true, 20},
      {"all of it", 23, true, 23},
  };
  for (const Case& c : cases) EXPECT_EQ(ResumePoint(bytes.data(), c.known, c.lineEnds), c.point) << c.what;

  SentTransfer transfer;
  transfer.bytes = bytes;
  SendReport stopped;  // by the cover, after 16 bytes: nothing dropped
  stopped.result = 106;
  stopped.written = 16;
  Advance(transfer, stopped, 0);
  EXPECT_EQ(transfer.resumeAt, 16u);
  EXPECT_FALSE(transfer.whole);
  SendReport cut;  // the rest after a 3-byte prefix: 6 bytes written, 2 of them perhaps lost
  cut.result = 106;
  cut.written = 9;
  cut.unsure = 2;
  cut.offLine = true;
  Advance(transfer, cut, 3);
  EXPECT_EQ(transfer.resumeAt, 20u) << "after ESC a, of the four known to have gone out";
  Advance(transfer, SendReport{}, 0);
  EXPECT_TRUE(transfer.whole);
  EXPECT_EQ(transfer.resumeAt, bytes.size());
}

// The settings told again before the rest: only those the printer no longer holds as it
// did where the rest begins.
TEST(OutputLedger, TheRestIsPrecededByTheSettingsThePrinterNoLongerHolds) {
  SentTransfer transfer;
  transfer.before = AfterClaim();
  transfer.bytes = ComposeSettings(Cat({{0x1B, 0x61, 0x01}, Text("centred\n")}), transfer.before);
  transfer.before = AfterClaim();
  const PrinterModes at = ModesAt(transfer, static_cast<std::uint32_t>(transfer.bytes.size()));
  EXPECT_EQ(Retell(at, at), Bytes{}) << "nobody changed them";
  PrinterModes reset = at;
  reset.ForgetHeld();
  const Bytes told = Retell(at, reset);
  const Bytes centred = {0x1B, 0x61, 0x01};
  EXPECT_NE(std::search(told.begin(), told.end(), centred.begin(), centred.end()), told.end())
      << "after a reset, every setting held there: " << test::Hex(told);
}

}  // namespace
}  // namespace kd
