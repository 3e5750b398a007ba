// The transfer step and the send handshake against a recording serial port: every fill
// whole, one send's fills unbroken by another's, each sender's own result, and nothing
// left queued by a send that no poll thread serves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "base/opos.h"
#include "platform/platform.h"
#include "port/fill_hand_off.h"
#include "port/port_io.h"
#include "port/port_signals.h"
#include "port/shared_port.h"
#include "port/shared_port_block.h"
#include "recording_port.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The port whose block and signals these tests use; the recording port stands in for
// its line and the tests for its poll thread.
constexpr const char kTransferPort[] = "/dev/kd-transfer-test";

Bytes Pattern(std::size_t n, std::uint8_t seed = 1) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return bytes;
}

Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedBlock(block); }
  void TearDown() override { StopPolling(); }
  void Queue(const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), block.OutBuffer.begin());
    block.OutCount.store(static_cast<std::uint32_t>(bytes.size()));
    block.SendBusy.store(1);
    block.FillState.store(kFillQueued);
  }
  // The block as a poll thread of this process serving the printer leaves it.
  void Served() {
    block.OwnerProcess.store(platform::CurrentProcessId());
    block.PollRunning.store(1);
    block.Owner.store(kOwnerPrinter);
  }
  // A poll thread on the recording port: waits for a send as the real one does.
  void StartPolling() {
    Served();
    poller = std::thread([this] {
      const PollThreadScope scope(line, port);
      while (!stop) {
        port.WaitForActivity(line.signals().poll, 50);
        line.signals().poll.Reset();
        TransferOnce(line, port);
      }
    });
  }
  void StopPolling() {
    if (!poller.joinable()) return;
    stop = true;
    line.signals().poll.Set();
    poller.join();
  }
  SharedPort& line = SharedPort::Named(kTransferPort);
  SharedPortBlock& block = line.block();
  test::RecordingPort port;
  std::atomic<bool> stop{false};
  std::thread poller;
};

TEST_F(Transfer, WritesIn64ByteChunks) {
  struct Case {
    std::size_t count;
    std::vector<std::size_t> chunks;
  };
  for (const Case& c :
       {Case{130, {64, 64, 2}}, Case{64, {64}}, Case{1, {1}}, Case{1024, std::vector<std::size_t>(16, 64)}}) {
    port.writes.clear();
    port.taken.clear();
    const Bytes bytes = Pattern(c.count);
    Queue(bytes);
    TransferOnce(line, port);
    std::vector<std::size_t> sizes;
    for (const Bytes& w : port.writes) sizes.push_back(w.size());
    EXPECT_EQ(sizes, c.chunks) << c.count;
    EXPECT_EQ(port.taken, bytes);
    EXPECT_EQ(block.OutCount.load(), 0u);
    EXPECT_EQ(block.SendBusy.load(), 0);
    EXPECT_EQ(block.FillState.load(), kFillDone);
    EXPECT_EQ(block.FillResult.load(), 0u);
  }
}

TEST_F(Transfer, AShortOrTimedOutWriteIsFollowedByTheRest) {
  port.acceptAtMost = 10;
  port.stalls = 3;
  const Bytes bytes = Pattern(130);
  Queue(bytes);
  TransferOnce(line, port);
  EXPECT_EQ(port.taken, bytes);
  EXPECT_EQ(block.FillResult.load(), 0u);
}

TEST_F(Transfer, APortThatFailsReportsTheFillAsFailed) {
  port.failing = true;
  Queue(Pattern(5));
  TransferOnce(line, port);
  EXPECT_EQ(block.SendBusy.load(), 0);
  EXPECT_EQ(block.FillState.load(), kFillDone);
  EXPECT_NE(block.FillResult.load(), 0u);
}

// A printer switched off while the last chunk of a fill went out did not get it: the fill
// answers off line as one cut before a chunk, and a send of several fills answers so
// although each of its bytes went out (the line does not decide for a printer that is off).
TEST_F(Transfer, APrinterThatGoesOffAsTheLastChunkGoesOutFailsTheFillOffLine) {
  for (const std::size_t count : {std::size_t{5}, std::size_t{130}}) {
    ResetSharedBlock(block);
    port.taken.clear();
    port.ctsLowAfterWrites = port.writes.size() + (count + kWriteChunkBytes - 1) / kWriteChunkBytes;
    Queue(Pattern(count));
    TransferOnce(line, port);
    EXPECT_EQ(port.taken, Pattern(count)) << "CTS was high before each chunk";
    EXPECT_EQ(block.FillResult.load(), static_cast<std::uint32_t>(WriteOutcome::WentOffLine)) << count;
    EXPECT_EQ(block.ModemStatus.load() & platform::kModemCts, 0u) << count;
  }
}

TEST_F(Transfer, ASendWhosePrinterWentOffAsItsLastBytesWentOutIsNotASuccess) {
  const Bytes big = Pattern(3000);
  port.ctsLowAfterWrites = (big.size() + kWriteChunkBytes - 1) / kWriteChunkBytes;
  StartPolling();
  const SendWatch watch;
  EXPECT_NE(SendToPort(line, big.data(), static_cast<std::uint32_t>(big.size())), opos::kSuccess);
  EXPECT_TRUE(watch.WentOffLine());
  StopPolling();
  EXPECT_EQ(port.taken, big);
}

// A claim that finds the serving process gone starts a new session and drops the fill
// handed to the old one: its sender answers a failure instead of waiting for a fill that
// nobody will write.
TEST_F(Transfer, ASenderWhoseFillANewSessionDroppedAnswersAFailure) {
  Served();
  const Bytes bytes = Pattern(100);
  auto send = std::async(std::launch::async,
                         [&] { return SendToPort(line, bytes.data(), static_cast<std::uint32_t>(bytes.size())); });
  ASSERT_TRUE(test::WaitUntil([&] { return block.FillState.load() == kFillQueued; }));
  FillHandOff::Reset(block);  // as the claim that starts a new session does
  const bool answered = send.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!answered) block.FillState.store(kFillQueued);  // late by now: the sender withdraws it
  EXPECT_TRUE(answered) << "no answer for a dropped fill";
  EXPECT_NE(send.get(), opos::kSuccess);
  EXPECT_TRUE(port.taken.empty());
}

TEST_F(Transfer, InputGoesToBothReceiveCopiesAndRaisesTheArrivalFlag) {
  const Bytes input = Pattern(1500);
  port.input = input;
  port.modem = 0;
  TransferOnce(line, port);
  EXPECT_EQ(block.ModemStatus.load(), 0u);
  ASSERT_EQ(block.PrinterRxCount.load(), 1024u) << "one step takes at most 1024 bytes";
  EXPECT_EQ(block.DrawerRxCount.load(), 1024u);
  EXPECT_EQ(block.ReplyArrived.load(), 1);
  EXPECT_EQ(Bytes(block.PrinterRxBuffer.begin(), block.PrinterRxBuffer.end()),
            Bytes(input.begin(), input.begin() + 1024));
  TransferOnce(line, port);
  EXPECT_EQ(block.PrinterRxCount.load(), 476u);
  EXPECT_EQ(CheckOnline(line), opos::kFailure);
  port.modem = 0x10;
  TransferOnce(line, port);
  EXPECT_EQ(CheckOnline(line), opos::kSuccess);
}

// A shared block scribbled over with a filler owed of gigabytes, or with a scan that no
// real bytes leave: the next send takes the line's scan as between commands, with a trace
// line, and goes out at once instead of sending zeros for hours.
TEST_F(Transfer, AFillerOwedBeyondAnyCommandIsTakenAsDamage) {
  StartPolling();
  struct Scribble {
    const char* what;
    std::function<void()> scribble;
  };
  const Scribble scribbles[] = {
      {"a command owed for ever", [&] { block.CommandOwed.store(0xFFFFFFF0u); }},
      {"a cut owed for ever", [&] { block.CutOwed.store(0x7FFFFFFFu); }},
      {"a scan count past its head",
       [&] {
         block.LineScan.headCount.store(1000);
         block.CommandOwed.store(3);
       }},
  };
  const Bytes bytes = {'t', 'e', 'x', 't', '\n'};  // nothing owed after it
  for (const Scribble& s : scribbles) {
    const std::size_t before = port.taken.size();
    const test::TraceWatch trace;
    s.scribble();
    EXPECT_EQ(SendToPort(line, bytes.data(), static_cast<std::uint32_t>(bytes.size())), opos::kSuccess) << s.what;
    EXPECT_EQ(Bytes(port.taken.begin() + static_cast<std::ptrdiff_t>(before), port.taken.end()), bytes) << s.what;
    EXPECT_NE(trace.Added().find("Filler owed of "), std::string::npos) << s.what;
    EXPECT_EQ(FillerDue(block), 0u) << s.what;
  }
}

TEST_F(Transfer, ASendThatNoThreadServesFailsAndLeavesNothingQueued) {
  const Bytes first = Pattern(3);
  EXPECT_EQ(SendToPort(line, first.data(), 3), opos::kIllegal) << "no poll thread at all";
  EXPECT_EQ(block.FillState.load(), kFillEmpty);
  Served();  // a thread that is said to serve, but never takes the fill
  EXPECT_EQ(SendToPort(line, first.data(), 3), opos::kIllegal) << "not written within its time";
  EXPECT_EQ(block.FillState.load(), kFillEmpty) << "the fill was taken back";
  EXPECT_EQ(block.SendBusy.load(), 0);
  TransferOnce(line, port);
  EXPECT_EQ(port.taken, Bytes{}) << "nothing of it goes out later";
  block.OwnerProcess.store(0);  // the serving process has ended
  EXPECT_EQ(SendToPort(line, first.data(), 3), opos::kIllegal);
  EXPECT_EQ(block.FillState.load(), kFillEmpty);
}

// Each step of the hand-off from each state: a step that does not belong to the state
// changes nothing, and every step that ends a fill leaves nothing queued.
TEST_F(Transfer, AFillMovesOnlyAlongTheStepsOfItsHandOff) {
  FillHandOff fill(block, line.signals());
  const Bytes bytes = Pattern(5);
  struct Case {
    const char* what;
    std::uint32_t from;
    std::function<bool()> step;
    std::uint32_t to;
  };
  const std::vector<Case> cases = {
      {"queued", kFillEmpty, [&] { return fill.Queue(bytes.data(), 5) != 0; }, kFillQueued},
      {"taken", kFillQueued, [&] { return fill.Take() == std::optional<std::uint32_t>(5); }, kFillWriting},
      {"nothing to take", kFillEmpty, [&] { return !fill.Take(); }, kFillEmpty},
      {"withdrawn", kFillQueued, [&] { return fill.Withdraw(); }, kFillEmpty},
      {"too late to withdraw", kFillWriting, [&] { return !fill.Withdraw(); }, kFillWriting},
      {"written", kFillWriting, [&] { return (fill.Finish(WriteOutcome::Written), true); }, kFillDone},
      {"refused", kFillQueued, [&] { return (fill.Refuse(), true); }, kFillDone},
      {"not refused once taken", kFillWriting, [&] { return (fill.Refuse(), true); }, kFillWriting},
      {"collected", kFillDone, [&] { return fill.Collect(block.FillTicket.load()).has_value(); }, kFillEmpty},
      {"another's ticket", kFillDone, [&] { return !fill.Collect(block.FillTicket.load() + 1); }, kFillDone},
      {"not done yet", kFillWriting, [&] { return !fill.Collect(block.FillTicket.load()); }, kFillWriting},
      {"left over, written", kFillWriting, [&] { return (fill.ClearLeftOver(0), true); }, kFillEmpty},
      {"left over, done", kFillDone, [&] { return (fill.ClearLeftOver(0), true); }, kFillEmpty},
  };
  for (const Case& c : cases) {
    block.FillState.store(c.from);
    const bool filled = c.from == kFillQueued || c.from == kFillWriting;  // as the steps leave it
    block.SendBusy.store(filled ? 1 : 0);
    block.OutCount.store(filled ? 5 : 0);
    EXPECT_TRUE(c.step()) << c.what;
    EXPECT_EQ(block.FillState.load(), c.to) << c.what;
    if (c.to == kFillEmpty || c.to == kFillDone) {
      EXPECT_EQ(block.SendBusy.load(), 0) << c.what;
      EXPECT_EQ(block.OutCount.load(), 0u) << c.what;
    }
  }
  block.FillState.store(kFillQueued);
  fill.Refuse();
  EXPECT_EQ(fill.Collect(block.FillTicket.load()), WriteOutcome::Failed) << "a refused fill is heard as failed";
  const std::uint32_t ticket = fill.Queue(bytes.data(), 5);
  ASSERT_TRUE(fill.Take());
  fill.Finish(WriteOutcome::WentOffLine);
  EXPECT_EQ(fill.Collect(ticket), WriteOutcome::WentOffLine);
}

TEST_F(Transfer, EmptySendReturnsAtOnce) {
  EXPECT_EQ(SendToPort(line, nullptr, 0), opos::kSuccess);
  EXPECT_EQ(block.SendBusy.load(), 0);
}

TEST_F(Transfer, SendsReturnOnceThePollStepHasWrittenThem) {
  StartPolling();
  const Bytes big = Pattern(3000);
  EXPECT_EQ(SendToPort(line, big.data(), 3000), opos::kSuccess);
  StopPolling();
  EXPECT_EQ(port.taken, big) << "successive fills, in order";
}

TEST_F(Transfer, LongSendsOfTwoThreadsReachTheLineEachInOnePiece) {
  StartPolling();
  const Bytes a = Pattern(5000, 1), b = Pattern(4100, 2);
  std::int32_t resultA = -1, resultB = -1;
  std::thread first([&] { resultA = SendToPort(line, a.data(), static_cast<std::uint32_t>(a.size())); });
  std::thread second([&] { resultB = SendToPort(line, b.data(), static_cast<std::uint32_t>(b.size())); });
  first.join();
  second.join();
  StopPolling();
  EXPECT_EQ(resultA, opos::kSuccess);
  EXPECT_EQ(resultB, opos::kSuccess);
  EXPECT_TRUE(port.taken == Join(a, b) || port.taken == Join(b, a)) << "no fill of one inside the other";
}

TEST_F(Transfer, EachSenderGetsTheResultOfItsOwnBytes) {
  port.failWhenFirstByte = 0xEE;  // the port refuses the writes of one sender only
  StartPolling();
  Bytes refused = Pattern(2500, 3);
  for (std::size_t i = 0; i < refused.size(); i += kWriteChunkBytes) refused[i] = 0xEE;
  const Bytes accepted = Pattern(2500, 4);
  std::atomic<int> failures{0}, successes{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < 4; ++i) {
    senders.emplace_back([&, i] {
      const Bytes& mine = i % 2 ? refused : accepted;
      const std::int32_t result = SendToPort(line, mine.data(), static_cast<std::uint32_t>(mine.size()));
      if (i % 2) {
        EXPECT_EQ(result, opos::kIllegal) << "a refused send never reads 0";
        failures += result != opos::kSuccess;
      } else {
        EXPECT_EQ(result, opos::kSuccess) << "a written send never reads another's failure";
        successes += result == opos::kSuccess;
      }
    });
  }
  for (std::thread& t : senders) t.join();
  StopPolling();
  EXPECT_EQ(failures.load(), 2);
  EXPECT_EQ(successes.load(), 2);
  EXPECT_EQ(port.taken, Join(accepted, accepted));
}

// A printer whose buffer is full and that reads no more: the send fails within its bound
// (it used to wait 30 s for each fill), every later send fails at its first attempt, and
// once the printer reads again the next send goes out whole.
TEST_F(Transfer, AFrozenLineFailsEachSendAndThenAtOnceUntilItReadsAgain) {
  StartPolling();
  port.frozen = true;
  const Bytes big = Pattern(3000);
  const std::uint64_t started = platform::MonotonicMs();
  EXPECT_EQ(SendToPort(line, big.data(), 3000), opos::kIllegal);
  EXPECT_LT(platform::MonotonicMs() - started, 10000u) << "a generous bound: minutes before";
  for (const char* what : {"the next send", "and the one after"}) {
    const int before = port.frozenWrites.load();
    EXPECT_EQ(SendToPort(line, big.data(), 100), opos::kIllegal) << what;
    EXPECT_EQ(port.frozenWrites.load() - before, 1) << what << " fails at its first attempt";
  }
  port.frozen = false;
  const Bytes after = Pattern(200, 9);
  EXPECT_EQ(SendToPort(line, after.data(), 200), opos::kSuccess) << "the printer reads again";
  EXPECT_EQ(SendToPort(line, after.data(), 200), opos::kSuccess);
  StopPolling();
  EXPECT_EQ(port.taken, Join(after, after));
}

// The write of a fill ends after its sender's wait, and meanwhile the port stops counting
// as served (a shutdown gave up on the thread): the answer is what reached the line.
TEST_F(Transfer, ATimeoutRacingWithTheWriteAnswersWhatWasWritten) {
  StartPolling();
  port.slowWriteMs = 1500;
  std::thread shutdown([&] {
    test::WaitUntil([&] { return block.FillState.load() == kFillWriting; });
    block.PollRunning.store(0);
  });
  const Bytes bytes = Pattern(10);
  EXPECT_EQ(SendToPort(line, bytes.data(), 10), opos::kSuccess) << "its bytes are on the line";
  shutdown.join();
  StopPolling();
  EXPECT_EQ(port.taken, bytes);
}

TEST_F(Transfer, ASenderWhoseProcessEndedHoldingTheLockLeavesNothingBehind) {
  StartPolling();
  test::PeerProcess sender({"port", kTransferPort, "die-in-transfer"});  // dies between filling and queueing
  sender.Wait();
  const Bytes bytes = Pattern(10);
  EXPECT_EQ(SendToPort(line, bytes.data(), 10), opos::kSuccess) << "the abandoned lock is taken over";
  StopPolling();
  EXPECT_EQ(port.taken, bytes);
}

TEST_F(Transfer, AFillGateStopsTheSendsAtTheEndOfTheCommandTheyAreInAndACaptureKeepsThem) {
  StartPolling();
  // Three raster bands of 600 bytes: GS v 0 with 16 bytes a row, 37 rows.
  Bytes bands;
  for (std::uint8_t seed = 1; seed <= 3; ++seed) {
    const Bytes data = Pattern(592, seed);
    bands.insert(bands.end(), {0x1D, 0x76, 0x30, 0x00, 16, 0, 37, 0});
    bands.insert(bands.end(), data.begin(), data.end());
  }
  int asked = 0;
  {
    const FillGate gate([&] { return ++asked > 1; });  // a stop reported after the first fill
    EXPECT_EQ(SendToPort(line, bands.data(), 1800), opos::kIllegal);
    EXPECT_TRUE(gate.stopped());
    EXPECT_EQ(SendToPort(line, bands.data(), 10), opos::kIllegal) << "the thread's later sends fail too";
  }
  Bytes kept;
  {
    const SendCapture capture(kept);
    EXPECT_EQ(SendToPort(line, bands.data(), 100), opos::kSuccess);
  }
  EXPECT_EQ(kept, Bytes(bands.begin(), bands.begin() + 100));
  const Bytes text = {'a', 'f', 't', 'e', 'r', '\n'};
  EXPECT_EQ(SendToPort(line, text.data(), 6), opos::kSuccess) << "without a gate or a capture the sends go out";
  StopPolling();
  // The first fill ended inside the second band: the stopped send ends that band with its
  // own dots (nothing is owed), sends nothing of the third, and only the last send follows.
  Bytes expected(bands.begin(), bands.begin() + 1200);
  expected.insert(expected.end(), text.begin(), text.end());
  EXPECT_EQ(port.taken, expected) << "the first fill, the rest of the band it cut, then only the last send";
  EXPECT_EQ(FillerDue(block), 0u);
}

TEST(WaitForReply, ConsumesTheArrivalFlagAndWakesOnInput) {
  SharedPort& line = SharedPort::Named(kTransferPort);
  SharedPortBlock& block = line.block();
  ResetSharedBlock(block);
  EXPECT_EQ(WaitForReply(line, 0), 1);
  EXPECT_EQ(WaitForReply(line, 20), 1);
  block.ReplyArrived.store(1);
  EXPECT_EQ(WaitForReply(line, 20), 0);
  EXPECT_EQ(block.ReplyArrived.load(), 0);
  test::RecordingPort port;
  port.input = {0x37, 0x24, 0x00};
  std::thread reader([&] {
    platform::SleepMs(20);
    TransferOnce(line, port);
  });
  EXPECT_EQ(WaitForReply(line, 6000), 0) << "input read by the poll step ends the wait";
  reader.join();
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// A first user that was stopped (or died) while it initialised a shared area leaves it
// unfinished: a later user, as an OpenService that makes the port's block, used to wait
// for it for ever. It now gives up after the bound, and does not use the area.
TEST(SharedArea, AnAreaLeftHalfInitialisedIsNotWaitedForBeyondTheBound) {
  const std::string name = "half-initialised";
  const char* configured = std::getenv("KD_SHM_NAME");
  const std::string object = std::string(configured && *configured ? configured : "/kd-r310-shared") + "-" + name;
  // What such a user leaves: the area's header (its first word) says "being initialised".
  const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  const std::uint32_t initialising = 1;
  ASSERT_EQ(::pwrite(fd, &initialising, sizeof initialising, 0), static_cast<ssize_t>(sizeof initialising));
  ::close(fd);
  bool initialised = false;
  const std::uint64_t start = platform::MonotonicMs();
  EXPECT_EQ(platform::SharedArea(name, 64, [&](void*) { initialised = true; }), nullptr);
  EXPECT_FALSE(initialised) << "what another user began is not done again";
  EXPECT_LT(platform::MonotonicMs() - start, platform::kSharedAreaInitWaitMs + 10000u)
      << "the bound of a wait that hung";
  ::shm_unlink(object.c_str());
}

}  // namespace
}  // namespace kd
