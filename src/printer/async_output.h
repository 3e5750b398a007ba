// Asynchronous output of the printer: requests run one after another on a worker of
// their own, each completed request fires OutputCompleteEvent with its id, a failed one
// holds the rest and fires ErrorEvent, whose response retries the request (once what
// caused the error has changed, or after a short while) or clears all.
//
// The application's thread never waits for the worker: submitting, clearing and
// stopping only change the queue; a request being sent when the queue is cleared or
// stopped sees Dropped() at its next fill, ends there and gives no event.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "automation/cmd_target.h"
#include "automation/event_queue.h"
#include "platform/platform.h"

namespace kd {

// What stops a request, or the outcome of one (result 0: it went out).
struct OutputFault {
  std::int32_t result;
  std::int32_t extended;
};

class AsyncOutput {
 public:
  struct Hooks {
    // Before each attempt, on the worker: a fault that keeps the request from going out.
    std::function<std::optional<OutputFault>()> check;
    // On the firing thread, right before the ErrorEvent of a fault: the error properties.
    std::function<void(const OutputFault&)> describe;
    // On the worker or the firing thread: the output became idle.
    std::function<void()> idle;
  };

  AsyncOutput(EventQueue& events, Hooks hooks);
  AsyncOutput(const AsyncOutput&) = delete;
  AsyncOutput& operator=(const AsyncOutput&) = delete;
  ~AsyncOutput();

  // Queues work that returns an OPOS result; keepAlive holds the object it works on
  // until it is done or dropped. Returns the request's output id.
  std::int32_t Submit(std::function<OutputFault()> work, Ref<CCmdTarget> keepAlive);
  // Drops the queued requests and their undelivered events (ClearOutput, Release, Close).
  void Clear();
  // Drops what is queued and ends the worker once the request being sent is done; later
  // submissions are not run (the process is ending).
  void Stop();
  // Whether the calling thread is the worker (whose calls run at once).
  bool OnWorker() const;
  // On the worker: the request it runs was dropped (cleared or stopped) since it began.
  bool Dropped() const;
  // Held by the worker while a request runs: a call of the application that works on the
  // same object takes it too, and so waits for the request being sent (never for the
  // queue).
  std::recursive_mutex& Exclusive();
  // What the check looks at may have changed (a status block arrived): a retry that
  // waits for it looks again.
  void SensorsChanged();

  enum class State { Idle, Busy, Error };
  State Current() const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
  std::unique_ptr<platform::Thread> thread_;
};

}  // namespace kd
