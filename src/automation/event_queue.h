// The events of one service object on their way to the application.
//
// Any thread appends; only the thread that called OpenService fires, in the order of
// appending. Nothing is fired while the application holds events (the FreezeEvents
// property) or its container does (COFreezeEvents), nor while the object does not
// accept events (before the claim of a printer or the open of a drawer, from the start
// of Release or Close on); what is queued then is dropped.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "automation/cmd_target.h"
#include "automation/event_channel.h"
#include "automation/event_target.h"

namespace kd {

class EventQueue {
 public:
  explicit EventQueue(CCmdTarget& owner) : owner_(owner) {}
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;
  ~EventQueue();

  // OpenService: keeps the control's target (null: the caller wants no events) and
  // makes the calling thread the one that fires.
  void Attach(std::shared_ptr<EventTarget> target);
  // Close: stops, and lets the target go.
  void Detach();
  // Events are accepted from now on (printer: claim; drawer: open).
  void Allow();
  // Nothing more is accepted, and what is queued is dropped (Release, Close).
  void Stop();
  // Drops what is queued, and goes on accepting.
  void Clear();
  // Drops the queued events of one kind.
  void Drop(EventKind kind);

  // From any thread. False when the event was dropped (no target, not accepting).
  bool Append(Event event);
  // Whether an append would be kept now.
  bool Accepting() const;

  // The FreezeEvents property and the container's freeze. Releasing the last of them
  // fires what is queued, from inside the call when it is made on the firing thread.
  void SetFrozen(bool frozen);
  void SetContainerFrozen(bool frozen);
  bool Frozen() const;

  // On the firing thread: fires, in order, what may be fired now. Elsewhere: asks the
  // firing thread to do so.
  void Deliver();

 private:
  void FireQueued();

  CCmdTarget& owner_;
  mutable std::mutex lock_;
  std::shared_ptr<EventTarget> target_;
  std::unique_ptr<platform::EventChannel> channel_;
  std::deque<Event> queue_;
  bool accepting_ = false;
  bool frozen_ = false;
  bool containerFrozen_ = false;
  bool firing_ = false;  // the firing thread is inside FireQueued
};

}  // namespace kd
