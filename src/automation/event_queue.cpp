/*
 * Queues events from any thread and fires them one at a time on the thread that attached the
 * target. Append posts to the channel, whose delivery function calls Deliver, which sets firing_
 * and lets FireQueued drain the queue. The shared state is guarded by lock_, which is released
 * around calls to the application so that a handler can call back into the queue.
 */
#include "automation/event_queue.h"

#include <algorithm>
#include <utility>

namespace kd {

EventQueue::~EventQueue() { Detach(); }

void EventQueue::Attach(std::shared_ptr<EventTarget> target) {
  // Declared before the guard, so a replaced channel is destroyed only after lock_ is released.
  std::unique_ptr<platform::EventChannel> old;
  const std::lock_guard<std::mutex> guard(lock_);
  target_ = std::move(target);
  queue_.clear();
  if (target_ && (!channel_ || !channel_->OnOwnerThread())) {
    old = std::move(channel_);
    channel_ = platform::EventChannel::Create(owner_, [this] { Deliver(); });
  }
}

void EventQueue::Detach() {
  std::shared_ptr<EventTarget> target;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    accepting_ = false;
    queue_.clear();
    target = std::move(target_);
  }
  // The target goes outside the lock: letting it go may call into the control object.
}

void EventQueue::Allow() {
  const std::lock_guard<std::mutex> guard(lock_);
  accepting_ = true;
}

void EventQueue::Stop() {
  const std::lock_guard<std::mutex> guard(lock_);
  accepting_ = false;
  queue_.clear();
}

void EventQueue::Clear() {
  const std::lock_guard<std::mutex> guard(lock_);
  queue_.clear();
}

void EventQueue::Drop(EventKind kind) {
  const std::lock_guard<std::mutex> guard(lock_);
  std::erase_if(queue_, [kind](const Event& event) { return event.kind == kind; });
}

bool EventQueue::Append(Event event) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (!accepting_ || !target_ || !channel_) return false;
    queue_.push_back(std::move(event));
    // Posted under lock_, so Attach cannot replace the channel between the check and the post.
    channel_->Post();
  }
  return true;
}

bool EventQueue::Accepting() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return accepting_ && target_ && channel_;
}

void EventQueue::SetFrozen(bool frozen) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    frozen_ = frozen;
  }
  // Lifting one freeze fires nothing while the other still holds, since FireQueued tests both.
  if (!frozen) Deliver();
}

void EventQueue::SetContainerFrozen(bool frozen) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    containerFrozen_ = frozen;
  }
  if (!frozen) Deliver();
}

bool EventQueue::Frozen() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return frozen_ || containerFrozen_;
}

void EventQueue::Deliver() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (!channel_) return;
    if (!channel_->OnOwnerThread()) {
      if (!queue_.empty()) channel_->Post();
      return;
    }
    // An event handler that calls back into the object (and so here) leaves the
    // firing to the loop that called it, which keeps the order.
    if (firing_) return;
    firing_ = true;
  }
  FireQueued();
}

void EventQueue::FireQueued() {
  for (;;) {
    Event event;
    std::shared_ptr<EventTarget> target;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      // Tested afresh for each event, since a handler may have frozen, stopped or detached the
      // queue. Clearing firing_ under the same lock means an event appended afterwards finds
      // Deliver free to start a new loop.
      if (!accepting_ || frozen_ || containerFrozen_ || queue_.empty() || !target_) {
        firing_ = false;
        return;
      }
      event = std::move(queue_.front());
      queue_.pop_front();
      // This copy keeps the target alive through the call even if a handler detaches it.
      target = target_;
    }
    if (event.before) event.before();
    event.delivered = target->Fire(event);
    if (event.answered) event.answered(event);
  }
}

}  // namespace kd
