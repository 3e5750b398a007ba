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
// poll threads and the news threads may still call the watchers at process exit.
Lasting<Watchers> g_watchers;

Watchers& All() { return g_watchers.get(); }

}  // namespace

ReplyWatcher::~ReplyWatcher() { UnwatchReplies(*this); }

bool WatchReplies(SharedPort& port, ReplyWatcher& watcher) {
  if (watcher.port_ == &port) return true;
  UnwatchReplies(watcher);
  Watchers& all = All();
  bool first = false;
  {
    const std::lock_guard<std::recursive_mutex> guard(all.lock);
    first =
        std::none_of(all.list.begin(), all.list.end(), [&port](const ReplyWatcher* w) { return w->port_ == &port; });
    watcher.port_ = &port;
    all.list.push_back(&watcher);
  }
  if (!first || StartNewsListener(port, [&port] { NotifyRepliesParsed(port); })) return true;
  UnwatchReplies(watcher);  // no listener was started: nothing to stop
  return false;
}

void UnwatchReplies(ReplyWatcher& watcher) {
  Watchers& all = All();
  SharedPort* port = nullptr;
  bool last = false;
  {
    const std::lock_guard<std::recursive_mutex> guard(all.lock);
    const auto found = std::find(all.list.begin(), all.list.end(), &watcher);
    if (found == all.list.end()) return;
    all.list.erase(found);
    port = watcher.port_;
    watcher.port_ = nullptr;
    last = std::none_of(all.list.begin(), all.list.end(), [port](const ReplyWatcher* w) { return w->port_ == port; });
  }
  if (last && port) StopNewsListener(*port);  // outside the lock: the news thread may be waiting for it
}

void NotifyRepliesParsed(SharedPort& port) {
  Watchers& all = All();
  const std::lock_guard<std::recursive_mutex> guard(all.lock);
  const std::vector<ReplyWatcher*> now = all.list;
  for (ReplyWatcher* watcher : now) {
    if (watcher->port_ != &port) continue;
    if (std::find(all.list.begin(), all.list.end(), watcher) != all.list.end()) watcher->RepliesParsed();
  }
}

}  // namespace kd
