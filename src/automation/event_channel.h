// Wakes the thread that opened a device so that it delivers the device's events.
//
// A service object must call the control object only on the thread that called
// OpenService. Poll and worker threads therefore only queue their events and post to
// the channel; the channel runs its delivery function on the opening thread: on Win32
// from the window procedure of a message-only window made on that thread, on POSIX from
// PumpEvents called on that thread.
#pragma once

#include <functional>
#include <memory>

#include "automation/cmd_target.h"

namespace kd::platform {

class EventChannel {
 public:
  // Made on the calling thread, which becomes the delivering thread. The delivery runs
  // with a reference to owner held, and never once owner's last reference is gone.
  // Null when the system gives no channel.
  static std::unique_ptr<EventChannel> Create(CCmdTarget& owner, std::function<void()> deliver);
  virtual ~EventChannel() = default;
  // From any thread: the delivery runs soon on the delivering thread (once for posts
  // that come before it runs).
  virtual void Post() = 0;
  // Whether the calling thread is the delivering thread.
  virtual bool OnOwnerThread() const = 0;
};

// Runs the deliveries posted to the calling thread's channels (on Win32: dispatches the
// thread's waiting messages).
void PumpEvents();

}  // namespace kd::platform
