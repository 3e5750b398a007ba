// Drawers on the shared port with the simulated printer: beside the printer, or opening
// the port themselves; the kick commands and the sensor, byte for byte.
#include <gtest/gtest.h>

#include "base/opos.h"
#include "drawer/cash_drawer.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"
#include "port_fixture.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

using test::Bytes;

// The 24 bytes a printer claim puts on the line. The nine bytes of the drawer's own claim sit
// inside it as the fourth to twelfth, so the two are told apart by length and first bytes.
const Bytes kPrinterClaim = {0x1B, 0x74, 0x00, 0x1B, 0x3D, 0x01, 0x1C, 0x61, 0x0F, 0x1D, 0x49, 0x42,
                             0x1B, 0x33, 0x18, 0x1B, 0x21, 0x00, 0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00};
const Bytes kDrawerClaim = {0x1B, 0x3D, 0x01, 0x1C, 0x61, 0x0F, 0x1D, 0x49, 0x42};
// The two kicks differ only in their third byte, 0x00 for drawer 1 and 0x01 for drawer 2. A kick
// on the wrong output therefore fails the comparison.
const Bytes kKick1 = {0x1B, 0x70, 0x00, 0x64, 0x64};
const Bytes kKick2 = {0x1B, 0x70, 0x01, 0x64, 0x64};

// Configures the drawers with polarity 1, so a high sensor means open. Arguments for the simulator
// pass through for fixtures that need another starting state.
class DrawerPort : public test::PrinterAndDrawers {
 protected:
  explicit DrawerPort(std::vector<std::string> simulatorArgs = {})
      : PrinterAndDrawers(std::move(simulatorArgs), "\"CDOpenStatus\"=\"1\"\n") {}
  // Goes through the property write, so the drawer has to be claimed first. The answer is dropped;
  // a failed enable shows up in the next kick.
  static void Enable(CCashDrawerBase& drawer) { drawer.SetPropertyNumber(opos::kPropDeviceEnabled, 1); }
};

TEST_F(DrawerPort, BesideThePrinter) {
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  // Lets the printer's opening bytes arrive first, so that they are not counted as sent by the
  // drawer claim that follows.
  sim.WaitForBytes(kPrinterClaim.size());
  EXPECT_EQ(Sent([&] { EXPECT_EQ(test::CallLong(*drawer1, "Claim", {0}), 0); }, 0), Bytes{})
      << "a claim on a held port sends nothing";
  EXPECT_EQ(test::CallLong(*drawer2, "Claim", {0}), opos::kSuccess) << "the other drawer is a device of its own";
  Enable(*drawer1);
  Enable(*drawer2);
  EXPECT_EQ(Sent([&] { EXPECT_EQ(test::CallLong(*drawer1, "OpenDrawer"), 0); }, 5), kKick1);
  EXPECT_EQ(Sent([&] { EXPECT_EQ(test::CallLong(*drawer2, "OpenDrawer"), 0); }, 5), kKick2)
      << "each kick on its output";
  // Ends drawer 2's claim while the printer and drawer 1 keep theirs. Its object stays open, can
  // still read the sensor below and can claim again later.
  EXPECT_EQ(test::CallLong(*drawer2, "Release"), 0);

  // The kick opens the drawer; the status block reaches the printer's parser.
  EXPECT_TRUE(test::WaitUntil([&] { return drawer1->GetPropertyNumber(opos::kPropDrawerOpened) == 1; }));
  EXPECT_EQ(drawer2->GetPropertyNumber(opos::kPropDrawerOpened), 1) << "one sensor for both drawers";
  // The status change comes from the simulator without a command, so the test polls until the
  // parser has stored it.
  sim.Control("drawer closed");
  EXPECT_TRUE(test::WaitUntil([&] { return drawer1->GetPropertyNumber(opos::kPropDrawerOpened) == 0; }));

  EXPECT_EQ(drawer1->Close(), opos::kSuccess);
  EXPECT_EQ(block.Owner.load(), kOwnerPrinter) << "the drawer's close leaves the printer's port";
  EXPECT_EQ(Sent([&] { EXPECT_EQ(drawer2->Claim(0), 0); }, 0), Bytes{});
  Enable(*drawer2);
  EXPECT_EQ(Sent([&] { EXPECT_EQ(test::CallLong(*drawer2, "OpenDrawer"), 0); }, 5), kKick2);
  EXPECT_EQ(drawer2->CheckHealth(1), opos::kSuccess);
  EXPECT_EQ(drawer2->CheckHealthText, "Internal HCheck: Completed");
  EXPECT_EQ(Sent([&] { EXPECT_EQ(drawer2->CheckHealth(2), opos::kSuccess); }, 5), kKick2) << "external check kicks";
  EXPECT_EQ(drawer2->CheckHealthText, "External HCheck: Completed");
  // The text reads Canceled although the call answers success: a declined interactive check is not
  // an error.
  EXPECT_EQ(drawer2->CheckHealth(3), opos::kSuccess) << "no operator: No";
  EXPECT_EQ(drawer2->CheckHealthText, "Interactive HCheck: Canceled");
  // An unknown level is refused before the text is touched, so the text of the check before it is
  // still there.
  EXPECT_EQ(drawer2->CheckHealth(4), opos::kIllegal);
  EXPECT_EQ(drawer2->CheckHealthText, "Interactive HCheck: Canceled");
}

TEST_F(DrawerPort, BothDrawersClaimedOnTheirOwnPort) {
  ASSERT_EQ(test::CallLong(*drawer1, "Claim", {0}), 0);
  // Owner names the device that opened the port, not every device that holds a claim. Drawer 2's
  // claim below does not change it.
  EXPECT_EQ(block.Owner.load(), kOwnerDrawer1);
  sim.WaitForBytes(kDrawerClaim.size());
  EXPECT_EQ(Sent([&] { EXPECT_EQ(test::CallLong(*drawer2, "Claim", {0}), 0); }, 0), Bytes{});
  Enable(*drawer1);
  Enable(*drawer2);
  // Drawer 2 kicks through the port that drawer 1 opened, and its bytes still select its own
  // output.
  EXPECT_EQ(Sent([&] { EXPECT_EQ(test::CallLong(*drawer2, "OpenDrawer"), 0); }, 5), kKick2);
  EXPECT_EQ(Sent([&] { EXPECT_EQ(test::CallLong(*drawer1, "OpenDrawer"), 0); }, 5), kKick1);
  EXPECT_EQ(test::CallLong(*drawer2, "Release"), 0);
  EXPECT_EQ(block.Owner.load(), kOwnerDrawer1) << "drawer 2's release leaves drawer 1's port";
}

TEST_F(DrawerPort, PrinterClosedWhileADrawerHoldsThePort) {
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  ASSERT_EQ(drawer1->Claim(0), opos::kSuccess);
  ASSERT_EQ(printer->Close(), opos::kSuccess);
  // The printer is closed, but Owner still names it as the opener. Code must not read Owner as
  // "this device holds a claim".
  EXPECT_EQ(block.Owner.load(), kOwnerPrinter) << "the port stays open for the drawer";
  Enable(*drawer1);
  // The printer's opening bytes may still be on their way and must not mix with the five of the
  // kick.
  sim.WaitForBytes(kPrinterClaim.size());
  EXPECT_EQ(Sent([&] { EXPECT_EQ(drawer1->OpenDrawer(), 0); }, 5), kKick1);
}

TEST_F(DrawerPort, ReleaseEndsTheClaimsAndShutsThePortAsCloseWould) {
  // Here the drawer opens the port and the printer joins it, the reverse of the tests above.
  ASSERT_EQ(test::CallLong(*drawer2, "Claim", {0}), 0);
  EXPECT_EQ(block.Owner.load(), kOwnerDrawer2);
  ASSERT_EQ(test::CallLong(*printer, "Claim", {0}), 0);
  EXPECT_EQ(test::CallLong(*printer, "Release"), 0);
  EXPECT_EQ(block.Owner.load(), kOwnerDrawer2) << "the printer's release leaves the drawer's port";
  EXPECT_EQ(test::CallLong(*drawer2, "Release"), 0);
  // No other claim is left at this point, as the printer released before, so the port shuts at
  // once.
  EXPECT_EQ(block.Owner.load(), kOwnerNone) << "the opening drawer's release shuts the port";
  EXPECT_EQ(block.DeviceClaimed[2].load(), 0);
  EXPECT_EQ(test::CallLong(*drawer1, "Claim", {0}), 0) << "the other drawer may claim now";
  EXPECT_EQ(test::CallLong(*drawer1, "Release"), 0);
  // Release ends only the claim, so Close still finds an open object and succeeds on all three.
  EXPECT_EQ(test::CallLong(*drawer1, "Close"), 0) << "Release, then Close";
  EXPECT_EQ(test::CallLong(*drawer2, "Close"), 0);
  EXPECT_EQ(test::CallLong(*printer, "Close"), 0);
  EXPECT_EQ(block.Owner.load(), kOwnerNone);
}

TEST_F(DrawerPort, DrawerFirstOpensThePortWithItsOwnSequence) {
  const std::uint64_t start = platform::MonotonicMs();
  EXPECT_EQ(Sent([&] { ASSERT_EQ(drawer2->Claim(0), 0); }, kDrawerClaim.size()), kDrawerClaim);
  // A lower bound on opening the port: the claim may not come back in less than 200 ms.
  EXPECT_GE(platform::MonotonicMs() - start, 200u);
  EXPECT_EQ(block.Owner.load(), kOwnerDrawer2);
  EXPECT_EQ(block.PrinterIdentity.load(), kIdentityKeldar) << "the drawer's parser reads the identity";
  Enable(*drawer2);
  EXPECT_EQ(Sent([&] { drawer2->OpenDrawer(); }, 5), kKick2);
  EXPECT_TRUE(test::WaitUntil([&] { return drawer2->GetPropertyNumber(opos::kPropDrawerOpened) == 1; }))
      << "the drawer's parser reads the sensor";

  // Unlike a second drawer, which sends nothing on a held port, the printer sends its full
  // sequence even when the port is already open.
  EXPECT_EQ(Sent([&] { ASSERT_EQ(printer->Claim(0), 0); }, kPrinterClaim.size()), kPrinterClaim)
      << "through the drawer's poll thread";
  EXPECT_EQ(printer->Close(), opos::kSuccess);
  EXPECT_EQ(block.Owner.load(), kOwnerDrawer2) << "the printer's close leaves the drawer's port";
  // Close also ended the open state, so the printer has to be opened again before it can claim.
  ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  EXPECT_EQ(drawer2->Close(), opos::kSuccess);
  EXPECT_EQ(block.Owner.load(), kOwnerDrawer2) << "the printer still holds its claim: the port stays open";
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  EXPECT_EQ(Sent([&] { EXPECT_EQ(test::CallLong(*printer, "CutPaper", {1}), opos::kSuccess); }, 1).empty(), false)
      << "the printer's sends still reach the line";
  EXPECT_EQ(test::CallLong(*printer, "GetPropertyNumber", {opos::kPropState}), opos::kStateIdle);
  // With the drawer closed, only the printer's parser can set CoverOpen. This shows that the poll
  // thread has changed parsers without the port being reopened.
  sim.Control("cover open");
  EXPECT_TRUE(test::WaitUntil([&] { return printer->CoverOpen == 1; })) << "the thread now runs the printer's parser";
  EXPECT_EQ(printer->Close(), opos::kSuccess);
  EXPECT_EQ(block.Owner.load(), kOwnerNone) << "the last claim's end shuts the port";
  EXPECT_EQ(block.PollRunning.load(), 0);
  const std::uint8_t bytes[] = {0x0A};
  // Refused at once, with no wait for a thread that will not come.
  EXPECT_EQ(SendToPort(sim.line(), bytes, 1), opos::kIllegal) << "no thread serves the port: at once";
}

// The same drawers, but the simulated printer is switched off from the start, so the first claim
// already meets a dead line.
class SilentDrawerPort : public DrawerPort {
 protected:
  SilentDrawerPort() : DrawerPort({"--power", "off"}) {}
};

TEST_F(SilentDrawerPort, ASwitchedOffPrinterLeavesThePortWithTheDrawer) {
  // The failed claim leaves two things apart: the port stays open under drawer 1, but the drawer
  // is not marked claimed. The second claim then finds the port held and succeeds without asking
  // the hardware again.
  EXPECT_EQ(drawer1->Claim(0), opos::kNoHardware);
  EXPECT_EQ(block.Owner.load(), kOwnerDrawer1);
  EXPECT_EQ(block.DeviceClaimed[1].load(), 0);
  EXPECT_EQ(Sent([&] { EXPECT_EQ(drawer1->Claim(0), 0); }, 0), Bytes{}) << "the port is held: nothing is sent";
  EXPECT_EQ(sim.Settled(), Bytes{}) << "CTS is low: the claim sends nothing";
  EXPECT_EQ(drawer2->Close(), opos::kSuccess);
  EXPECT_EQ(block.DeviceClaimed[1].load(), 1) << "closing the other, unclaimed drawer changes nothing";
  Enable(*drawer1);
  EXPECT_EQ(drawer1->CheckHealth(1), opos::kFailure) << "CTS is low";
  EXPECT_EQ(drawer1->CheckHealthText, "Internal HCheck: Error");
}

TEST_F(DrawerPort, AMissingPortClosesTheDrawer) {
  // Replaces the whole registry text with a key whose port cannot be opened. OpenService still
  // succeeds, as it reads only the configuration; the failure comes with Claim.
  test::UseRegistry(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\Gone]\n"
      "\"Port\"=\"/dev/kd-no-such-port\"\n\"Baudrate\"=\"9600\"\n\"Parity\"=\"N\"\n\"Protocol\"=\"N\"\n");
  const auto lost = MakeRef<CCashDrawer1>();
  ASSERT_EQ(lost->OpenService("CashDrawer", "Gone"), opos::kSuccess);
  const test::TraceWatch trace;
  EXPECT_EQ(lost->Claim(0), opos::kFailure);
  EXPECT_EQ(trace.Added(), "OpenPort() Error\r\r\n");
  // A claim that cannot open the port also closes the object, so a client has to call OpenService
  // again before another try.
  EXPECT_EQ(lost->Opened, 0);
  EXPECT_EQ(block.Owner.load(), kOwnerNone);
}

}  // namespace
}  // namespace kd
