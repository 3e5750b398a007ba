// What the service objects tell the application, and the control object's side that
// receives it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kd {

// The control object's event methods, by their fixed dispatch identifiers.
enum class EventKind : std::int32_t { DirectIO = 2, Error = 3, OutputComplete = 4, StatusUpdate = 5 };

struct Event {
  EventKind kind = EventKind::StatusUpdate;
  // StatusUpdate: the status; OutputComplete: the output id; Error: the result code;
  // DirectIO: the event number.
  std::int32_t number = 0;
  std::int32_t extended = 0;  // Error: extended result
  std::int32_t locus = 0;     // Error: error locus
  // Error: the response (in and out); DirectIO: the data (in and out).
  std::int32_t reference = 0;
  std::string text;  // DirectIO: the string (in and out)
  // Run on the delivering thread right before the event goes out, and right after it
  // (with what the application wrote into the by-reference arguments).
  std::function<void()> before;
  std::function<void(const Event&)> answered;
  // Set before answered runs: whether the control object took the call. A failed call
  // wrote nothing into the by-reference arguments.
  bool delivered = false;
};

// The control object's dispatch interface, as the service object received it in
// OpenService. It is called only on the thread that called OpenService.
class EventTarget {
 public:
  virtual ~EventTarget() = default;
  // Calls the event method; the by-reference arguments come back in event. False when
  // the call failed.
  virtual bool Fire(Event& event) = 0;
};

}  // namespace kd
