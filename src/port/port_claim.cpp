#include "port/port_claim.h"

#include "module/opos.h"
#include "module/trace_log.h"
#include "module/trace_messages.h"
#include "port/open_port.h"
#include "port/shared_port_block.h"

namespace kd {

namespace {

// A drawer's poll thread gets this long to settle before the drawer becomes the owner.
constexpr std::uint32_t kDrawerSettleMs = 200;

bool IsDrawer(PortDevice device) { return device != PortDevice::Printer; }

}  // namespace

bool PortClaim::PortHeld() const { return SharedBlock().Owner.load() != kOwnerNone; }

bool PortClaim::Claimed(PortDevice device) const { return SharedBlock().DeviceClaimed[ClaimIndex(device)].load() == 1; }

std::int32_t PortClaim::OpenAndServe(const PortClient& client) {
  const bool drawer = IsDrawer(client.device);
  std::unique_ptr<platform::SerialPort> port;
  if (OpenPort(client.portName, client.lineSettings, drawer, port) != platform::kErrorSuccess) {
    TraceLog(trace::kOpenPortError);
    return opos::kFailure;
  }
  SharedPortBlock& block = SharedBlock();
  if (drawer) block.StopPoll.store(0);
  const bool started = PollService::Instance().Start(std::move(port), drawer ? PollVariant::Drawer : PollVariant::Printer,
                                                     client.keepAlive, client.parse);
  if (!started) return opos::kFailure;
  if (drawer) platform::SleepMs(kDrawerSettleMs);
  block.Owner.store(static_cast<std::int32_t>(client.device));
  return opos::kSuccess;
}

void PortClaim::Register(PortDevice device) { SharedBlock().DeviceClaimed[ClaimIndex(device)].store(1); }

void PortClaim::Forget(PortDevice device) { SharedBlock().DeviceClaimed[ClaimIndex(device)].store(0); }

void PortClaim::Release(PortDevice device) {
  SharedPortBlock& block = SharedBlock();
  const std::int32_t owner = block.Owner.load();
  if (IsDrawer(device)) {
    Forget(device);
    if (owner == kOwnerDrawer1 || owner == kOwnerDrawer2) ShutdownPort();
    return;
  }
  if (owner == kOwnerPrinter && !Claimed(PortDevice::Drawer1) && !Claimed(PortDevice::Drawer2)) ShutdownPort();
  Forget(device);
}

void PortClaim::KeepPollRunning() { SharedBlock().StopPoll.store(0); }

}  // namespace kd
