// POSIX side of the event channel: there is no message loop, so a posted channel waits
// until its thread calls PumpEvents, which runs the channels of its thread.
#include <algorithm>
#include <mutex>
#include <vector>

#include "automation/event_channel.h"

namespace kd::platform {

namespace {

std::mutex& CoresLock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::shared_ptr<ChannelCore>>& Cores() {
  static std::vector<std::shared_ptr<ChannelCore>> cores;
  return cores;
}

class PosixEventChannel final : public EventChannel {
 public:
  explicit PosixEventChannel(std::shared_ptr<ChannelCore> core) : EventChannel(std::move(core)) {
    const std::lock_guard<std::mutex> guard(CoresLock());
    Cores().push_back(this->core());
  }
  PosixEventChannel(const PosixEventChannel&) = delete;
  PosixEventChannel& operator=(const PosixEventChannel&) = delete;
  ~PosixEventChannel() override {
    const std::lock_guard<std::mutex> guard(CoresLock());
    auto& cores = Cores();
    cores.erase(std::remove(cores.begin(), cores.end(), core()), cores.end());
  }

 private:
  bool Wake() override { return true; }  // the thread looks for itself in PumpEvents
};

}  // namespace

std::unique_ptr<EventChannel> EventChannel::Create(CCmdTarget& owner, std::function<void()> deliver) {
  return std::make_unique<PosixEventChannel>(std::make_shared<ChannelCore>(owner, std::move(deliver)));
}

void PumpEvents() {
  std::vector<std::shared_ptr<ChannelCore>> mine;
  {
    const std::lock_guard<std::mutex> guard(CoresLock());
    for (const auto& core : Cores()) {
      if (core->OnThread()) mine.push_back(core);
    }
  }
  for (const auto& core : mine) core->RunPosted();
}

}  // namespace kd::platform
