// Objects of this process that want to know when the printer's replies have been read,
// whichever device's poll thread read them (a drawer follows the sensor bit that the
// printer's parser or its own stores).
#pragma once

namespace kd {

class ReplyWatcher {
 public:
  // On the poll thread, after a batch of replies has been parsed.
  virtual void RepliesParsed() = 0;

 protected:
  ReplyWatcher() = default;
  ReplyWatcher(const ReplyWatcher&) = default;
  ReplyWatcher& operator=(const ReplyWatcher&) = default;
  ~ReplyWatcher() = default;
};

void WatchReplies(ReplyWatcher& watcher);
// After this returns, the watcher is not called any more (nor still being called).
void UnwatchReplies(ReplyWatcher& watcher);
// Called by the reply parsers at the end of every batch.
void NotifyRepliesParsed();

}  // namespace kd
