#include "port/port_io.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/command_scan.h"
#include "base/opos.h"
#include "base/printer_commands.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "base/support_log.h"
#include "port/fill_hand_off.h"
#include "port/poll_service.h"
#include "port/port_claim.h"
#include "port/port_signals.h"
#include "port/shared_port.h"

namespace kd {

namespace {

// The poll thread's scope, on the poll thread only (a plain pointer: thread-local objects
// with destructors are not safe in a module that is loaded at run time).
thread_local PollThreadScope* t_poll = nullptr;
thread_local std::uint32_t t_failedSends = 0;   // sends of this thread that failed (SendWatch)
thread_local std::uint32_t t_offlineSends = 0;  // those that failed as the printer went off
thread_local bool t_linesNoted = false;         // this thread noted the modem lines in the block (LineWentOff)
thread_local FillGate* t_gate = nullptr;        // the innermost FillGate of this thread
thread_local std::vector<std::uint8_t>* t_capture = nullptr;  // where SendCapture keeps the sends
thread_local std::uint32_t t_groupDepth = 0;                  // TransferGroups of this thread
thread_local const SharedPort* t_groupPort = nullptr;         // the port whose transfer this thread's group holds
thread_local bool t_groupGoesOn = false;  // the group's last send went out whole: its command goes on

// Milliseconds that count bytes need on the line: 10 bits each at the baud rate.
std::uint64_t LineMs(std::uint32_t count, std::uint32_t baud) {
  if (baud == 0) return 0;
  return (static_cast<std::uint64_t>(count) * 10u * 1000u + baud - 1) / baud;
}

// Reckons count bytes just written into the time the line needs to send what it holds.
void NoteWritten(SharedPortBlock& block, std::uint32_t count, std::uint32_t baud) {
  if (baud == 0) return;
  const std::uint64_t now = platform::MonotonicMs() * 1000u;
  const std::uint64_t lineUs = static_cast<std::uint64_t>(count) * 10u * 1000000u / baud;
  std::uint64_t free = block.LineFreeUs.load(std::memory_order_relaxed);
  while (!block.LineFreeUs.compare_exchange_weak(free, std::max(free, now) + lineUs, std::memory_order_relaxed)) {}
}

// Milliseconds until the line has sent what it holds, at most limit.
std::uint32_t LineDrainMs(const SharedPortBlock& block, std::uint32_t limit) {
  const std::uint64_t now = platform::MonotonicMs() * 1000u;
  const std::uint64_t free = block.LineFreeUs.load(std::memory_order_relaxed);
  return free <= now ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>((free - now + 999) / 1000, limit));
}

// Lowers a count by n, not below 0.
void Lower(std::atomic<std::uint32_t>& count, std::uint32_t n) {
  std::uint32_t now = count.load(std::memory_order_acquire);
  while (!count.compare_exchange_weak(now, now > n ? now - n : 0, std::memory_order_acq_rel)) {}
}

// The filler that completes a command that was cut, and how many steps a second the poll
// thread gives it when nobody else sends.
constexpr std::array<std::uint8_t, kPortBufferBytes> kFiller{};
constexpr std::uint32_t kFillerStepsPerSecond = 100;

}  // namespace

std::uint32_t TransferWaitMs(const SharedPortBlock& block) {
  return kSendBusyWaitMs +
         static_cast<std::uint32_t>(LineMs(kPortBufferBytes, block.LineBaud.load(std::memory_order_relaxed)));
}

std::string LoggedPortName(const SharedPortBlock& block) {
  std::string name = "port";
  SharedPort::ForEach([&](SharedPort& port) {
    if (&port.block() == &block) name = port.key();
  });
  return name;
}

namespace {

// True when the poll thread is told to end (a shutdown, or a newer session).
bool Stopping(const SharedPortBlock& block, std::uint32_t session) {
  return block.StopPoll.load(std::memory_order_acquire) == 1 ||
         block.PollSession.load(std::memory_order_acquire) != session;
}

// The bytes on the line in the support log, at its detailed level.
void LogLine(const SharedPortBlock& block, const char* direction, const std::uint8_t* bytes, std::uint32_t count) {
  if (count == 0 || !support::On(support::Level::Detailed)) return;
  support::Write(support::Level::Detailed, LoggedPortName(block), direction, support::Hex({bytes, count}));
}

// Follows bytes that reached the line, so that the block knows what ends the command the
// printer is in.
void Track(SharedPortBlock& block, const std::uint8_t* bytes, std::uint32_t count) {
  cmd::Scan(block.LineScan, bytes, count);
  block.CommandOwed.store(cmd::FillerOwed(block.LineScan), std::memory_order_release);
}

// While a fill goes out the line is heard between its chunks, and a chunk is at most what
// the line sends in kHearStepMs: where a write is held in its call until the line has
// taken its bytes (as under Wine on a line that drains at its rate), a reply or a change
// of CTS waits no longer than that to be read.
constexpr std::uint32_t kHearStepMs = 5;

// True when the port says CTS is low: the printer is switched off or off line (the lines
// read in modem). A port that cannot report its lines is taken to be on.
bool CtsLow(platform::SerialPort& port, std::uint32_t& modem) {
  return port.PeekModemStatus(modem) == platform::kErrorSuccess && (modem & platform::kModemCts) == 0;
}

// The printer went off before or while bytes went out: what the port still holds is
// dropped (it would reach nobody, or a printer that no longer knows the command the bytes
// belong to), the lines are noted at once for the online tests, and a printer that is
// switched on again starts between commands: nothing is owed to it.
void LineWentOff(SharedPortBlock& block, platform::SerialPort& port, std::uint32_t modem) {
  port.PurgeOutput();
  block.ModemStatus.store(modem, std::memory_order_release);
  cmd::ResetScan(block.LineScan);
  block.CommandOwed.store(0, std::memory_order_release);
  block.CutOwed.store(0, std::memory_order_release);
  t_linesNoted = true;
}

std::uint32_t HeardChunkBytes(std::uint32_t baud) {
  if (baud == 0) return kWriteChunkBytes;
  const std::uint64_t bytes = static_cast<std::uint64_t>(baud) * kHearStepMs / 10000u;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(bytes, 1, kWriteChunkBytes));
}

// Writes every byte, or fails once the line has taken nothing for kSendBusyWaitMs beyond
// the line time of the chunk it was offered (a frozen printer: its buffer is full and
// it reads no more; a reading line, a pty too, takes something well within that). A
// line on which a write failed so is stalled: until it takes a byte again, each write
// fails at its first attempt instead of waiting out the bound again. listen, when given,
// takes what the line has said between chunks (and, where the port can, while a chunk
// is on its way), so that a long fill does not hold the input back. Every byte written is
// followed by the block's scan; sendOwed, when given, is lowered by what went out. A
// printer that is off (CTS low before a chunk) gets nothing more: the write ends at once
// as gone off line (LineWentOff); so does a write whose last chunk went out as it went off.
WriteOutcome WriteAll(SharedPortBlock& block, platform::SerialPort& port, const std::uint8_t* data, std::uint32_t count,
                      std::atomic<bool>* stalled, std::atomic<std::uint32_t>* sendOwed = nullptr,
                      const std::function<void()>& listen = {}) {
  const std::uint32_t session = block.PollSession.load(std::memory_order_acquire);
  const std::uint32_t baud = block.LineBaud.load(std::memory_order_relaxed);
  // Chunks of a few milliseconds of line time: CTS is looked at before each.
  const std::uint32_t step = HeardChunkBytes(baud);
  std::uint32_t done = 0;
  std::uint64_t stalledSince = 0;
  const auto wentOut = [&](std::uint32_t written) {
    written = std::min(written, count - done);
    LogLine(block, "TX", data + done, written);
    Track(block, data + done, written);
    NoteWritten(block, written, baud);
    done += written;
    if (sendOwed) Lower(*sendOwed, written);
  };
  while (done < count) {
    if (std::uint32_t modem = 0; CtsLow(port, modem)) {
      LineWentOff(block, port, modem);
      return WriteOutcome::WentOffLine;
    }
    const std::uint32_t chunk = std::min(step, count - done);
    std::uint32_t written = 0;
    // Should this writer end inside the write, the next holder ends the command whatever
    // part of the chunk went out.
    const std::uint32_t carried = block.CutOwed.load(std::memory_order_acquire);
    block.CutOwed.store(std::max(carried, cmd::FillerOwedIfCut(block.LineScan, data + done, chunk)),
                        std::memory_order_release);
    const platform::SysError error = port.Write(data + done, chunk, written);
    const std::uint32_t taken = std::min(written, chunk);
    block.CutOwed.store(carried > taken ? carried - taken : 0, std::memory_order_release);
    if (error != platform::kErrorSuccess) {
      const std::string name = LoggedPortName(block);
      support::Write(support::Level::Errors, name, "ERROR",
                     "write to " + name + " failed, Windows error " + std::to_string(error));
      wentOut(written);  // what went out before the error is on the line all the same
      return done == count ? WriteOutcome::Written : WriteOutcome::Failed;
    }
    if (written == 0) {
      if (stalled && stalled->load()) return WriteOutcome::Failed;
      const std::uint64_t now = platform::MonotonicMs();
      if (stalledSince == 0) stalledSince = now;
      if (now - stalledSince >= kSendBusyWaitMs + LineMs(chunk, baud)) {
        if (stalled) stalled->store(true);
        return WriteOutcome::Failed;
      }
      if (Stopping(block, session)) return WriteOutcome::Failed;
      continue;
    }
    if (stalled) stalled->store(false);
    stalledSince = 0;
    wentOut(written);
    if (listen && done < count) listen();
  }
  // A printer that went off while the last chunk went out did not get it (beyond what the
  // port had sent before CTS dropped): the fill is not a success.
  if (std::uint32_t modem = 0; CtsLow(port, modem)) {
    LineWentOff(block, port, modem);
    return WriteOutcome::WentOffLine;
  }
  return WriteOutcome::Written;
}

std::uint32_t Remaining(std::uint64_t deadline) {
  const std::uint64_t now = platform::MonotonicMs();
  return now >= deadline ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(deadline - now, UINT32_MAX));
}

// Holds the transfer lock for one send. Within a TransferGroup of this thread on the
// same port the group holds it already: taking it again would only cost each send a
// round trip to the system.
class TransferTurn {
 public:
  TransferTurn(const SharedPort& port, std::uint32_t waitMs)
      : lock_(port.signals().transferLock),
        grouped_(t_groupPort == &port),
        result_(grouped_ ? platform::LockResult::Acquired : lock_.LockFor(waitMs)) {}
  TransferTurn(const TransferTurn&) = delete;
  TransferTurn& operator=(const TransferTurn&) = delete;
  ~TransferTurn() {
    if (held() && !grouped_) lock_.Unlock();
  }
  bool held() const { return result_ != platform::LockResult::TimedOut; }
  bool abandoned() const { return result_ == platform::LockResult::Abandoned; }

 private:
  const platform::NamedMutex& lock_;
  bool grouped_;
  platform::LockResult result_;
};

// A sender that died holding the lock may have left its fill behind: it is withdrawn
// (or, when the poll thread is writing it, awaited) so that the next fill starts clean.
void ClearLeftOverFill(SharedPort& port, std::uint64_t deadline) {
  FillHandOff(port.block(), port.signals()).ClearLeftOver(deadline);
}

// How often a sender looks whether the process that serves its fill still lives.
constexpr std::uint32_t kServerCheckMs = 100;

// True once the process that served a fill has ended: its writes are over.
bool ServerGone(std::uint32_t server) {
  return server == 0 || (server != platform::CurrentProcessId() && !platform::ProcessAlive(server));
}

// Hands one fill to the poll thread and waits for its own result. A fill that the poll
// thread has begun to write is waited for while the writer lives (its writes end within
// their own bounds), so that the answer is what reached the line.
WriteOutcome SendFill(SharedPort& port, const std::uint8_t* bytes, std::uint32_t count) {
  SharedPortBlock& block = port.block();
  FillHandOff fill(block, port.signals());
  const std::uint32_t server = block.OwnerProcess.load(std::memory_order_acquire);
  const std::uint32_t ticket = fill.Queue(bytes, count);
  const std::uint64_t deadline = platform::MonotonicMs() + kSendBusyWaitMs + LineMs(count, block.LineBaud.load());
  for (;;) {
    if (const std::optional<WriteOutcome> outcome = fill.Collect(ticket)) return *outcome;
    // The fill is no longer there to wait for: a new session (a claim that found the
    // serving process gone) dropped it with the rest of the transfer. What of it reached
    // the line is not known: the send has failed.
    if (fill.Dropped(ticket)) return WriteOutcome::Failed;
    const bool late = Remaining(deadline) == 0;
    // Withdrawn: nothing of it was written, nothing stays queued.
    if ((late || !PortServed(block)) && fill.Withdraw()) {
      if (ServerGone(server)) TraceLog(trace::kServerEnded, port.key().c_str(), static_cast<unsigned>(server));
      return WriteOutcome::Failed;
    }
    if (fill.Writing() && ServerGone(server)) {
      TraceLog(trace::kServerEnded, port.key().c_str(), static_cast<unsigned>(server));
      fill.ClearLeftOver(0);
      return WriteOutcome::Failed;
    }
    // The block was rebuilt or written over: a fill in no state that it can be in is lost,
    // and one said to be written for longer than any write takes is dropped; the sender
    // hears so once its time is up.
    const std::uint32_t state = block.FillState.load(std::memory_order_acquire);
    if (late && state != kFillQueued && state != kFillWriting) return WriteOutcome::Failed;
    if (platform::MonotonicMs() >= deadline + kSendBusyWaitMs + LineMs(count, block.LineBaud.load())) {
      fill.ClearLeftOver(0);
      return WriteOutcome::Failed;
    }
    // While the poll thread writes, the write bounds the wait; the server's life is
    // looked at meanwhile.
    fill.AwaitDone(late ? kServerCheckMs : std::min(kServerCheckMs, Remaining(deadline)));
  }
}

// The most filler that a command cut on the line can owe: far beyond the largest command
// the service objects send whole (a picture's band, a downloaded image) and what print
// data may leave open (a second of line time, refused beyond), and at most two seconds of
// line time above that. A count beyond it, or a scan that no scan of real bytes leaves,
// was written into the shared block by something else: the printer's state is unknown,
// and it is taken as between commands, with a trace line, instead of sending it
// megabytes of zeros.
constexpr std::uint32_t kMostFillerOwed = 64 * 1024;

void CheckOwedFiller(SharedPortBlock& block) {
  const std::uint32_t owed = FillerDue(block);
  const std::uint32_t most = std::max(kMostFillerOwed, block.LineBaud.load(std::memory_order_relaxed) / 5);
  if (owed <= most && cmd::ScanIntact(block.LineScan)) return;
  TraceLog(trace::kFillerOwedDamaged, static_cast<unsigned>(owed));
  cmd::ResetScan(block.LineScan);
  block.CommandOwed.store(0, std::memory_order_release);
  block.CutOwed.store(0, std::memory_order_release);
}

// On the poll thread, holding the transfer: a command that was cut is completed with
// filler before anything of the poll thread's own goes out. At most a step's worth of
// line time at a time, so that a sender waiting for the transfer soon has its turn (it
// completes the rest itself before its own bytes). True once nothing is owed.
bool CompleteCutCommand(SharedPortBlock& block, PollThreadScope& poll) {
  CheckOwedFiller(block);
  const std::uint32_t owed = FillerDue(block);
  if (owed == 0) return true;
  const std::uint32_t step =
      std::max(kWriteChunkBytes, block.LineBaud.load(std::memory_order_relaxed) / kFillerStepsPerSecond);
  WriteAll(block, poll.port(), kFiller.data(), std::min({owed, step, static_cast<std::uint32_t>(kFiller.size())}),
           &poll.stalled());
  return FillerDue(block) == 0;
}

// On the poll thread, the transfer if it is free at once. The thread says first that it
// waits for the transfer, so that a sender that ends the transfer in progress after the
// try sees it and wakes the thread; once it holds the transfer it no longer waits.
class PollThreadTurn {
 public:
  explicit PollThreadTurn(PollThreadScope& poll) : turn_(Awaiting(poll), 0) {
    if (turn_.held()) poll.shared().poll().AwaitTransfer(false);
  }
  PollThreadTurn(const PollThreadTurn&) = delete;
  PollThreadTurn& operator=(const PollThreadTurn&) = delete;
  bool held() const { return turn_.held(); }
  bool abandoned() const { return turn_.abandoned(); }

 private:
  static const SharedPort& Awaiting(PollThreadScope& poll) {
    poll.shared().poll().AwaitTransfer(true);
    return poll.shared();
  }
  TransferTurn turn_;
};

// A send made on the poll thread: to the port at once when nobody is in a transfer,
// else kept for the end of that transfer.
WriteOutcome SendFromPollThread(PollThreadScope& poll, const std::uint8_t* bytes, std::uint32_t count) {
  SharedPortBlock& block = poll.shared().block();
  // While it writes a sender's fill (its parser hears the line between chunks) the
  // transfer is that sender's.
  if (poll.own().empty() && !FillHandOff(block, poll.shared().signals()).Writing()) {
    const PollThreadTurn turn(poll);
    if (turn.held() && CompleteCutCommand(block, poll)) {
      return WriteAll(block, poll.port(), bytes, count, &poll.stalled());
    }
  }
  if (poll.own().size() + count > kPortBufferBytes) return WriteOutcome::Failed;
  poll.own().insert(poll.own().end(), bytes, bytes + count);
  return WriteOutcome::Written;
}

// Writes the poll thread's own bytes when no transfer is in progress, after the filler
// of a command that was cut (its sender gone or given up: nobody else will finish it).
void WriteOwnBytes(PollThreadScope& poll) {
  SharedPortBlock& block = poll.shared().block();
  if (poll.own().empty() && FillerDue(block) == 0) return;
  const PollThreadTurn turn(poll);
  if (!turn.held()) return;  // a transfer is in progress; its end wakes the poll thread
  if (turn.abandoned()) ClearLeftOverFill(poll.shared(), 0);  // a sender died holding the transfer
  if (!CompleteCutCommand(block, poll) || poll.own().empty()) return;
  WriteAll(block, poll.port(), poll.own().data(), static_cast<std::uint32_t>(poll.own().size()), &poll.stalled());
  poll.own().clear();
}

// A transfer has ended: the poll thread is woken when it has something to do now. That
// is a look at the lines that the transfer found changed (the thread must know what the
// block says of them, or it takes their next change for none), a command the transfer
// left cut (the thread ends it when nobody else sends), or bytes of its own that waited
// for the transfer: the serving thread of this process says whether it waits so; one in
// another process cannot, and is always woken.
void TransferEnded(SharedPort& port) {
  const SharedPortBlock& block = port.block();
  const bool noted = std::exchange(t_linesNoted, false);
  const bool servedHere = block.OwnerProcess.load(std::memory_order_acquire) == platform::CurrentProcessId();
  if (noted || FillerDue(block) != 0 || !servedHere || port.poll().TakeTransferWaiter()) port.signals().poll.Set();
}

std::int32_t SendCommand(SharedPort& port, const cmd::Command<3>& command) {
  return SendToPort(port, command) == opos::kSuccess ? opos::kSuccess : opos::kFailure;
}

}  // namespace

PollThreadScope::PollThreadScope(SharedPort& shared, platform::SerialPort& port) : shared_(shared), port_(port) {
  t_poll = this;
}
PollThreadScope::~PollThreadScope() { t_poll = nullptr; }

std::uint32_t FillerDue(const SharedPortBlock& block) {
  return std::max(block.CommandOwed.load(std::memory_order_acquire), block.CutOwed.load(std::memory_order_acquire));
}

bool PortServed(const SharedPortBlock& block) {
  if (block.Owner.load(std::memory_order_acquire) == kOwnerNone) return false;
  if (block.PollRunning.load(std::memory_order_acquire) != 1) return false;
  const std::uint32_t process = block.OwnerProcess.load(std::memory_order_acquire);
  if (process == platform::CurrentProcessId()) return true;
  // In another process, the poll thread itself must live (once it has said which it is):
  // a live process whose id the block holds is not enough.
  const std::uint32_t thread = block.OwnerThread.load(std::memory_order_acquire);
  return thread != 0 ? platform::ThreadAlive(process, thread) : platform::ProcessAlive(process);
}

namespace {

// Reads what input is waiting (at most one buffer) into both receive copies; the count.
std::uint32_t ReadInput(SharedPortBlock& block, platform::SerialPort& port) {
  std::uint32_t waiting = 0;
  if (port.InputWaiting(waiting) != platform::kErrorSuccess || waiting == 0) return 0;
  std::array<std::uint8_t, kPortBufferBytes> input{};
  std::uint32_t got = 0;
  if (port.Read(input.data(), std::min<std::uint32_t>(waiting, kPortBufferBytes), got) != platform::kErrorSuccess ||
      got == 0) {
    return 0;
  }
  got = std::min<std::uint32_t>(got, kPortBufferBytes);
  LogLine(block, "RX", input.data(), got);
  std::memcpy(block.PrinterRxBuffer.data(), input.data(), got);
  std::memcpy(block.DrawerRxBuffer.data(), input.data(), got);
  block.PrinterRxCount.store(got, std::memory_order_release);
  block.DrawerRxCount.store(got, std::memory_order_release);
  return got;
}

}  // namespace

namespace {

// Reads the modem lines and whatever input is waiting, and hands it to hear.
void HearLine(SharedPort& shared, platform::SerialPort& port, const std::function<void()>& hear) {
  SharedPortBlock& block = shared.block();
  std::uint32_t modem = 0;
  if (port.ModemStatus(modem) != platform::kErrorSuccess) modem = 0;
  const std::uint32_t before = block.ModemStatus.exchange(modem, std::memory_order_acq_rel);
  if ((before ^ modem) & platform::kModemCts) {
    support::Write(
        support::Level::Calls, shared.key(), "STATUS",
        (modem & platform::kModemCts) ? "CTS on: the printer is on line" : "CTS off: the printer is off line");
  }

  std::uint32_t got = ReadInput(block, port);
  if (hear) hear();
  if (got != 0) {
    block.ReplyArrived.store(1, std::memory_order_release);
    shared.signals().reply.Set();
  }
}

// While a fill is written the poll thread listens to the line; what its parser sends
// meanwhile is kept for the end of the transfer.
class ListeningWhileWriting {
 public:
  ListeningWhileWriting(SharedPort& shared, platform::SerialPort& port, const std::function<void()>& hear)
      : port_(port), listen_([&shared, &port, &hear] { HearLine(shared, port, hear); }) {
    port_.WhileWriting(listen_);
  }
  ListeningWhileWriting(const ListeningWhileWriting&) = delete;
  ListeningWhileWriting& operator=(const ListeningWhileWriting&) = delete;
  ~ListeningWhileWriting() { port_.WhileWriting({}); }
  const std::function<void()>& listen() const { return listen_; }

 private:
  platform::SerialPort& port_;
  std::function<void()> listen_;
};

}  // namespace

void TransferOnce(SharedPort& shared, platform::SerialPort& port, const std::function<void()>& hear) {
  SharedPortBlock& block = shared.block();
  PollThreadScope* poll = t_poll && &t_poll->port() == &port ? t_poll : nullptr;
  FillHandOff fill(block, shared.signals());
  if (const std::optional<std::uint32_t> count = fill.Take()) {
    WriteOutcome outcome = WriteOutcome::Failed;
    {
      const ListeningWhileWriting listening(shared, port, hear);
      outcome = WriteAll(block, port, block.OutBuffer.data(), *count, poll ? &poll->stalled() : nullptr,
                         &block.SendOwed, listening.listen());
    }
    fill.Finish(outcome);
  }
  if (poll) WriteOwnBytes(*poll);
  HearLine(shared, port, hear);
}

namespace {

// In the process whose poll thread serves the session the sender writes its fill on the
// port itself, under the transfer it holds, with the bookkeeping of the poll thread's
// writes: no hand-off, no wait for the poll thread to wake, and the line gets the next
// bytes as soon as the last ones have gone. The poll thread goes on waiting for input and
// the modem lines meanwhile, and hears them at once. Nothing when the port is not served
// here (the fill goes through the poll thread).
std::optional<WriteOutcome> WriteFillHere(SharedPort& shared, std::uint32_t session, const std::uint8_t* bytes,
                                          std::uint32_t count) {
  SharedPortBlock& block = shared.block();
  if (block.OwnerProcess.load(std::memory_order_acquire) != platform::CurrentProcessId() || Stopping(block, session)) {
    return std::nullopt;
  }
  WriteOutcome outcome = WriteOutcome::Failed;
  const std::optional<bool> ran =
      shared.poll().WriteHere(session, [&](platform::SerialPort& port, std::atomic<bool>& stalled) {
        outcome = WriteAll(block, port, bytes, count, &stalled, &block.SendOwed);
        return outcome == WriteOutcome::Written;
      });
  if (!ran) return std::nullopt;
  return outcome;
}

// One fill of a send: written here when the port is served here, else by the poll thread.
WriteOutcome WriteFill(SharedPort& port, std::uint32_t session, const std::uint8_t* bytes, std::uint32_t count) {
  if (const std::optional<WriteOutcome> outcome = WriteFillHere(port, session, bytes, count)) return *outcome;
  return SendFill(port, bytes, count);
}

WriteOutcome SendInFills(SharedPort& port, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  if (count == 0) return WriteOutcome::Written;
  if (t_poll && &t_poll->shared() == &port) {
    const WriteOutcome outcome = SendFromPollThread(*t_poll, bytes, count);
    if (outcome == WriteOutcome::Written) written = count;
    return outcome;
  }
  SharedPortBlock& block = port.block();
  if (!PortServed(block) && !ServeOwnClaim(port)) return WriteOutcome::Failed;
  const std::uint64_t start = platform::MonotonicMs();
  WriteOutcome outcome = WriteOutcome::Written;
  {
    const std::uint32_t wait = TransferWaitMs(block);
    const TransferTurn turn(port, wait);
    if (!turn.held()) return WriteOutcome::Failed;
    if (turn.abandoned()) ClearLeftOverFill(port, start + wait);
    // A block found damaged starts afresh, and its port is served again for this claim.
    if (MendDamagedBlock(port) && !ServeOwnClaim(port)) return WriteOutcome::Failed;
    const std::uint32_t session = block.PollSession.load(std::memory_order_acquire);
    // A command that was cut is completed before anything else goes out; within a group
    // whose sends went out whole, the command the last one began goes on in this one.
    const bool goesOn = t_groupDepth > 0 && t_groupGoesOn;
    if (!goesOn) CheckOwedFiller(block);
    for (std::uint32_t owed; !goesOn && outcome == WriteOutcome::Written && (owed = FillerDue(block)) != 0;) {
      outcome = WriteFill(port, session, kFiller.data(), std::min<std::uint32_t>(owed, kPortBufferBytes));
    }
    const bool started = outcome == WriteOutcome::Written;
    if (started) block.SendOwed.store(count, std::memory_order_release);
    // The send's own commands, followed so that a send stopped between fills ends the
    // command it is in with its own bytes (a band ends with its dots, not with filler) and
    // leaves the printer between commands. Within a group the send may go on inside a
    // command it cannot follow: it then stops where it stands.
    cmd::CommandScan scan{};
    cmd::ResetScan(scan);
    for (std::uint32_t offset = 0, fill = 0; offset < count && outcome == WriteOutcome::Written; offset += fill) {
      fill = std::min<std::uint32_t>(kPortBufferBytes, count - offset);
      if (!FillGate::Open()) {
        const std::uint32_t owed = goesOn ? 0 : cmd::FillerOwed(scan);
        if (owed == 0) {
          outcome = WriteOutcome::Failed;
          break;
        }
        fill = std::min(fill, owed);
      }
      cmd::Scan(scan, bytes + offset, fill);
      outcome = WriteFill(port, session, bytes + offset, fill);
    }
    const std::uint32_t left = std::min(block.SendOwed.load(std::memory_order_acquire), count);
    if (started) written = count - left;
    // The line decides: every byte out is a success, whatever a wait said, unless the
    // printer went off while they went out.
    if (started && outcome == WriteOutcome::Failed && left == 0) outcome = WriteOutcome::Written;
    block.SendOwed.store(0, std::memory_order_release);
  }
  if (t_groupDepth > 0) t_groupGoesOn = outcome == WriteOutcome::Written;
  if (t_groupPort != &port) TransferEnded(port);  // else the group's end
  return outcome;
}

}  // namespace

SendReport SendCounted(SharedPort& port, const std::uint8_t* bytes, std::uint32_t count) {
  SendReport report;
  if (t_capture && !t_poll) {
    if (!FillGate::Open()) {
      report.result = opos::kIllegal;
      return report;
    }
    t_capture->insert(t_capture->end(), bytes, bytes + count);
    report.written = count;
    return report;
  }
  const WriteOutcome outcome = SendInFills(port, bytes, count, report.written);
  if (outcome == WriteOutcome::Written) return report;
  report.result = opos::kIllegal;
  ++t_failedSends;
  if (outcome == WriteOutcome::WentOffLine) {
    ++t_offlineSends;
    report.offLine = true;
    const SharedPortBlock& block = port.block();
    const std::uint64_t onTheirWay = static_cast<std::uint64_t>(LineDrainMs(block, UINT32_MAX)) *
                                     block.LineBaud.load(std::memory_order_relaxed) / 10000u;
    report.unsure = static_cast<std::uint32_t>(std::min<std::uint64_t>(onTheirWay, report.written));
  }
  return report;
}

std::int32_t SendToPort(SharedPort& port, const std::uint8_t* bytes, std::uint32_t count) {
  return SendCounted(port, bytes, count).result;
}

TransferGroup::TransferGroup(SharedPort& port) : port_(port), outer_(t_groupPort) {
  if (t_groupDepth++ == 0) t_groupGoesOn = false;  // its first send ends what another left
  if (outer_ == &port_) {
    held_ = nested_ = true;
    return;
  }
  const std::uint32_t wait = TransferWaitMs(port_.block());
  const platform::LockResult result = port_.signals().transferLock.LockFor(wait);
  held_ = result != platform::LockResult::TimedOut;
  if (result == platform::LockResult::Abandoned) ClearLeftOverFill(port_, platform::MonotonicMs() + wait);
  if (held_) {
    t_groupPort = &port_;
    MendDamagedBlock(port_);  // its first send opens the port again for the claim
  }
}

TransferGroup::~TransferGroup() {
  --t_groupDepth;
  if (!held_ || nested_) return;
  t_groupPort = outer_;
  port_.signals().transferLock.Unlock();
  TransferEnded(port_);
}

FillGate::FillGate(std::function<bool()> stop) : stop_(std::move(stop)), outer_(t_gate) { t_gate = this; }
FillGate::~FillGate() { t_gate = outer_; }

bool FillGate::Open() {
  if (!t_gate) return true;
  if (!t_gate->stopped_ && t_gate->stop_ && t_gate->stop_()) t_gate->stopped_ = true;
  return !t_gate->stopped_;
}

SendCapture::SendCapture(std::vector<std::uint8_t>& bytes) : outer_(t_capture) { t_capture = &bytes; }
SendCapture::~SendCapture() { t_capture = outer_; }

SendWatch::SendWatch() : start_(t_failedSends), startOffline_(t_offlineSends) {}
bool SendWatch::Failed() const { return t_failedSends != start_; }
bool SendWatch::WentOffLine() const { return t_offlineSends != startOffline_; }

std::int32_t WaitForReply(SharedPort& port, std::int32_t count) {
  if (count <= 0) return 1;
  SharedPortBlock& block = port.block();
  const PortSignals& signals = port.signals();
  const std::uint64_t deadline = platform::MonotonicMs() + static_cast<std::uint64_t>(count);
  for (;;) {
    signals.reply.Reset();
    if (block.ReplyArrived.exchange(0, std::memory_order_acq_rel) == 1) return 0;
    const std::uint32_t left = Remaining(deadline);
    if (left == 0) return 1;
    signals.reply.Wait(left);
  }
}

std::int32_t CheckOnline(const SharedPort& port) {
  return (port.block().ModemStatus.load(std::memory_order_acquire) & platform::kModemCts) ? opos::kSuccess
                                                                                          : opos::kFailure;
}

std::int32_t CheckOnlineNow(SharedPort& port) {
  const std::uint64_t deadline = platform::MonotonicMs() + kFreshLinesMs;
  while (CheckOnline(port) != opos::kSuccess) {
    if (Remaining(deadline) == 0 || !PortServed(port.block())) return opos::kFailure;
    port.signals().poll.Set();  // a step reads the lines
    platform::SleepMs(2);       // give the step its moment
  }
  return opos::kSuccess;
}

std::int32_t SetLineSpacing(SharedPort& port, std::uint8_t dots) { return SendCommand(port, cmd::LineSpacing(dots)); }
std::int32_t SelectCodeTable(SharedPort& port, std::uint8_t table) { return SendCommand(port, cmd::CodeTable(table)); }
std::int32_t SetPrintMode(SharedPort& port, std::uint8_t mode) { return SendCommand(port, cmd::PrintMode(mode)); }

std::int32_t EnableStatusBack(SharedPort& port) {
  SendToPort(port, cmd::kSelectPrinter);
  SendToPort(port, cmd::kStatusBackOn);
  return opos::kSuccess;
}

std::int32_t IdentityWait(std::int32_t claimTimeout) { return claimTimeout > 0 ? claimTimeout : kIdentityWaitMs; }

std::int32_t RequestIdentity(SharedPort& port, std::int32_t waitMs) {
  if (SendToPort(port, cmd::kRequestIdentity) != opos::kSuccess) return opos::kFailure;
  // The printer reads the request after the bytes still on their way to it: the wait
  // for its answer begins once the line has sent them.
  const std::int32_t drain = static_cast<std::int32_t>(LineDrainMs(port.block(), kIdentityWaitMs));
  if (WaitForReply(port, platform::AnswerWaitMs(waitMs) + drain) != 0) return opos::kNoHardware;
  // Any answer shows the printer is there. The first is often the status block that
  // FS a 15 asked for, with the identity right behind it: give the identity a moment, so
  // that what depends on it (the bar code commands) knows it when the claim returns.
  const SharedPortBlock& block = port.block();
  const std::uint64_t deadline = platform::MonotonicMs() + kIdentityAfterOtherReplyMs;
  while (block.PrinterIdentity.load(std::memory_order_acquire) == kIdentityNone) {
    const std::uint32_t left = Remaining(deadline);
    if (left == 0 || WaitForReply(port, static_cast<std::int32_t>(left)) != 0) break;
  }
  return opos::kSuccess;
}

}  // namespace kd
