// POSIX side of the automation layer: no COM. Objects are called through their dispatch
// tables directly, and the registry text stands in for the COM runtime's class lookup.
#include "automation/automation_peer.h"
#include "platform/platform.h"

namespace kd::platform {

std::unique_ptr<AutomationPeer> MakeAutomationPeer(CCmdTarget& /*owner*/) { return nullptr; }

long ProgIdFromClsid(const Guid& clsid, std::string& progId) {
  constexpr long kClassNotRegistered = static_cast<long>(0x80040154);
  const auto value = RegGetDefault(RegRoot::ClassesRoot, "CLSID\\" + GuidText(clsid) + "\\ProgID");
  if (!value) return kClassNotRegistered;
  progId = *value;
  return 0;
}

}  // namespace kd::platform
