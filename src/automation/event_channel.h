// Wakes the thread that opened a device so that it delivers the device's events.
//
// A service object must call the control object only on the thread that called
// OpenService. Poll and worker threads therefore only queue their events and post to
// the channel; the channel runs its delivery function on the opening thread. What a post
// means is the same on every system (below); only the wake-up of the delivering thread
// is the system's: on Win32 a message to a message-only window made on that thread, on
// POSIX nothing, as the thread calls PumpEvents itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "automation/cmd_target.h"

namespace kd::platform {

// The state a channel shares with its system side, which may outlive the channel (a
// window that is destroyed later on its own thread): the owner, the delivery and whether
// a delivery is due.
class ChannelCore {
 public:
  ChannelCore(CCmdTarget& owner, std::function<void()> deliver);
  ChannelCore(const ChannelCore&) = delete;
  ChannelCore& operator=(const ChannelCore&) = delete;

  // From any thread: true for the first post since the last delivery (the one that must
  // wake the delivering thread).
  bool MarkPosted();
  // The wake-up for a post could not be sent: the next post tries again.
  void Unmark();
  // On the delivering thread: runs the delivery once for the posts so far, with a
  // reference to the owner held; nothing when none is due, once the owner's last
  // reference is gone, or once the channel is closed.
  void RunPosted();
  // The channel is gone: no delivery runs from here on.
  void Close();
  bool OnThread() const;

 private:
  const std::uint32_t thread_;
  std::atomic<bool> posted_{false};
  std::mutex lock_;
  CCmdTarget* owner_;  // null once the channel is closed
  std::function<void()> deliver_;
};

class EventChannel {
 public:
  // Made on the calling thread, which becomes the delivering thread. The delivery runs
  // with a reference to owner held, and never once owner's last reference is gone.
  // Null when the system gives no channel.
  static std::unique_ptr<EventChannel> Create(CCmdTarget& owner, std::function<void()> deliver);
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;
  virtual ~EventChannel();
  // From any thread: the delivery runs soon on the delivering thread (once for posts
  // that come before it runs).
  void Post();
  // Whether the calling thread is the delivering thread.
  bool OnOwnerThread() const { return core_->OnThread(); }

 protected:
  explicit EventChannel(std::shared_ptr<ChannelCore> core) : core_(std::move(core)) {}
  const std::shared_ptr<ChannelCore>& core() const { return core_; }

 private:
  // The system's wake-up of the delivering thread, which then calls RunPosted on the
  // core; false when it could not be sent.
  virtual bool Wake() = 0;

  std::shared_ptr<ChannelCore> core_;
};

// Runs the deliveries posted to the calling thread's channels (on Win32: dispatches the
// thread's waiting messages).
void PumpEvents();

}  // namespace kd::platform
