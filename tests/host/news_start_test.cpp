// Objects of one process that open the same port at the same moment: the start of the
// port's news listener is one for all of them. While the first opener starts it, the
// others wait for its outcome (at most kNewsStartWaitMs); a start that fails is every
// waiting opener's failure, with a trace line each, and the next open tries again. No
// opener answers success without a listener that brings it the port's news. And the end
// of the process, which gives up what it held of every port, waits for no thread that
// is in the middle of making a port.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "base/opos.h"
#include "device/reply_watch.h"
#include "platform/posix/operator_seam.h"
#include "port/port_claim.h"
#include "port/port_news.h"
#include "port/shared_port.h"
#include "printer/pos_printer.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

// A port that no other object of the process uses (OpenService does not open the line).
constexpr char kPort[] = "COM41";

// The thread starts of the first opener's thread: the first one is held until the test
// lets it go, then made to start or to fail. Every other start goes ahead.
class HeldThreadStart {
 public:
  explicit HeldThreadStart(bool starts) {
    platform::posix::SetThreadStart([this, starts] {
      std::unique_lock<std::mutex> lock(lock_);
      if (std::this_thread::get_id() != holdOn_ || held_) return true;
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      return starts;
    });
  }
  ~HeldThreadStart() { platform::posix::SetThreadStart({}); }
  HeldThreadStart(const HeldThreadStart&) = delete;
  HeldThreadStart& operator=(const HeldThreadStart&) = delete;

  // Called on the thread whose first start is held.
  void HoldOnThisThread() {
    const std::lock_guard<std::mutex> lock(lock_);
    holdOn_ = std::this_thread::get_id();
  }
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return held_; });
  }
  void Release() {
    const std::lock_guard<std::mutex> lock(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::thread::id holdOn_;
  bool held_ = false;
  bool released_ = false;
};

// True when the thread is asleep (in a wait), as the system reports it.
bool Sleeping(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t name = text.rfind(')');
  return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
}

bool HoldsListenerSlot(const SharedPort& port) {
  const auto me = static_cast<std::uint32_t>(::getpid());
  for (const auto& slot : port.block().NewsListeners) {
    if (slot.load() == me) return true;
  }
  return false;
}

// An opener on a thread of its own, its answer kept.
class Opener {
 public:
  explicit Opener(std::function<void()> before = {})
      : thread_([this, before] {
          if (before) before();
          tid_.store(::gettid());
          answer_.store(printer_->OpenService("POSPrinter", "Kitchen"));
          done_.store(true);
        }) {}
  ~Opener() { Join(); }
  Opener(const Opener&) = delete;
  Opener& operator=(const Opener&) = delete;

  // Asleep in the open, or done with it.
  bool WaitingOrDone() const { return done_.load() || (tid_.load() != 0 && Sleeping(tid_.load())); }
  bool done() const { return done_.load(); }
  std::int32_t Answer() {
    Join();
    return answer_.load();
  }
  CPOSPrinter& printer() { return *printer_; }

 private:
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  Ref<CPOSPrinter> printer_ = MakeRef<CPOSPrinter>();
  std::atomic<pid_t> tid_{0};
  std::atomic<std::int32_t> answer_{-1};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

struct StartCase {
  const char* name;
  bool starts;             // whether the held start of the listener's thread succeeds
  bool releasedInTime;     // let go while the second opener waits (else after its bound)
  std::int32_t first;      // what the first opener answers
  const char* firstTrace;  // the trace line of the first opener (nullptr: none)
  const char* secondTrace;
};

const StartCase kStartCases[] = {
    {"the first start fails", false, true, opos::kFailure, "COM41 refused: its news thread could not be started",
     "COM41 refused: the start of its news listener by another object failed"},
    {"the first start stalls", true, false, opos::kSuccess, nullptr,
     "COM41 refused: its news listener was not started within"},
};

TEST(NewsStart, OpenersOfOnePortAtOnceShareTheOutcomeOfItsListenersStart) {
  std::string key = test::PrinterKey("Kitchen");
  test::UseRegistry(key.replace(key.find("COM3"), 4, kPort));
  SharedPort& port = SharedPort::Named(kPort);
  for (const StartCase& c : kStartCases) {
    SCOPED_TRACE(c.name);
    const test::TraceWatch trace;
    {
      HeldThreadStart start(c.starts);
      Opener first([&] { start.HoldOnThisThread(); });
      ASSERT_TRUE(start.WaitHeld());
      Opener second;
      if (c.releasedInTime) {
        ASSERT_TRUE(test::WaitUntil([&] { return second.WaitingOrDone(); }, 10000));
        EXPECT_FALSE(second.done()) << "the second opener waits for the first one's start";
      } else {
        ASSERT_TRUE(test::WaitUntil([&] { return second.done(); }, 10000)) << "the wait is bounded";
      }
      start.Release();
      EXPECT_EQ(first.Answer(), c.first);
      EXPECT_EQ(second.Answer(), opos::kFailure) << "no success without a listener";
      EXPECT_EQ(second.printer().Opened, 0);
      EXPECT_EQ(HoldsListenerSlot(port), c.first == opos::kSuccess);
      if (c.firstTrace) { EXPECT_NE(trace.Added().find(c.firstTrace), std::string::npos) << trace.Added(); }
      EXPECT_NE(trace.Added().find(c.secondTrace), std::string::npos) << trace.Added();

      // A later open starts the listener again, or joins the one that runs, and hears
      // the port's news.
      Opener later;
      ASSERT_EQ(later.Answer(), opos::kSuccess);
      EXPECT_TRUE(HoldsListenerSlot(port));
      std::atomic<int> heard{0};
      ReplyWatcher watcher([&heard] { heard.fetch_add(1); });
      ASSERT_TRUE(WatchReplies(port, watcher));
      WakeNewsListeners(port);
      EXPECT_TRUE(test::WaitUntil([&] { return heard.load() != 0; }, 10000)) << "its news thread runs";
      UnwatchReplies(watcher);
      EXPECT_EQ(later.printer().Close(), opos::kSuccess);
      if (first.printer().Opened == 1) { EXPECT_EQ(first.printer().Close(), opos::kSuccess); }
    }
    EXPECT_FALSE(HoldsListenerSlot(port)) << "the last close ends the listener";
  }
}

// A thread stopped while it makes a port (here: its shared block left half initialised
// by another user, which it waits for up to kSharedAreaInitWaitMs) holds the list of the
// process's ports meanwhile; the end of the process goes through that list at once.
TEST(NewsStart, TheEndOfTheProcessWaitsForNoPortBeingMade) {
  const char* configured = std::getenv("KD_SHM_NAME");
  const std::string object = std::string(configured && *configured ? configured : "/kd-r310-shared") + "-PORT-COM42";
  const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 8192), 0);
  const std::uint32_t initialising = 1;
  ASSERT_EQ(::pwrite(fd, &initialising, sizeof initialising, 0), static_cast<ssize_t>(sizeof initialising));
  ::close(fd);
  SharedPort::Named("COM3");  // a port made before, gone through at the end
  std::atomic<pid_t> maker{0};
  std::atomic<bool> made{false};
  std::thread making([&] {
    maker.store(::gettid());
    SharedPort::Named("COM42");
    made.store(true);
  });
  ASSERT_TRUE(test::WaitUntil([&] { return maker.load() != 0 && Sleeping(maker.load()); }, 10000));
  PortProcessDetach();
  EXPECT_FALSE(made.load()) << "the end of the process waited for the port being made";
  making.join();
  ::shm_unlink(object.c_str());
}

// A thread held at one point until the test lets it go.
class Gate {
 public:
  void Arrive() {
    std::unique_lock<std::mutex> lock(lock_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  bool Arrived() {
    const std::lock_guard<std::mutex> lock(lock_);
    return arrived_;
  }
  void Release() {
    const std::lock_guard<std::mutex> lock(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool released_ = false;
};

// A listener stopped on one thread and started again at once on another: the old news
// thread, woken to end, is still on its way out while the new one waits on the same
// event. The old thread is held where it would reset the event until a wake meant for
// the new one has come (while the new one is busy with the news before it); the new
// thread hears that wake all the same.
TEST(NewsStart, AListenerStartedAgainWhileTheOldThreadEndsHearsEveryWake) {
  SharedPort& port = SharedPort::Named("COM43");
  std::atomic<std::thread::id> oldThread{};
  std::atomic<int> oldHeard{0};
  ASSERT_TRUE(StartNewsListener(port, [&] {
    oldThread.store(std::this_thread::get_id());
    oldHeard.fetch_add(1);
  }));
  WakeNewsListeners(port);
  ASSERT_TRUE(test::WaitUntil([&] { return oldHeard.load() != 0; }, 10000));

  Gate atReset, inHeard;
  platform::posix::SetEventReset([&] {
    if (std::this_thread::get_id() == oldThread.load()) atReset.Arrive();
  });
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    StopNewsListener(port);
    stopped.store(true);
  });
  // Held at its reset, or ended without one.
  ASSERT_TRUE(test::WaitUntil([&] { return atReset.Arrived() || stopped.load(); }, 10000));
  if (stopped.load()) oldThread.store(std::thread::id{});  // its id may be the next thread's
  std::atomic<int> newHeard{0};
  ASSERT_TRUE(StartNewsListener(port, [&] {
    if (newHeard.fetch_add(1) == 0) inHeard.Arrive();
  }));
  ASSERT_TRUE(test::WaitUntil([&] { return inHeard.Arrived(); }, 10000)) << "the new thread reads the news";
  WakeNewsListeners(port);  // news while the new thread is busy with the news before
  atReset.Release();
  stopper.join();
  inHeard.Release();
  EXPECT_TRUE(test::WaitUntil([&] { return newHeard.load() >= 2; }, 5000)) << "the wake reaches the new thread";
  platform::posix::SetEventReset({});
  StopNewsListener(port);
}

}  // namespace
}  // namespace kd
