#include "printer/async_output.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "base/opos.h"

namespace kd {

namespace {

// A retry answered to an ErrorEvent waits for what caused the error to change, or this
// long at the most: the same cause gives at most two ErrorEvents a second.
constexpr std::chrono::milliseconds kRetryInterval{500};

bool SameFault(const std::optional<OutputFault>& a, const std::optional<OutputFault>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->result == b->result && a->extended == b->extended);
}

struct Request {
  std::int32_t id = 0;
  std::function<OutputFault()> work;
  Ref<CCmdTarget> keepAlive;
};

}  // namespace

struct AsyncOutput::Core {
  Core(EventQueue& queue, Hooks givenHooks) : events(queue), hooks(std::move(givenHooks)) {}

  // The printer's queue and hooks: used only while a request holds the printer.
  EventQueue& events;
  Hooks hooks;
  std::mutex lock;
  std::recursive_mutex exclusive;
  std::condition_variable wake;
  std::deque<Request> queue;
  State state = State::Idle;
  std::uint64_t generation = 0;  // changes whenever queued work is dropped
  // The generation as the worker may read it without the lock, and the one its request
  // began in (the worker's own).
  std::atomic<std::uint64_t> generationNow{0};
  std::uint64_t running = 0;
  std::int32_t lastId = 0;
  bool quit = false;
  // A retry was answered: the next attempt waits (WaitBeforeRetry).
  bool retrying = false;
  // What the check said when the request failed.
  std::optional<OutputFault> cause;

  void Run(const std::shared_ptr<Core>& self);
  // Under the lock (held): waits until the check says something else than at the
  // failure, the queue is dropped, or kRetryInterval has passed.
  void WaitBeforeRetry(std::unique_lock<std::mutex>& held);
  // Under the lock: the front request went out.
  std::function<void()> Completed(std::int32_t id);
  // Under the lock: the front request failed. Returns what to drop outside the lock.
  std::deque<Request> Failed(const std::shared_ptr<Core>& self, const OutputFault& fault, std::function<void()>& idle);
  // Under the lock: everything queued is dropped; the caller destroys it outside.
  std::deque<Request> DropAll();
  static void Answer(const std::weak_ptr<Core>& weak, std::uint64_t generation, std::int32_t response);
};

std::deque<Request> AsyncOutput::Core::DropAll() {
  std::deque<Request> dropped = std::move(queue);
  queue.clear();
  generationNow.store(++generation, std::memory_order_release);
  state = State::Idle;
  retrying = false;
  return dropped;
}

std::function<void()> AsyncOutput::Core::Completed(std::int32_t id) {
  queue.pop_front();
  Event done;
  done.kind = EventKind::OutputComplete;
  done.number = id;
  events.Append(std::move(done));
  if (!queue.empty()) return nullptr;
  state = State::Idle;
  return hooks.idle;
}

std::deque<Request> AsyncOutput::Core::Failed(const std::shared_ptr<Core>& self, const OutputFault& fault,
                                              std::function<void()>& idle) {
  state = State::Error;
  Event error;
  error.kind = EventKind::Error;
  error.number = fault.result;
  error.extended = fault.extended;
  error.locus = opos::kErrorLocusOutput;
  error.reference = opos::kErrorResponseRetry;
  error.before = [describe = hooks.describe, fault] {
    if (describe) describe(fault);
  };
  error.answered = [weak = std::weak_ptr<Core>(self), generation = generation](const Event& answered) {
    // A handler that failed gave no answer: the output is given up, as with no handler.
    Answer(weak, generation, answered.delivered ? answered.reference : opos::kErrorResponseClear);
  };
  if (events.Append(std::move(error))) return {};
  // Nobody can answer: the output is given up as a clear would.
  idle = hooks.idle;
  return DropAll();
}

void AsyncOutput::Core::Answer(const std::weak_ptr<Core>& weak, std::uint64_t generation, std::int32_t response) {
  const std::shared_ptr<Core> core = weak.lock();
  if (!core) return;
  std::deque<Request> dropped;
  std::function<void()> idle;
  {
    const std::lock_guard<std::mutex> guard(core->lock);
    if (generation != core->generation || core->state != State::Error) return;
    if (response == opos::kErrorResponseRetry) {
      core->state = State::Busy;
      core->retrying = true;
      core->wake.notify_all();
      return;
    }
    dropped = core->DropAll();
    idle = core->hooks.idle;
  }
  if (idle) idle();
}

void AsyncOutput::Core::WaitBeforeRetry(std::unique_lock<std::mutex>& held) {
  retrying = false;
  const std::uint64_t failed = generation;
  wake.wait_for(held, kRetryInterval, [&] {
    return quit || generation != failed || !SameFault(hooks.check ? hooks.check() : std::nullopt, cause);
  });
}

void AsyncOutput::Core::Run(const std::shared_ptr<Core>& self) {
  std::unique_lock<std::mutex> held(lock);
  for (;;) {
    wake.wait(held, [this] { return quit || (!queue.empty() && state != State::Error); });
    if (quit) return;
    if (retrying) {
      WaitBeforeRetry(held);
      continue;  // the queue may have been dropped meanwhile
    }
    const std::uint64_t attempt = generation;
    running = attempt;
    const std::int32_t id = queue.front().id;
    std::function<OutputFault()> work = queue.front().work;
    Ref<CCmdTarget> keepAlive = queue.front().keepAlive;
    const auto check = hooks.check;
    state = State::Busy;
    held.unlock();

    std::optional<OutputFault> fault = check ? check() : std::nullopt;
    if (!fault) {
      const std::lock_guard<std::recursive_mutex> running(exclusive);
      if (const OutputFault outcome = work(); outcome.result != 0) fault = outcome;
    }
    const std::optional<OutputFault> causeNow = fault && check ? check() : std::nullopt;

    held.lock();
    std::function<void()> idle;
    std::deque<Request> dropped;
    if (attempt == generation) {
      if (fault) {
        cause = causeNow;
        dropped = Failed(self, *fault, idle);
      } else {
        idle = Completed(id);
      }
    }
    held.unlock();
    if (idle) idle();
    // The last reference to the printer may go here, and with it this object's owner.
    dropped.clear();
    work = nullptr;
    keepAlive = Ref<CCmdTarget>();
    held.lock();
  }
}

AsyncOutput::AsyncOutput(EventQueue& events, Hooks hooks) : core_(std::make_shared<Core>(events, std::move(hooks))) {}

AsyncOutput::~AsyncOutput() { Stop(); }

void AsyncOutput::Stop() {
  std::deque<Request> dropped;
  {
    const std::lock_guard<std::mutex> guard(core_->lock);
    core_->quit = true;
    core_->hooks = Hooks{};
    core_->generationNow.store(++core_->generation, std::memory_order_release);
    dropped = std::move(core_->queue);
  }
  core_->wake.notify_all();
  if (!thread_) return;
  if (thread_->IsCurrent()) {
    thread_->Detach();
  } else {
    thread_->Join();
  }
  thread_.reset();
}

std::int32_t AsyncOutput::Submit(std::function<OutputFault()> work, Ref<CCmdTarget> keepAlive) {
  if (!thread_) {
    thread_ = platform::Thread::CreateSuspended([core = core_] { core->Run(core); }, false);
    if (thread_) thread_->Resume();
  }
  const std::lock_guard<std::mutex> guard(core_->lock);
  const std::int32_t id = ++core_->lastId;
  core_->queue.push_back(Request{id, std::move(work), std::move(keepAlive)});
  if (core_->state == State::Idle) core_->state = State::Busy;
  core_->wake.notify_all();
  return id;
}

void AsyncOutput::Clear() {
  std::deque<Request> dropped;
  std::function<void()> idle;
  {
    const std::lock_guard<std::mutex> guard(core_->lock);
    dropped = core_->DropAll();
    core_->events.Drop(EventKind::OutputComplete);
    core_->events.Drop(EventKind::Error);
    idle = core_->hooks.idle;
  }
  if (idle) idle();
}

bool AsyncOutput::OnWorker() const { return thread_ && thread_->IsCurrent(); }

bool AsyncOutput::Dropped() const {
  return OnWorker() && core_->generationNow.load(std::memory_order_acquire) != core_->running;
}

std::recursive_mutex& AsyncOutput::Exclusive() { return core_->exclusive; }

void AsyncOutput::SensorsChanged() {
  const std::lock_guard<std::mutex> guard(core_->lock);
  core_->wake.notify_all();
}

AsyncOutput::State AsyncOutput::Current() const {
  const std::lock_guard<std::mutex> guard(core_->lock);
  return core_->state;
}

}  // namespace kd
