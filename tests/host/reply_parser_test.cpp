// The printer object's reading of status blocks, identity replies and notices. The
// parser runs on the poll thread, so this test thread stands in for it: its answers go
// to its port at once, or after a transfer that is in progress.
#include <gtest/gtest.h>

#include <optional>

#include "base/opos.h"
#include "device/reply_formats.h"
#include "port/port_io.h"
#include "port/port_signals.h"
#include "port/shared_port.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"
#include "recording_port.h"
#include "simulator_harness.h"
#include "test_support.h"

#include <chrono>
#include <thread>

namespace kd {
namespace {

using Bytes = std::vector<std::uint8_t>;

class ReplyParser : public ::testing::Test {
 protected:
  void SetUp() override {
    // The block starts fresh before the printer's news listener reads it.
    ResetSharedBlock(block);
    block.ModemStatus.store(0x10);  // on line
    test::UseRegistry(test::PrinterOnPort(kPortPath));
    ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
    pollThread.emplace(line, port);
  }
  void TearDown() override {
    pollThread.reset();
    printer->Close();
  }
  void Parse(const Bytes& bytes) {
    printer->PrinterReplyParser(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  // What went to the port since the last look.
  Bytes Written() { return std::exchange(port.taken, {}); }
  void Notify() {
    printer->DeviceEnabled = 1;
    printer->PowerNotify = 1;
  }
  // The port the printer is configured on; the tests stand in for its poll thread.
  static constexpr const char* kPortPath = "/dev/kd-reply-parser-test";
  SharedPort& line = SharedPort::Named(kPortPath);
  SharedPortBlock& block = line.block();
  test::RecordingPort port;
  std::optional<PollThreadScope> pollThread;
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
};

struct StatusCase {
  Bytes block;
  int cover, sensor, nearEnd, empty;
};

TEST_F(ReplyParser, StatusBlocksSetCoverPaperAndDrawerSensor) {
  const StatusCase cases[] = {
      {{0x14, 0x00, 0x0F, 0x00}, 0, 1, 1, 1}, {{0x30, 0x00, 0x00, 0x00}, 1, 0, 0, 0},
      {{0x10, 0x00, 0x00, 0x00}, 0, 0, 0, 0}, {{0x10, 0x00, 0x01, 0x00}, 0, 0, 1, 0},
      {{0x18, 0x6C, 0x08, 0x00}, 0, 0, 0, 1},
  };
  for (const StatusCase& c : cases) {
    Parse(c.block);
    EXPECT_EQ(printer->CoverOpen, c.cover);
    EXPECT_EQ(block.DrawerSensor[1].load(), c.sensor);
    EXPECT_EQ(printer->RecNearEnd, c.nearEnd);
    EXPECT_EQ(printer->RecEmpty, c.empty);
  }
  EXPECT_EQ(block.DrawerSensor[2].load(), 0) << "no reply sets the drawer-2 slot";
}

TEST_F(ReplyParser, StatusBlockAndIdentityInOneRead) {
  // The first four bytes are the status block, and parsing goes on at '_' within the same call.
  Parse({0x14, 0x00, 0x03, 0x00, '_', 'E', 'P', 'S', 'O', 'N', 0x00});
  EXPECT_EQ(printer->RecNearEnd, 1);
  EXPECT_EQ(block.PrinterIdentity.load(), kIdentityEpson);
  Parse({'K', 'E', 'L', 'D', 'A', 'R', 0x00});
  EXPECT_EQ(block.PrinterIdentity.load(), kIdentityKeldar);
}

TEST_F(ReplyParser, UnknownBytesTraceOneLineEach) {
  const test::TraceWatch trace;
  Parse({0xFF});
  Parse({0x41, 0x42});
  Parse({0x14, 0x80, 0x00, 0x00});  // the second byte rules out a status block
  std::string expected;
  // The three calls bring 1, 2 and 4 bytes. A block that is ruled out is given up byte by byte,
  // hence 7 lines.
  for (int i = 0; i < 7; ++i) expected += "Unknown command\r\r\n";
  EXPECT_EQ(trace.Added(), expected);
  EXPECT_EQ(printer->CoverOpen, 0);
}

TEST_F(ReplyParser, OnLineNoticeSetsOnlineWhenNotifyingAndAlwaysReenablesStatus) {
  Parse({0x3B, 0x31, 0x00});
  EXPECT_EQ(printer->PowerState, opos::kPowerUnknown);
  EXPECT_EQ(Written(), (Bytes{0x1C, 0x61, 0x0F}));
  block.ModemStatus.store(0x10);
  Notify();
  Parse({0x3B, 0x31, 0x00});
  EXPECT_EQ(printer->PowerState, opos::kPowerOnline);
  EXPECT_EQ(Written(), (Bytes{0x1C, 0x61, 0x0F}));
}

TEST_F(ReplyParser, Notice3723ReenablesStatusAnd3724DoesNothing) {
  Parse({0x37, 0x24, 0x00});
  EXPECT_EQ(Written(), Bytes{});
  Parse({0x37, 0x23, 0x00});
  EXPECT_EQ(Written(), (Bytes{0x1C, 0x61, 0x0F}));
  EXPECT_EQ(printer->PowerState, opos::kPowerUnknown);
}

TEST_F(ReplyParser, AnAnswerWaitsForTheTransferInProgressAndThenGoesOut) {
  std::atomic<int> stage{0};
  std::thread sender([&] {  // a sender between two fills of its transfer holds the lock
    line.signals().transferLock.Lock();
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    line.signals().transferLock.Unlock();
    stage = 3;
  });
  while (stage != 1) std::this_thread::yield();
  Parse({0x37, 0x23, 0x00});
  EXPECT_EQ(Written(), Bytes{}) << "nothing lands inside another transfer";
  TransferOnce(line, port);
  EXPECT_EQ(Written(), Bytes{}) << "still not while the transfer goes on";
  stage = 2;
  while (stage != 3) std::this_thread::yield();
  sender.join();
  TransferOnce(line, port);
  EXPECT_EQ(Written(), (Bytes{0x1C, 0x61, 0x0F})) << "not dropped: written once the line is free";
}

TEST_F(ReplyParser, CtsLowSetsThePowerStateBeforeTheBytesAreParsed) {
  block.ModemStatus.store(0);
  // This notice has no effect of its own, so a change of state after it can come only from CTS.
  Parse({0x37, 0x24, 0x00});
  EXPECT_EQ(printer->PowerState, opos::kPowerUnknown);
  Notify();
  Parse({0x37, 0x24, 0x00});
  EXPECT_EQ(printer->PowerState, opos::kPowerOffOffline);
  // CTS is still low, so the state is first set off-line and then overwritten by the notice.
  Parse({0x3B, 0x31, 0x00});
  EXPECT_EQ(printer->PowerState, opos::kPowerOnline) << "an on-line notice in the same read wins";
}

TEST_F(ReplyParser, ThePowerStateFollowsCtsWithoutInput) {
  Notify();
  block.ModemStatus.store(0);
  Parse({});
  EXPECT_EQ(printer->PowerState, opos::kPowerOffOffline) << "CTS low";
  block.ModemStatus.store(0x10);
  Parse({});
  EXPECT_EQ(printer->PowerState, opos::kPowerOnline) << "CTS back";
  // Setting the state by hand shows that a high CTS does not turn an unknown state into an on-line
  // one.
  printer->PowerState = opos::kPowerUnknown;
  Parse({});
  EXPECT_EQ(printer->PowerState, opos::kPowerUnknown) << "CTS high changes only an off-line state";
  printer->PowerNotify = 0;
  // If either level were acted on, the state would go off-line and then on-line, so one check at
  // the end covers both.
  block.ModemStatus.store(0);
  Parse({});
  block.ModemStatus.store(0x10);
  Parse({});
  EXPECT_EQ(printer->PowerState, opos::kPowerUnknown) << "without notification";
}

// The cuts fall inside a status block, an identity and a notice. The lone 0x34 joins 00 0C 00 from
// the next read to give cover open and paper empty. The empty trace at the end shows that no piece
// was given up as unknown bytes.
TEST_F(ReplyParser, AReplyCutByTheEndOfAReadIsCompletedByTheNext) {
  const test::TraceWatch trace;
  Parse({0x10, 0x00, 0x00, 0x00, 0x34});
  Parse({0x00, 0x0C, 0x00, 'K', 'E', 'L'});
  EXPECT_EQ(printer->CoverOpen, 1);
  EXPECT_EQ(printer->RecEmpty, 1);
  Parse({'D', 'A', 'R', 0x00, 0x3B});
  EXPECT_EQ(block.PrinterIdentity.load(), kIdentityKeldar);
  Parse({0x31, 0x00});
  EXPECT_EQ(Written(), (Bytes{0x1C, 0x61, 0x0F}));
  EXPECT_EQ(trace.Added(), "");
}

// Stray bytes that look like the start of a status block: the real block behind them is
// found whether it comes in the same read, in the next one at once, or after a pause in
// which what was held has been given up (with a trace line).
TEST_F(ReplyParser, StrayBytesBeforeAStatusBlockDoNotHideIt) {
  const Bytes coverOpen = {0x30, 0x00, 0x00, 0x00};
  const std::string unknown = "Unknown command\r\r\n";
  struct Case {
    const char* what;
    std::vector<Bytes> reads;
    int pauseMs;  // before the last read
    std::string trace;
  };
  const Case cases[] = {
      {"one read", {{0x10, 0x00, 0x30, 0x00, 0x00, 0x00}}, 0, unknown + unknown},
      {"the block in the next read at once", {{0x10, 0x00}, coverOpen}, 0, unknown + unknown},
      {"three stray bytes", {{0x10, 0x00, 0x00}, coverOpen}, 0, unknown + unknown + unknown},
      {"the block after a pause", {{0x10, 0x00}, coverOpen}, 120, "Incomplete reply dropped (2 bytes)\r\r\n"},
  };
  for (const Case& c : cases) {
    Parse({0x10, 0x00, 0x00, 0x00});
    ASSERT_EQ(printer->CoverOpen, 0);
    const test::TraceWatch trace;
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      if (i + 1 == c.reads.size() && c.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
      Parse(c.reads[i]);
    }
    EXPECT_EQ(printer->CoverOpen, 1) << c.what;
    EXPECT_EQ(trace.Added(), c.trace) << c.what;
  }
}

TEST_F(ReplyParser, AReplyStartWhoseRestDoesNotFollowIsDropped) {
  const test::TraceWatch trace;
  Parse({'_', 'E', 'P'});
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  Parse({'K', 'E', 'L', 'D', 'A', 'R', 0x00});
  EXPECT_EQ(block.PrinterIdentity.load(), kIdentityKeldar);
  Parse({0x10, 0x00});
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  Parse({});  // only the modem lines: what was held is given up all the same
  Parse({0x3B, 0x31, 0x00});
  EXPECT_EQ(Written(), (Bytes{0x1C, 0x61, 0x0F})) << "the notice is read";
  EXPECT_EQ(trace.Added(), "Incomplete reply dropped (3 bytes)\r\r\nIncomplete reply dropped (2 bytes)\r\r\n");
}

TEST(ReplyHoldLimit, AFewCharacterTimesAtTheLineRateAndNeverBelowThePollThreadsPace) {
  struct Case {
    std::uint32_t baud;
    std::uint64_t ms;
  };
  for (const Case c : {Case{0, 50}, Case{115200, 50}, Case{9600, 50}, Case{1200, 67}, Case{300, 267}}) {
    EXPECT_EQ(ReplyHoldLimitMs(c.baud), c.ms) << c.baud;
  }
}

}  // namespace
}  // namespace kd
