// The printer's claim, close and release against the simulated printer on a pty:
// what goes out on the line, byte for byte, and what comes back into the properties.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "base/opos.h"
#include "drawer/cash_drawer.h"
#include "platform/platform.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

using test::Bytes;

const Bytes kClaimBeforeReply = {0x1B, 0x74, 0x00, 0x1B, 0x3D, 0x01, 0x1C, 0x61, 0x0F, 0x1D, 0x49, 0x42};
const Bytes kClaimAfterReply = {0x1B, 0x33, 0x18, 0x1B, 0x21, 0x00, 0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00};

Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}
const Bytes kClaimSequence = Join(kClaimBeforeReply, kClaimAfterReply);

class PrinterClaim : public ::testing::Test {
 protected:
  explicit PrinterClaim(std::vector<std::string> simulatorArgs = {}) : sim(std::move(simulatorArgs)) {
    test::UseRegistry(
        test::PrinterOnPort(sim.port()) +
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\Nowhere]\n"
        "\"Port\"=\"/dev/kd-no-such-port\"\n\"Baudrate\"=\"9600\"\n\"Parity\"=\"N\"\n\"Protocol\"=\"N\"\n");
  }
  void SetUp() override { ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess); }
  void TearDown() override { printer->Close(); }
  test::SimulatedPrinter sim;
  SharedPortBlock& block = sim.line().block();
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
};

TEST_F(PrinterClaim, OpensThePortAndSendsTheClaimSequence) {
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  EXPECT_EQ(sim.WaitForBytes(kClaimSequence.size()), kClaimSequence);
  EXPECT_EQ(block.Owner.load(), kOwnerPrinter);
  EXPECT_EQ(block.DeviceClaimed[0].load(), 1);
  EXPECT_EQ(block.PrinterIdentity.load(), kIdentityKeldar);
  EXPECT_EQ(printer->Claimed, 1);

  EXPECT_EQ(printer->Claim(0), opos::kSuccess) << "a claimed object claims again at once";
  EXPECT_EQ(sim.Settled(), kClaimSequence) << "and sends nothing";

  EXPECT_EQ(printer->Close(), opos::kSuccess);
  EXPECT_EQ(block.Owner.load(), kOwnerNone);
  EXPECT_EQ(block.DeviceClaimed[0].load(), 0);
  EXPECT_EQ(block.PrinterIdentity.load(), kIdentityKeldar) << "kept after the port is shut";
  EXPECT_EQ(printer->Close(), opos::kClosed);
}

TEST_F(PrinterClaim, AMissingPortFailsWithItsTraceLine) {
  const auto other = MakeRef<CPOSPrinter>();
  ASSERT_EQ(other->OpenService("POSPrinter", "Nowhere"), opos::kSuccess);
  const test::TraceWatch trace;
  EXPECT_EQ(other->Claim(0), opos::kFailure);
  EXPECT_EQ(trace.Added(), "OpenPort() Error\r\r\n");
  EXPECT_EQ(block.Owner.load(), kOwnerNone);
  EXPECT_EQ(other->Claimed, 0);
}

// A Baudrate that names no rate a port takes fails the claim of the printer and of a
// drawer, with a trace line that quotes it, before the port is opened.
TEST_F(PrinterClaim, ABaudrateThatNamesNoRateFailsTheClaimWithItsTraceLine) {
  const auto key = [&](const std::string& kind, const std::string& name, const std::string& rate) {
    return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\" + kind + "\\" + name + "]\n\"Port\"=\"" +
           sim.port() + "\"\n\"Baudrate\"=\"" + rate + "\"\n\"Parity\"=\"N\"\n\"Protocol\"=\"N\"\n";
  };
  for (const char* rate : {"fast", "-9600", "0", "99999999999999", "9600.5", " 9600", "12345", ""}) {
    test::UseRegistry(test::PrinterOnPort(sim.port()) + key("POSPrinter", "Odd", rate) +
                      key("CashDrawer", "Till", rate));
    const auto odd = MakeRef<CPOSPrinter>();
    const auto drawer = MakeRef<CCashDrawer1>();
    ASSERT_EQ(odd->OpenService("POSPrinter", "Odd"), opos::kSuccess) << rate;
    ASSERT_EQ(drawer->OpenService("CashDrawer", "Till"), opos::kSuccess) << rate;
    const std::string line = std::string("Baudrate \"") + rate + "\" is no rate the port takes\r\r\n";
    const test::TraceWatch trace;
    EXPECT_EQ(odd->Claim(0), opos::kFailure) << rate;
    EXPECT_EQ(drawer->Claim(0), opos::kFailure) << rate;
    EXPECT_EQ(trace.Added(), line + line) << rate;
    EXPECT_EQ(block.Owner.load(), kOwnerNone) << rate;
    EXPECT_EQ(odd->Close(), opos::kSuccess);
    EXPECT_EQ(drawer->Close(), opos::kSuccess);
  }
  EXPECT_EQ(sim.Settled(), Bytes{}) << "nothing went out";
  EXPECT_EQ(printer->Claim(0), opos::kSuccess) << "the printer at 9600 claims as before";
}

TEST_F(PrinterClaim, StatusMessagesReachTheProperties) {
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  printer->SetPropertyNumber(opos::kPropPowerNotify, 1);
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  struct Step {
    const char* control;
    std::function<bool()> holds;
  };
  const Step steps[] = {
      {"cover open", [&] { return printer->CoverOpen == 1; }},
      {"cover closed", [&] { return printer->CoverOpen == 0; }},
      {"paper near", [&] { return printer->RecNearEnd == 1 && printer->RecEmpty == 0; }},
      {"paper out", [&] { return printer->RecEmpty == 1 && printer->RecNearEnd == 0; }},
      {"sensor high", [&] { return block.DrawerSensor[1].load() == 1; }},
      {"sensor low", [&] { return block.DrawerSensor[1].load() == 0; }},
  };
  for (const Step& step : steps) {
    sim.Control(step.control);
    EXPECT_TRUE(test::WaitUntil(step.holds)) << step.control;
  }
  EXPECT_EQ(CheckOnline(sim.line()), opos::kSuccess);
  sim.Control("offline");
  EXPECT_TRUE(test::WaitUntil([&] { return CheckOnline(sim.line()) == opos::kFailure; }));
  EXPECT_TRUE(test::WaitUntil([&] { return printer->PowerState == opos::kPowerOffOffline; }))
      << "the parser hears of the modem change without any input";
  sim.Control("notice 7$");
  EXPECT_TRUE(test::WaitUntil([&] { return printer->PowerState == opos::kPowerOffOffline; }));
  const Bytes answer = sim.Sent(
      [&] {
        sim.Control("online");
        sim.Control("notice online");
        EXPECT_TRUE(test::WaitUntil([&] { return printer->PowerState == opos::kPowerOnline; }));
      },
      3);
  EXPECT_EQ(answer, (Bytes{0x1C, 0x61, 0x0F})) << "the on-line notice turns the status messages on again";
}

TEST_F(PrinterClaim, LongSendsArriveCompleteAndInOrder) {
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  sim.WaitForBytes(kClaimSequence.size());
  Bytes text(3000);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>('A' + i % 26);
  ASSERT_EQ(SendToPort(sim.line(), text.data(), static_cast<std::uint32_t>(text.size())), opos::kSuccess);
  EXPECT_EQ(sim.WaitForBytes(kClaimSequence.size() + text.size()), Join(kClaimSequence, text));
}

TEST_F(PrinterClaim, ReleaseEndsTheClaimAndLeavesTheObjectOpen) {
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  EXPECT_EQ(printer->Release(), opos::kSuccess);
  EXPECT_EQ(block.Owner.load(), kOwnerNone) << "the last claim's release shuts the port";
  EXPECT_EQ(block.DeviceClaimed[0].load(), 0);
  EXPECT_EQ(printer->Claimed, 0);
  EXPECT_EQ(printer->DeviceEnabled, 0);
  EXPECT_EQ(printer->Opened, 1);
  EXPECT_EQ(printer->Claim(0), opos::kSuccess) << "a claim after the release";
  EXPECT_EQ(sim.WaitForBytes(2 * kClaimSequence.size()), Join(kClaimSequence, kClaimSequence));
  EXPECT_EQ(printer->Close(), opos::kSuccess) << "Release, Claim, Close";
  EXPECT_EQ(block.Owner.load(), kOwnerNone);
  EXPECT_EQ(block.DeviceClaimed[0].load(), 0);
  EXPECT_EQ(printer->Release(), opos::kClosed);
}

class SilentPrinterClaim : public PrinterClaim {
 protected:
  SilentPrinterClaim() : PrinterClaim({"--power", "off"}) {}
};

TEST_F(SilentPrinterClaim, GivesNoHardwareAtOnceWhileCtsIsLowAndALaterClaimSucceeds) {
  EXPECT_EQ(printer->Claim(0), opos::kNoHardware);
  EXPECT_EQ(sim.Settled(), Bytes{}) << "the line says the printer is off: nothing is sent";
  EXPECT_EQ(block.Owner.load(), kOwnerPrinter) << "the port stays open";
  EXPECT_EQ(printer->Claimed, 0);
  sim.Control("identity _EPSON");
  sim.Control("power on");
  // The simulator takes its commands on a channel of its own: once CTS is up it is on.
  ASSERT_TRUE(test::WaitUntil([&] { return (block.ModemStatus.load() & platform::kModemCts) != 0; }));
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  EXPECT_EQ(sim.WaitForBytes(kClaimSequence.size()), kClaimSequence);
  // The reply wait ends at the first input, which may be the power-on status block.
  EXPECT_TRUE(test::WaitUntil([&] { return block.PrinterIdentity.load() == kIdentityEpson; }));
}

// A printer whose identity comes well after the status block that FS a 15 asks for: the
// claim still returns knowing the identity, which the bar code commands depend on.
class SlowIdentityClaim : public PrinterClaim {
 protected:
  SlowIdentityClaim() : PrinterClaim({"--identity-delay", "300"}) {}
};

TEST_F(SlowIdentityClaim, TheIdentityIsKnownWhenTheClaimReturns) {
  block.PrinterIdentity.store(kIdentityNone);
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  EXPECT_EQ(block.PrinterIdentity.load(), kIdentityKeldar);
}

class PacedPrinterClaim : public PrinterClaim {
 protected:
  PacedPrinterClaim() : PrinterClaim({"--baud", "9600"}) {}
};

TEST_F(PacedPrinterClaim, AFullBufferAtNineThousandSixHundredBaudIsWrittenInTime) {
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  const Bytes fill(1024, 'x');
  EXPECT_EQ(SendToPort(sim.line(), fill.data(), 1024), opos::kSuccess);
  EXPECT_EQ(sim.WaitForBytes(kClaimSequence.size() + 1024, 10000).size(), kClaimSequence.size() + 1024);
}

// A claim waits for the identity as long as its time-out says (the standard wait without
// one), counted from the moment the line has sent what it held: a short time-out right
// after a long job still finds the printer, which reads the request only after the job.
TEST_F(PacedPrinterClaim, AShortTimeOutCountsFromTheEndOfTheBytesOnTheirWay) {
  EXPECT_EQ(IdentityWait(300), 300);
  EXPECT_EQ(IdentityWait(0), kIdentityWaitMs);
  EXPECT_EQ(IdentityWait(-1), kIdentityWaitMs) << "OPOS_FOREVER";
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  const Bytes job(2048, 'x');  // some 2 s of line at 9600 baud
  ASSERT_EQ(SendToPort(sim.line(), job.data(), static_cast<std::uint32_t>(job.size())), opos::kSuccess);
  ASSERT_EQ(printer->Release(), opos::kSuccess);
  block.PrinterIdentity.store(kIdentityNone);
  EXPECT_EQ(printer->Claim(300), opos::kSuccess) << "the printer answers once it has read the job";
  EXPECT_EQ(block.PrinterIdentity.load(), kIdentityKeldar);
}

// A second process that loads the module shares the block: it sees the claim, and its
// own claim is refused (102) with nothing sent; once this one releases, a claim that
// waits in that process gets the printer and brings it into its known state.
TEST_F(PrinterClaim, ASecondProcessIsRefusedWhileThisOneHoldsThePrinter) {
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  sim.WaitForBytes(kClaimSequence.size());
  {
    test::PeerProcess peer({"port", sim.port(), "report", "printer", "Receipt", "claim", "claim-wait", "100"});
    peer.Wait();
    EXPECT_EQ(peer.Output(), "claimed 1 owner 3\nclaim 102\nclaim-wait 102\n");
  }
  EXPECT_EQ(sim.Settled(), kClaimSequence);
  const std::string waiting = test::Signal("peer-waits");
  test::PeerProcess peer({"printer", "Receipt", "touch", waiting, "claim-wait", "-1", "print", "peer"});
  ASSERT_TRUE(test::WaitUntil([&] { return std::ifstream(waiting).good(); }, 10000));
  EXPECT_EQ(peer.Output(), "") << "the claim waits while this one holds the printer";
  EXPECT_EQ(printer->Release(), opos::kSuccess);
  EXPECT_TRUE(peer.WaitForOutput("claim-wait 0\nprint 0\n")) << peer.Output();
  peer.Wait();
  const Bytes peerLine = {0x1B, 0x61, 0x00, 'p', 'e', 'e', 'r', 0x0A};
  EXPECT_EQ(sim.Settled(kClaimSequence.size() + peerLine.size()), Join(Join(kClaimSequence, kClaimSequence), peerLine));
}

// One object holds the printer at a time: every call of another object that needs the
// claim is refused and sends nothing; a claim that waits gets the printer once the
// holder releases it, not before.
TEST_F(PrinterClaim, ThePrinterIsOneObjectsAtATime) {
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  sim.WaitForBytes(kClaimSequence.size());
  const auto other = MakeRef<CPOSPrinter>();
  ASSERT_EQ(other->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
  struct Refusal {
    const char* what;
    std::function<std::int32_t()> call;
    std::int32_t result;
  };
  const Refusal refusals[] = {
      {"claim without a wait", [&] { return other->Claim(0); }, opos::kClaimed},
      {"claim that waits 50 ms", [&] { return other->Claim(50); }, opos::kClaimed},
      {"claim with a time-out below -1", [&] { return other->Claim(-5); }, opos::kIllegal},
      {"release without a claim", [&] { return other->Release(); }, opos::kIllegal},
      {"enable without a claim", [&] { return other->SetPropertyNumber(opos::kPropDeviceEnabled, 1); },
       opos::kNotClaimed},
      {"print without a claim", [&] { return other->PrintNormal(2, "x\n"); }, opos::kNotClaimed},
      {"cut without a claim", [&] { return other->CutPaper(100); }, opos::kNotClaimed},
      {"bar code without a claim", [&] { return other->PrintBarCode(2, "123", 108, 50, 200, -2, -11); },
       opos::kNotClaimed},
      {"health check without a claim", [&] { return other->CheckHealth(1); }, opos::kNotClaimed},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(sim.Sent([&] { EXPECT_EQ(r.call(), r.result) << r.what; }, 0), Bytes{}) << r.what;
  }
  EXPECT_EQ(other->DeviceEnabled, 0) << "the refused write changed nothing";
  EXPECT_EQ(block.DeviceClaimed[0].load(), 1) << "this object's claim is left";
  std::atomic<std::int32_t> waited{-1};
  std::thread waiter([&] { waited = other->Claim(opos::kForever); });
  EXPECT_EQ(waited.load(), -1) << "still waiting while this object holds the printer";
  EXPECT_EQ(printer->Release(), opos::kSuccess);
  waiter.join();
  EXPECT_EQ(waited.load(), opos::kSuccess);
  EXPECT_EQ(printer->Claim(0), opos::kClaimed) << "now the other object's";
  EXPECT_EQ(other->Close(), opos::kSuccess);
  EXPECT_EQ(printer->Claim(0), opos::kSuccess) << "free again once it closed";
}

}  // namespace
}  // namespace kd
