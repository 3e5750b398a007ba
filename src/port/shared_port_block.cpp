#include "port/shared_port_block.h"

#include <atomic>
#include <new>

#include "platform/platform.h"

namespace kd {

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

void ClearFill(SharedPortBlock& block) {
  block.OutCount.store(0, std::memory_order_relaxed);
  block.SendBusy.store(0, std::memory_order_release);
}

void ResetTransfer(SharedPortBlock& block) {
  block.FillState.store(kFillEmpty);
  ClearFill(block);
}

namespace {

SharedPortBlock* SharedAreaBlock() {
  static SharedPortBlock* const block = static_cast<SharedPortBlock*>(platform::SharedArea(
      sizeof(SharedPortBlock), [](void* area) { ResetSharedBlock(*static_cast<SharedPortBlock*>(area)); }));
  return block;
}

}  // namespace

bool SharedBlockUsable() {
  const SharedPortBlock* block = SharedAreaBlock();
  return !block || block->Layout.load(std::memory_order_acquire) == kSharedLayout;
}

SharedPortBlock& SharedBlock() {
  SharedPortBlock* block = SharedAreaBlock();
  if (block && SharedBlockUsable()) return *block;
  // Without shared memory (or beside a block of another layout) the port is still
  // reachable from this process alone.
  static SharedPortBlock local{};
  static const bool initialised = (ResetSharedBlock(local), true);
  (void)initialised;
  return local;
}

}  // namespace kd
