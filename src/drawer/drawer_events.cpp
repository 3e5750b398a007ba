/*
 * Turns sensor readings into queued status events by comparing each with the last one kept under
 * lock_.
 */
#include "drawer/drawer_events.h"

#include "base/opos.h"

namespace kd {

DrawerEvents::DrawerEvents(CCmdTarget& owner, std::function<bool()> opened, std::function<bool()> enabled)
    : queue_(owner), opened_(std::move(opened)), enabled_(std::move(enabled)) {}

void DrawerEvents::Open(std::shared_ptr<EventTarget> target) {
  queue_.Attach(std::move(target));
  queue_.Allow();
  // Takes the starting reading, so a first block that agrees with it queues nothing.
  Enabled();
}

void DrawerEvents::Close() {
  queue_.Stop();
  queue_.Detach();
}

void DrawerEvents::Enabled() {
  const std::lock_guard<std::mutex> guard(lock_);
  last_ = opened_();
}

void DrawerEvents::SensorRead(bool now) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (now == last_) return;
  // Stored before the enabled test, so a change seen while disabled is dropped, not reported
  // later.
  last_ = now;
  if (!enabled_()) return;
  Event event;
  event.kind = EventKind::StatusUpdate;
  event.number = now ? opos::kStatusDrawerOpen : opos::kStatusDrawerClosed;
  queue_.Append(std::move(event));
}

}  // namespace kd
