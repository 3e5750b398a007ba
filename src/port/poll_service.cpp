#include "port/poll_service.h"

#include "module/trace_log.h"
#include "port/port_io.h"

namespace kd {

void PollLoop(SharedPortBlock& block, platform::SerialPort& port, PollVariant variant, const ReplyParser& parse) {
  MarkPollThread();
  platform::SysError creation = platform::kErrorSuccess;
  const platform::NamedEvent timer = platform::NamedEvent::Create(kPollEventName, creation);
  auto& rxCount = variant == PollVariant::Printer ? block.PrinterRxCount : block.DrawerRxCount;
  const auto& rxBuffer = variant == PollVariant::Printer ? block.PrinterRxBuffer : block.DrawerRxBuffer;
  std::uint32_t modemSeen = block.ModemStatus.load(std::memory_order_acquire);
  for (;;) {
    const std::int32_t interval = block.PollInterval.load();
    if (timer.valid()) {
      timer.Wait(static_cast<std::uint32_t>(interval));
    } else {
      platform::SleepMs(static_cast<std::uint32_t>(interval));
    }
    std::int32_t current = block.PollInterval.load();
    if (current <= kPollIntervalGrowthLimit) block.PollInterval.compare_exchange_strong(current, current + 1);
    if (block.StopPoll.load(std::memory_order_acquire) == 1) break;
    const std::int32_t owner = block.Owner.load(std::memory_order_acquire);
    const bool serves = variant == PollVariant::Printer ? owner == kOwnerPrinter
                                                        : (owner == kOwnerDrawer1 || owner == kOwnerDrawer2);
    if (serves) TransferOnce(block, port);
    const std::uint32_t modem = block.ModemStatus.load(std::memory_order_acquire);
    if (const std::uint32_t count = rxCount.load(std::memory_order_acquire); count != 0) {
      parse(rxBuffer.data(), count);
      rxCount.store(0, std::memory_order_release);
    } else if (modem != modemSeen) {
      parse(rxBuffer.data(), 0);  // only the modem lines changed
    }
    modemSeen = modem;
  }
}

PollService& PollService::Instance() {
  static PollService service;
  return service;
}

PollService::~PollService() {
  // At process exit a thread that nobody stopped is left to the system.
  if (thread_) thread_->Detach();
}

bool PollService::Start(std::unique_ptr<platform::SerialPort> port, PollVariant variant, Ref<CCmdTarget> keepAlive,
                        ReplyParser parse) {
  std::lock_guard<std::mutex> guard(lock_);
  if (thread_) {
    thread_->Join();  // a thread of an earlier port of this process, already told to stop
    thread_.reset();
  }
  std::shared_ptr<platform::SerialPort> shared(std::move(port));
  thread_ = platform::Thread::CreateSuspended(
      [shared, variant, keepAlive = std::move(keepAlive), parse = std::move(parse)]() mutable {
        PollLoop(SharedBlock(), *shared, variant, parse);
        shared.reset();     // closes the port
        keepAlive = Ref<CCmdTarget>();
      },
      true);
  if (!thread_) return false;
  thread_->Resume();
  return true;
}

void PollService::Finish() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!thread_) return;
  thread_->Join();
  thread_.reset();
}

namespace {

const platform::NamedMutex& PortMutex() {
  static const platform::NamedMutex mutex = [] {
    platform::SysError error = platform::kErrorSuccess;
    return platform::NamedMutex::Create(kPortLockName, error);
  }();
  return mutex;
}

}  // namespace

PortLock::PortLock() { PortMutex().Lock(); }
PortLock::~PortLock() { PortMutex().Unlock(); }

void ShutdownPort() {
  SharedPortBlock& block = SharedBlock();
  block.StopPoll.store(1, std::memory_order_release);
  Delay(kStopWaitMs);
  PollService::Instance().Finish();  // in the opening process: the port is closed now
  block.PortHandle.store(0);
  block.Owner.store(kOwnerNone, std::memory_order_release);
}

}  // namespace kd
