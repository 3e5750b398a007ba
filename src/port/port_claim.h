// The claim and release rules of the shared port, for every device on it.
//
// A device object keeps only its own state (Claimed, Opened, DeviceEnabled); which
// device serves the port, who holds a claim and when the port opens and shuts are
// decided here. Every operation runs under the port's claim lock, which a PortClaim
// holds for its lifetime, so that claims and releases of all processes follow each
// other one at a time.
#pragma once

#include <cstdint>
#include <string>

#include "module/cmd_target.h"
#include "port/poll_service.h"

namespace kd {

// The devices on the port, by their Owner value; a drawer's value is also its index
// into DeviceClaimed and DrawerSensor, the printer's index is kClaimPrinter.
enum class PortDevice : std::int32_t { Drawer1 = 1, Drawer2 = 2, Printer = 3 };

inline std::size_t ClaimIndex(PortDevice device) {
  return device == PortDevice::Printer ? kClaimPrinter : static_cast<std::size_t>(device);
}

// What the poll thread needs of the device it serves: the port to open, its line
// settings, the object to keep alive while the thread runs, and the reply parser. The
// parser runs on the poll thread with each batch of input, and with no bytes (count 0)
// when only the modem lines changed.
struct PortClient {
  PortDevice device;
  std::string portName;
  std::string lineSettings;
  Ref<CCmdTarget> keepAlive;
  ReplyParser parse;
};

class PortClaim {
 public:
  PortClaim() = default;
  PortClaim(const PortClaim&) = delete;
  PortClaim& operator=(const PortClaim&) = delete;

  // True while a device holds the port open and a poll thread serves it.
  bool PortHeld() const;
  // True while the device's claim flag is set (in any process).
  bool Claimed(PortDevice device) const;

  // Opens the port for client and starts the poll thread that serves it, then records
  // the client's device as the one that opened the port. A drawer's opening discards
  // what is pending in the port. 0, or 111 when the port cannot be opened ("OpenPort()
  // Error" in the trace) or no thread can be started (the port is closed again).
  std::int32_t OpenAndServe(const PortClient& client);

  // Sets the device's claim flag.
  void Register(PortDevice device);
  // Clears the device's claim flag without touching the port.
  void Forget(PortDevice device);
  // Ends the device's claim: clears its flag and shuts the port when the sharing rules
  // say that this release ends the port's use.
  void Release(PortDevice device);

  // A claim that is about to use the port lets a poll thread that is being stopped run on.
  void KeepPollRunning();

 private:
  PortLock lock_;
};

}  // namespace kd
