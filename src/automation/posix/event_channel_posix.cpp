// POSIX side of the event channel: there is no message loop, so a posted channel waits
// until its thread calls PumpEvents.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "automation/event_channel.h"

namespace kd::platform {

namespace {

struct ChannelCore {
  std::thread::id thread = std::this_thread::get_id();
  std::atomic<bool> posted{false};
  std::mutex lock;
  CCmdTarget* owner = nullptr;  // null once the channel is gone
  std::function<void()> deliver;
};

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
  PosixEventChannel(CCmdTarget& owner, std::function<void()> deliver) : core_(std::make_shared<ChannelCore>()) {
    core_->owner = &owner;
    core_->deliver = std::move(deliver);
    const std::lock_guard<std::mutex> guard(CoresLock());
    Cores().push_back(core_);
  }
  PosixEventChannel(const PosixEventChannel&) = delete;
  PosixEventChannel& operator=(const PosixEventChannel&) = delete;
  ~PosixEventChannel() override {
    {
      const std::lock_guard<std::mutex> guard(core_->lock);
      core_->owner = nullptr;
      core_->deliver = nullptr;
    }
    const std::lock_guard<std::mutex> guard(CoresLock());
    auto& cores = Cores();
    cores.erase(std::remove(cores.begin(), cores.end(), core_), cores.end());
  }
  void Post() override { core_->posted.store(true, std::memory_order_release); }
  bool OnOwnerThread() const override { return core_->thread == std::this_thread::get_id(); }

 private:
  std::shared_ptr<ChannelCore> core_;
};

void RunPosted(ChannelCore& core) {
  if (!core.posted.exchange(false, std::memory_order_acq_rel)) return;
  Ref<CCmdTarget> keepAlive;
  std::function<void()> deliver;
  {
    const std::lock_guard<std::mutex> guard(core.lock);
    if (!core.owner || !core.owner->TryAddRef()) return;
    keepAlive = Ref<CCmdTarget>::Adopt(core.owner);
    deliver = core.deliver;
  }
  if (deliver) deliver();
}

}  // namespace

std::unique_ptr<EventChannel> EventChannel::Create(CCmdTarget& owner, std::function<void()> deliver) {
  return std::make_unique<PosixEventChannel>(owner, std::move(deliver));
}

void PumpEvents() {
  std::vector<std::shared_ptr<ChannelCore>> mine;
  {
    const std::lock_guard<std::mutex> guard(CoresLock());
    for (const auto& core : Cores()) {
      if (core->thread == std::this_thread::get_id()) mine.push_back(core);
    }
  }
  for (const auto& core : mine) RunPosted(*core);
}

}  // namespace kd::platform
