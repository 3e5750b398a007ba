// The events of one cash drawer: CASH_SUE_DRAWEROPEN and DRAWERCLOSED on a change of
// its sensor reading while it is enabled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "automation/event_queue.h"
#include "device/reply_watch.h"

namespace kd {

class DrawerEvents final : public ReplyWatcher {
 public:
  // opened reads the drawer as its polarity says; enabled whether the device is enabled.
  DrawerEvents(CCmdTarget& owner, std::function<bool()> opened, std::function<bool()> enabled);
  DrawerEvents(const DrawerEvents&) = delete;
  DrawerEvents& operator=(const DrawerEvents&) = delete;
  ~DrawerEvents();

  // OpenService: events go to target (null: none) from now on until Close.
  void Open(std::shared_ptr<EventTarget> target);
  // Close: nothing more, nothing queued, the target let go.
  void Close();
  // The device was enabled: the reading as it is now gives no event.
  void Enabled();
  EventQueue& Queue() { return queue_; }

  void RepliesParsed() override;

 private:
  EventQueue queue_;
  std::function<bool()> opened_;
  std::function<bool()> enabled_;
  std::mutex lock_;
  bool last_ = false;
};

}  // namespace kd
