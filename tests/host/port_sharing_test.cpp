// The shared port across processes and across the life of its objects: an owner that is
// killed, a shutdown asked for by another process, claims of ended processes, a failed
// claim's object, and what an opening claim clears. Each case is one of the ways a shop
// used to lock its port until every application restarted.
#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/opos.h"
#include "bmp_builder.h"
#include "byte_strings.h"
#include "drawer/cash_drawer.h"
#include "port/poll_service.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"
#include "port_fixture.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

using test::Cat;

using test::Bytes;

const Bytes kPrinterClaim = {0x1B, 0x74, 0x00, 0x1B, 0x3D, 0x01, 0x1C, 0x61, 0x0F, 0x1D, 0x49, 0x42,
                             0x1B, 0x33, 0x18, 0x1B, 0x21, 0x00, 0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00};
const Bytes kDrawerClaim = {0x1B, 0x3D, 0x01, 0x1C, 0x61, 0x0F, 0x1D, 0x49, 0x42};
const Bytes kKick1 = {0x1B, 0x70, 0x00, 0x64, 0x64};

// A line as the first print after a claim sends it: the justification, which the claim
// did not set, and the text (the claim's line spacing and plain characters hold).
Bytes Line(const std::string& text) { return Cat({{0x1B, 0x61, 0x00}, Bytes(text.begin(), text.end()), {0x0A}}); }

class PortSharing : public test::PrinterAndDrawers {
 protected:
  explicit PortSharing(std::vector<std::string> simulatorArgs = {}) : PrinterAndDrawers(std::move(simulatorArgs)) {}
  std::int32_t Print(CPOSPrinter& p, const std::string& text) {
    p.SetPropertyNumber(opos::kPropDeviceEnabled, 1);
    return p.PrintNormal(2, text + "\n");
  }
  std::int32_t Kick(CCashDrawer1& d) {
    d.SetPropertyNumber(opos::kPropDeviceEnabled, 1);
    return d.OpenDrawer();
  }
};

TEST_F(PortSharing, AClaimTakesOverAPortWhoseOwnerWasKilled) {
  const std::string ready = test::Signal("owner-ready");
  test::PeerProcess owner({"printer", "Receipt", "claim", "touch", ready, "stay"});
  ASSERT_TRUE(test::WaitUntil([&] { return std::ifstream(ready).good(); }, 10000));
  EXPECT_EQ(drawer1->Claim(0), opos::kSuccess) << "beside the other process's printer";
  owner.Kill();
  EXPECT_EQ(printer->Claim(0), opos::kSuccess) << "the dead owner's port is opened again";
  EXPECT_EQ(Print(*printer, "after"), opos::kSuccess);
  EXPECT_EQ(Kick(*drawer1), opos::kSuccess) << "the drawer's claim still counts";
  // The dead owner wrote the first claim sequence.
  EXPECT_EQ(sim.Settled(kPrinterClaim.size()), Cat({kPrinterClaim, kPrinterClaim, Line("after"), kKick1}));
  EXPECT_EQ(block.OwnerProcess.load(), platform::CurrentProcessId());
}

// A process stopped while it holds the claim lock (in a debugger, hung in a driver) used
// to stall every claim, release and close of the port for good. Each now answers within
// its bound (its time-out, at least kClaimLockWaitMs) with a trace line, leaves its
// object as it was, and works again once the holder goes on.
TEST_F(PortSharing, AStoppedHolderOfTheClaimLockStallsNobodyBeyondTheBound) {
  const std::string held = test::Signal("lock-held");
  test::PeerProcess holder({"port", sim.port(), "hold-claim-lock", held, "stay"});
  ASSERT_TRUE(test::WaitUntil([&] { return std::ifstream(held).good(); }, 10000));
  ASSERT_EQ(::kill(holder.Pid(), SIGSTOP), 0);
  struct Call {
    const char* what;
    std::function<std::int32_t()> call;
    std::int32_t result;
  };
  const Call calls[] = {
      {"printer Claim(1000)", [&] { return printer->Claim(1000); }, opos::kTimeout},
      {"drawer Claim(1000)", [&] { return drawer1->Claim(1000); }, opos::kTimeout},
      {"printer Release", [&] { return printer->Release(); }, opos::kFailure},
      {"printer Close", [&] { return printer->Close(); }, opos::kFailure},
      {"drawer Close", [&] { return drawer1->Close(); }, opos::kFailure},
  };
  for (const Call& c : calls) {
    const test::TraceWatch trace;
    const std::uint64_t start = platform::MonotonicMs();
    EXPECT_EQ(c.call(), c.result) << c.what;
    // Not a speed target: the bound of a call that used to hang.
    EXPECT_LT(platform::MonotonicMs() - start, 1000u + kClaimLockWaitMs + 10000u) << c.what;
    EXPECT_NE(trace.Added().find("Claim lock of "), std::string::npos) << c.what;
  }
  ::kill(holder.Pid(), SIGCONT);
  holder.Kill();
  EXPECT_EQ(printer->Claim(1000), opos::kSuccess) << "the lock of a holder that ended is had again";
  EXPECT_EQ(Print(*printer, "after"), opos::kSuccess);
  EXPECT_EQ(printer->Close(), opos::kSuccess);
}

TEST_F(PortSharing, AShutdownAskedForByAnotherProcessEndsTheServingThread) {
  const std::string claimed = test::Signal("claimed"), go = test::Signal("go"), closed = test::Signal("closed");
  test::PeerProcess owner(
      {"printer", "Receipt", "claim", "touch", claimed, "wait", go, "close", "touch", closed, "stay"});
  ASSERT_TRUE(test::WaitUntil([&] { return std::ifstream(claimed).good(); }, 10000));
  ASSERT_EQ(drawer1->Claim(0), opos::kSuccess);
  test::Touch(go);
  ASSERT_TRUE(test::WaitUntil([&] { return std::ifstream(closed).good(); }, 10000));
  EXPECT_TRUE(owner.WaitForOutput("close 0"));
  EXPECT_EQ(block.Owner.load(), kOwnerPrinter) << "the drawer's claim keeps the port open";
  EXPECT_EQ(Kick(*drawer1), opos::kSuccess);

  EXPECT_EQ(drawer1->Close(), opos::kSuccess) << "the last claim: the port is shut from here";
  EXPECT_EQ(block.PollRunning.load(), 0) << "the other process's thread has ended";
  EXPECT_EQ(block.Owner.load(), kOwnerNone);
  EXPECT_EQ(printer->Claim(0), opos::kSuccess) << "never 111: nothing keeps the port open";
  // The other process's thread wrote its claim sequence and the kick.
  EXPECT_EQ(sim.Settled(kPrinterClaim.size() + kKick1.size()), Cat({kPrinterClaim, kKick1, kPrinterClaim}));
}

// A process that returns from main or calls exit() with the printer claimed, its poll
// thread (and a worker) still running: it ends cleanly, under the sanitizers too, and its
// claim and port are free for the next claim at once.
TEST_F(PortSharing, AProcessThatEndsWithTheClaimHeldGivesItUp) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::string output;
  };
  const Case cases[] = {
      {"returns from main", {"printer", "Receipt", "claim", "return"}, "claim 0\n"},
      {"calls exit", {"printer", "Receipt", "claim", "exit"}, "claim 0\n"},
      {"returns with output queued",
       {"printer", "Receipt", "claim", "async-print", "queued", "return"},
       "claim 0\nasync-print 0\n"},
      {"a drawer's claim beside the printer's",
       {"drawer", "Till", "drawer-claim", "printer", "Receipt", "claim", "return"},
       "drawer-claim 0\nclaim 0\n"},
  };
  for (const Case& c : cases) {
    test::PeerProcess peer(c.steps);
    const int status = peer.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << ": status " << status;
    EXPECT_EQ(peer.Output(), c.output) << c.what;
    EXPECT_EQ(block.DeviceClaimed[0].load(), 0) << c.what;
    EXPECT_EQ(block.PollRunning.load(), 0) << c.what << ": its poll thread ended with it";
    EXPECT_EQ(printer->Claim(0), opos::kSuccess) << c.what;
    EXPECT_EQ(block.OwnerProcess.load(), platform::CurrentProcessId()) << c.what;
    EXPECT_EQ(printer->Close(), opos::kSuccess) << c.what;
    ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
  }
}

TEST_F(PortSharing, ClaimsOfProcessesThatEndedNoLongerCount) {
  test::PeerProcess gone({"drawer", "Till", "drawer-claim"});  // ends without Close
  gone.Wait();
  EXPECT_EQ(gone.Output(), "drawer-claim 0\n");
  EXPECT_EQ(block.DeviceClaimed[1].load(), 1);
  EXPECT_EQ(drawer2->Claim(0), opos::kSuccess) << "drawer 1's claim ended with its process";
  EXPECT_EQ(block.DeviceClaimed[1].load(), 0);
  EXPECT_EQ(block.Owner.load(), kOwnerDrawer2) << "and the port it served is opened again";
  EXPECT_EQ(sim.Settled(kDrawerClaim.size()), Cat({kDrawerClaim, kDrawerClaim})) << "the first from the ended process";
}

TEST_F(PortSharing, AnOpeningClaimClearsWhatNoThreadServes) {
  std::fill(block.OutBuffer.begin(), block.OutBuffer.end(), 0x55);  // left by an ended session
  block.OutCount.store(100);
  block.SendBusy.store(1);
  block.FillState.store(kFillQueued);
  block.PrinterRxCount.store(4);
  block.ReplyArrived.store(1);
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  EXPECT_EQ(sim.Settled(), kPrinterClaim) << "no old bytes before the claim sequence";
  EXPECT_EQ(block.PrinterIdentity.load(), kIdentityKeldar) << "the identity wait saw the real answer";
}

// The printer's settings are kept for the port, not for a process: after another
// process printed a centred, double-size, bold line (its call ended its styles, and
// those ends went out with nothing, as nothing printed after them), this process's next
// line goes out left and without double-strike, and the claims between left nothing
// else unknown that the line needs.
TEST_F(PortSharing, AProcessPrintsAfterAnotherInTheSettingsItAsksFor) {
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  EXPECT_EQ(Print(*printer, "one"), opos::kSuccess);
  ASSERT_EQ(printer->Release(), opos::kSuccess);
  const std::size_t before = sim.Settled().size();
  test::PeerProcess other({"printer", "Receipt", "claim", "print", "\x1b|cA\x1b|4C\x1b|bCPEER", "close"});
  ASSERT_TRUE(other.WaitForOutput("close 0"));
  ASSERT_EQ(other.Wait(), 0);
  const std::size_t peerBytes = kPrinterClaim.size() + 9 + 5;  // what the other process wrote
  const Bytes peer = sim.Settled(peerBytes);
  EXPECT_EQ(
      Bytes(peer.begin() + static_cast<std::ptrdiff_t>(before), peer.end()),
      Cat({kPrinterClaim, {0x1B, 0x61, 0x01, 0x1B, 0x47, 0x01, 0x1D, 0x21, 0x11}, Bytes{'P', 'E', 'E', 'R', 0x0A}}))
      << "the other process: its claim, then its line; what ends its styles waits for the next text: "
      << test::Hex(peer) << " / " << other.Output();
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  EXPECT_EQ(Print(*printer, "two"), opos::kSuccess);
  const Bytes all = sim.Settled(peerBytes);
  const Bytes expected = Cat({kPrinterClaim, {0x1B, 0x61, 0x00, 0x1B, 0x47, 0x00}, Bytes{'t', 'w', 'o', 0x0A}});
  ASSERT_GE(all.size(), expected.size());
  EXPECT_EQ(Bytes(all.end() - static_cast<std::ptrdiff_t>(expected.size()), all.end()), expected)
      << "left again and double-strike off (the claim's print mode set the size): " << test::Hex(all);
}

TEST_F(PortSharing, TheLastClaimsEndShutsThePortWhoeverOpenedIt) {
  ASSERT_EQ(drawer1->Claim(0), opos::kSuccess);
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  EXPECT_EQ(drawer1->Close(), opos::kSuccess);
  EXPECT_EQ(block.Owner.load(), kOwnerDrawer1) << "the printer's claim keeps the port";
  EXPECT_EQ(Print(*printer, "kept"), opos::kSuccess);
  EXPECT_EQ(printer->Close(), opos::kSuccess);
  EXPECT_EQ(block.Owner.load(), kOwnerNone);
  EXPECT_EQ(block.PollRunning.load(), 0);
  EXPECT_EQ(sim.Settled(), Cat({kDrawerClaim, kPrinterClaim, Line("kept")}));
}

TEST_F(PortSharing, AModuleOfAnotherLayoutIsRefusedThePort) {
  block.Layout.store(kSharedLayout + 1);  // as a module of another version leaves it
  EXPECT_FALSE(sim.line().usable());
  const test::TraceWatch trace;
  EXPECT_EQ(printer->Claim(0), opos::kFailure);
  EXPECT_EQ(trace.Added(), "Shared port block of another layout\r\r\n");
  EXPECT_EQ(sim.Settled(), Bytes{}) << "the port was not opened";
  block.Layout.store(kSharedLayout);
}

TEST_F(PortSharing, AThreadThatDoesNotStopInTimeIsReportedAndCutOff) {
  test::PeerProcess stuck({"stay"});  // a live process whose thread never answers
  ASSERT_TRUE(test::WaitUntil([&] { return platform::ProcessAlive(static_cast<std::uint32_t>(stuck.Pid())); }));
  block.OwnerProcess.store(static_cast<std::uint32_t>(stuck.Pid()));
  block.PollRunning.store(1);
  block.Owner.store(kOwnerPrinter);
  const std::uint32_t session = block.PollSession.load();
  const test::TraceWatch trace;
  {
    const PortLock serialised(sim.line(), kClaimLockWaitMs);
    ShutdownPort(sim.line());
  }
  EXPECT_EQ(trace.Added(), "Poll thread did not stop\r\r\n");
  EXPECT_NE(block.PollSession.load(), session) << "its session is over: it ends without touching anything";
  EXPECT_EQ(block.Owner.load(), kOwnerNone);
  EXPECT_EQ(printer->Claim(0), opos::kSuccess) << "a claim is never held up by it";
}

// Another process kicks its drawer over and over while this one prints bar codes: each
// bar code command reaches the printer with its data in one piece, never with a kick
// inside it (the printer would take the kick's bytes as bar code data, print the tail of
// the data as text and never open the drawer).
TEST_F(PortSharing, BarCodesArriveWholeWhileAnotherProcessKicks) {
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  const std::string ready = test::Signal("kicker-ready");
  test::PeerProcess kicker({"drawer", "Till", "drawer-claim", "touch", ready, "kicks", "3000"});
  ASSERT_TRUE(test::WaitUntil([&] { return std::ifstream(ready).good(); }, 10000));
  const std::string data = "RET-2026-12-24-0042";
  for (int n = 0; n < 200; ++n) {
    EXPECT_EQ(printer->PrintBarCode(opos::kStationReceipt, data, opos::kBarCodeCode128, 60, 300, -2, -13),
              opos::kSuccess);
  }
  kicker.Wait();
  const Bytes all = sim.Settled();
  const Bytes command = {0x1D, 0x6B, 0x49};  // GS k, CODE128
  std::size_t codes = 0;
  for (auto at = std::search(all.begin(), all.end(), command.begin(), command.end()); at != all.end();
       at = std::search(at + 1, all.end(), command.begin(), command.end())) {
    ++codes;
    const std::size_t length = at[3];
    ASSERT_LE(static_cast<std::ptrdiff_t>(4 + length), all.end() - at);
    const Bytes body(at + 4, at + 4 + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(std::search(body.begin(), body.end(), kKick1.begin(), kKick1.end()), body.end())
        << "a kick inside bar code " << codes;
  }
  EXPECT_EQ(codes, 200u);
}

// A line at 9600 baud, where a long print takes seconds.
class PacedPortSharing : public PortSharing {
 protected:
  PacedPortSharing() : PortSharing({"--baud", "9600"}) {}
};

// The process that serves the port is killed while this one streams: the send hears
// that nobody serves it any more and fails, and the next print opens the port again.
TEST_F(PacedPortSharing, ASenderWhoseServingProcessIsKilledHearsItAndPrintsAgain) {
  const std::string ready = test::Signal("drawer-ready");
  test::PeerProcess owner({"drawer", "Till", "drawer-claim", "touch", ready, "stay"});
  ASSERT_TRUE(test::WaitUntil([&] { return std::ifstream(ready).good(); }, 10000));
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  std::int32_t result = -1;
  std::atomic<std::uint64_t> answered{0};
  std::thread sender([&] {
    const TransferGroup whole(sim.line());              // as a bit image's parts go out
    result = Print(*printer, std::string(30000, 'x'));  // half a minute on the line
    const std::int32_t second = Print(*printer, "second");
    if (result == opos::kSuccess) result = second;
    answered = platform::MonotonicMs();
  });
  sim.WaitForBytes(kDrawerClaim.size() + kPrinterClaim.size() + 2000, 20000);
  const std::uint64_t killed = platform::MonotonicMs();
  owner.Kill();
  sender.join();
  EXPECT_EQ(result, opos::kFailure);
  EXPECT_LT(answered.load() - killed, 10000u) << "a generous bound: it used to wait for ever";
  EXPECT_EQ(Print(*printer, "after"), opos::kSuccess) << "the survivor is served again";
  EXPECT_EQ(block.OwnerProcess.load(), platform::CurrentProcessId());
}

// The same with a picture, whose bands go out as one transfer group: the serving process
// is killed while a band is on its way, and the call answers within its line time and a
// few seconds, by what reached the printer.
TEST_F(PacedPortSharing, APictureWhoseServingProcessIsKilledAnswersInTime) {
  const std::string ready = test::Signal("drawer-ready");
  test::PeerProcess owner({"drawer", "Till", "drawer-claim", "touch", ready, "stay"});
  ASSERT_TRUE(test::WaitUntil([&] { return std::ifstream(ready).good(); }, 10000));
  ASSERT_EQ(printer->Claim(0), opos::kSuccess);
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  const std::string picture = test::Signal("picture") + ".bmp";
  test::WriteFile(picture, test::MakeBmp(512, 480, 1, [](int x, int y) { return (x ^ y) % 7 == 0; }));
  const test::TraceWatch trace;
  std::int32_t result = -1;
  std::atomic<std::uint64_t> answered{0};
  std::thread sender([&] {
    result = printer->PrintBitmap(2, picture, opos::kBitmapAsIs, opos::kAlignCenter);  // 30 KB: 32 s at 9600
    answered = platform::MonotonicMs();
  });
  sim.WaitForBytes(kDrawerClaim.size() + kPrinterClaim.size() + 3000, 20000);
  const std::uint64_t killed = platform::MonotonicMs();
  owner.Kill();
  sender.join();
  EXPECT_EQ(result, opos::kFailure) << "the picture did not reach the printer whole";
  EXPECT_LT(answered.load() - killed, 10000u) << "it used to answer never";
  EXPECT_NE(trace.Added().find("that served the port has ended"), std::string::npos) << trace.Added();
  EXPECT_EQ(Print(*printer, "after"), opos::kSuccess) << "the survivor is served again";
}

// A line read at 38400 baud: a transfer longer than the pty holds is still being sent
// seconds after it started.
class FastPacedPortSharing : public PortSharing {
 protected:
  FastPacedPortSharing() : PortSharing({"--baud", "38400"}) {}
};

// The printing process is killed in the middle of a bit image sent through this process's
// poll thread: the next sender first ends the cut band with zero bytes, so that the kick
// and the next claim reach the printer as commands of their own, and nothing of the
// picture's later bands is sent.
TEST_F(FastPacedPortSharing, ACommandCutByAKillIsCompletedBeforeTheNextOne) {
  ASSERT_EQ(drawer1->Claim(0), opos::kSuccess);
  const std::string picture = test::Signal("picture") + ".bmp";
  test::WriteFile(picture, test::MakeBmp(512, 960, 1, [](int x, int y) { return (x + y) % 3 == 0; }));
  const std::string ready = test::Signal("printer-ready");
  test::PeerProcess peer({"printer", "Receipt", "claim", "touch", ready, "bitmap", picture});
  ASSERT_TRUE(test::WaitUntil([&] { return std::ifstream(ready).good(); }, 20000));
  const std::size_t before = kDrawerClaim.size() + kPrinterClaim.size() + 6;
  sim.WaitForBytes(before + 2000, 20000);
  peer.Kill();
  EXPECT_EQ(Kick(*drawer1), opos::kSuccess);
  EXPECT_EQ(printer->Claim(0), opos::kSuccess);
  const Bytes after = Cat({kKick1, kPrinterClaim});
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        const Bytes seen = sim.Received();
        return seen.size() >= after.size() &&
               std::equal(after.begin(), after.end(), seen.end() - static_cast<std::ptrdiff_t>(after.size()));
      },
      30000))
      << "the kick and the claim reach the printer";
  const Bytes all = sim.Settled();
  // The last band header before the kick says where the band ends: right before the kick.
  const Bytes raster = {0x1D, 0x76, 0x30};
  const auto kick = all.end() - static_cast<std::ptrdiff_t>(after.size());
  const auto band = std::find_end(all.begin(), kick, raster.begin(), raster.end());
  ASSERT_NE(band, kick) << "a band of the picture went out";
  const std::size_t rowBytes = band[4] + 256u * band[5], rows = band[6] + 256u * band[7];
  ASSERT_EQ(static_cast<std::size_t>(kick - band), 8 + rowBytes * rows) << "the cut band was ended, and no more";
  EXPECT_EQ(*(kick - 1), 0) << "with filler";
  EXPECT_EQ(Bytes(kick, all.end()), after);
  EXPECT_EQ(block.CommandOwed.load(), 0u);
}

// The printing process ends right after its receipt was written: its bytes are still in
// the line's queue, on their way to the printer, when the drawer opens the port again.
// They all reach the printer, and the kick after them.
TEST_F(FastPacedPortSharing, WhatAnEndedOwnerWroteStillReachesThePrinter) {
  const std::string text(12000, 'q');  // within what the pty holds: the call returns at once
  test::PeerProcess peer({"printer", "Receipt", "claim", "print", text});
  ASSERT_EQ(peer.Wait(), 0);
  ASSERT_EQ(peer.Output(), "claim 0\nprint 0\n");
  ASSERT_EQ(drawer1->Claim(0), opos::kSuccess) << "the port is opened again";
  EXPECT_EQ(Kick(*drawer1), opos::kSuccess);
  const Bytes whole = Cat({Line(text), kDrawerClaim, kKick1});
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        const Bytes seen = sim.Received();
        return seen.size() >= whole.size() &&
               std::equal(whole.begin(), whole.end(), seen.end() - static_cast<std::ptrdiff_t>(whole.size()));
      },
      30000))
      << "the receipt, the drawer's claim and the kick reach the printer whole";
}

// The bit image bands on a line from its first band on, as the printer reads them:
// false when a band is cut short; at returns where the bands end.
bool WholeBands(const Bytes& line, std::size_t& at) {
  const Bytes raster = {0x1D, 0x76, 0x30};
  at = static_cast<std::size_t>(std::search(line.begin(), line.end(), raster.begin(), raster.end()) - line.begin());
  while (at + 8 <= line.size() &&
         std::equal(raster.begin(), raster.end(), line.begin() + static_cast<std::ptrdiff_t>(at))) {
    const std::size_t length = 8 + (line[at + 4] + 256u * line[at + 5]) * (line[at + 6] + 256u * line[at + 7]);
    if (at + length > line.size()) return false;
    at += length;
  }
  return true;
}

// Pictures queued in AsyncMode, then the printer is released or closed while the first
// is on its way: the request in flight ends at the end of a band (completed with filler
// where it was cut), the rest of the queue is dropped, and a kick and the next claim
// reach the printer whole.
TEST_F(FastPacedPortSharing, AReleaseOrCloseWithPicturesQueuedEndsTheImageItCut) {
  const std::string picture = test::Signal("queued-picture") + ".bmp";
  test::WriteFile(picture, test::MakeBmp(512, 320, 1, [](int x, int y) { return (x * y) % 5 == 0; }));
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "Close" : "Release");
    ASSERT_EQ(drawer1->Claim(0), opos::kSuccess);
    ASSERT_EQ(printer->Claim(0), opos::kSuccess);
    const std::size_t start = sim.Received().size();
    printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
    printer->SetPropertyNumber(opos::kPropAsyncMode, 1);
    // Through the method's dispatch, as an application calls it: in AsyncMode each call is
    // queued and answers at once, and the worker sends the pictures.
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(
          test::CallLong(*printer, "PrintBitmap",
                         {std::int32_t{2}, picture, std::int32_t{opos::kBitmapAsIs}, std::int32_t{opos::kAlignCenter}}),
          opos::kSuccess);
    sim.WaitForBytes(start + 3000, 20000);
    EXPECT_EQ(close ? printer->Close() : printer->Release(), opos::kSuccess);
    EXPECT_EQ(Kick(*drawer1), opos::kSuccess);
    if (close) { ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess); }
    // The request cut may still be ending on the worker: the calls after it go through
    // the dispatch too, which waits for it as it does for an application.
    ASSERT_EQ(test::CallLong(*printer, "Claim", {std::int32_t{0}}), opos::kSuccess);
    test::Call(*printer, "SetPropertyNumber", {opos::kPropDeviceEnabled, std::int32_t{1}});
    test::Call(*printer, "SetPropertyNumber", {opos::kPropAsyncMode, std::int32_t{0}});
    EXPECT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, std::string("after\n")}), opos::kSuccess);
    const Bytes after = Cat({kKick1, kPrinterClaim, Line("after")});
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          const Bytes seen = sim.Received();
          return seen.size() >= start + after.size() &&
                 std::equal(after.begin(), after.end(), seen.end() - static_cast<std::ptrdiff_t>(after.size()));
        },
        30000))
        << "the kick, the claim and the print reach the printer";
    const Bytes all = sim.Settled();
    const Bytes line(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
    std::size_t end = 0;
    ASSERT_TRUE(WholeBands(line, end)) << "every band the printer began is whole";
    EXPECT_LT(end, line.size() - after.size() + 1);
    EXPECT_EQ(Bytes(line.end() - static_cast<std::ptrdiff_t>(after.size()), line.end()), after);
    EXPECT_EQ(block.CommandOwed.load(), 0u);
    ASSERT_EQ(printer->Release(), opos::kSuccess);
    ASSERT_EQ(drawer1->Release(), opos::kSuccess);
  }
}

class SilentPortSharing : public PortSharing {
 protected:
  SilentPortSharing() : PortSharing({"--power", "off"}) {}
};

TEST_F(SilentPortSharing, ANewPrinterObjectAfterAFailedClaimGetsThePrintersReplies) {
  EXPECT_EQ(test::Unanswered([&] { return printer->Claim(0); }), opos::kNoHardware);
  sim.Control("power on");
  // The simulator takes its commands on a channel of its own: once CTS is up it is on.
  ASSERT_TRUE(test::WaitUntil([&] { return (block.ModemStatus.load() & platform::kModemCts) != 0; }));
  const auto next = MakeRef<CPOSPrinter>();  // what the control object makes at the next Open
  ASSERT_EQ(next->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
  ASSERT_EQ(next->Claim(0), opos::kSuccess);
  sim.Control("cover open");
  EXPECT_TRUE(test::WaitUntil([&] { return next->CoverOpen == 1; })) << "the thread runs the new object's parser";
  EXPECT_TRUE(test::WaitUntil([&] { return printer->CoverOpen == 1; })) << "every open object hears the news";
  EXPECT_EQ(next->Close(), opos::kSuccess);
  EXPECT_EQ(block.Owner.load(), kOwnerNone);
}

TEST_F(SilentPortSharing, AFailedClaimsObjectShutsThePortWhenItCloses) {
  EXPECT_EQ(test::Unanswered([&] { return printer->Claim(0); }), opos::kNoHardware);
  EXPECT_EQ(block.Owner.load(), kOwnerPrinter);
  EXPECT_EQ(printer->Close(), opos::kSuccess);
  EXPECT_EQ(block.Owner.load(), kOwnerNone) << "nobody else used the port";
  EXPECT_EQ(block.PollRunning.load(), 0);
  EXPECT_EQ(sim.Settled(), Bytes{}) << "CTS was low: the claim sent nothing";
}

// A port has at most three live claims, so its claim records run out only when the block
// is damaged or foreign; even then a claim is refused with a trace line, never held
// without its record. (Records of this process that none of its objects holds are freed
// at once, and so are those of a process that has nothing of the port open: the ones here
// are another live process's, which has a drawer open.)
TEST_F(PortSharing, AClaimWithoutAFreeClaimRecordIsRefusedWithATraceLine) {
  const std::string ready = test::Signal("drawer-open");
  test::PeerProcess other({"drawer", "Till", "touch", ready, "stay"});
  ASSERT_TRUE(test::WaitUntil([&] { return std::ifstream(ready).good(); }, 10000));
  for (ClaimSlot& slot : block.Claims) {  // live records of no device, as a damaged block may hold
    slot.object.store(1);
    slot.device.store(0);
    slot.process.store(static_cast<std::uint32_t>(other.Pid()));
  }
  const test::TraceWatch trace;
  EXPECT_EQ(printer->Claim(0), opos::kFailure);
  EXPECT_EQ(drawer1->Claim(0), opos::kFailure);
  EXPECT_NE(trace.Added().find("claim records"), std::string::npos) << trace.Added();
  EXPECT_EQ(Print(*printer, "refused"), opos::kNotClaimed);
  for (ClaimSlot& slot : block.Claims) {
    slot.object.store(0);
    slot.process.store(0);
  }
  EXPECT_EQ(printer->Claim(0), opos::kSuccess) << "a free record is had again";
  EXPECT_EQ(Print(*printer, "after"), opos::kSuccess);
}

// Every process on a port hears its news, up to kNewsListenerSlots of them (this one
// among them, by the fixture's objects): the claim goes round them all, printers and
// drawers, and each claimant hears the status change that follows its claim.
class CrowdedPortSharing : public PortSharing {
 protected:
  static constexpr std::size_t kPeers = kNewsListenerSlots - 1;
  static bool IsDrawerPeer(std::size_t i) { return i % 4 == 3; }

  // The peers, each with its object open and waiting for its turn.
  void StartPeers(const std::vector<std::int32_t>& statuses) {
    for (std::size_t i = 0; i < kPeers; ++i) {
      turns.push_back(test::Signal("turn-" + std::to_string(i)));
      peers.push_back(std::make_unique<test::PeerProcess>(std::vector<std::string>{
          IsDrawerPeer(i) ? "open-drawer" : "open-printer", IsDrawerPeer(i) ? "Till" : "Receipt", "turn", turns[i],
          std::to_string(statuses.empty() ? 0 : statuses[i]), "stay"}));
    }
    for (std::size_t i = 0; i < kPeers; ++i) ASSERT_TRUE(peers[i]->WaitForOutput("open 0")) << "peer " << i;
  }

  std::vector<std::string> turns;
  std::vector<std::unique_ptr<test::PeerProcess>> peers;
};

TEST_F(CrowdedPortSharing, EveryClaimantOfAFullPortHearsTheStatusThatFollowsItsClaim) {
  // Each turn changes what its claimant's device reports: the cover, or the drawer.
  struct Change {
    const char* control;
    std::int32_t status;
  };
  const Change cover[] = {{"cover open", opos::kStatusCoverOpen}, {"cover closed", opos::kStatusCoverOk}};
  // The drawers of Till read a high sensor as closed; the line starts low.
  const Change sensor[] = {{"sensor high", opos::kStatusDrawerClosed}, {"sensor low", opos::kStatusDrawerOpen}};
  std::vector<Change> changes;
  std::size_t covers = 0, sensors = 0;
  for (std::size_t i = 0; i < kPeers; ++i)
    changes.push_back(IsDrawerPeer(i) ? sensor[sensors++ % 2] : cover[covers++ % 2]);
  std::vector<std::int32_t> statuses;
  for (const Change& change : changes) statuses.push_back(change.status);
  StartPeers(statuses);
  for (std::size_t i = 0; i < kPeers; ++i) {
    test::Touch(turns[i]);
    ASSERT_TRUE(peers[i]->WaitForOutput("turn 0")) << "peer " << i << ": " << peers[i]->Output();
    sim.Control(changes[i].control);
    ASSERT_TRUE(peers[i]->WaitForOutput("heard " + std::to_string(changes[i].status)))
        << "peer " << i << ": " << peers[i]->Output();
    ASSERT_TRUE(peers[i]->WaitForOutput("released 0")) << "peer " << i << ": " << peers[i]->Output();
  }
  EXPECT_EQ(printer->Claim(0), opos::kSuccess) << "the first process's turn comes round again";
  sim.Control("cover open");
  EXPECT_TRUE(test::WaitUntil([&] { return printer->CoverOpen == 1; }));
}

TEST_F(CrowdedPortSharing, TheProcessPastTheListenerSlotsIsRefusedWithATraceLine) {
  StartPeers({});
  const test::TraceWatch trace;
  test::PeerProcess past({"open-printer", "Receipt", "stay"});
  ASSERT_TRUE(past.WaitForOutput("open ")) << past.Output();
  EXPECT_NE(past.Output().find("open 111"), std::string::npos) << past.Output();
  EXPECT_TRUE(test::WaitUntil([&] { return trace.Added().find("news listener slots") != std::string::npos; }, 5000))
      << trace.Added();
  test::PeerProcess drawer({"open-drawer", "Till", "stay"});
  EXPECT_TRUE(drawer.WaitForOutput("open 111")) << "nor a drawer: " << drawer.Output();

  peers.front()->Kill();
  test::PeerProcess next({"open-printer", "Receipt", "stay"});
  EXPECT_TRUE(next.WaitForOutput("open 0")) << "the slot of a process that ended is had again: " << next.Output();
}

}  // namespace
}  // namespace kd
