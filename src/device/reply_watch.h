// Objects of this process that follow what the printer says, whichever device in
// whichever process serves the port: while any watcher is there, the process's news
// thread calls each of them when the shared news has grown.
#pragma once

namespace kd {

class ReplyWatcher {
 public:
  // On the news thread (and on the poll thread for the object that serves the port):
  // the shared news may hold items this watcher has not read yet.
  virtual void RepliesParsed() = 0;

 protected:
  ReplyWatcher() = default;
  ReplyWatcher(const ReplyWatcher&) = default;
  ReplyWatcher& operator=(const ReplyWatcher&) = default;
  ~ReplyWatcher() = default;
};

void WatchReplies(ReplyWatcher& watcher);
// After this returns, the watcher is not called any more (nor still being called), unless
// it is called on the news thread from inside a call of a watcher.
void UnwatchReplies(ReplyWatcher& watcher);
// Calls every watcher of this process (the news thread does, after each wake-up).
void NotifyRepliesParsed();

}  // namespace kd
