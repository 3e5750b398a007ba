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
// thread. Every claim is recorded with its process and object, and a release drops only
// its own: DeviceClaimed shows whether any live claim of the device is left. A claim
// counts only while the process that made it lives, and a port whose serving process or
// thread has ended counts as free: the next claim opens it again. The port stays open
// while any live claim remains; the release (or close) that leaves none shuts it. When
// the served device goes while another device of the same process holds a claim, the
// thread runs that device's parser from then on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "port/poll_service.h"

namespace kd {

class SharedPort;

class PortClaim {
 public:
  // Takes the port's claim lock (waiting at most waitMs), and forgets a port whose serving
  // thread has ended and claim flags of processes that have ended. When the lock was not
  // had (held() false, with a trace line) nothing of the port may be used.
  explicit PortClaim(SharedPort& port, std::uint32_t waitMs = kClaimLockWaitMs);
  bool held() const { return lock_.held(); }
  PortClaim(const PortClaim&) = delete;
  PortClaim& operator=(const PortClaim&) = delete;

  // True while a device holds the port open and a live poll thread serves it.
  bool PortHeld() const;
  // True while any object of a live process holds a claim of the device.
  bool Claimed(PortDevice device) const;
  // True while an object other than this one (of this process) holds the device's claim.
  bool ClaimedByOther(PortDevice device, const void* object) const;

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

  // Records the claim of the client's object (of this process); the thread may hand its
  // parser to it later. False when no more claims can be recorded.
  bool Register(const PortClient& client);
  bool Register(PortDevice device, const void* object);
  // Ends the object's claim of the device, and only that one; the release that leaves no
  // live claim shuts the port, and a served device hands the thread to another claim of
  // this process.
  void Release(PortDevice device, const void* object);
  // The object (its PortOwner identity) is closed: if the thread serves it, it goes to another claim of this
  // process, or, with no claim left, the port is shut.
  void Leave(const void* owner);

 private:
  // Hands the thread to another claim of this process than the leaving object's.
  void HandOverFrom(const void* leaving);
  SharedPort& port_;
  PortLock lock_;
};

// True while the object (of this process) holds the device's claim; reads the record
// without the claim lock (after recording this process's claims again in a block that
// started afresh, when the lock is free).
bool HoldsClaim(SharedPort& port, PortDevice device, const void* object);

// How often a claim that waits for another holder looks again (a holder that releases,
// closes or whose process ends frees the device for it within this time).
inline constexpr std::uint32_t kClaimLookAgainMs = 5;

// The port's claim lock, held once no object but this one (of this process) holds the
// device's claim: at once, or within timeout milliseconds (kForever: as long as it
// takes). Between looks the lock is not held, so that the holder can release, and each
// look waits for the lock at most what is left of the time-out and at least
// kClaimLockWaitMs. Nothing after the time-out; why then says whether another object
// still holds the claim (Claimed) or the lock could not be had to look (LockNotHad, its
// holder stopped).
enum class ClaimWait { Free, Claimed, LockNotHad };
std::unique_ptr<PortClaim> ClaimWhenFree(SharedPort& port, PortDevice device, const void* object, std::int32_t timeout,
                                         ClaimWait& why);

// A send found no thread serving the port: when this process holds a claim, the port is
// opened again for it (the process that served it has ended or left). True when a
// thread serves the port afterwards.
bool ServeOwnClaim(SharedPort& port);

// The shared block is memory that any process can write: wherever it is taken (a claim
// lock, a transfer) it is checked whole (CheckSharedBlock), and a block that fails is
// rebuilt, with a trace line, under the claim lock and the transfer lock: this process's
// poll thread, if it serves the port, is stopped, the block starts afresh with nothing
// known of the printer, and this process's own claims are recorded again (the port opens
// again at the next send or claim). True when the block was rebuilt. The locks are only
// tried for: a block whose locks are not free is left to their holder, who checks it as
// it next takes the block; its readers bound what they read meanwhile.
// A process that finds the block started afresh by another records its own claims again
// (where no other object has claimed the device meanwhile).
bool MendDamagedBlock(SharedPort& port);

// At module unload: whatever this process served or claimed on any port is given up, without locks
// (the process's other threads may be gone).
void PortProcessDetach();

}  // namespace kd
