// The poll thread of the port this process opened, and the rules that end it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "module/cmd_target.h"
#include "platform/platform.h"
#include "port/shared_port_block.h"

namespace kd {

inline constexpr const char kPollEventName[] = "KD-PRT POLL COM TIMMER";
inline constexpr const char kPortLockName[] = "KD-R310 Port Claim";
inline constexpr std::uint32_t kStopWaitMs = 2000;

enum class PollVariant { Printer, Drawer };
// Takes a batch of input on the poll thread; a count of 0 means that only the modem
// lines changed since the last step.
using ReplyParser = std::function<void(const std::uint8_t* bytes, std::uint32_t count)>;

// The poll loop: waits PollInterval, ends on StopPoll, transfers while Owner names its
// variant, and hands new input, or the news of a modem-line change, to the parser.
void PollLoop(SharedPortBlock& block, platform::SerialPort& port, PollVariant variant, const ReplyParser& parse);

class PollService {
 public:
  static PollService& Instance();
  PollService() = default;
  PollService(const PollService&) = delete;
  PollService& operator=(const PollService&) = delete;
  ~PollService();

  // Starts the poll thread (suspended, above normal priority, then resumed) on an open
  // port. The thread owns the port and closes it when it ends; it keeps the object whose
  // parser it runs alive until then. False when no thread could be started (the port
  // is closed again).
  bool Start(std::unique_ptr<platform::SerialPort> port, PollVariant variant, Ref<CCmdTarget> keepAlive,
             ReplyParser parse);

  // Waits for this process's poll thread, if any, to end (after StopPoll).
  void Finish();

 private:
  std::mutex lock_;
  std::unique_ptr<platform::Thread> thread_;
};

// Serialises claims and closes across threads and processes.
class PortLock {
 public:
  PortLock();
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  ~PortLock();
};

// Shuts the port: StopPoll, the stop wait, the port closed by its poll thread, Owner 0.
void ShutdownPort();

}  // namespace kd
