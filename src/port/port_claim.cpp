#include "port/port_claim.h"

#include <array>
#include <memory>

#include "base/opos.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "port/open_port.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"

namespace kd {

namespace {

// A drawer's poll thread gets this long to settle before the drawer becomes the owner.
constexpr std::uint32_t kDrawerSettleMs = 200;
constexpr std::array<PortDevice, 3> kDevices{PortDevice::Printer, PortDevice::Drawer1, PortDevice::Drawer2};

bool IsDrawer(PortDevice device) { return device != PortDevice::Printer; }

// The clients of this process's claims, by claim index (used under the claim lock). At
// process exit the objects of claims nobody ended are left to the system.
struct ClaimClientTable {
  std::array<std::shared_ptr<const PortClient>, 4> clients;
  ClaimClientTable() = default;
  ClaimClientTable(const ClaimClientTable&) = delete;
  ClaimClientTable& operator=(const ClaimClientTable&) = delete;
  ~ClaimClientTable() {
    for (const auto& client : clients) {
      if (client && client->keepAlive) client->keepAlive->LeaveToSystem();
    }
  }
};

std::array<std::shared_ptr<const PortClient>, 4>& ClaimClients() {
  static ClaimClientTable table;
  return table.clients;
}

bool FlagAlive(const SharedPortBlock& block, std::size_t index) {
  if (block.DeviceClaimed[index].load() != 1) return false;
  const std::uint32_t process = block.ClaimProcess[index].load();
  return process == platform::CurrentProcessId() || platform::ProcessAlive(process);
}

bool AnyClaim(const SharedPortBlock& block) {
  for (const PortDevice device : kDevices) {
    if (FlagAlive(block, ClaimIndex(device))) return true;
  }
  return false;
}

// Ends the block's session: no thread serves the port any more and nothing stays queued.
void EndSession(SharedPortBlock& block) {
  block.PollSession.fetch_add(1);
  block.PollRunning.store(0);
  ResetTransfer(block);
  block.PortHandle.store(0);
  block.OwnerProcess.store(0);
  block.OwnerThread.store(0);
  block.ServedDevice.store(0);
  block.Owner.store(kOwnerNone, std::memory_order_release);
}

// Forgets the session of a poll thread that has ended or whose process has.
void ForgetEndedSession(SharedPortBlock& block) {
  if (block.OwnerProcess.load() == platform::CurrentProcessId()) PollService::Instance().Finish(true);
  EndSession(block);
}

bool ServedHere(const SharedPortBlock& block) { return block.OwnerProcess.load() == platform::CurrentProcessId(); }

// Clears the claim flags this process holds and ends the session it serves, without
// locks (the process's other threads may be gone).
void GiveUpProcessPort(SharedPortBlock& block) {
  const std::uint32_t me = platform::CurrentProcessId();
  for (std::size_t index = 0; index < block.ClaimProcess.size(); ++index) {
    if (block.ClaimProcess[index].load() == me) {
      block.DeviceClaimed[index].store(0);
      block.ClaimProcess[index].store(0);
    }
  }
  if (block.OwnerProcess.load() != me) return;
  block.StopPoll.store(1);
  EndSession(block);
}

// A process that ends normally with claims held: its claims go (so that no send opens
// the port again for them), its poll thread ends, then the workers of its objects, and
// the objects are let go, all before the statics that those threads use are destroyed.
void EndProcessUse() {
  SharedPortBlock& block = SharedBlock();
  std::array<std::shared_ptr<const PortClient>, 4> clients = ClaimClients();
  GiveUpProcessPort(block);
  PollService::Instance().StopForExit();
  GiveUpProcessPort(block);  // a session the thread's last step may have left behind
  for (const auto& client : clients) {
    if (client && client->stopWork) client->stopWork();
  }
  for (auto& client : ClaimClients()) client.reset();
}

// Registered once the statics that the exit work uses exist, so that it runs before
// they are destroyed.
void WatchProcessExit() {
  Signals();
  PollService::Instance();
  ClaimClients();
  static const bool registered = (platform::AtNormalExit(&EndProcessUse), true);
  (void)registered;
}

}  // namespace

PortClaim::PortClaim() {
  SharedPortBlock& block = SharedBlock();
  if (block.Owner.load() != kOwnerNone && !PortServed(block)) ForgetEndedSession(block);
  for (const PortDevice device : kDevices) {
    const std::size_t index = ClaimIndex(device);
    if (block.DeviceClaimed[index].load() == 1 && !FlagAlive(block, index)) Forget(device);
  }
}

bool PortClaim::PortHeld() const { return PortServed(SharedBlock()); }

bool PortClaim::Claimed(PortDevice device) const { return FlagAlive(SharedBlock(), ClaimIndex(device)); }

std::int32_t PortClaim::OpenAndServe(const PortClient& client) {
  if (!SharedBlockUsable()) {
    TraceLog(trace::kSharedBlockMismatch);
    return opos::kFailure;
  }
  WatchProcessExit();
  const bool drawer = IsDrawer(client.device);
  std::unique_ptr<platform::SerialPort> port;
  // The purge of a drawer's opening spares output that a cut command still owns.
  const bool purge = drawer && SharedBlock().CommandOwed.load() == 0;
  if (OpenPort(client.portName, client.lineSettings, purge, port) != platform::kErrorSuccess) {
    TraceLog(trace::kOpenPortError);
    return opos::kFailure;
  }
  SharedPortBlock& block = SharedBlock();
  const std::uint32_t session = block.PollSession.fetch_add(1) + 1;
  block.StopPoll.store(0);
  ResetTransfer(block);
  block.PrinterRxCount.store(0);
  block.DrawerRxCount.store(0);
  block.ReplyArrived.store(0);
  block.PollInterval.store(kPollIntervalStart);
  block.ServedDevice.store(static_cast<std::int32_t>(client.device));
  block.OwnerThread.store(0);
  block.OwnerProcess.store(platform::CurrentProcessId());
  block.PollRunning.store(1, std::memory_order_release);
  if (!PollService::Instance().Start(std::move(port), session, std::make_shared<const PortClient>(client))) {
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
  SharedPortBlock& block = SharedBlock();
  const auto served = static_cast<PortDevice>(block.ServedDevice.load());
  if (block.ServedDevice.load() != 0 && Claimed(served)) return opos::kSuccess;  // served for a claim: shared
  if (ServedHere(block)) {
    PollService::Instance().Serve(std::make_shared<const PortClient>(client));
    block.ServedDevice.store(static_cast<std::int32_t>(client.device));
    return opos::kSuccess;
  }
  ShutdownPort();
  return OpenAndServe(client);
}

void PortClaim::Register(const PortClient& client) {
  Register(client.device);
  ClaimClients()[ClaimIndex(client.device)] = std::make_shared<const PortClient>(client);
}

void PortClaim::Register(PortDevice device) {
  WatchProcessExit();
  SharedPortBlock& block = SharedBlock();
  const std::size_t index = ClaimIndex(device);
  // A printer claimed by two processes keeps the first one's record.
  if (!FlagAlive(block, index)) block.ClaimProcess[index].store(platform::CurrentProcessId());
  block.DeviceClaimed[index].store(1);
}

void PortClaim::Forget(PortDevice device) {
  SharedPortBlock& block = SharedBlock();
  block.DeviceClaimed[ClaimIndex(device)].store(0);
  block.ClaimProcess[ClaimIndex(device)].store(0);
  ClaimClients()[ClaimIndex(device)].reset();
}

void PortClaim::HandOverFrom(PortDevice device) {
  SharedPortBlock& block = SharedBlock();
  for (const PortDevice other : kDevices) {
    const std::size_t index = ClaimIndex(other);
    if (other == device || !ClaimClients()[index] || !FlagAlive(block, index)) continue;
    if (block.ClaimProcess[index].load() != platform::CurrentProcessId()) continue;
    PollService::Instance().Serve(ClaimClients()[index]);
    block.ServedDevice.store(static_cast<std::int32_t>(other));
    return;
  }
}

void PortClaim::Release(PortDevice device) {
  SharedPortBlock& block = SharedBlock();
  Forget(device);
  if (!PortHeld()) return;
  if (!AnyClaim(block)) {
    ShutdownPort();
    return;
  }
  if (ServedHere(block) && block.ServedDevice.load() == static_cast<std::int32_t>(device)) HandOverFrom(device);
}

void PortClaim::Leave(const void* owner) {
  SharedPortBlock& block = SharedBlock();
  if (!PortHeld() || !ServedHere(block)) return;
  const std::shared_ptr<const PortClient> served = PollService::Instance().Client();
  if (!served || !served->keepAlive || served->keepAlive->Identity() != owner) return;
  if (!AnyClaim(block)) {
    ShutdownPort();
    return;
  }
  HandOverFrom(served->device);
}

bool ServeOwnClaim() {
  PortClaim port;
  if (port.PortHeld()) return true;
  SharedPortBlock& block = SharedBlock();
  for (const PortDevice device : kDevices) {
    const std::size_t index = ClaimIndex(device);
    const std::shared_ptr<const PortClient> client = ClaimClients()[index];
    if (!client || !FlagAlive(block, index) || block.ClaimProcess[index].load() != platform::CurrentProcessId()) continue;
    return port.OpenAndServe(*client) == opos::kSuccess;
  }
  return false;
}

void PortProcessDetach() { GiveUpProcessPort(SharedBlock()); }

}  // namespace kd
