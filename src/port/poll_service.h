// The poll thread this process runs for a port it opened, and the rules that end it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "port/port_signals.h"
#include "port/shared_port_block.h"

namespace kd {

class SharedPort;

// How long a shutdown waits for the poll thread to say that it has ended.
inline constexpr std::uint32_t kStopWaitMs = 2000;

// The devices on the port, by their Owner value; a drawer's value is also its index
// into DeviceClaimed and DrawerSensor, the printer's index is kClaimPrinter.
enum class PortDevice : std::int32_t { Drawer1 = 1, Drawer2 = 2, Printer = 3 };

inline std::size_t ClaimIndex(PortDevice device) {
  return device == PortDevice::Printer ? kClaimPrinter : static_cast<std::size_t>(device);
}

// The object a client belongs to, held alive for as long as the port serves the client;
// the devices say how their objects are held.
class PortOwner {
 public:
  virtual ~PortOwner() = default;
  // Which object is held: the same object always gives the same identity.
  virtual const void* Identity() const = 0;
  // At process exit the object is left to the system: it is not released any more.
  virtual void LeaveToSystem() = 0;
};

// Takes a batch of input on the poll thread; a count of 0 means that only the modem
// lines changed since the last step.
using ReplyParser = std::function<void(const std::uint8_t* bytes, std::uint32_t count)>;

// A write on the served port by a sender of the serving process: the port, and the flag
// that says whether the line stalled (shared with the poll thread's own writes). True when
// every byte went out.
using PortWrite = std::function<bool(platform::SerialPort& port, std::atomic<bool>& stalled)>;

// What the poll thread needs of the device it serves: the port to open, its line
// settings, the object to keep alive while the thread runs, and the reply parser. The
// parser runs on the poll thread with each batch of input, and with no bytes (count 0)
// when only the modem lines changed. restart, when given, runs on the claiming thread
// before the thread starts to serve the object: it drops what the object's parser held
// over from an earlier session. stopWork, when given, runs when the process ends with
// the claim still held: it ends the object's own worker threads.
struct PortClient {
  PortDevice device;
  std::string portName;
  std::string lineSettings;
  std::shared_ptr<PortOwner> keepAlive;
  ReplyParser parse;
  std::function<void()> restart;
  std::function<void()> stopWork;
};

class PollService {
 public:
  explicit PollService(SharedPort& port) : port_(port) {}
  PollService(const PollService&) = delete;
  PollService& operator=(const PollService&) = delete;
  ~PollService();

  // Starts the poll thread (suspended, above normal priority, then resumed) for the
  // session on an open port, serving client. The thread owns the port and closes it
  // when it ends. False when no thread could be started (the port is closed again).
  bool Start(std::unique_ptr<platform::SerialPort> port, std::uint32_t session,
             std::shared_ptr<const PortClient> client);

  // Hands the running thread to another client: its parser runs from the next step on.
  void Serve(std::shared_ptr<const PortClient> client);
  // The client this process's thread serves (none without a thread).
  std::shared_ptr<const PortClient> Client() const;
  // True on this process's poll thread of the port.
  bool OnPollThread() const;

  // Runs write on the port while this process's thread serves session, and gives its
  // result; nothing (write does not run) when it does not. The thread, told to end,
  // closes the port only after a write in progress has ended.
  std::optional<bool> WriteHere(std::uint32_t session, const PortWrite& write);

  // After the thread has said that it ended (or should have): joins it, or, when it
  // has not ended, lets it run out alone. Drops the client it served.
  void Finish(bool ended);

  // At a normal process exit: asks this process's thread to end, waits for it and drops
  // the client it served.
  void StopForExit();

  // Ends this process's thread whatever the block says of it (the block may be damaged,
  // or written over while the thread is told): it is told here, woken and joined.
  void EndHere();

  // The thread's word that it has bytes of its own (or filler) to write once the transfer
  // in progress ends, said before it tries for the transfer: a sender of this process
  // that ends a transfer wakes the thread only when it waits so (TakeTransferWaiter).
  void AwaitTransfer(bool waiting) { awaitsTransfer_.store(waiting); }
  bool TakeTransferWaiter() { return awaitsTransfer_.exchange(false); }

 private:
  void Loop(std::shared_ptr<platform::SerialPort> port, std::uint32_t session);
  // Lends the thread's port to the senders of this process for the session, and ends
  // the loan (after the write in progress) before the thread closes it.
  void LendPort(const std::shared_ptr<platform::SerialPort>& port, std::atomic<bool>& stalled, std::uint32_t session);
  void EndLoan(const std::shared_ptr<platform::SerialPort>& port);

  SharedPort& port_;
  mutable std::mutex lock_;
  std::unique_ptr<platform::Thread> thread_;
  std::shared_ptr<const PortClient> client_;
  std::atomic<bool> endHere_{false};  // EndHere's word to the thread
  std::mutex writing_;                // held by a sender's write on the lent port, and by the end of the loan
  std::shared_ptr<platform::SerialPort> lent_;
  std::atomic<bool>* lentStalled_ = nullptr;  // the poll thread's flag, while lent_ is set
  std::uint32_t lentSession_ = 0;
  std::atomic<bool> awaitsTransfer_{false};
};

// How long a claim, close or release waits for the claim lock of its port at least: a
// holder that is stopped (in a debugger, hung in a driver) stalls nobody beyond it.
inline constexpr std::uint32_t kClaimLockWaitMs = 2000;

// Serialises the claims and releases of one port across threads and processes. The lock
// is waited for at most waitMs; held() says whether it was had (a holder that died
// leaves it to the next one).
class PortLock {
 public:
  PortLock(SharedPort& port, std::uint32_t waitMs);
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  ~PortLock();
  bool held() const { return held_; }

 private:
  SharedPort& port_;
  bool held_;
};

// Shuts the port (under the claim lock): asks its poll thread, in whatever process, to
// end, waits until it has closed the port (at most kStopWaitMs, and not at all when the
// serving process has ended), and only then sets Owner 0. A thread that has not ended
// by then is reported in the trace and can no longer touch the block or the port's
// next session.
void ShutdownPort(SharedPort& port);

}  // namespace kd
