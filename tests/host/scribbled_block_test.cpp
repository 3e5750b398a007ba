// The shared block is input: another process may have left anything in it. Random values
// written over it while the objects work crash nothing and write nothing out of bounds
// (the host-asan build runs this), every call answers, and once the writing stops a fresh
// opening of the port claims and prints.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "base/opos.h"
#include "drawer/cash_drawer.h"
#include "platform/platform.h"
#include "port/open_port.h"
#include "port/poll_service.h"
#include "port/shared_port.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

// Writes random words (and the values most likely to be taken as counts and offsets) at
// random places of the block until it is told to stop, a few at a time, as a stray
// process would.
class Scribbler {
 public:
  Scribbler(SharedPortBlock& block, std::uint32_t seed) : block_(block), thread_([this, seed] { Run(seed); }) {}
  ~Scribbler() {
    stop_.store(true);
    thread_.join();
  }
  Scribbler(const Scribbler&) = delete;
  Scribbler& operator=(const Scribbler&) = delete;
  int writes() const { return writes_.load(); }

 private:
  void Run(std::uint32_t seed) {
    std::mt19937 rng(seed);
    static const std::uint32_t kValues[] = {0, 1, 2, 3, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 1024, 1025, 4096};
    auto* words = reinterpret_cast<std::atomic<std::uint32_t>*>(&block_);
    const std::size_t count = sizeof(SharedPortBlock) / sizeof(std::uint32_t);
    while (!stop_.load()) {
      for (std::uint32_t i = 0; i < 1 + rng() % 3; ++i) {
        const std::uint32_t value = rng() % 2 ? kValues[rng() % 10] : static_cast<std::uint32_t>(rng());
        words[rng() % count].store(value, std::memory_order_relaxed);
        writes_.fetch_add(1);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(1000 + rng() % 10000));
    }
  }

  SharedPortBlock& block_;
  std::atomic<bool> stop_{false};
  std::atomic<int> writes_{0};
  std::thread thread_;
};

// The writes over the block that the calls are made through.
constexpr int kScribbles = 600;
// The calls of a shop while the block is scribbled on: each may fail, none may hang or crash.
void Work(CPOSPrinter& printer, CCashDrawer1& drawer, const Scribbler& scribbler) {
  for (int i = 0; scribbler.writes() < kScribbles; ++i) {
    printer.Claim(200);
    printer.SetPropertyNumber(opos::kPropDeviceEnabled, 1);
    printer.PrintNormal(2, "scribbled " + std::to_string(i) + "\n");
    printer.CutPaper(90);
    printer.CheckHealth(1);
    printer.GetPropertyNumber(opos::kPropCoverOpen);
    drawer.Claim(200);
    drawer.SetPropertyNumber(opos::kPropDeviceEnabled, 1);
    drawer.OpenDrawer();
    drawer.GetPropertyNumber(opos::kPropDrawerOpened);
    if (i % 5 == 4) {
      printer.Release();
      drawer.Release();
    }
  }
}

class ScribbledBlock : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(ScribbledBlock, CallsAnswerAndTheNextOpeningWorks) {
  test::SimulatedPrinter sim;
  test::UseRegistry(test::PrinterOnPort(sim.port()) + test::DrawerOnPort(sim.port()));
  SharedPortBlock& block = sim.line().block();
  {
    auto printer = MakeRef<CPOSPrinter>();
    auto drawer = MakeRef<CCashDrawer1>();
    ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
    ASSERT_EQ(drawer->OpenService("CashDrawer", "Till"), opos::kSuccess);
    {
      const Scribbler scribbler(block, GetParam());
      Work(*printer, *drawer, scribbler);
    }
    printer->Close();
    drawer->Close();
  }
  auto fresh = MakeRef<CPOSPrinter>();
  ASSERT_EQ(fresh->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
  const test::TraceWatch trace;
  ASSERT_EQ(fresh->Claim(1000), opos::kSuccess) << trace.Added();
  fresh->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  EXPECT_EQ(fresh->PrintNormal(2, "after\n"), opos::kSuccess);
  EXPECT_EQ(fresh->Close(), opos::kSuccess);
}

// A session ended under its poll thread (the block given another session number, as
// scribbling does) and the port served again at once, again and again: each start waits
// for the thread before it, which takes the service's lock on its way out, without
// holding that lock (the chaos run's scribbler stalled a Claim for good so).
// The threads' ports take turns between two lines: each is open until its thread ends.
TEST(ScribbledSession, EachStartWaitsForTheThreadBeforeItWithoutItsLock) {
  test::SimulatedPrinter sim, other;
  SharedPort& port = sim.line();
  SharedPortBlock& block = port.block();
  for (int i = 0; i < 20; ++i) {
    std::unique_ptr<platform::SerialPort> serial;
    const std::string& line = i % 2 == 0 ? sim.port() : other.port();
    ASSERT_EQ(OpenPort(block, line, std::string("9600") + kLineFormatSuffix, false, serial), platform::kErrorSuccess)
        << i;
    const std::uint32_t session = block.PollSession.fetch_add(1) + 1;
    block.OwnerProcess.store(platform::CurrentProcessId());
    block.PollRunning.store(1);
    ASSERT_TRUE(port.poll().Start(std::move(serial), session, nullptr)) << i;
  }
  ShutdownPort(port);
  EXPECT_EQ(block.PollRunning.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ScribbledBlock, ::testing::Values(1u, 2u, 3u, 4u, 5u));

}  // namespace
}  // namespace kd
