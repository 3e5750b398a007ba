// How a device's automation object is held while the port serves it.
#pragma once

#include <memory>

#include "automation/cmd_target.h"
#include "port/poll_service.h"

namespace kd {

// The identity under which the port knows an object.
inline const void* PortIdentity(const CCmdTarget& object) { return &object; }

// A reference on the object for as long as the port keeps its client.
class ObjectHold final : public PortOwner {
 public:
  explicit ObjectHold(CCmdTarget& object) : object_(Ref<CCmdTarget>::Share(&object)) {}
  const void* Identity() const override { return PortIdentity(*object_); }
  void LeaveToSystem() override { object_.Detach(); }

 private:
  Ref<CCmdTarget> object_;
};

inline std::shared_ptr<PortOwner> HoldForPort(CCmdTarget& object) { return std::make_shared<ObjectHold>(object); }

}  // namespace kd
