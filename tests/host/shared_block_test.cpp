// The shared block read as input: any process can write it, so every field the module
// reads as a count, index, flag or state is checked wherever the block is taken, and a
// block that fails starts afresh with a trace line. Scribbled over field by field, or
// with random bytes (while the printer prints too), no call crashes, writes out of
// bounds (the ASan build runs this), or answers later than its bound, and the next
// opening works.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "base/opos.h"
#include "platform/platform.h"
#include "bmp_builder.h"
#include "port/port_claim.h"
#include "port/shared_port_block.h"
#include "port_fixture.h"
#include "test_support.h"

namespace kd {
namespace {

// A generous bound for any call here: each used to hang, crash or wait for ever.
constexpr std::uint64_t kCallBoundMs = 10000;
constexpr const char kRebuilt[] = "damaged";

// The id of a process that has ended.
std::uint32_t DeadProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<std::uint32_t>(child);
}

void Scatter(SharedPortBlock& block, std::uint32_t seed) {
  std::mt19937 random(seed);
  auto* bytes = reinterpret_cast<unsigned char*>(&block);
  for (std::size_t i = 0; i < sizeof(SharedPortBlock); ++i) bytes[i] = static_cast<unsigned char>(random());
}

class SharedBlock : public test::PrinterAndDrawers {
 protected:
  void SetUp() override {
    PrinterAndDrawers::SetUp();
    ASSERT_EQ(printer->Claim(0), opos::kSuccess);
    printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  }
  // A call's answer, which must come within kCallBoundMs.
  std::int32_t Bounded(const std::function<std::int32_t()>& call, const std::string& what) {
    const std::uint64_t start = platform::MonotonicMs();
    const std::int32_t result = call();
    EXPECT_LT(platform::MonotonicMs() - start, kCallBoundMs) << what;
    return result;
  }
  std::int32_t Print(const std::string& text) { return printer->PrintNormal(2, text + "\n"); }
  // The printer prints again, its text whole on the line.
  void PrintsAgain(const std::string& what) {
    const std::string text = "after " + what;
    const test::Bytes sent = Sent([&] { EXPECT_EQ(Print(text), opos::kSuccess) << what; }, text.size() + 1);
    const std::string line(sent.begin(), sent.end());
    EXPECT_NE(line.find(text + "\n"), std::string::npos) << what;
  }
};

struct Scribble {
  const char* what;
  std::function<void(SharedPortBlock&)> scribble;
  bool damage;  // the block fails its check: a trace line says it was rebuilt
};

TEST_F(SharedBlock, EachFieldOutOfItsBoundsIsTakenAsDamage) {
  const std::uint32_t dead = DeadProcess();
  test::PeerProcess bystander({"stay"});  // a live process that serves no port
  const auto live = static_cast<std::uint32_t>(bystander.Pid());
  ASSERT_TRUE(test::WaitUntil([&] { return platform::ProcessAlive(live); }));
  const Scribble scribbles[] = {
      {"a huge fill count", [](SharedPortBlock& b) { b.OutCount.store(0xFFFFFFF0u); }, true},
      {"a fill count past the buffer", [](SharedPortBlock& b) { b.OutCount.store(kPortBufferBytes + 1); }, true},
      {"a receive count past its copy", [](SharedPortBlock& b) { b.PrinterRxCount.store(1u << 30); }, true},
      {"a drawer receive count past its copy", [](SharedPortBlock& b) { b.DrawerRxCount.store(5000); }, true},
      {"a negative owner", [](SharedPortBlock& b) { b.Owner.store(-1); }, true},
      {"a served device of no device", [](SharedPortBlock& b) { b.ServedDevice.store(-7); }, true},
      {"a claim of no device", [](SharedPortBlock& b) { b.Claims[5].device.store(1000); }, true},
      {"a flag of 200", [](SharedPortBlock& b) { b.PollRunning.store(200); }, true},
      {"a claim flag of 9", [](SharedPortBlock& b) { b.DeviceClaimed[2].store(9); }, true},
      {"a fill in no state", [](SharedPortBlock& b) { b.FillState.store(77); }, true},
      {"an identity of no printer", [](SharedPortBlock& b) { b.PrinterIdentity.store(-3); }, true},
      {"modem lines of no port", [](SharedPortBlock& b) { b.ModemStatus.store(0xFFFFFFFFu); }, true},
      {"a baud rate of no line", [](SharedPortBlock& b) { b.LineBaud.store(0xFFFFFFFFu); }, true},
      {"a code table beyond a byte", [](SharedPortBlock& b) { b.CodeTable.store(0x12345u); }, true},
      {"a printer setting of no shape", [](SharedPortBlock& b) { b.PrinterModes[3].store(0x7FFF0001u); }, true},
      {"a line flag of 5", [](SharedPortBlock& b) { b.PrinterModes[kModeLineWord].store(5); }, true},
      {"a layout that no module writes", [](SharedPortBlock& b) { b.Layout.store(0x12345678u); }, true},
      {"random bytes over the whole block", [](SharedPortBlock& b) { Scatter(b, 1); }, true},
      {"random bytes again", [](SharedPortBlock& b) { Scatter(b, 0xC0FFEE); }, true},
      // Within every bound, yet left by processes that have ended: what reads them copes.
      {"a dead serving process",
       [dead](SharedPortBlock& b) {
         b.OwnerProcess.store(dead);
         b.PollRunning.store(1);
       },
       false},
      {"a dead process that no thread serves for",
       [dead](SharedPortBlock& b) {
         b.OwnerProcess.store(dead);
         b.PollRunning.store(0);
       },
       false},
      {"a claim of a dead process",
       [dead](SharedPortBlock& b) {
         b.Claims[7].process.store(dead);
         b.Claims[7].device.store(kOwnerPrinter);
         b.ClaimProcess[0].store(dead);
       },
       false},
      {"a live process that serves nothing",
       [live](SharedPortBlock& b) {
         b.OwnerProcess.store(live);
         b.OwnerThread.store(live + 1000000);
         b.PollRunning.store(1);
         b.Owner.store(kOwnerPrinter);
         b.PollSession.fetch_add(1);  // this process's thread ends at its next step
       },
       false},
      {"a printer claim of a live process that has nothing open",
       [live](SharedPortBlock& b) {
         b.Claims[4].object.store(9);
         b.Claims[4].device.store(kOwnerPrinter);
         b.Claims[4].process.store(live);
       },
       false},
      {"listeners that have ended",
       [dead](SharedPortBlock& b) {
         for (auto& slot : b.NewsListeners) slot.store(dead);
       },
       false},
      {"a cut owed for ever", [](SharedPortBlock& b) { b.CutOwed.store(0xFFFFFFFFu); }, false},
      {"a scan's data owed for ever", [](SharedPortBlock& b) { b.LineScan.dataOwed.store(0x7FFFFFFFu); }, false},
  };
  for (const Scribble& s : scribbles) {
    const test::TraceWatch trace;
    s.scribble(block);
    Bounded([&] { return Print(std::string("scribbled: ") + s.what); }, s.what);
    EXPECT_EQ(trace.Added().find(kRebuilt) != std::string::npos, s.damage) << s.what << ": " << trace.Added();
    EXPECT_FALSE(CheckSharedBlock(block).has_value()) << s.what << ": the block is sound again";
    PrintsAgain(s.what);
    EXPECT_EQ(printer->GetPropertyNumber(opos::kPropClaimed), 1) << s.what << ": the claim is this object's still";
    // The same scribble before a release: it answers in time, and the claim after it works.
    s.scribble(block);
    EXPECT_EQ(Bounded([&] { return printer->Release(); }, s.what), opos::kSuccess) << s.what;
    ASSERT_EQ(Bounded([&] { return printer->Claim(1000); }, s.what), opos::kSuccess) << s.what;
    printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  }
}

// The block is checked wherever it is taken: a claim, a release and an opening each find
// the damage and start the block afresh.
TEST_F(SharedBlock, AClaimReleaseOrOpeningAfterDamageWorks) {
  const test::TraceWatch trace;
  Scatter(block, 7);
  EXPECT_EQ(Bounded([&] { return printer->Release(); }, "release"), opos::kSuccess);
  EXPECT_NE(trace.Added().find(kRebuilt), std::string::npos) << trace.Added();
  Scatter(block, 8);
  EXPECT_EQ(Bounded([&] { return drawer1->Claim(0); }, "drawer claim"), opos::kSuccess);
  EXPECT_EQ(Bounded([&] { return printer->Claim(1000); }, "printer claim"), opos::kSuccess);
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  PrintsAgain("a claim");
  Scatter(block, 9);
  printer->Close();
  ASSERT_EQ(Bounded([&] { return printer->OpenService("POSPrinter", "Receipt"); }, "open"), opos::kSuccess);
  ASSERT_EQ(Bounded([&] { return printer->Claim(1000); }, "claim after open"), opos::kSuccess);
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  PrintsAgain("an opening");
}

// Another process's claim goes with the block when this process mends it; that process
// records it again as it next looks at its claim, and its kick goes out.
TEST_F(SharedBlock, AnotherProcessKeepsItsClaimThroughTheMending) {
  const std::string ready = test::Signal("drawer-ready");
  const std::string go = test::Signal("drawer-go");
  test::PeerProcess peer({"drawer", "Till", "drawer-claim", "touch", ready, "wait", go, "kick", "stay"});
  ASSERT_TRUE(peer.WaitForOutput("drawer-claim 0"));
  ASSERT_TRUE(test::WaitUntil([&] { return std::ifstream(ready).good(); }, 10000));
  const test::TraceWatch trace;
  Scatter(block, 21);
  PrintsAgain("the mending");
  ASSERT_NE(trace.Added().find(kRebuilt), std::string::npos) << trace.Added();
  EXPECT_FALSE(PortClaim(sim.line()).Claimed(PortDevice::Drawer1)) << "its record went with the block";
  test::WriteFile(go, {});
  EXPECT_TRUE(peer.WaitForOutput("kick 0")) << peer.Output();
  EXPECT_TRUE(PortClaim(sim.line()).Claimed(PortDevice::Drawer1)) << "recorded again";
}

// Random bytes written over the block again and again while the printer prints and the
// drawer kicks: every call answers within its bound, and once the scribbling stops the
// next opening works.
TEST_F(SharedBlock, ScribblingWhilePrintingCrashesNothing) {
  ASSERT_EQ(drawer1->Claim(0), opos::kSuccess);
  drawer1->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  const test::TraceWatch trace;
  std::atomic<bool> stop{false};
  std::thread scribbler([&] {
    std::mt19937 random(42);
    while (!stop) {
      const std::size_t at = random() % sizeof(SharedPortBlock);
      const std::size_t n = std::min<std::size_t>(1 + random() % 64, sizeof(SharedPortBlock) - at);
      auto* bytes = reinterpret_cast<unsigned char*>(&block) + at;
      for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(random());
      platform::SleepMs(1);
    }
  });
  for (int i = 0; i < 200; ++i) {
    Bounded([&] { return Print("line " + std::to_string(i) + std::string(200, 'x')); }, "print " + std::to_string(i));
    Bounded([&] { return drawer1->OpenDrawer(); }, "kick " + std::to_string(i));
  }
  stop = true;
  scribbler.join();
  EXPECT_NE(trace.Added().find(kRebuilt), std::string::npos) << "the scribbles were found";
  drawer1->Close();
  printer->Close();
  ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
  ASSERT_EQ(Bounded([&] { return printer->Claim(1000); }, "claim after the scribbling"), opos::kSuccess);
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  PrintsAgain("the scribbling");
}

}  // namespace
}  // namespace kd
