#include "port/port_claim.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "base/opos.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "port/fill_hand_off.h"
#include "port/open_port.h"
#include "port/port_io.h"
#include "port/port_news.h"
#include "port/shared_port.h"
#include "port/shared_port_block.h"

namespace kd {

namespace {

// A drawer's poll thread gets this long to settle before the drawer becomes the owner.
constexpr std::uint32_t kDrawerSettleMs = 200;
constexpr std::array<PortDevice, 3> kDevices{PortDevice::Printer, PortDevice::Drawer1, PortDevice::Drawer2};

bool IsDrawer(PortDevice device) { return device != PortDevice::Printer; }

using ClientList = ClaimClientList;

const void* IdentityOf(const PortClient& client) { return client.keepAlive ? client.keepAlive->Identity() : nullptr; }

std::uint64_t ObjectTag(const void* object) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
}

// A process with an object of the port open listens to the port's news: one that does not
// holds no claim of it, whatever a record says.
bool Listens(const SharedPortBlock& block, std::uint32_t process) {
  return std::any_of(block.NewsListeners.begin(), block.NewsListeners.end(),
                     [process](const auto& slot) { return slot.load() == process; });
}

bool SlotLive(const SharedPortBlock& block, const ClaimSlot& slot) {
  const std::uint32_t process = slot.process.load();
  if (process == 0) return false;
  if (process == platform::CurrentProcessId()) return true;
  return Listens(block, process) && platform::ProcessAlive(process);
}

bool SlotOf(const ClaimSlot& slot, PortDevice device) {
  return slot.device.load() == static_cast<std::int32_t>(device);
}

bool SlotHeldBy(const ClaimSlot& slot, PortDevice device, const void* object) {
  return SlotOf(slot, device) && slot.process.load() == platform::CurrentProcessId() &&
         slot.object.load() == ObjectTag(object);
}

// DeviceClaimed and ClaimProcess of a device, from the live claims recorded.
void Summarise(SharedPortBlock& block, PortDevice device) {
  const std::size_t index = ClaimIndex(device);
  std::uint32_t holder = 0;
  for (const ClaimSlot& slot : block.Claims) {
    if (SlotOf(slot, device) && SlotLive(block, slot)) {
      holder = slot.process.load();
      break;
    }
  }
  block.ClaimProcess[index].store(holder);
  block.DeviceClaimed[index].store(holder != 0 ? 1 : 0);
}

bool FlagAlive(const SharedPortBlock& block, PortDevice device) {
  for (const ClaimSlot& slot : block.Claims) {
    if (SlotOf(slot, device) && SlotLive(block, slot)) return true;
  }
  return false;
}

bool AnyClaim(const SharedPortBlock& block) {
  for (const PortDevice device : kDevices) {
    if (FlagAlive(block, device)) return true;
  }
  return false;
}

bool SameClaim(const OwnClaim& a, const OwnClaim& b) { return a.device == b.device && a.object == b.object; }

bool OwnedHere(SharedPort& port, const OwnClaim& claim) {
  return std::any_of(port.ownClaims().begin(), port.ownClaims().end(),
                     [&](const OwnClaim& own) { return SameClaim(own, claim); });
}

OwnClaim ClaimOf(const ClaimSlot& slot) { return {slot.device.load(), slot.object.load()}; }

// Frees the records of claims whose process has ended, and records of this process that
// none of its objects holds (written into the block by something else).
void ForgetEndedClaims(SharedPort& port) {
  SharedPortBlock& block = port.block();
  const std::uint32_t me = platform::CurrentProcessId();
  for (ClaimSlot& slot : block.Claims) {
    const std::uint32_t process = slot.process.load();
    if (process != 0 && (!SlotLive(block, slot) || (process == me && !OwnedHere(port, ClaimOf(slot))))) {
      slot.object.store(0);
      slot.device.store(0);
      slot.process.store(0);
    }
  }
  for (const PortDevice device : kDevices) Summarise(block, device);
}

// Ends the block's session: no thread serves the port any more and nothing stays queued.
void EndSession(SharedPortBlock& block) {
  block.PollSession.fetch_add(1);
  block.PollRunning.store(0);
  FillHandOff::Reset(block);
  block.PortHandle.store(0);
  block.OwnerProcess.store(0);
  block.OwnerThread.store(0);
  block.ServedDevice.store(0);
  block.Owner.store(kOwnerNone, std::memory_order_release);
}

// Forgets the session of a poll thread that has ended or whose process has. A thread of
// this process that still runs (the block said otherwise of it) ends at its next step,
// woken now, and closes the port before it is opened again.
void ForgetEndedSession(SharedPort& port) {
  EndSession(port.block());
  port.poll().EndHere();
}

bool ServedHere(const SharedPortBlock& block) { return block.OwnerProcess.load() == platform::CurrentProcessId(); }

// Frees the claim records this process holds and ends the session it serves, without
// locks (the process's other threads may be gone).
void GiveUpProcessPort(SharedPortBlock& block) {
  const std::uint32_t me = platform::CurrentProcessId();
  for (ClaimSlot& slot : block.Claims) {
    if (slot.process.load() != me) continue;
    slot.object.store(0);
    slot.device.store(0);
    slot.process.store(0);
  }
  for (const PortDevice device : kDevices) Summarise(block, device);
  if (block.OwnerProcess.load() != me) return;
  block.StopPoll.store(1);
  EndSession(block);
}

// A process that ends normally with claims held on a port: its claims go (so that no
// send opens the port again for them), its poll thread ends, then the workers of its
// objects, and the objects are let go, all before the statics that those threads use
// are destroyed.
void EndPortUse(SharedPort& port) {
  SharedPortBlock& block = port.block();
  const ClaimClientTable clients = port.claimClients();
  GiveUpProcessPort(block);
  port.poll().StopForExit();
  GiveUpProcessPort(block);  // a session the thread's last step may have left behind
  for (const ClientList& list : clients) {
    for (const auto& client : list) {
      if (client && client->stopWork) client->stopWork();
    }
  }
  for (ClientList& list : port.claimClients()) list.clear();
  port.ownClaims().clear();
}

void EndProcessUse() { SharedPort::ForEach(EndPortUse); }

// Registered at the first claim, so that it runs before the statics that the exit work
// uses are destroyed (the ports themselves are never destroyed).
void WatchProcessExit() {
  static const bool registered = (platform::AtNormalExit(&EndProcessUse), true);
  (void)registered;
}

}  // namespace

namespace {

// The first client of this process whose object still holds its claim, other than
// the leaving object's.
std::shared_ptr<const PortClient> ClaimantHere(SharedPort& port, const void* leaving) {
  const SharedPortBlock& block = port.block();
  for (const PortDevice device : kDevices) {
    for (const auto& client : port.claimClients()[ClaimIndex(device)]) {
      const void* object = IdentityOf(*client);
      if (object == leaving) continue;
      for (const ClaimSlot& slot : block.Claims) {
        if (SlotHeldBy(slot, device, object)) return client;
      }
    }
  }
  return nullptr;
}

}  // namespace

namespace {

// This process's claims, as its objects hold them, recorded in a fresh block.
void RecordOwnClaims(SharedPort& port) {
  SharedPortBlock& block = port.block();
  auto slot = block.Claims.begin();
  for (const OwnClaim& own : port.ownClaims()) {
    if (slot == block.Claims.end()) break;
    slot->object.store(own.object);
    slot->device.store(own.device);
    slot->process.store(platform::CurrentProcessId());
    ++slot;
  }
  for (const PortDevice device : kDevices) Summarise(block, device);
}

}  // namespace

namespace {

// A named lock only tried for (no wait), released by the destructor when it was had.
class TriedLock {
 public:
  explicit TriedLock(const platform::NamedMutex& lock)
      : lock_(lock), held_(lock.LockFor(0) != platform::LockResult::TimedOut) {}
  TriedLock(const TriedLock&) = delete;
  TriedLock& operator=(const TriedLock&) = delete;
  ~TriedLock() {
    if (held_) lock_.Unlock();
  }
  bool held() const { return held_; }

 private:
  const platform::NamedMutex& lock_;
  bool held_;
};

// A block that started afresh (mended by another process) holds none of this process's
// claims: each that an object's client stands for is recorded again, unless another object has claimed the device since
// (then this one's claim is lost, with a trace line). Looked at once for each start of
// the block that this process sees.
void RecallOwnClaims(SharedPort& port) {
  SharedPortBlock& block = port.block();
  const std::uint32_t epoch = block.NewsEpoch.load(std::memory_order_acquire);
  if (port.seenEpoch().load(std::memory_order_acquire) == epoch) return;
  const std::uint32_t seen = port.seenEpoch().exchange(epoch, std::memory_order_acq_rel);
  if (seen == epoch) return;
  // Only tried: a holder of the claim lock (this thread's caller, or another process's
  // claim) makes it wait for the next look instead.
  const TriedLock claimLock(port.signals().claimLock);
  if (!claimLock.held()) {
    port.seenEpoch().store(seen, std::memory_order_release);
    return;
  }
  port.news().Relisten();  // a claim counts only for a process that listens
  const std::uint32_t me = platform::CurrentProcessId();
  for (const OwnClaim& own : port.ownClaims()) {
    const auto device = static_cast<PortDevice>(own.device);
    const ClientList& clients = port.claimClients()[ClaimIndex(device)];
    const bool served = std::any_of(clients.begin(), clients.end(),
                                    [&](const auto& client) { return ObjectTag(IdentityOf(*client)) == own.object; });
    if (!served) continue;  // a claim that no object's client stands for is not made again
    bool recorded = false, taken = false;
    for (const ClaimSlot& slot : block.Claims) {
      const bool same = slot.process.load() == me && SameClaim(ClaimOf(slot), own);
      recorded = recorded || same;
      taken = taken || (!same && SlotOf(slot, device) && SlotLive(block, slot));
    }
    if (recorded) continue;
    if (taken) {
      TraceLog(trace::kClaimLostWithBlock, port.key().c_str(), static_cast<unsigned>(own.device));
      continue;
    }
    for (ClaimSlot& slot : block.Claims) {
      if (slot.process.load() != 0) continue;
      slot.object.store(own.object);
      slot.device.store(own.device);
      slot.process.store(me);
      break;
    }
  }
  for (const PortDevice device : kDevices) Summarise(block, device);
}

bool RebuildIfDamaged(SharedPort& port) {
  SharedPortBlock& block = port.block();
  std::optional<BlockFault> fault = CheckSharedBlock(block);
  if (!fault) return false;
  // Both locks, each recursive for this thread, so that no claim and no transfer of any
  // process is half way through the block while it starts afresh. They are only tried
  // for: the caller holds one of them, and a thread that holds the other may be waiting
  // for this one; whoever holds them mends the block when it next takes it.
  const TriedLock claimLock(port.signals().claimLock);
  const TriedLock transferLock(port.signals().transferLock);
  if (!claimLock.held() || !transferLock.held()) return false;
  fault = CheckSharedBlock(block);  // another process may have mended it meanwhile
  if (fault) {
    TraceLog(trace::kSharedBlockDamaged, port.key().c_str(), fault->field, static_cast<unsigned>(fault->value));
    // A thread of this process that serves the port ends now and closes it.
    port.poll().EndHere();
    RebuildSharedBlock(block);
    RecordOwnClaims(port);
    port.signals().poll.Set();  // a thread of another process hears that its session is over
    // The port is served again at once for a claim of this process: the lines and the
    // printer's answers are known again before the next call looks at them.
    if (const std::shared_ptr<const PortClient> client = ClaimantHere(port, nullptr)) {
      PortClaim again(port, kSendBusyWaitMs);
      if (again.held()) again.OpenAndServe(*client);
    }
  }
  return fault.has_value();
}

}  // namespace

bool MendDamagedBlock(SharedPort& port) {
  if (port.poll().OnPollThread()) return false;
  const bool rebuilt = RebuildIfDamaged(port);
  RecallOwnClaims(port);
  return rebuilt;
}

PortClaim::PortClaim(SharedPort& port, std::uint32_t waitMs) : port_(port), lock_(port, waitMs) {
  if (!lock_.held()) return;
  MendDamagedBlock(port_);
  SharedPortBlock& block = port_.block();
  if (block.Owner.load() != kOwnerNone && !PortServed(block)) ForgetEndedSession(port_);
  ForgetEndedClaims(port_);
}

bool PortClaim::PortHeld() const { return PortServed(port_.block()); }

bool PortClaim::Claimed(PortDevice device) const { return FlagAlive(port_.block(), device); }

bool PortClaim::ClaimedByOther(PortDevice device, const void* object) const {
  const SharedPortBlock& block = port_.block();
  for (const ClaimSlot& slot : block.Claims) {
    if (SlotOf(slot, device) && SlotLive(block, slot) && !SlotHeldBy(slot, device, object)) return true;
  }
  return false;
}

std::int32_t PortClaim::OpenAndServe(const PortClient& client) {
  if (!port_.usable()) {
    TraceLog(trace::kSharedBlockMismatch);
    return opos::kFailure;
  }
  WatchProcessExit();
  const bool drawer = IsDrawer(client.device);
  std::unique_ptr<platform::SerialPort> port;
  // A drawer's opening drops stale input; output written before (by a process that has
  // ended, say) is still on its way to the printer and stays.
  const bool purge = drawer;
  SharedPortBlock& block = port_.block();
  if (OpenPort(block, client.portName, client.lineSettings, purge, port) != platform::kErrorSuccess) {
    TraceLog(trace::kOpenPortError);
    return opos::kFailure;
  }
  // The modem lines as they are now, so that the claim can tell at once whether the
  // printer is there.
  std::uint32_t modem = 0;
  if (port->ModemStatus(modem) != platform::kErrorSuccess) modem = 0;
  block.ModemStatus.store(modem, std::memory_order_release);
  const std::uint32_t session = block.PollSession.fetch_add(1) + 1;
  block.StopPoll.store(0);
  FillHandOff::Reset(block);
  block.PrinterRxCount.store(0);
  block.DrawerRxCount.store(0);
  block.ReplyArrived.store(0);
  block.PollInterval.store(kPollIntervalStart);
  block.ServedDevice.store(static_cast<std::int32_t>(client.device));
  block.OwnerThread.store(0);
  block.OwnerProcess.store(platform::CurrentProcessId());
  block.PollRunning.store(1, std::memory_order_release);
  if (!port_.poll().Start(std::move(port), session, std::make_shared<const PortClient>(client))) {
    block.PollRunning.store(0);
    block.OwnerProcess.store(0);
    block.PortHandle.store(0);
    return opos::kFailure;
  }
  if (drawer) platform::SleepMs(kDrawerSettleMs);
  block.Owner.store(static_cast<std::int32_t>(client.device), std::memory_order_release);
  return opos::kSuccess;
}

std::int32_t PortClaim::TakeOverIdlePort(const PortClient& client) {
  SharedPortBlock& block = port_.block();
  const auto served = static_cast<PortDevice>(block.ServedDevice.load());
  if (block.ServedDevice.load() != 0 && Claimed(served)) return opos::kSuccess;  // served for a claim: shared
  if (ServedHere(block)) {
    port_.poll().Serve(std::make_shared<const PortClient>(client));
    block.ServedDevice.store(static_cast<std::int32_t>(client.device));
    return opos::kSuccess;
  }
  ShutdownPort(port_);
  return OpenAndServe(client);
}

bool PortClaim::Register(const PortClient& client) {
  const void* object = IdentityOf(client);
  if (!Register(client.device, object)) return false;
  ClientList& list = port_.claimClients()[ClaimIndex(client.device)];
  std::erase_if(list, [object](const auto& kept) { return IdentityOf(*kept) == object; });
  list.push_back(std::make_shared<const PortClient>(client));
  return true;
}

bool PortClaim::Register(PortDevice device, const void* object) {
  WatchProcessExit();
  SharedPortBlock& block = port_.block();
  const OwnClaim own{static_cast<std::int32_t>(device), ObjectTag(object)};
  if (!OwnedHere(port_, own)) port_.ownClaims().push_back(own);
  for (const ClaimSlot& slot : block.Claims) {
    if (SlotHeldBy(slot, device, object)) return true;
  }
  for (ClaimSlot& slot : block.Claims) {
    if (slot.process.load() != 0) continue;
    slot.object.store(own.object);
    slot.device.store(own.device);
    slot.process.store(platform::CurrentProcessId());
    Summarise(block, device);
    return true;
  }
  std::erase_if(port_.ownClaims(), [&](const OwnClaim& kept) { return SameClaim(kept, own); });
  TraceLog(trace::kClaimRecordsFull, port_.key().c_str(), static_cast<unsigned>(kClaimSlots));
  return false;
}

void PortClaim::HandOverFrom(const void* leaving) {
  if (const std::shared_ptr<const PortClient> next = ClaimantHere(port_, leaving)) {
    port_.poll().Serve(next);
    port_.block().ServedDevice.store(static_cast<std::int32_t>(next->device));
  }
}

void PortClaim::Release(PortDevice device, const void* object) {
  SharedPortBlock& block = port_.block();
  for (ClaimSlot& slot : block.Claims) {
    if (!SlotHeldBy(slot, device, object)) continue;
    slot.object.store(0);
    slot.device.store(0);
    slot.process.store(0);
  }
  const OwnClaim released{static_cast<std::int32_t>(device), ObjectTag(object)};
  std::erase_if(port_.ownClaims(), [&](const OwnClaim& own) { return SameClaim(own, released); });
  Summarise(block, device);
  ClientList& list = port_.claimClients()[ClaimIndex(device)];
  std::erase_if(list, [object](const auto& kept) { return IdentityOf(*kept) == object; });
  if (!PortHeld()) return;
  if (!AnyClaim(block)) {
    ShutdownPort(port_);
    return;
  }
  // The thread serves this object's parser: it goes to another claim of this process.
  const std::shared_ptr<const PortClient> served = ServedHere(block) ? port_.poll().Client() : nullptr;
  if (served && served->device == device && IdentityOf(*served) == object) HandOverFrom(object);
}

void PortClaim::Leave(const void* owner) {
  SharedPortBlock& block = port_.block();
  if (!PortHeld() || !ServedHere(block)) return;
  const std::shared_ptr<const PortClient> served = port_.poll().Client();
  if (!served || !served->keepAlive || served->keepAlive->Identity() != owner) return;
  if (!AnyClaim(block)) {
    ShutdownPort(port_);
    return;
  }
  HandOverFrom(owner);
}

bool ServeOwnClaim(SharedPort& shared) {
  PortClaim port(shared, kSendBusyWaitMs);
  if (!port.held()) return false;
  if (port.PortHeld()) return true;
  const std::shared_ptr<const PortClient> client = ClaimantHere(shared, nullptr);
  return client && port.OpenAndServe(*client) == opos::kSuccess;
}

bool HoldsClaim(SharedPort& port, PortDevice device, const void* object) {
  RecallOwnClaims(port);
  for (const ClaimSlot& slot : port.block().Claims) {
    if (SlotHeldBy(slot, device, object)) return true;
  }
  return false;
}

std::unique_ptr<PortClaim> ClaimWhenFree(SharedPort& port, PortDevice device, const void* object, std::int32_t timeout,
                                         ClaimWait& why) {
  const bool forever = timeout < 0;
  const std::uint64_t deadline = platform::MonotonicMs() + static_cast<std::uint64_t>(forever ? 0 : timeout);
  for (;;) {
    // The lock of a holder that is stopped is waited for as long as the time-out that is
    // left, and at least kClaimLockWaitMs.
    const std::uint64_t before = platform::MonotonicMs();
    const std::uint64_t rest = forever || before >= deadline ? 0 : deadline - before;
    auto claim =
        std::make_unique<PortClaim>(port, static_cast<std::uint32_t>(std::max<std::uint64_t>(kClaimLockWaitMs, rest)));
    const bool held = claim->held();
    if (held && !claim->ClaimedByOther(device, object)) {
      why = ClaimWait::Free;
      return claim;
    }
    claim.reset();
    why = held ? ClaimWait::Claimed : ClaimWait::LockNotHad;
    const std::uint64_t now = platform::MonotonicMs();
    if (!forever && now >= deadline) return nullptr;
    const std::uint64_t left = forever ? kClaimLookAgainMs : std::min<std::uint64_t>(kClaimLookAgainMs, deadline - now);
    platform::SleepMs(static_cast<std::uint32_t>(left));
  }
}

void PortProcessDetach() {
  NewsProcessDetach();
  SharedPort::ForEach([](SharedPort& port) { GiveUpProcessPort(port.block()); });
}

}  // namespace kd
