#include "port/shared_port_block.h"

#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace kd {

void ResetSharedBlock(SharedPortBlock& block) {
  new (&block) SharedPortBlock{};
  block.PollInterval.store(kPollIntervalStart);
}

SharedPortBlock& SharedBlock() {
  static SharedPortBlock* const block = static_cast<SharedPortBlock*>(platform::SharedArea(
      sizeof(SharedPortBlock), [](void* area) { ResetSharedBlock(*static_cast<SharedPortBlock*>(area)); }));
  if (block) return *block;
  // Without shared memory the port is still usable from this process alone.
  static SharedPortBlock local{};
  static const bool initialised = (ResetSharedBlock(local), true);
  (void)initialised;
  return local;
}

}  // namespace kd
