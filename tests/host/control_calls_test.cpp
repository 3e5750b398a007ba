// The printer and a drawer as the OPOS control objects drive them, through the dispatch
// tables, against the simulated printer: kept pictures and logos, the off-line printer,
// WaitForDrawerClose, and ResultCode and State after each call.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <tuple>

#include "base/opos.h"
#include "bmp_builder.h"
#include "byte_strings.h"
#include "drawer/cash_drawer.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"
#include "printer/printer_modes.h"
#include "printer/stored_sequences.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

using test::Cat;
using test::Text;

using automation::Value;
using test::Bytes;

// The start of an escape sequence in print data: E + "1B" is the four bytes ESC | 1 B.
const std::string E = "\x1b|";
// The settings a receipt asks for ahead of its data: left, and a line spacing of 24.
// ExpectComposed takes out those the printer already holds.
const Bytes kPreamble = {0x1B, 0x61, 0x00, 0x1B, 0x33, 0x18};
const Bytes kSizeReset = {0x1D, 0x21, 0x00};
const Bytes kAlignLeft = {0x1B, 0x61, 0x00};
// SetUp waits for exactly this count, so a change to what claiming or enabling sends has to change
// it too.
constexpr std::size_t kPrinterClaimBytes = 24;

// The picture is its own mirror image across the diagonal, so the same eight bytes serve GS v 0,
// which takes rows, and GS *, which takes columns.
const Bytes kDiagonal = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};  // rows, or columns, of the 8 by 8 diagonal

// The 8 by 8 diagonal as PrintBitmap sends it: one raster band at the justification.
Bytes RasterDiagonal(std::uint8_t justification) {
  // The size fields say 1 byte across and 8 rows, so 1 x 8 = 8 data bytes follow.
  return Cat({{0x1B, 0x61, justification, 0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x08, 0x00}, kDiagonal, kAlignLeft});
}
// A kept picture the first time: downloaded (GS *) and printed (GS /).
Bytes DownloadedDiagonal(std::uint8_t justification) {
  // GS * counts in units of 8 dots both ways: 1 by 1 is 8 columns of 1 byte. The whole is 7 + 8 +
  // 3 + 3 = 21 bytes, against the 9 of HeldDiagonal.
  return Cat({{0x1B, 0x61, justification, 0x1D, 0x2A, 0x01, 0x01}, kDiagonal, {0x1D, 0x2F, 0x00}, kAlignLeft});
}
// ... and while the printer still holds it: GS / alone.
Bytes HeldDiagonal(std::uint8_t justification) {
  return {0x1B, 0x61, justification, 0x1D, 0x2F, 0x00, 0x1B, 0x61, 0x00};
}

// Each test starts with a claimed and enabled printer and with its claim bytes already received.
// The drawer is only constructed; the tests that need it call OpenTheDrawer.
class ControlCalls : public ::testing::Test {
 protected:
  ControlCalls() {
    // Printer and drawer are registered on the same simulated port, so the drawer is worked
    // through the printer. The entries have to stand before SetUp calls OpenService.
    test::UseRegistry(test::PrinterOnPort(sim.port()) + test::DrawerOnPort(sim.port(), "\"CDOpenStatus\"=\"1\"\n"));
  }
  void SetUp() override {
    ASSERT_EQ(Long(*printer, "OpenService", {std::string("POSPrinter"), std::string("Receipt"), std::monostate{}}), 0);
    ASSERT_EQ(Long(*printer, "Claim", {1000}), 0);
    // PowerNotify goes before DeviceEnabled, because OPOS lets it change only while the device is
    // disabled. The off-line test reads PowerState, which depends on it.
    Set(*printer, opos::kPropPowerNotify, 1);
    Set(*printer, opos::kPropDeviceEnabled, 1);
    // Without this wait, late claim bytes would be counted as output of the first call a test
    // checks.
    ASSERT_TRUE(test::WaitUntil([&] { return sim.Received().size() == kPrinterClaimBytes; }));
    // x == y gives the rows of kDiagonal, 80 40 20 and so on, since a dot is sent as a 1 bit.
    test::WriteFile(logo, test::MakeBmp(8, 8, 1, [](int x, int y) { return x == y; }));
  }
  void TearDown() override {
    // The results are ignored: in most tests the drawer was never opened.
    Long(*drawer, "Close");
    Long(*printer, "Close");
  }

  static std::int32_t Long(CCmdTarget& object, const std::string& name, std::vector<Value> args = {}) {
    return test::CallLong(object, name, std::move(args));
  }
  static void Set(CCmdTarget& object, std::int32_t index, std::int32_t value) {
    test::Call(object, "SetPropertyNumber", {index, value});
  }
  static std::int32_t Get(CCmdTarget& object, std::int32_t index) { return Long(object, "GetPropertyNumber", {index}); }

  // What the call puts on the line (SimulatedPrinter::Sent) against what is expected.
  void ExpectSent(const std::function<void()>& call, const Bytes& expected, const char* what) {
    const Bytes sent = sim.Sent(call, expected.size());
    EXPECT_EQ(sent, expected) << what << "\n  sent " << test::Hex(sent) << "\n  want " << test::Hex(expected);
  }
  // The same, against bytes as the call makes them before its settings are composed: a
  // setting the printer holds is left out, and one that nothing uses (printer_modes.h).
  void ExpectComposed(const std::function<void()>& call, const Bytes& bytes, const char* what) {
    // Read before the call runs, because the call itself changes what the printer holds. The
    // expected bytes must be composed from the state the call starts with.
    PrinterModes modes = printer->PrinterHolds();
    ExpectSent(call, ComposeSettings(bytes, modes), what);
  }
  // Waits until the poll thread has seen the line's CTS as wanted.
  bool LineOnline(bool online) const {
    // Tests that switch the printer off and on need this between the two commands, or the control
    // could miss the gap. The result is false if the state never comes.
    return test::WaitUntil([&] { return (CheckOnline(sim.line()) == opos::kSuccess) == online; });
  }
  void OpenTheDrawer() {
    // An ASSERT that fails in here leaves only this helper; the test that called it goes on.
    ASSERT_EQ(Long(*drawer, "OpenService", {std::string("CashDrawer"), std::string("Till"), std::monostate{}}), 0);
    ASSERT_EQ(Long(*drawer, "Claim", {0}), 0);
    Set(*drawer, opos::kPropDeviceEnabled, 1);
    ASSERT_EQ(Long(*drawer, "OpenDrawer"), 0);
    // The kick returns before the sensor's new state has been read, so the property has to be
    // waited for.
    ASSERT_TRUE(test::WaitUntil([&] { return Get(*drawer, opos::kPropDrawerOpened) == 1; }));
  }

  // Declared first and so destroyed last: the simulated printer outlives both controls that talk
  // to it.
  test::SimulatedPrinter sim;
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
  Ref<CCashDrawer1> drawer = MakeRef<CCashDrawer1>();
  const std::string logo = test::DriveC() + "/logo.bmp";
};

// SplitStoredSequences only cuts the data into pieces and does not look up whether a picture or
// logo is kept. Sequences it does not take for one stay in the text, joined with their neighbours.
TEST(StoredSequences, PrintDataIsCutAtTheSequencesOfKeptPicturesAndLogos) {
  using Kind = PrintPiece::Kind;
  // Each piece is its kind, its text and its picture number; the text is empty for pictures and
  // logos, and the number is 0 for all but pictures.
  struct Case {
    const char* what;
    std::string data;
    std::vector<std::tuple<Kind, std::string, std::int32_t>> pieces;
  };
  // In the last case ESC|4E claims the next 4 bytes as raw data. Those are exactly ESC | 1 B, so
  // no picture is cut out there.
  const Case cases[] = {
      {"empty", "", {}},
      {"text only", "abc" + E + "cA", {{Kind::Text, "abc" + E + "cA", 0}}},
      {"logos", E + "tLx" + E + "bL", {{Kind::TopLogo, "", 0}, {Kind::Text, "x", 0}, {Kind::BottomLogo, "", 0}}},
      {"bitmaps of one and two digits",
       "a" + E + "1B" + E + "20Bb",
       {{Kind::Text, "a", 0}, {Kind::Bitmap, "", 1}, {Kind::Bitmap, "", 20}, {Kind::Text, "b", 0}}},
      {"three digits, no digits, cut off",
       E + "123B" + E + "B" + E + "1",
       {{Kind::Text, E + "123B" + E + "B" + E + "1", 0}}},
      {"an application's own bytes are never a picture", E + "4E" + E + "1Bx", {{Kind::Text, E + "4E" + E + "1Bx", 0}}},
  };
  for (const Case& c : cases) {
    const std::vector<PrintPiece> pieces = SplitStoredSequences(c.data);
    // Has to be an ASSERT, since the loop below indexes both lists by the same i.
    ASSERT_EQ(pieces.size(), c.pieces.size()) << c.what;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].kind, std::get<0>(c.pieces[i])) << c.what << i;
      EXPECT_EQ(std::string(pieces[i].text), std::get<1>(c.pieces[i])) << c.what << i;
      EXPECT_EQ(pieces[i].bitmap, std::get<2>(c.pieces[i])) << c.what << i;
    }
  }
}

// The steps build on each other: what the printer holds after one print decides what the next one
// sends, so they cannot be reordered. The place arguments -1, -2 and -3 come out as justification
// 0, 1 and 2.
TEST_F(ControlCalls, PrintBitmapPrintsAtOnceAndSetBitmapKeepsItsPictureForEscNB) {
  ExpectComposed(
      [&] {
        EXPECT_EQ(Long(*printer, "PrintBitmap", {2, logo, opos::kBitmapAsIs, -1}), 0);
      },
      RasterDiagonal(0x00), "PrintBitmap with the standard arguments");
  ExpectComposed(
      [&] {
        EXPECT_EQ(Long(*printer, "PrintBitmap", {2, logo, opos::kBitmapAsIs, -3, 0}), 0);
      },
      RasterDiagonal(0x02), "PrintBitmap with the older arguments");
  ExpectComposed(
      [&] {
        // PrintBitmap has already printed this same file, but as raster data, which the printer
        // does not keep. The first ESC|1B below therefore still has to download it.
        EXPECT_EQ(Long(*printer, "SetBitmap", {1, 2, logo, opos::kBitmapAsIs, -2}), 0);
      },
      {}, "SetBitmap keeps the picture and prints nothing");
  ExpectComposed(
      [&] {
        EXPECT_EQ(Long(*printer, "PrintNormal", {2, "A" + E + "1B" + "B\n"}), 0);
      },
      Cat({kPreamble, Text("A"), DownloadedDiagonal(0x01), Text("B\n"), kSizeReset}),
      "ESC|1B between two texts: downloaded once");
  // ESC|2B adds no bytes, so the expected line is that of ESC|1B alone.
  const Bytes second = Cat({kPreamble, HeldDiagonal(0x01), kSizeReset});
  ExpectComposed(
      [&] {
        EXPECT_EQ(Long(*printer, "PrintNormal", {2, E + "2B" + E + "1B"}), 0);
      },
      second, "nothing kept under 2; the held picture prints with GS / alone");
  EXPECT_LE(HeldDiagonal(0x01).size(), 16u);
  ExpectComposed(
      [&] {
        // The splitter leaves three digits in the text, as the StoredSequences test shows, so the
        // sequence is dropped later, when the text is turned into bytes.
        EXPECT_EQ(Long(*printer, "PrintNormal", {2, E + "123B"}), 0);
      },
      Cat({kPreamble, kSizeReset}), "no picture 123: the sequence vanishes");
  ExpectComposed(
      [&] {
        EXPECT_EQ(Long(*printer, "SetBitmap", {1, 2, logo, opos::kBitmapAsIs, -3}), 0);
      },
      {}, "kept anew");
  ExpectComposed(
      [&] {
        // Whether to download depends on the picture's content and not on the SetBitmap call: only
        // the justification changes, from 1 to 2.
        EXPECT_EQ(Long(*printer, "PrintNormal", {2, E + "1B"}), 0);
      },
      Cat({kPreamble, HeldDiagonal(0x02), kSizeReset}),
      "the same picture kept anew at another place: the printer holds it, it is not downloaded again");
  const std::string other = test::DriveC() + "/other.bmp";
  // The mirrored diagonal has the same size but other dots, so a check on the size or the number
  // alone would wrongly reuse the held picture.
  test::WriteFile(other, test::MakeBmp(8, 8, 1, [](int x, int y) { return x == 7 - y; }));
  ExpectComposed(
      [&] {
        EXPECT_EQ(Long(*printer, "SetBitmap", {1, 2, other, opos::kBitmapAsIs, -3}), 0);
      },
      {}, "another picture under the number");
  // 15 bytes are GS * 1 1 (4), its data (8) and GS / 0 (3). No justification comes first, because
  // the print before left the printer at 2 and this one asks for 2 again.
  const Bytes sent = sim.Sent([&] { EXPECT_EQ(Long(*printer, "PrintNormal", {2, E + "1B"}), 0); }, 15);
  ASSERT_EQ(sent.size(), 15u);
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 4), (Bytes{0x1D, 0x2A, 0x01, 0x01}))
      << "downloaded: " << test::Hex(sent);
}

// The printer keeps a downloaded picture until it is switched off or another claim may
// have replaced it: then the picture is downloaded again.
TEST_F(ControlCalls, TheHeldPictureIsDownloadedAgainAfterAPowerCycleOrANewClaim) {
  // Kept once for the whole test: the control's own copy of the picture outlasts both the power
  // cycle and the release.
  ASSERT_EQ(Long(*printer, "SetBitmap", {1, 2, logo, opos::kBitmapAsIs, -2}), 0);
  const auto printLogo = [&] { EXPECT_EQ(Long(*printer, "PrintNormal", {2, E + "1B"}), 0); };
  const Bytes downloaded = Cat({kPreamble, DownloadedDiagonal(0x01), kSizeReset});
  const Bytes held = Cat({kPreamble, HeldDiagonal(0x01), kSizeReset});
  ExpectComposed(printLogo, downloaded, "first");
  ExpectComposed(printLogo, held, "held");
  sim.Control("power off");
  // The loss has to be seen before the power returns; otherwise the control would go on believing
  // that the printer holds the picture.
  ASSERT_TRUE(LineOnline(false));
  sim.Control("power on");
  ASSERT_TRUE(LineOnline(true));
  ExpectComposed(printLogo, downloaded, "after a power cycle");
  ExpectComposed(printLogo, held, "held again");
  ASSERT_EQ(Long(*printer, "Release"), 0);
  ASSERT_EQ(Long(*printer, "Claim", {1000}), 0);
  Set(*printer, opos::kPropDeviceEnabled, 1);
  // Lets the bytes of the new claim arrive first, so they are not taken for part of the print.
  sim.Settled();
  ExpectComposed(printLogo, downloaded, "after a new claim");
}

// A printer switched off and on is back in its first code table: the text after the
// power cycle selects the application's table again.
TEST_F(ControlCalls, TheCodeTableIsSelectedAgainAfterAPowerCycle) {
  const Bytes selectPc850 = {0x1B, 0x74, 0x02};
  // The table is selected as soon as the property is set, not with the next text.
  ExpectSent([&] { Set(*printer, opos::kPropCharacterSet, 850); }, selectPc850, "CharacterSet 850");
  // C3 98 is the UTF-8 form of U+00D8, which PC850 has at 9D, so the expected text byte is right
  // only while table 2 is the one selected.
  const auto print = [&] { EXPECT_EQ(Long(*printer, "PrintNormal", {2, std::string("\xC3\x98\n")}), 0); };
  const Bytes text = {0x9D, 0x0A};  // Ø in PC850
  ExpectSent(print, Cat({{0x1B, 0x61, 0x00}, text}), "in the table it selected (the claim left the spacing set)");
  sim.Control("power off");
  ASSERT_TRUE(LineOnline(false));
  sim.Control("power on");
  ASSERT_TRUE(LineOnline(true));
  // Nothing is known of the printer then: every setting the receipts asked for goes out
  // again before the text (left, spacing 24, font A and plain characters, the table,
  // upright, the printer selected).
  const Bytes allSettings = {0x1B, 0x61, 0x00, 0x1B, 0x33, 0x18, 0x1B, 0x4D, 0x00, 0x1B, 0x45, 0x00, 0x1B, 0x2D, 0x00,
                             0x1D, 0x21, 0x00, 0x1B, 0x74, 0x02, 0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00, 0x1B, 0x3D, 0x01};
  ExpectSent(print, Cat({allSettings, text}), "after a power cycle");
  ExpectSent(print, text, "and then kept");
}

// DirectIO may have told the printer anything: the next receipt sends every setting it
// needs again, and then only what changes.
TEST_F(ControlCalls, AfterDirectIOTheNextReceiptSendsItsSettingsAgain) {
  const auto print = [&](const std::string& text) { EXPECT_EQ(Long(*printer, "PrintNormal", {2, text}), 0); };
  // Only the centring goes out, since the claim has already set the line spacing.
  ExpectSent([&] { print(E + "cATOTAL\n"); }, Cat({{0x1B, 0x61, 0x01}, Text("TOTAL\n")}), "before");
  std::int32_t data = 0;
  std::string text;
  EXPECT_EQ(printer->DirectIO(1, data, text), opos::kSuccess);
  // ESC t has 0 here, where the power-cycle test has 2, because this test never sets CharacterSet.
  // ESC a is back to 0: the centring of TOTAL does not carry over.
  const Bytes allSettings = {0x1B, 0x61, 0x00, 0x1B, 0x33, 0x18, 0x1B, 0x4D, 0x00, 0x1B, 0x45, 0x00, 0x1B, 0x2D, 0x00,
                             0x1D, 0x21, 0x00, 0x1B, 0x74, 0x00, 0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00, 0x1B, 0x3D, 0x01};
  ExpectSent([&] { print("after\n"); }, Cat({allSettings, Text("after\n")}), "after DirectIO");
  ExpectSent([&] { print("next\n"); }, Text("next\n"), "and then nothing but the text");
}

// Logos may hold text, settings and kept pictures, and are expanded when printed. The second half
// covers requests refused with 106, the OPOS code for an illegal call, with nothing sent.
TEST_F(ControlCalls, LogosAndPrintImmediate) {
  ExpectComposed([&] { ASSERT_EQ(Long(*printer, "SetBitmap", {20, 2, logo, 0, -2}), 0); }, {}, "kept");
  // The top logo names itself at its end. Expanding that again would never finish, so a logo
  // sequence inside a logo has to print nothing.
  EXPECT_EQ(Long(*printer, "SetLogo", {1, E + "cAKELDAR\n" + E + "20B" + E + "tL"}), 0);
  EXPECT_EQ(Long(*printer, "SetLogo", {2, std::string("Thank you\n"), 0}), 0);
  ExpectComposed(
      [&] {
        // Item is printed at the left although the logo is centred, because the picture's bytes
        // end with ESC a 0.
        EXPECT_EQ(Long(*printer, "PrintNormal", {2, E + "tLItem\n" + E + "bL"}), 0);
      },
      Cat({kPreamble,
           {0x1B, 0x61, 0x01},
           Text("KELDAR\n"),
           DownloadedDiagonal(0x01),
           Text("Item\nThank you\n"),
           kSizeReset}),
      "the top logo with its picture (a logo within a logo prints nothing), the bottom logo");
  ExpectComposed(
      [&] {
        EXPECT_EQ(Long(*printer, "PrintImmediate", {2, E + "bCNow\n"}), 0);
      },
      Cat({kPreamble, {0x1B, 0x47, 0x01}, Text("Now\n"), {0x1B, 0x47, 0x00}, kSizeReset}),
      "PrintImmediate prints as PrintNormal");
  ExpectSent([&] { EXPECT_EQ(Long(*printer, "PrintImmediate", {1, std::string("x")}), 106); }, {}, "journal");
  ExpectSent([&] { EXPECT_EQ(Long(*printer, "PrintBitmap", {1, logo, 0, -2}), 106); }, {}, "bitmap on the journal");
  EXPECT_EQ(Get(*printer, opos::kPropResultCode), 106);
  const std::string compressed = test::DriveC() + "/compressed.bmp";
  // Apart from the compression field this is a picture that would print, so the refusal can only
  // come from that field.
  std::vector<std::uint8_t> rle = test::MakeBmp(8, 8, 1, [](int, int) { return true; });
  rle[30] = 1;  // RLE 8: not a kind the printer reads
  test::WriteFile(compressed, rle);
  ExpectSent(
      [&] {
        EXPECT_EQ(Long(*printer, "PrintBitmap", {2, compressed, 0, -2}), 106);
      },
      {}, "a compressed picture");
  ExpectSent([&] { EXPECT_EQ(Long(*printer, "PrintBitmap", {2, logo + ".none", 0, -2}), 106); }, {}, "no such file");
  // A refused request leaves State idle, unlike the off-line failures in the next test, which set
  // it to error.
  EXPECT_EQ(Get(*printer, opos::kPropState), opos::kStateIdle);
}

// Each printing call must fail with the off-line code, send nothing and set State to error, and
// the page collected before the loss must survive all of it.
TEST_F(ControlCalls, AnOffLinePrinterIsReportedAndNothingIsSent) {
  // From here on, printed text is collected for a sideways page, which goes out when the rotation
  // returns to normal.
  ASSERT_EQ(Long(*printer, "RotatePrint", {2, opos::kRotateLeft90}), 0);
  ASSERT_EQ(Long(*printer, "PrintNormal", {2, std::string("sideways\n")}), 0);
  sim.WaitForBytes(kPrinterClaimBytes + kPreamble.size());
  sim.Control("offline");
  ASSERT_TRUE(LineOnline(false));
  struct Case {
    const char* method;
    std::vector<Value> args;
  };
  // RotatePrint back to normal is among them on purpose: it would send the collected page, and its
  // failure must not throw that page away.
  const Case cases[] = {
      {"PrintNormal", {2, std::string("x\n")}},
      {"PrintImmediate", {2, std::string("x\n")}},
      {"PrintBarCode", {2, std::string("012345678905"), 101, 50, 300, -2, -13}},
      {"SetBitmap", {1, 2, logo, 0, -2}},
      {"PrintBitmap", {2, logo, 0, -2}},
      {"RotatePrint", {2, opos::kRotateNormal}},
      {"CutPaper", {100}},
  };
  for (const Case& c : cases) {
    ExpectSent([&] { EXPECT_EQ(Long(*printer, c.method, c.args), opos::kOffline) << c.method; }, {}, c.method);
    EXPECT_EQ(Get(*printer, opos::kPropResultCode), opos::kOffline) << c.method;
    EXPECT_EQ(Get(*printer, opos::kPropState), opos::kStateError) << c.method;
  }
  // PowerState follows from watching the line and not from the failed calls, so it may change a
  // moment later.
  EXPECT_TRUE(test::WaitUntil([&] { return Get(*printer, opos::kPropPowerState) == opos::kPowerOffOffline; }));

  sim.Control("online");
  ASSERT_TRUE(LineOnline(true));
  EXPECT_TRUE(test::WaitUntil([&] { return Get(*printer, opos::kPropPowerState) == opos::kPowerOnline; }));
  // The same call that failed off line now succeeds. Only the presence of bytes is checked, not
  // the layout of the page.
  const Bytes flushed = sim.Sent([&] { EXPECT_EQ(Long(*printer, "RotatePrint", {2, opos::kRotateNormal}), 0); }, 1);
  EXPECT_FALSE(flushed.empty()) << "the collected page is still there";
  EXPECT_EQ(Get(*printer, opos::kPropState), opos::kStateIdle);
  ExpectSent([&] { EXPECT_EQ(Long(*printer, "CutPaper", {100}), 0); }, {0x1D, 0x56, 0x00}, "printing resumes");
}

// A noisy line can lose the status block of the closing: the wait asks the printer for
// its status again now and then (FS a 15) instead of waiting for the next change.
TEST_F(ControlCalls, WaitForDrawerCloseAsksAgainWhenTheClosingIsLost) {
  OpenTheDrawer();
  const test::Bytes before = sim.Settled();
  // The call blocks until the drawer closes, so it runs on a second thread while this one works
  // the simulator.
  auto waited = std::async(std::launch::async, [&] { return Long(*drawer, "WaitForDrawerClose", {0, 0, 0, 0}); });
  // Busy shows that the wait has begun; a drawer closed earlier would let the call return without
  // asking for anything.
  EXPECT_TRUE(test::WaitUntil([&] { return Get(*drawer, opos::kPropState) == opos::kStateBusy; }));
  // Must come before the closing, since it is the status block of that closing which has to be
  // lost.
  sim.Control("lose status");
  sim.Control("drawer closed");
  EXPECT_EQ(waited.get(), 0);
  EXPECT_EQ(Get(*drawer, opos::kPropDrawerOpened), 0);
  const test::Bytes after = sim.Settled();
  // Guards the iterators below. More than 3 new bytes are allowed, because a slow run may ask more
  // than once.
  ASSERT_GE(after.size(), before.size() + 3);
  EXPECT_EQ(test::Bytes(after.begin() + static_cast<std::ptrdiff_t>(before.size()),
                        after.begin() + static_cast<std::ptrdiff_t>(before.size()) + 3),
            (test::Bytes{0x1C, 0x61, 0x0F}))
      << "the status asked for again";
}

// Goes through the ways the wait can end: the drawer closes, it is closed already, the line drops,
// or the device is disabled.
TEST_F(ControlCalls, WaitForDrawerCloseReturnsWhenTheSensorReadsClosed) {
  OpenTheDrawer();
  auto waited = std::async(std::launch::async, [&] {
    return Long(*drawer, "WaitForDrawerClose", {1000, 800, 100, 200});
  });
  EXPECT_TRUE(test::WaitUntil([&] { return Get(*drawer, opos::kPropState) == opos::kStateBusy; }));
  sim.Control("drawer closed");
  EXPECT_EQ(waited.get(), 0);
  EXPECT_EQ(Get(*drawer, opos::kPropDrawerOpened), 0);
  EXPECT_EQ(Get(*drawer, opos::kPropState), opos::kStateIdle);
  // Must return at once, as no further change of the sensor will come to wake it.
  EXPECT_EQ(Long(*drawer, "WaitForDrawerClose", {0, 0, 0, 0}), 0) << "closed already";

  ASSERT_EQ(Long(*drawer, "OpenDrawer"), 0);
  ASSERT_TRUE(test::WaitUntil([&] { return Get(*drawer, opos::kPropDrawerOpened) == 1; }));
  auto offline = std::async(std::launch::async, [&] { return Long(*drawer, "WaitForDrawerClose", {0, 0, 0, 0}); });
  sim.Control("offline");
  // A lost line ends the wait with a failure instead of leaving the caller blocked, and is not
  // reported as a closed drawer.
  EXPECT_EQ(offline.get(), opos::kFailure) << "the line went off while waiting";
  EXPECT_EQ(Get(*drawer, opos::kPropResultCode), opos::kFailure);
  // The two calls report the same cause differently: OpenDrawer gives the off-line code,
  // CheckHealth the general failure.
  ExpectSent([&] { EXPECT_EQ(Long(*drawer, "OpenDrawer"), opos::kOffline); }, {}, "no kick through a printer off line");
  ExpectSent([&] { EXPECT_EQ(Long(*drawer, "CheckHealth", {2}), opos::kFailure); }, {},
             "the external check tries its kick, but nothing goes to a printer off line");
  sim.Control("online");
  ASSERT_TRUE(LineOnline(true));
  // The drawer is still open here, so the call would block if the enabled state were not checked
  // before the waiting starts.
  Set(*drawer, opos::kPropDeviceEnabled, 0);
  EXPECT_EQ(Long(*drawer, "WaitForDrawerClose", {0, 0, 0, 0}), opos::kDisabled);
  EXPECT_EQ(Get(*drawer, opos::kPropResultCode), opos::kDisabled);
}

}  // namespace
}  // namespace kd
