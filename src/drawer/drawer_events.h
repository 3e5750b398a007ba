// The events of one cash drawer: CASH_SUE_DRAWEROPEN and DRAWERCLOSED on a change of
// its sensor reading while it is enabled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "automation/event_queue.h"

namespace kd {

class DrawerEvents final {
 public:
  // opened reads the drawer as its polarity says now; enabled whether the device is enabled.
  DrawerEvents(CCmdTarget& owner, std::function<bool()> opened, std::function<bool()> enabled);
  DrawerEvents(const DrawerEvents&) = delete;
  DrawerEvents& operator=(const DrawerEvents&) = delete;

  // OpenService: events go to target (null: none) from now on until Close.
  void Open(std::shared_ptr<EventTarget> target);
  // Close: nothing more, nothing queued, the target let go.
  void Close();
  // The device was enabled: the reading as it is now gives no event.
  void Enabled();
  EventQueue& Queue() { return queue_; }

  // A status block was read: opened is the drawer as that block shows it.
  void SensorRead(bool opened);

 private:
  EventQueue queue_;
  std::function<bool()> opened_;
  std::function<bool()> enabled_;
  std::mutex lock_;
  bool last_ = false;
};

}  // namespace kd
