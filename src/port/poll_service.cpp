#include "port/poll_service.h"

#include <algorithm>
#include <optional>

#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "port/fill_hand_off.h"
#include "port/port_io.h"
#include "port/shared_port.h"

namespace kd {

namespace {

// The steps of a thread that completes a cut command: on a line that takes bytes, and on
// a stalled one.
constexpr std::uint32_t kOwedStepMs = 10;
constexpr std::uint32_t kStalledStepMs = 500;

// The step's batch for the served device, or the news of a modem change; the count of
// the receive copy goes back to 0 once the parser has had it.
void ParseStep(SharedPortBlock& block, const PortClient& client, std::uint32_t& modemSeen) {
  const bool printer = client.device == PortDevice::Printer;
  auto& rxCount = printer ? block.PrinterRxCount : block.DrawerRxCount;
  const auto& rxBuffer = printer ? block.PrinterRxBuffer : block.DrawerRxBuffer;
  const std::uint32_t modem = block.ModemStatus.load(std::memory_order_acquire);
  if (const std::uint32_t count = rxCount.load(std::memory_order_acquire); count != 0) {
    // The count is shared memory: never read as more than the copy holds.
    if (client.parse) client.parse(rxBuffer.data(), std::min<std::uint32_t>(count, kPortBufferBytes));
    rxCount.store(0, std::memory_order_release);
  } else if (modem != modemSeen && client.parse) {
    client.parse(rxBuffer.data(), 0);  // only the modem lines changed
  }
  modemSeen = modem;
}

bool SameOwner(const PortClient& a, const PortClient& b) {
  return a.keepAlive && b.keepAlive && a.keepAlive->Identity() == b.keepAlive->Identity();
}

// How long the thread may wait for activity: without end, unless the printer is inside a
// command (a transfer is in progress, or one was cut and is still owed its filler, written
// a step's worth at a time once the transfer is free): then the next step comes soon, or,
// while the line takes nothing, after a while.
std::uint32_t NextStepMs(const SharedPortBlock& block, PollThreadScope& scope) {
  if (FillerDue(block) == 0) return platform::kWaitForever;
  return scope.stalled() ? kStalledStepMs : kOwedStepMs;
}

bool Current(const SharedPortBlock& block, std::uint32_t session) {
  return block.PollSession.load(std::memory_order_acquire) == session;
}

}  // namespace

void PollService::Loop(std::shared_ptr<platform::SerialPort> port, std::uint32_t session) {
  SharedPortBlock& block = port_.block();
  const PortSignals& signals = port_.signals();
  if (Current(block, session)) block.OwnerThread.store(platform::CurrentThreadId(), std::memory_order_release);
  std::optional<PollThreadScope> scope(std::in_place, port_, *port);
  if (Current(block, session)) LendPort(port, scope->stalled(), session);
  std::uint32_t modemSeen = block.ModemStatus.load(std::memory_order_acquire);
  for (;;) {
    // Input, a change of the modem lines, a send or a stop wakes the thread, and the
    // next chunk of the filler of a cut command.
    port->WaitForActivity(signals.poll, NextStepMs(block, *scope));
    signals.poll.Reset();  // before looking: a send queued from here on sets it again
    if (endHere_.load(std::memory_order_acquire) || block.StopPoll.load(std::memory_order_acquire) == 1 ||
        !Current(block, session)) {
      break;
    }
    if (block.Owner.load(std::memory_order_acquire) == kOwnerNone) continue;  // a drawer's thread before its claim
    TransferOnce(port_, *port, [&] {
      if (const std::shared_ptr<const PortClient> client = Client()) ParseStep(block, *client, modemSeen);
    });
  }
  EndLoan(port);
  scope.reset();
  port.reset();  // the port is closed before anybody hears that the thread has ended
  if (!Current(block, session)) return;
  FillHandOff(block, signals).Refuse();  // a fill still queued is never written: its sender hears so at once
  block.PortHandle.store(0);
  block.PollRunning.store(0, std::memory_order_release);
  signals.pollStopped.Set();
}

PollService::~PollService() {
  // At process exit a thread that nobody stopped is left to the system, and so is the
  // object it serves.
  if (thread_) thread_->Detach();
  if (client_ && client_->keepAlive) client_->keepAlive->LeaveToSystem();
}

bool PollService::Start(std::unique_ptr<platform::SerialPort> port, std::uint32_t session,
                        std::shared_ptr<const PortClient> client) {
  // A thread of an earlier session of this process (its session is over: the block has
  // a new one) is woken and waited for without the lock, which it takes itself on its
  // way out: a scribbled session number ends a thread at any moment, and a claim may
  // come while it is ending.
  std::unique_ptr<platform::Thread> earlier;
  {
    std::lock_guard<std::mutex> guard(lock_);
    earlier = std::move(thread_);
  }
  if (earlier) {
    endHere_.store(true, std::memory_order_release);  // told here too: the block may say otherwise
    port_.signals().poll.Set();
    earlier->Join();
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (client && client->restart) client->restart();
  client_ = std::move(client);
  endHere_.store(false, std::memory_order_release);
  std::shared_ptr<platform::SerialPort> owned(std::move(port));
  thread_ =
      platform::Thread::CreateSuspended([this, owned, session]() mutable { Loop(std::move(owned), session); }, true);
  if (!thread_) {
    client_.reset();
    return false;
  }
  thread_->Resume();
  return true;
}

void PollService::Serve(std::shared_ptr<const PortClient> client) {
  std::shared_ptr<const PortClient> previous = Client();
  // The same object goes on with what its parser holds; another one starts afresh.
  const bool sameObject = previous && client && SameOwner(*previous, *client);
  if (client && client->restart && !sameObject) client->restart();
  std::lock_guard<std::mutex> guard(lock_);
  client_ = std::move(client);
}

std::shared_ptr<const PortClient> PollService::Client() const {
  std::lock_guard<std::mutex> guard(lock_);
  return client_;
}

bool PollService::OnPollThread() const {
  std::lock_guard<std::mutex> guard(lock_);
  return thread_ && thread_->IsCurrent();
}

std::optional<bool> PollService::WriteHere(std::uint32_t session, const PortWrite& write) {
  const std::lock_guard<std::mutex> writing(writing_);
  std::shared_ptr<platform::SerialPort> port;
  std::atomic<bool>* stalled = nullptr;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (!lent_ || lentSession_ != session) return std::nullopt;
    port = lent_;
    stalled = lentStalled_;
  }
  return write(*port, *stalled);
}

void PollService::LendPort(const std::shared_ptr<platform::SerialPort>& port, std::atomic<bool>& stalled,
                           std::uint32_t session) {
  const std::lock_guard<std::mutex> guard(lock_);
  lent_ = port;
  lentStalled_ = &stalled;
  lentSession_ = session;
}

void PollService::EndLoan(const std::shared_ptr<platform::SerialPort>& port) {
  const std::lock_guard<std::mutex> writing(writing_);  // a write in progress ends first
  const std::lock_guard<std::mutex> guard(lock_);
  if (lent_ != port) return;  // a newer session's thread has lent its own
  lent_.reset();
  lentStalled_ = nullptr;
}

void PollService::Finish(bool ended) {
  std::unique_ptr<platform::Thread> thread;
  std::shared_ptr<const PortClient> client;
  {
    std::lock_guard<std::mutex> guard(lock_);
    thread = std::move(thread_);
    client = std::move(client_);
  }
  if (!thread) return;
  if (ended) {
    thread->Join();
  } else {
    thread->Detach();
  }
}

void PollService::EndHere() {
  endHere_.store(true, std::memory_order_release);
  port_.signals().poll.Set();
  Finish(true);
}

void PollService::StopForExit() {
  SharedPortBlock& block = port_.block();
  std::unique_ptr<platform::Thread> thread;
  {
    std::lock_guard<std::mutex> guard(lock_);
    thread = std::move(thread_);
  }
  if (thread) {
    if (block.OwnerProcess.load(std::memory_order_acquire) == platform::CurrentProcessId()) {
      block.StopPoll.store(1, std::memory_order_release);
    }
    port_.signals().poll.Set();
    thread->Join();  // its own session's thread ends at its next step, an older one already has
  }
  std::shared_ptr<const PortClient> client;
  {
    std::lock_guard<std::mutex> guard(lock_);
    client = std::move(client_);
  }
}

PortLock::PortLock(SharedPort& port, std::uint32_t waitMs)
    : port_(port), held_(port_.signals().claimLock.LockFor(waitMs) != platform::LockResult::TimedOut) {
  if (!held_) TraceLog(trace::kClaimLockTimedOut, port_.key().c_str(), static_cast<unsigned>(waitMs));
}
PortLock::~PortLock() {
  if (held_) port_.signals().claimLock.Unlock();
}

void ShutdownPort(SharedPort& port) {
  SharedPortBlock& block = port.block();
  const PortSignals& signals = port.signals();
  const std::uint32_t process = block.OwnerProcess.load(std::memory_order_acquire);
  const bool here = process == platform::CurrentProcessId();
  signals.pollStopped.Reset();
  block.StopPoll.store(1, std::memory_order_release);
  signals.poll.Set();
  const std::uint64_t deadline = platform::MonotonicMs() + kStopWaitMs;
  bool ended = block.PollRunning.load(std::memory_order_acquire) == 0;
  while (!ended && (here || platform::ProcessAlive(process))) {
    const std::uint64_t now = platform::MonotonicMs();
    if (now >= deadline) break;
    signals.pollStopped.Wait(static_cast<std::uint32_t>(deadline - now));
    signals.pollStopped.Reset();
    ended = block.PollRunning.load(std::memory_order_acquire) == 0;
  }
  if (!ended && (here || platform::ProcessAlive(process))) {
    TraceLog(trace::kPollThreadNotStopped);
    block.PollSession.fetch_add(1, std::memory_order_acq_rel);  // it ends without touching anything
  }
  if (here) port.poll().Finish(ended);
  block.PollRunning.store(0, std::memory_order_release);
  block.PortHandle.store(0);
  block.OwnerProcess.store(0, std::memory_order_release);
  block.OwnerThread.store(0, std::memory_order_release);
  block.ServedDevice.store(0, std::memory_order_release);
  block.Owner.store(kOwnerNone, std::memory_order_release);
}

}  // namespace kd
