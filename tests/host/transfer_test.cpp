// The transfer step and the send handshake against a recording serial port.
#include <gtest/gtest.h>

#include <thread>

#include "module/opos.h"
#include "platform/platform.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"

namespace kd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Records each write; can take fewer bytes than offered, stall, or fail.
class RecordingPort final : public platform::SerialPort {
 public:
  std::vector<Bytes> writes;
  std::uint32_t acceptAtMost = UINT32_MAX;  // bytes one write takes
  int stalls = 0;                            // writes that take nothing before the next succeeds
  bool failing = false;
  std::uint32_t modem = 0x10;
  Bytes input;

  platform::SysError SetTimeouts(const platform::SerialTimeouts&) override { return 0; }
  platform::SysError SetQueues(std::uint32_t, std::uint32_t) override { return 0; }
  platform::SysError ApplyLineSettings(const std::string&) override { return 0; }
  platform::SysError Purge() override { return 0; }
  platform::SysError Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override {
    written = 0;
    if (failing) return platform::kErrorGenFailure;
    writes.emplace_back(data, data + count);
    if (stalls > 0) {
      --stalls;
      return 0;
    }
    written = std::min(count, acceptAtMost);
    taken.insert(taken.end(), data, data + written);
    return 0;
  }
  platform::SysError Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& got) override {
    got = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(input.size()));
    std::copy(input.begin(), input.begin() + got, data);
    input.erase(input.begin(), input.begin() + got);
    return 0;
  }
  platform::SysError InputWaiting(std::uint32_t& count) override {
    count = static_cast<std::uint32_t>(input.size());
    return 0;
  }
  platform::SysError ModemStatus(std::uint32_t& status) override {
    status = modem;
    return 0;
  }
  std::intptr_t NativeHandle() const override { return 1; }
  std::uint32_t BaudRate() const override { return 9600; }
  Bytes taken;
};

Bytes Pattern(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedBlock(block); }
  void Queue(const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), block.OutBuffer.begin());
    block.SendBusy.store(1);
    block.OutCount.store(static_cast<std::uint32_t>(bytes.size()));
  }
  SharedPortBlock& block = SharedBlock();
  RecordingPort port;
};

TEST_F(Transfer, WritesIn64ByteChunks) {
  struct Case {
    std::size_t count;
    std::vector<std::size_t> chunks;
  };
  for (const Case& c : {Case{130, {64, 64, 2}}, Case{64, {64}}, Case{1, {1}}, Case{1024, std::vector<std::size_t>(16, 64)}}) {
    port.writes.clear();
    port.taken.clear();
    const Bytes bytes = Pattern(c.count);
    Queue(bytes);
    TransferOnce(block, port);
    std::vector<std::size_t> sizes;
    for (const Bytes& w : port.writes) sizes.push_back(w.size());
    EXPECT_EQ(sizes, c.chunks) << c.count;
    EXPECT_EQ(port.taken, bytes);
    EXPECT_EQ(block.OutCount.load(), 0u);
    EXPECT_EQ(block.SendBusy.load(), 0);
    EXPECT_EQ(block.SendFailed.load(), 0);
  }
}

TEST_F(Transfer, AShortOrTimedOutWriteIsFollowedByTheRest) {
  port.acceptAtMost = 10;
  port.stalls = 3;
  const Bytes bytes = Pattern(130);
  Queue(bytes);
  TransferOnce(block, port);
  EXPECT_EQ(port.taken, bytes);
  EXPECT_EQ(block.SendFailed.load(), 0);
}

TEST_F(Transfer, APortThatFailsReportsTheSendAsFailed) {
  port.failing = true;
  Queue(Pattern(5));
  TransferOnce(block, port);
  EXPECT_EQ(block.SendBusy.load(), 0);
  EXPECT_EQ(block.SendFailed.load(), 1);
}

TEST_F(Transfer, InputGoesToBothReceiveCopiesAndRaisesTheArrivalFlag) {
  const Bytes input = Pattern(1500);
  port.input = input;
  port.modem = 0;
  TransferOnce(block, port);
  EXPECT_EQ(block.ModemStatus.load(), 0u);
  ASSERT_EQ(block.PrinterRxCount.load(), 1024u) << "one step takes at most 1024 bytes";
  EXPECT_EQ(block.DrawerRxCount.load(), 1024u);
  EXPECT_EQ(block.ReplyArrived.load(), 1);
  EXPECT_EQ(Bytes(block.PrinterRxBuffer.begin(), block.PrinterRxBuffer.end()), Bytes(input.begin(), input.begin() + 1024));
  TransferOnce(block, port);
  EXPECT_EQ(block.PrinterRxCount.load(), 476u);
  EXPECT_EQ(CheckOnline(), opos::kFailure);
  port.modem = 0x10;
  TransferOnce(block, port);
  EXPECT_EQ(CheckOnline(), opos::kSuccess);
}

TEST_F(Transfer, SendWithoutAPollThreadTimesOutAndKeepsItsBytesQueued) {
  const Bytes first = Pattern(3);
  const std::uint64_t start = platform::MonotonicMs();
  EXPECT_EQ(SendToPort(first.data(), 3), opos::kIllegal);
  const std::uint64_t firstWait = platform::MonotonicMs() - start;
  EXPECT_GE(firstWait, 1000u);
  EXPECT_LT(firstWait, 2500u);
  const Bytes second = {0xAA};
  EXPECT_EQ(SendToPort(second.data(), 1), opos::kIllegal) << "busy";
  TransferOnce(block, port);
  EXPECT_EQ(port.taken, first) << "a later poll step writes the first send";
}

TEST_F(Transfer, EmptySendReturnsAtOnce) {
  EXPECT_EQ(SendToPort(nullptr, 0), opos::kSuccess);
  EXPECT_EQ(block.SendBusy.load(), 0);
}

TEST_F(Transfer, SendsReturnOnceThePollStepHasWrittenThem) {
  std::atomic<bool> stop{false};
  std::thread poll([&] {
    while (!stop) {
      TransferOnce(block, port);
      platform::SleepMs(1);
    }
  });
  const Bytes big = Pattern(3000);
  EXPECT_EQ(SendToPort(big.data(), 3000), opos::kSuccess);
  stop = true;
  poll.join();
  EXPECT_EQ(port.taken, big) << "successive fills, in order";
}

TEST(WaitForReply, ConsumesTheArrivalFlag) {
  SharedPortBlock& block = SharedBlock();
  ResetSharedBlock(block);
  EXPECT_EQ(WaitForReply(0), 1);
  EXPECT_EQ(WaitForReply(20), 1);
  block.ReplyArrived.store(1);
  EXPECT_EQ(WaitForReply(20), 0);
  EXPECT_EQ(block.ReplyArrived.load(), 0);
}

}  // namespace
}  // namespace kd
