#include "device/reply_watch.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/lasting.h"
#include "port/port_news.h"

namespace kd {

namespace {

struct Watchers {
  std::recursive_mutex lock;  // a watcher may add or remove watchers while it is called
  std::vector<ReplyWatcher*> list;
};

// Built when the module loads, before any port is claimed, and never destroyed: the
// poll thread and the news thread may still call the watchers at process exit.
Lasting<Watchers> g_watchers;

Watchers& All() { return g_watchers.get(); }

}  // namespace

ReplyWatcher::~ReplyWatcher() { UnwatchReplies(*this); }

void WatchReplies(ReplyWatcher& watcher) {
  Watchers& all = All();
  bool first = false;
  {
    const std::lock_guard<std::recursive_mutex> guard(all.lock);
    if (std::find(all.list.begin(), all.list.end(), &watcher) != all.list.end()) return;
    all.list.push_back(&watcher);
    first = all.list.size() == 1;
  }
  if (first) StartNewsListener(NotifyRepliesParsed);
}

void UnwatchReplies(ReplyWatcher& watcher) {
  Watchers& all = All();
  bool last = false;
  {
    const std::lock_guard<std::recursive_mutex> guard(all.lock);
    const auto found = std::find(all.list.begin(), all.list.end(), &watcher);
    if (found == all.list.end()) return;
    all.list.erase(found);
    last = all.list.empty();
  }
  if (last) StopNewsListener();  // outside the lock: the news thread may be waiting for it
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
