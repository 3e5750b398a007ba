#include "device/reply_watch.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kd {

namespace {

struct Watchers {
  std::recursive_mutex lock;  // a watcher may add or remove watchers while it is called
  std::vector<ReplyWatcher*> list;
};

// Built when the module loads, before any port is claimed: it is destroyed only after
// the exit work of the port has ended the poll thread that calls the watchers.
Watchers g_watchers;

Watchers& All() { return g_watchers; }

}  // namespace

void WatchReplies(ReplyWatcher& watcher) {
  Watchers& all = All();
  const std::lock_guard<std::recursive_mutex> guard(all.lock);
  if (std::find(all.list.begin(), all.list.end(), &watcher) == all.list.end()) all.list.push_back(&watcher);
}

void UnwatchReplies(ReplyWatcher& watcher) {
  Watchers& all = All();
  const std::lock_guard<std::recursive_mutex> guard(all.lock);
  std::erase(all.list, &watcher);
}

void NotifyRepliesParsed() {
  Watchers& all = All();
  const std::lock_guard<std::recursive_mutex> guard(all.lock);
  const std::vector<ReplyWatcher*> now = all.list;
  for (ReplyWatcher* watcher : now) {
    if (std::find(all.list.begin(), all.list.end(), watcher) != all.list.end()) watcher->RepliesParsed();
  }
}

}  // namespace kd
