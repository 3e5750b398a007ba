// The operating system's face of an automation object: on Windows the IDispatch that
// COM clients call; on POSIX there is none.
#pragma once

#include <memory>
#include <string>

#include "automation/cmd_target.h"

namespace kd::platform {

class AutomationPeer {
 public:
  virtual ~AutomationPeer() = default;
  // The interface pointer handed to COM clients (IDispatch*).
  virtual void* Interface() = 0;
  // IUnknown::QueryInterface on the object (HRESULT).
  virtual long Query(const Guid& iid, void** out) = 0;
};

// Creates the peer serving owner; null where the platform has no COM.
std::unique_ptr<AutomationPeer> MakeAutomationPeer(CCmdTarget& owner);

// The COM runtime's ProgIDFromCLSID: the ProgID the registry holds for a class
// (HRESULT 0 and progId set, or the runtime's error).
long ProgIdFromClsid(const Guid& clsid, std::string& progId);

}  // namespace kd::platform
