// A stand-in for the control object's event side: records every event fired at it,
// with the thread it came on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "automation/event_target.h"

namespace kd::test {

struct Fired {
  EventKind kind;
  std::int32_t number;
  std::int32_t extended;
  std::int32_t locus;
  std::int32_t reference;  // as it arrived
  std::thread::id thread;
  friend bool operator==(const Fired& a, const Fired& b) {
    return a.kind == b.kind && a.number == b.number && a.extended == b.extended && a.locus == b.locus &&
           a.reference == b.reference;
  }
};

// Shorthands for expectations.
Fired Status(std::int32_t status);
Fired OutputComplete(std::int32_t id);
Fired Error(std::int32_t result, std::int32_t extended, std::int32_t locus, std::int32_t response);

class RecordingTarget final : public EventTarget {
 public:
  bool Fire(Event& event) override;

  std::vector<Fired> Events() const;
  // The status values of the StatusUpdate events, in order.
  std::vector<std::int32_t> Statuses() const;
  void Forget();
  // The answer written into an ErrorEvent's response.
  void AnswerErrors(std::int32_t response);
  // Runs inside each firing, after the event is recorded (an application's handler).
  void OnEvent(std::function<void(const Fired&)> handler);
  // From now on every call fails, as a control object whose handler raised an error.
  void FailCalls() { failing_ = true; }
  // The most calls that were inside Fire at one time.
  int DeepestNesting() const;

 private:
  mutable std::mutex lock_;
  std::vector<Fired> fired_;
  std::int32_t response_ = -1;  // -1: leave the response as it came
  std::function<void(const Fired&)> handler_;
  int nesting_ = 0;
  int deepest_ = 0;
  std::atomic<bool> failing_{false};
};

// Pumps the calling thread's events until done() holds, for at most about 10 s.
bool PumpUntil(const std::function<bool()>& done);

}  // namespace kd::test
