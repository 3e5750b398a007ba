#include "port/fill_hand_off.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace kd {

void FillHandOff::End(SharedPortBlock& block, std::uint32_t state) {
  block.OutCount.store(0, std::memory_order_relaxed);
  block.SendBusy.store(0, std::memory_order_release);
  block.FillState.store(state, std::memory_order_release);
}

bool FillHandOff::EndFrom(std::uint32_t from, std::uint32_t to) {
  if (!block_.FillState.compare_exchange_strong(from, kFillEnding, std::memory_order_acq_rel)) return false;
  End(block_, to);
  return true;
}

std::uint32_t FillHandOff::Queue(const std::uint8_t* bytes, std::uint32_t count) {
  count = std::min<std::uint32_t>(count, kPortBufferBytes);
  std::memcpy(block_.OutBuffer.data(), bytes, count);
  block_.OutCount.store(count, std::memory_order_relaxed);
  const std::uint32_t ticket = block_.NextTicket.fetch_add(1, std::memory_order_relaxed) + 1;
  block_.FillTicket.store(ticket, std::memory_order_relaxed);
  block_.SendBusy.store(1, std::memory_order_relaxed);
  signals_.sendDone.Reset();  // before the fill is seen: its outcome sets it again
  block_.FillState.store(kFillQueued, std::memory_order_release);
  block_.PollInterval.store(kPollIntervalStart);
  signals_.poll.Set();
  return ticket;
}

std::optional<WriteOutcome> FillHandOff::Collect(std::uint32_t ticket) {
  if (block_.FillState.load(std::memory_order_acquire) != kFillDone ||
      block_.FillTicket.load(std::memory_order_relaxed) != ticket) {
    return std::nullopt;
  }
  const std::uint32_t result = block_.FillResult.load(std::memory_order_relaxed);
  block_.FillState.store(kFillEmpty, std::memory_order_release);
  if (result == static_cast<std::uint32_t>(WriteOutcome::Written)) return WriteOutcome::Written;
  return result == static_cast<std::uint32_t>(WriteOutcome::WentOffLine) ? WriteOutcome::WentOffLine
                                                                         : WriteOutcome::Failed;
}

bool FillHandOff::Withdraw() { return EndFrom(kFillQueued, kFillEmpty); }

bool FillHandOff::Dropped(std::uint32_t ticket) const {
  const std::uint32_t state = block_.FillState.load(std::memory_order_acquire);
  return state == kFillEmpty || (state == kFillDone && block_.FillTicket.load(std::memory_order_relaxed) != ticket);
}

void FillHandOff::AwaitDone(std::uint32_t ms) const { signals_.sendDone.Wait(ms); }

std::optional<std::uint32_t> FillHandOff::Take() {
  std::uint32_t queued = kFillQueued;
  if (!block_.FillState.compare_exchange_strong(queued, kFillWriting, std::memory_order_acq_rel)) return std::nullopt;
  block_.PollInterval.store(kPollIntervalStart);
  return std::min<std::uint32_t>(block_.OutCount.load(std::memory_order_relaxed), kPortBufferBytes);
}

void FillHandOff::Finish(WriteOutcome outcome) {
  block_.FillResult.store(static_cast<std::uint32_t>(outcome), std::memory_order_relaxed);
  End(block_, kFillDone);
  signals_.sendDone.Set();
}

void FillHandOff::Refuse() {
  std::uint32_t queued = kFillQueued;
  if (!block_.FillState.compare_exchange_strong(queued, kFillEnding, std::memory_order_acq_rel)) return;
  block_.FillResult.store(static_cast<std::uint32_t>(WriteOutcome::Failed), std::memory_order_relaxed);
  End(block_, kFillDone);
  signals_.sendDone.Set();
}

bool FillHandOff::Writing() const { return block_.FillState.load(std::memory_order_acquire) == kFillWriting; }

void FillHandOff::ClearLeftOver(std::uint64_t deadline) {
  for (;;) {
    const std::uint32_t state = block_.FillState.load(std::memory_order_acquire);
    if (state == kFillEmpty) return;
    const std::uint64_t now = platform::MonotonicMs();
    if (state == kFillWriting && now < deadline) {
      signals_.sendDone.Wait(static_cast<std::uint32_t>(std::min<std::uint64_t>(deadline - now, UINT32_MAX)));
      continue;
    }
    if (state != kFillEnding && EndFrom(state, kFillEmpty)) return;
  }
}

void FillHandOff::Reset(SharedPortBlock& block) { End(block, kFillEmpty); }

}  // namespace kd
