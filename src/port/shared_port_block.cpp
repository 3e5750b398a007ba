#include "port/shared_port_block.h"

#include <atomic>
#include <new>

#include "platform/platform.h"
#include "port/fill_hand_off.h"

namespace kd {

namespace {

// The bounds of one field, or of every element of an array of fields: each value lies in
// [lowest, highest] and has no bit outside bits.
struct FieldBound {
  const char* name;
  std::size_t offset;  // of the first element in the block
  std::size_t width;   // 1, 4 or 8 bytes
  std::size_t count;   // elements
  std::size_t stride;  // bytes from one element to the next
  std::uint64_t lowest;
  std::uint64_t highest;
  std::uint64_t bits;
};

constexpr std::uint64_t kAnyBits = ~std::uint64_t{0};

constexpr FieldBound Field(const char* name, std::size_t offset, std::size_t width, std::uint64_t lowest,
                           std::uint64_t highest) {
  return {name, offset, width, 1, width, lowest, highest, kAnyBits};
}

constexpr FieldBound Each(const char* name, std::size_t offset, std::size_t width, std::size_t count,
                          std::size_t stride, std::uint64_t lowest, std::uint64_t highest,
                          std::uint64_t bits = kAnyBits) {
  return {name, offset, width, count, stride, lowest, highest, bits};
}

constexpr std::uint64_t kMostBaud = 16'000'000;
constexpr std::size_t kModesAt = offsetof(SharedPortBlock, PrinterModes);
constexpr std::size_t kUnusedModeWords = kModeEpochWord - kModeLineWord - 1;

// Every field whose value the module reads as a count, index, flag or state. The others
// (buffers' bytes, tickets, sequence numbers, handles, process and thread ids, the clock
// of the line, the news ring's packed items) take any value; what reads them copes with
// any. The line's scan and the filler owed are checked by each transfer before it
// writes (a scan that no real bytes leave starts afresh, with a trace line of its own):
// they say where the printer is, not who uses the block.
constexpr FieldBound kBounds[] = {
    Field("Owner", offsetof(SharedPortBlock, Owner), 4, kOwnerNone, kOwnerPrinter),
    Field("PrinterRxCount", offsetof(SharedPortBlock, PrinterRxCount), 4, 0, kPortBufferBytes),
    Field("DrawerRxCount", offsetof(SharedPortBlock, DrawerRxCount), 4, 0, kPortBufferBytes),
    Field("SendBusy", offsetof(SharedPortBlock, SendBusy), 1, 0, 1),
    Field("StopPoll", offsetof(SharedPortBlock, StopPoll), 1, 0, 1),
    Field("ReplyArrived", offsetof(SharedPortBlock, ReplyArrived), 1, 0, 1),
    Field("PollRunning", offsetof(SharedPortBlock, PollRunning), 1, 0, 1),
    Field("OutCount", offsetof(SharedPortBlock, OutCount), 4, 0, kPortBufferBytes),
    Field("PrinterIdentity", offsetof(SharedPortBlock, PrinterIdentity), 4, kIdentityNone, kIdentityKeldar),
    Field("ModemStatus", offsetof(SharedPortBlock, ModemStatus), 4, 0, 0xFF),
    Each("DeviceClaimed", offsetof(SharedPortBlock, DeviceClaimed), 1, 4, 1, 0, 1),
    Each("DrawerSensor", offsetof(SharedPortBlock, DrawerSensor), 1, 4, 1, 0, 1),
    Field("PollInterval", offsetof(SharedPortBlock, PollInterval), 4, 0, kPollIntervalGrowthLimit),
    Field("LineBaud", offsetof(SharedPortBlock, LineBaud), 4, 0, kMostBaud),
    Field("ServedDevice", offsetof(SharedPortBlock, ServedDevice), 4, kOwnerNone, kOwnerPrinter),
    Field("FillState", offsetof(SharedPortBlock, FillState), 4, kFillEmpty, kFillDone),
    Field("CodeTable", offsetof(SharedPortBlock, CodeTable), 4, 0, 0xFF),
    Each("Claims.device", offsetof(SharedPortBlock, Claims) + offsetof(ClaimSlot, device), 4, kClaimSlots,
         sizeof(ClaimSlot), kOwnerNone, kOwnerPrinter),
    Each("PrinterModes.setting", kModesAt, 4, kModeSettingWords, 4, 0, kModeWordKnown | 0xFFFFu,
         kModeWordKnown | 0xFFFFu),
    Field("PrinterModes.line", kModesAt + 4 * kModeLineWord, 4, 0, 1),
    Each("PrinterModes.unused", kModesAt + 4 * (kModeLineWord + 1), 4, kUnusedModeWords, 4, 0, 0),
};

static_assert(kModeSettingWords <= kModeImageWord && kModeImageWord < kModeLineWord && kModeLineWord < kModeEpochWord,
              "the printer's words in their order");

std::uint64_t ReadField(const SharedPortBlock& block, std::size_t offset, std::size_t width) {
  const auto* at = reinterpret_cast<const unsigned char*>(&block) + offset;
  switch (width) {
    case 1: return reinterpret_cast<const std::atomic<std::uint8_t>*>(at)->load(std::memory_order_relaxed);
    case 4: return reinterpret_cast<const std::atomic<std::uint32_t>*>(at)->load(std::memory_order_relaxed);
    default: return reinterpret_cast<const std::atomic<std::uint64_t>*>(at)->load(std::memory_order_relaxed);
  }
}

bool Within(const FieldBound& bound, std::uint64_t value) {
  return value >= bound.lowest && value <= bound.highest && (value & ~bound.bits) == 0;
}

template <typename Array>
void ZeroEach(Array& array) {
  for (auto& item : array) item.store(0, std::memory_order_relaxed);
}

}  // namespace

void ResetSharedBlock(SharedPortBlock& block) {
  new (&block) SharedPortBlock{};
  block.PollInterval.store(kPollIntervalStart);
  block.CodeTable.store(kCodeTableUnknown);
  // Readers of the news notice a fresh start by the epoch: the count alone may climb to
  // where they stood.
  static std::atomic<std::uint32_t> starts{0};
  block.NewsEpoch.store(static_cast<std::uint32_t>(platform::MonotonicMs()) * 2654435761u + ++starts + 1);
  block.Layout.store(kSharedLayout, std::memory_order_release);
}

bool ForeignLayout(std::uint32_t layout) { return layout != kSharedLayout && (layout >> 8) == (kSharedLayout >> 8); }

std::optional<BlockFault> CheckSharedBlock(const SharedPortBlock& block) {
  if (const std::uint32_t layout = block.Layout.load(std::memory_order_acquire); layout != kSharedLayout) {
    return BlockFault{"Layout", layout};
  }
  for (const FieldBound& bound : kBounds) {
    for (std::size_t i = 0; i < bound.count; ++i) {
      const std::uint64_t value = ReadField(block, bound.offset + i * bound.stride, bound.width);
      if (!Within(bound, value)) return BlockFault{bound.name, static_cast<std::uint32_t>(value)};
    }
  }
  return std::nullopt;
}

// Field by field, each as the atomic it is: other threads and processes may be reading
// the block meanwhile.
void RebuildSharedBlock(SharedPortBlock& block) {
  const std::uint32_t session = block.PollSession.load(std::memory_order_acquire);
  const std::uint32_t ticket = block.NextTicket.load(std::memory_order_acquire);
  const std::uint32_t resets = block.PrinterModes[kModeEpochWord].load(std::memory_order_acquire);
  block.PollSession.store(session + 1, std::memory_order_release);  // a thread of the old state ends untouched
  block.StopPoll.store(0);
  block.PollRunning.store(0);
  block.OwnerProcess.store(0);
  block.OwnerThread.store(0);
  block.ServedDevice.store(0);
  block.PortHandle.store(0);
  FillHandOff::Reset(block);
  block.FillTicket.store(0);
  block.FillResult.store(0);
  block.NextTicket.store(ticket + 1);
  block.SendOwed.store(0);
  block.PrinterRxCount.store(0);
  block.DrawerRxCount.store(0);
  block.ReplyArrived.store(0);
  block.PrinterIdentity.store(kIdentityNone);
  block.ModemStatus.store(0);
  block.LineBaud.store(0);
  ZeroEach(block.DeviceClaimed);
  ZeroEach(block.DrawerSensor);
  ZeroEach(block.ClaimProcess);
  for (ClaimSlot& slot : block.Claims) {
    slot.process.store(0);
    slot.device.store(0);
    slot.object.store(0);
  }
  block.PollInterval.store(kPollIntervalStart);
  block.CodeTable.store(kCodeTableUnknown);
  cmd::ResetScan(block.LineScan);
  ZeroEach(block.LineScan.head);
  block.CommandOwed.store(0);
  block.CutOwed.store(0);
  block.LineFreeUs.store(0);
  // Nothing is known of the printer: every setting unknown, and the count of its resets
  // moved on so that a composition begun before stores nothing of what it thought held.
  ZeroEach(block.PrinterModes);
  block.PrinterModes[kModeEpochWord].store(resets + 1);
  for (NewsRingItem& item : block.NewsRing) item.entry.store(0);
  block.NewsCount.store(0);
  block.LastStatus.store(0);
  // A listener whose process lives goes on hearing the news; the others' slots are freed.
  for (auto& slot : block.NewsListeners) {
    if (!platform::ProcessAlive(slot.load())) slot.store(0);
  }
  static std::atomic<std::uint32_t> rebuilds{0};
  block.NewsEpoch.store(block.NewsEpoch.load() * 2654435761u + ++rebuilds + 1, std::memory_order_release);
  block.Owner.store(kOwnerNone, std::memory_order_release);
  block.Layout.store(kSharedLayout, std::memory_order_release);
}

}  // namespace kd
