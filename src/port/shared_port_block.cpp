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

}  // namespace kd
