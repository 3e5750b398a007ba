#include "port/port_news.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "platform/platform.h"
#include "port/shared_port.h"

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

// The news event of one process for one port.
std::string NewsEventName(const SharedPort& port, std::uint32_t process) {
  return kNewsEventPrefix + port.objectName() + " " + std::to_string(process);
}

// The news events of the processes listening to one port, opened once by the process
// that wakes them.
class NewsEvents {
 public:
  explicit NewsEvents(const SharedPort& port) : port_(port) {}
  void Wake() {
    const SharedPortBlock& block = port_.block();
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
  const platform::NamedEvent& Event(std::uint32_t process) {
    auto found = events_.find(process);
    if (found == events_.end()) {
      // The slots are shared memory: ids written over them by something else must not
      // make this map grow without end. Past twice the slots it starts afresh (the
      // events of live listeners are opened again as they are woken).
      if (events_.size() >= 2 * kNewsListenerSlots) events_.clear();
      platform::SysError ignored = platform::kErrorSuccess;
      found = events_.emplace(process, platform::NamedEvent::Create(NewsEventName(port_, process), ignored)).first;
    }
    return found->second;
  }

  const SharedPort& port_;
  std::mutex lock_;
  std::map<std::uint32_t, platform::NamedEvent> events_;
  bool listening_ = false;
};

// Takes a slot for this process, or one of a process that has ended; false when every
// slot is held by a live process (that process would hear no news: it is refused).
bool TakeListenerSlot(SharedPortBlock& block) {
  const std::uint32_t me = platform::CurrentProcessId();
  for (const auto& slot : block.NewsListeners) {
    if (slot.load() == me) return true;
  }
  for (auto& slot : block.NewsListeners) {
    std::uint32_t holder = slot.load();
    if ((holder == 0 || !platform::ProcessAlive(holder)) && slot.compare_exchange_strong(holder, me)) return true;
  }
  return false;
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
  NewsListener(SharedPort& port, NewsEvents& events) : port_(port), events_(events) {}
  NewsListener(const NewsListener&) = delete;
  NewsListener& operator=(const NewsListener&) = delete;

  // The first start of a port's listener is every opener's: one that comes while it is
  // under way waits for its outcome (at most kNewsStartWaitMs) and shares a failure.
  bool Start(std::function<void()> heard) {
    std::unique_lock<std::mutex> guard(lock_);
    while (starting_) {
      const std::uint64_t awaited = attempts_ + 1;
      if (!settled_.wait_for(guard, std::chrono::milliseconds(kNewsStartWaitMs),
                             [&] { return attempts_ >= awaited; })) {
        TraceLog(trace::kNewsStartStalled, port_.key().c_str(), static_cast<unsigned>(kNewsStartWaitMs));
        return false;
      }
      if (failedAttempt_ == awaited) {
        TraceLog(trace::kNewsStartFailed, port_.key().c_str());
        return false;
      }
    }
    if (starts_ != 0) {
      ++starts_;
      return true;
    }
    if (!TakeListenerSlot(port_.block())) {
      TraceLog(trace::kNewsListenersFull, port_.key().c_str(), static_cast<unsigned>(kNewsListenerSlots));
      return false;
    }
    starting_ = true;
    if (thread_) thread_->Join();  // one that was told to end from its own thread
    thread_.reset();
    heard_ = std::move(heard);
    stop_ = std::make_shared<std::atomic<bool>>(false);
    platform::SysError ignored = platform::kErrorSuccess;
    auto event = std::make_shared<platform::NamedEvent>(
        platform::NamedEvent::Create(NewsEventName(port_, platform::CurrentProcessId()), ignored));
    event_ = event;
    events_.Listening(true);
    guard.unlock();  // the openers that come meanwhile wait for the outcome, not for the lock
    std::unique_ptr<platform::Thread> thread = platform::Thread::CreateSuspended(
        [event, stop = stop_, ending = ending_, heard = heard_] {
          while (!stop->load()) {
            event->Wait(UINT32_MAX);
            {
              // A thread told to end leaves the event as it is: the thread of a listener
              // started meanwhile waits on the same event, and a reset here could undo a
              // wake meant for it. Stop tells it under the same lock.
              const std::lock_guard<std::mutex> told(*ending);
              if (stop->load()) break;
              event->Reset();  // before reading: news from here on sets it again
            }
            heard();
          }
        },
        false);
    guard.lock();
    starting_ = false;
    ++attempts_;
    if (!thread) {
      failedAttempt_ = attempts_;
      GiveUpListenerSlot(port_.block());
      events_.Listening(false);
      TraceLog(trace::kNewsThreadNotStarted, port_.key().c_str());
    } else {
      thread_ = std::move(thread);
      thread_->Resume();
      ++starts_;
    }
    settled_.notify_all();
    return starts_ != 0;
  }

  void Stop() {
    std::unique_ptr<platform::Thread> ending;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      if (starts_ == 0 || --starts_ != 0) return;
      GiveUpListenerSlot(port_.block());
      events_.Listening(false);
      {
        const std::lock_guard<std::mutex> tell(*ending_);
        stop_->store(true);
      }
      if (event_) event_->Set();
      if (thread_ && thread_->IsCurrent()) return;  // it ends once heard returns; joined at the next start
      ending = std::move(thread_);
    }
    if (ending) ending->Join();
  }

  // A block that started afresh may have lost this process's slot: it is taken again
  // while this process listens.
  void Relisten() {
    const std::lock_guard<std::mutex> guard(lock_);
    if (starts_ != 0) TakeListenerSlot(port_.block());
  }

  // The end of the process never waits for the lock: the system may have ended a thread
  // that held it. The slot is given up without it; the thread is then left to the system.
  void Detach() {
    GiveUpListenerSlot(port_.block());
    const std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
    if (!guard.owns_lock()) {
      TraceLog(trace::kNewsListenerBusyAtDetach, port_.key().c_str());
      return;
    }
    if (thread_) thread_->Detach();
    thread_.reset();
  }

  ~NewsListener() {
    if (thread_) thread_->Detach();  // at process exit it is left to the system
  }

 private:
  SharedPort& port_;
  NewsEvents& events_;
  std::mutex lock_;
  std::condition_variable settled_;  // a first start has ended, whichever way
  bool starting_ = false;            // a first start is under way, outside the lock
  std::uint64_t attempts_ = 0;       // first starts ended
  std::uint64_t failedAttempt_ = 0;  // the last of them that failed
  int starts_ = 0;
  std::function<void()> heard_;
  std::shared_ptr<std::atomic<bool>> stop_;
  // Taken by Stop to tell the thread to end and by the thread to reset the event: once
  // told, it resets it no more.
  std::shared_ptr<std::mutex> ending_ = std::make_shared<std::mutex>();
  std::shared_ptr<platform::NamedEvent> event_;
  std::unique_ptr<platform::Thread> thread_;
};

}  // namespace

struct PortNews::State {
  explicit State(SharedPort& port) : events(port), listener(port, events) {}
  NewsEvents events;
  NewsListener listener;
};

PortNews::PortNews(SharedPort& port) : state_(std::make_unique<State>(port)) {}
PortNews::~PortNews() = default;
void PortNews::Wake() { state_->events.Wake(); }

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

void WakeNewsListeners(SharedPort& port) { port.news().Wake(); }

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

bool PortNews::StartListener(std::function<void()> heard) { return state_->listener.Start(std::move(heard)); }
void PortNews::StopListener() { state_->listener.Stop(); }
void PortNews::Detach() { state_->listener.Detach(); }
void PortNews::Relisten() { state_->listener.Relisten(); }

bool StartNewsListener(SharedPort& port, std::function<void()> heard) {
  return port.news().StartListener(std::move(heard));
}
void StopNewsListener(SharedPort& port) { port.news().StopListener(); }
void NewsProcessDetach() {
  SharedPort::ForEach([](SharedPort& port) { port.news().Detach(); });
}

}  // namespace kd
