// The control object's IDispatch as the target of the service object's events.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <memory>

#include "automation/event_target.h"

namespace kd::platform {

// Holds a reference to dispatch until the result is destroyed. Null for a null pointer.
std::shared_ptr<EventTarget> WrapDispatch(IDispatch* dispatch);

}  // namespace kd::platform
