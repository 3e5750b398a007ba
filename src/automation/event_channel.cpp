/*
 * Collapses posts from many threads into one pending delivery: the first post sets the flag and
 * wakes the thread, later ones find it set, and RunPosted clears it and calls the delivery
 * function.
 */
#include "automation/event_channel.h"

#include "platform/platform.h"

namespace kd::platform {

ChannelCore::ChannelCore(CCmdTarget& owner, std::function<void()> deliver)
    : thread_(CurrentThreadId()), owner_(&owner), deliver_(std::move(deliver)) {}

bool ChannelCore::MarkPosted() { return !posted_.exchange(true, std::memory_order_acq_rel); }

void ChannelCore::Unmark() { posted_.store(false, std::memory_order_release); }

void ChannelCore::RunPosted() {
  // Cleared before the delivery runs, so a post made meanwhile wakes the thread again.
  if (!posted_.exchange(false, std::memory_order_acq_rel)) return;
  // Declared outside the locked block, because dropping the last reference deletes the owner, and
  // a channel destroyed with it takes lock_ in Close.
  Ref<CCmdTarget> keepAlive;
  std::function<void()> deliver;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (!owner_ || !owner_->TryAddRef()) return;
    keepAlive = Ref<CCmdTarget>::Adopt(owner_);
    deliver = deliver_;
  }
  if (deliver) deliver();
}

void ChannelCore::Close() {
  const std::lock_guard<std::mutex> guard(lock_);
  owner_ = nullptr;
  deliver_ = nullptr;
}

bool ChannelCore::OnThread() const { return CurrentThreadId() == thread_; }

EventChannel::~EventChannel() { core_->Close(); }

void EventChannel::Post() {
  if (core_->MarkPosted() && !Wake()) core_->Unmark();
}

}  // namespace kd::platform
