/*
 * Keeps a list of the events fired at a test's target and lets the test read it back, all under
 * one lock because firings may come from other threads. Each firing is recorded first, then an
 * error event gets the chosen answer, then the test's handler runs. The readers return copies,
 * which later firings do not change. A test usually waits with the pump, which delivers the
 * calling thread's events between looks at its condition.
 */
#include "event_sink.h"

#include <chrono>

#include "automation/event_channel.h"
#include "platform/platform.h"

namespace kd::test {

Fired Status(std::int32_t status) { return {EventKind::StatusUpdate, status, 0, 0, 0, {}}; }
Fired OutputComplete(std::int32_t id) { return {EventKind::OutputComplete, id, 0, 0, 0, {}}; }
Fired Error(std::int32_t result, std::int32_t extended, std::int32_t locus, std::int32_t response) {
  return {EventKind::Error, result, extended, locus, response, {}};
}

bool RecordingTarget::Fire(Event& event) {
  // Copied before the answer is written, so the record keeps the response the event arrived with.
  const Fired fired{event.kind, event.number, event.extended, event.locus, event.reference, std::this_thread::get_id()};
  std::function<void(const Fired&)> handler;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    fired_.push_back(fired);
    if (event.kind == EventKind::Error && response_ >= 0) event.reference = response_;
    // The handler is copied and run without the lock, so it may read the events, replace itself or
    // cause another firing without a deadlock.
    handler = handler_;
    deepest_ = std::max(deepest_, ++nesting_);
  }
  if (handler) handler(fired);
  const std::lock_guard<std::mutex> guard(lock_);
  --nesting_;
  return !failing_;
}

std::vector<Fired> RecordingTarget::Events() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return fired_;
}

std::vector<std::int32_t> RecordingTarget::Statuses() const {
  const std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::int32_t> out;
  for (const Fired& f : fired_) {
    if (f.kind == EventKind::StatusUpdate) out.push_back(f.number);
  }
  return out;
}

void RecordingTarget::Forget() {
  const std::lock_guard<std::mutex> guard(lock_);
  fired_.clear();
}

void RecordingTarget::AnswerErrors(std::int32_t response) {
  const std::lock_guard<std::mutex> guard(lock_);
  response_ = response;
}

void RecordingTarget::OnEvent(std::function<void(const Fired&)> handler) {
  const std::lock_guard<std::mutex> guard(lock_);
  handler_ = std::move(handler);
}

int RecordingTarget::DeepestNesting() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return deepest_;
}

bool PumpUntil(const std::function<bool()>& done) {
  constexpr std::uint64_t kLimitMs = 10000;
  const std::uint64_t start = platform::MonotonicMs();
  for (;;) {
    platform::PumpEvents();
    // Pumps before testing, so events already waiting count even on the first look.
    if (done()) return true;
    if (platform::MonotonicMs() - start > kLimitMs) return false;
    platform::SleepMs(1);
  }
}

}  // namespace kd::test
