#include "device/reply_watch.h"

#include <algorithm>
#include <mutex>
#include <utility>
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

// Takes the watcher (its port the watchedPort given) off the list; the port it watched,
// if it was on it.
SharedPort* Forget(const ReplyWatcher* watcher, SharedPort*& watchedPort) {
  Watchers& all = All();
  const std::lock_guard<std::recursive_mutex> guard(all.lock);
  const auto found = std::find(all.list.begin(), all.list.end(), watcher);
  if (found == all.list.end()) return nullptr;
  all.list.erase(found);
  return std::exchange(watchedPort, nullptr);
}

}  // namespace

ReplyWatcher::~ReplyWatcher() { UnwatchReplies(*this); }

bool WatchReplies(SharedPort& port, ReplyWatcher& watcher) {
  if (watcher.port_ == &port) return true;
  UnwatchReplies(watcher);
  {
    Watchers& all = All();
    const std::lock_guard<std::recursive_mutex> guard(all.lock);
    watcher.port_ = &port;
    all.list.push_back(&watcher);
  }
  // Each watcher starts the listener for itself (the starts count): one that comes while
  // another's first start is under way hears its outcome, never a success without it.
  if (StartNewsListener(port, [&port] { NotifyRepliesParsed(port); })) return true;
  Forget(&watcher, watcher.port_);  // no listener was started for it: nothing to stop
  return false;
}

void UnwatchReplies(ReplyWatcher& watcher) {
  // Outside the lock: the news thread may be waiting for it.
  if (SharedPort* port = Forget(&watcher, watcher.port_)) StopNewsListener(*port);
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
