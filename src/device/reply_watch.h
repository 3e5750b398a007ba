// Objects of this process that follow what the printer on their port says, whichever
// device in whichever process serves the port: while any watcher of a port is there,
// the process's news thread of that port calls each of them when its news has grown.
#pragma once

#include <functional>
#include <utility>

namespace kd {

class SharedPort;

// Held as a member by an object that follows the news: the news thread calls its
// callback, never a virtual function of the object, so that an object being destroyed
// (its vtable pointers rewritten base by base) is never reached through them.
class ReplyWatcher {
 public:
  explicit ReplyWatcher(std::function<void()> onNews) : onNews_(std::move(onNews)) {}
  ReplyWatcher(const ReplyWatcher&) = delete;
  ReplyWatcher& operator=(const ReplyWatcher&) = delete;
  ~ReplyWatcher();

  // On the news thread (and on the poll thread for the object that serves the port):
  // the shared news may hold items this watcher has not read yet.
  void RepliesParsed() const { onNews_(); }

 private:
  friend bool WatchReplies(SharedPort& port, ReplyWatcher& watcher);
  friend void UnwatchReplies(ReplyWatcher& watcher);
  friend void NotifyRepliesParsed(SharedPort& port);
  std::function<void()> onNews_;
  SharedPort* port_ = nullptr;  // the port watched, while it is
};

// The watcher follows the news of that port (one port at a time: watching another ends
// the watch of the first). False when the process cannot listen to the port (every
// listener slot is held by another live process): the watcher then watches nothing.
[[nodiscard]] bool WatchReplies(SharedPort& port, ReplyWatcher& watcher);
// After this returns, the watcher is not called any more (nor still being called), unless
// it is called on the news thread from inside a call of a watcher.
void UnwatchReplies(ReplyWatcher& watcher);
// Calls every watcher of this process of the port (its news thread does, after each wake-up).
void NotifyRepliesParsed(SharedPort& port);

}  // namespace kd
