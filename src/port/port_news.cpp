/*
 * Hands news items from a publisher to readers in several processes through a ring in the shared
 * block, and runs the thread that tells this process to look there. PublishNews stores an item
 * under a running sequence number but wakes nobody, so WakeNewsListeners has to follow it. That
 * sets a named event for each listening process, whose thread then calls its heard callback. A
 * NewsCursor keeps its own place, so reading takes nothing from other readers, and one that falls
 * too far behind resyncs instead.
 */
#include "port/port_news.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/lasting.h"
#include "platform/platform.h"

namespace kd {

namespace {

// The two status bytes fill only the low 16 bits, so the top bit can tell a stored status of 0, 0
// from a word of zero.
constexpr std::uint32_t kStatusSeenBit = 0x80000000u;
constexpr char kNewsEventPrefix[] = "KD-PRT NEWS ";

// Kind 1, modem 0x30, first 0x14 and third 0x0F give 0x0130140F. The item must stay within 32
// bits, as the ring entry keeps its sequence number in the other half.
std::uint32_t Pack(const NewsItem& item) {
  return static_cast<std::uint32_t>(item.kind) << 24 | static_cast<std::uint32_t>(item.modem) << 16 |
         static_cast<std::uint32_t>(item.first) << 8 | item.third;
}

NewsItem Unpack(std::uint32_t word) {
  return NewsItem{static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                  static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

std::string NewsEventName(std::uint32_t process) { return kNewsEventPrefix + std::to_string(process); }

// The news events of the listening processes, opened once by the process that wakes
// them.
class NewsEvents {
 public:
  void Wake(const SharedPortBlock& block) {
    const std::uint32_t me = platform::CurrentProcessId();
    const std::lock_guard<std::mutex> guard(lock_);
    bool woken = false;
    for (const auto& slot : block.NewsListeners) {
      const std::uint32_t process = slot.load(std::memory_order_acquire);
      if (process == 0) continue;
      Event(process).Set();
      woken = woken || process == me;
    }
    // This process's own listener, also when its slot was lost to a restarted block.
    if (!woken && listening_) Event(me).Set();
  }
  void Listening(bool on) {
    const std::lock_guard<std::mutex> guard(lock_);
    listening_ = on;
  }

 private:
  // Call with lock_ held, since a process id met for the first time adds to the map. Entries stay,
  // so later wakes reuse the handle.
  const platform::NamedEvent& Event(std::uint32_t process) {
    auto found = events_.find(process);
    if (found == events_.end()) {
      platform::SysError ignored = platform::kErrorSuccess;
      found = events_.emplace(process, platform::NamedEvent::Create(NewsEventName(process), ignored)).first;
    }
    return found->second;
  }

  std::mutex lock_;
  std::map<std::uint32_t, platform::NamedEvent> events_;
  bool listening_ = false;
};

NewsEvents& Events() {
  static Lasting<NewsEvents> events;
  return events.get();
}

// Takes a slot for this process, or one of a process that has ended.
void TakeListenerSlot(SharedPortBlock& block) {
  const std::uint32_t me = platform::CurrentProcessId();
  for (const auto& slot : block.NewsListeners) {
    if (slot.load() == me) return;
  }
  for (auto& slot : block.NewsListeners) {
    std::uint32_t holder = slot.load();
    // The exchange succeeds only while the slot still holds the value just judged; if another
    // process got in first, the search moves on. When live processes hold every slot none is
    // taken, and only this process's own wakes reach its listener, through listening_.
    if ((holder == 0 || !platform::ProcessAlive(holder)) && slot.compare_exchange_strong(holder, me)) return;
  }
}

void GiveUpListenerSlot(SharedPortBlock& block) {
  const std::uint32_t me = platform::CurrentProcessId();
  for (auto& slot : block.NewsListeners) {
    // Set anew for each slot, because a failed exchange overwrites holder with what the slot
    // contains.
    std::uint32_t holder = me;
    slot.compare_exchange_strong(holder, 0);
  }
}

class NewsListener {
 public:
  void Start(std::function<void()> heard) {
    const std::lock_guard<std::mutex> guard(lock_);
    // Starts are counted: a further one only raises the count, and its callback is dropped.
    if (starts_++ != 0) return;
    if (thread_) thread_->Join();  // one that was told to end from its own thread
    thread_.reset();
    heard_ = std::move(heard);
    stop_ = std::make_shared<std::atomic<bool>>(false);
    platform::SysError ignored = platform::kErrorSuccess;
    auto event = std::make_shared<platform::NamedEvent>(
        platform::NamedEvent::Create(NewsEventName(platform::CurrentProcessId()), ignored));
    event_ = event;
    TakeListenerSlot(SharedBlock());
    Events().Listening(true);
    thread_ = platform::Thread::CreateSuspended(
        [event, stop = stop_, heard = heard_] {
          while (!stop->load()) {
            event->Wait(UINT32_MAX);
            event->Reset();  // before reading: news from here on sets it again
            if (stop->load()) break;
            heard();
          }
        },
        false);
    if (thread_) thread_->Resume();
  }

  void Stop() {
    std::unique_ptr<platform::Thread> ending;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      if (starts_ == 0 || --starts_ != 0) return;
      GiveUpListenerSlot(SharedBlock());
      Events().Listening(false);
      // The flag goes up before the event is set, so that the thread, once woken, finds it and
      // ends instead of waiting again.
      stop_->store(true);
      if (event_) event_->Set();
      if (thread_ && thread_->IsCurrent()) return;  // it ends once heard returns; joined at the next start
      ending = std::move(thread_);
    }
    // Joined after lock_ is released: a heard callback still running may itself call Stop, which
    // needs that lock.
    if (ending) ending->Join();
  }

  void Detach() {
    const std::lock_guard<std::mutex> guard(lock_);
    GiveUpListenerSlot(SharedBlock());
    if (thread_) thread_->Detach();
    thread_.reset();
  }

  ~NewsListener() {
    if (thread_) thread_->Detach();  // at process exit it is left to the system
  }

 private:
  std::mutex lock_;
  int starts_ = 0;
  std::function<void()> heard_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<platform::NamedEvent> event_;
  std::unique_ptr<platform::Thread> thread_;
};

NewsListener& Listener() {
  static Lasting<NewsListener> listener;
  return listener.get();
}

}  // namespace

// Calls must not overlap, because the count is read and stored in separate steps. The entry is
// stored before the count, so a reader that sees the new count also finds the item.
void PublishNews(SharedPortBlock& block, const NewsItem& item) {
  const std::uint32_t sequence = block.NewsCount.load(std::memory_order_relaxed) + 1;
  NewsRingItem& slot = block.NewsRing[sequence % kNewsRingItems];
  slot.entry.store(static_cast<std::uint64_t>(sequence) << 32 | Pack(item), std::memory_order_release);
  block.NewsCount.store(sequence, std::memory_order_release);
}

void KeepLastStatus(SharedPortBlock& block, std::uint8_t first, std::uint8_t third) {
  block.LastStatus.store(kStatusSeenBit | static_cast<std::uint32_t>(first) << 8 | third, std::memory_order_release);
}

LastStatusBlock LastStatus(const SharedPortBlock& block) {
  const std::uint32_t word = block.LastStatus.load(std::memory_order_acquire);
  return {(word & kStatusSeenBit) != 0, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

void WakeNewsListeners() { Events().Wake(SharedBlock()); }

void NewsCursor::StartNow(const SharedPortBlock& block) {
  // The epoch is read before the count: if the block restarts in between, the next Read notices
  // the older epoch and begins at the first item.
  epoch_ = block.NewsEpoch.load(std::memory_order_acquire);
  seen_ = block.NewsCount.load(std::memory_order_acquire);
}

void NewsCursor::Read(const SharedPortBlock& block, const std::function<void(const NewsItem&)>& take,
                      const std::function<void()>& resync) {
  if (const std::uint32_t epoch = block.NewsEpoch.load(std::memory_order_acquire); epoch != epoch_) {
    epoch_ = epoch;  // the block started afresh: its news from the first
    seen_ = 0;
  }
  const std::uint32_t newest = block.NewsCount.load(std::memory_order_acquire);
  if (newest < seen_) seen_ = 0;
  while (seen_ != newest) {
    const std::uint32_t sequence = seen_ + 1;
    const NewsRingItem& slot = block.NewsRing[sequence % kNewsRingItems];
    // With a ring of 8, newest 20 and seen_ 11, the distance is 9: item 12 shared slot 4 with item
    // 20 and is gone.
    const bool inRing = newest - seen_ <= kNewsRingItems;
    const std::uint64_t entry = slot.entry.load(std::memory_order_acquire);
    const auto word = static_cast<std::uint32_t>(entry);
    // The sequence number also catches a slot overwritten after newest was read. It is loaded
    // together with the item as one value, so the two cannot come from different items.
    if (!inRing || static_cast<std::uint32_t>(entry >> 32) != sequence) {
      resync();  // overwritten before it was read: what the block keeps now stands for it
      seen_ = block.NewsCount.load(std::memory_order_acquire);
      return;
    }
    take(Unpack(word));
    seen_ = sequence;
  }
}

void StartNewsListener(std::function<void()> heard) { Listener().Start(std::move(heard)); }
void StopNewsListener() { Listener().Stop(); }
void NewsProcessDetach() { Listener().Detach(); }

}  // namespace kd
