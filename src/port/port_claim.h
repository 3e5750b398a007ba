// The claim and release rules of the shared port, for every device on it.
//
// A device object keeps only its own state (Claimed, Opened, DeviceEnabled); which
// device serves the port, who holds a claim and when the port opens and shuts are
// decided here. Every operation runs under the port's claim lock, which a PortClaim
// holds for its lifetime, so that claims and releases of all processes follow each
// other one at a time.
//
// The rules: the first claim opens the port and starts the one poll thread, in its own
// process, serving its device; later claims register their flag and send through that
// thread. A claim flag counts only while the process that set it lives, and a port whose
// serving process or thread has ended counts as free: the next claim opens it again. The
// port stays open while any device holds a claim; the release (or close) that leaves no
// claim shuts it. When the served device goes while another device of the same process
// holds a claim, the thread runs that device's parser from then on.
#pragma once

#include <cstdint>
#include <string>

#include "port/poll_service.h"

namespace kd {

class PortClaim {
 public:
  // Takes the claim lock, and forgets a port whose serving thread has ended and claim
  // flags of processes that have ended.
  PortClaim();
  PortClaim(const PortClaim&) = delete;
  PortClaim& operator=(const PortClaim&) = delete;

  // True while a device holds the port open and a live poll thread serves it.
  bool PortHeld() const;
  // True while the device's claim flag is set by a live process.
  bool Claimed(PortDevice device) const;

  // Opens the port for client and starts the poll thread that serves it, then records
  // the client's device as the one that opened the port. A drawer's opening discards
  // what is pending in the port. Everything that no thread can serve any more (queued
  // bytes, busy flags, receive copies, a reply flag) is cleared. 0, or 111 when the port
  // cannot be opened ("OpenPort() Error" in the trace), the shared block has another
  // layout, or no thread can be started (the port is closed again).
  std::int32_t OpenAndServe(const PortClient& client);

  // A claim on a held port whose thread serves no device that holds a claim: the thread
  // serves client from now on (in another process: the port is shut there and opened
  // again here). 0 when the port is served for client or left as it is; else the
  // opening's result.
  std::int32_t TakeOverIdlePort(const PortClient& client);

  // Sets the device's claim flag for this process; with a client, the thread may hand
  // its parser to it later.
  void Register(const PortClient& client);
  void Register(PortDevice device);
  // Clears the device's claim flag without touching the port.
  void Forget(PortDevice device);
  // Ends the device's claim: clears its flag; the release that leaves no claim shuts
  // the port, and a served device hands the thread to another claim of this process.
  void Release(PortDevice device);
  // The object (its PortOwner identity) is closed: if the thread serves it, it goes to another claim of this
  // process, or, with no claim left, the port is shut.
  void Leave(const void* owner);

 private:
  void HandOverFrom(PortDevice device);
  PortLock lock_;
};

// A send found no thread serving the port: when this process holds a claim, the port is
// opened again for it (the process that served it has ended or left). True when a
// thread serves the port afterwards.
bool ServeOwnClaim();

// At module unload: whatever this process served or claimed is given up, without locks
// (the process's other threads may be gone).
void PortProcessDetach();

}  // namespace kd
