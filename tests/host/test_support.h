// Shared pieces of the host tests: a private drive C and registry per test process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "automation/cmd_target.h"

namespace kd::test {

// The folder standing in for drive C (KD_DRIVE_C) of this test process.
const std::string& DriveC();
// Host path of the trace file.
std::string TracePath();
// Everything in the trace file (empty when there is none).
std::string ReadTrace();

// Collects what the trace file gains from its construction on.
class TraceWatch {
 public:
  TraceWatch();
  std::string Added() const;

 private:
  std::size_t start_;
};

// Makes text the registry of this process (a REGEDIT4 file named by KD_REGISTRY).
void UseRegistry(const std::string& regText);

// A device key of the printer with the four required values (and more lines if given).
std::string PrinterKey(const std::string& deviceName, const std::string& extraLines = "");

// Calls a method by name and expects it to be found and to take the arguments.
automation::Value Call(CCmdTarget& target, const std::string& name, std::vector<automation::Value> args = {});
std::int32_t CallLong(CCmdTarget& target, const std::string& name, std::vector<automation::Value> args = {});

// Another process on the shared port (tests/host/port_peer.cpp) running the given steps,
// with its output in a file; killed (SIGKILL) if it still runs when this goes.
class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& steps);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  std::string Output() const;
  // True once the output holds text (at most timeoutMs).
  bool WaitForOutput(const std::string& text, int timeoutMs = 10000) const;
  // Waits for the end of the process; its wait status.
  int Wait();
  // Ends it as kill -9 does.
  void Kill();
  pid_t Pid() const { return pid_; }

 private:
  std::string output_;
  pid_t pid_ = -1;
};

// For its life, the waits for a device that never answers (the identity after a claim)
// end after ms instead of their standard bound, which the product keeps.
class ShortAnswerWait {
 public:
  explicit ShortAnswerWait(std::int32_t ms = kShortAnswerWaitMs);
  ~ShortAnswerWait();
  ShortAnswerWait(const ShortAnswerWait&) = delete;
  ShortAnswerWait& operator=(const ShortAnswerWait&) = delete;
  static constexpr std::int32_t kShortAnswerWaitMs = 300;
};

// What a call to a switched-off printer answers, made with the short wait: only that
// call, so that a later call to the printer, switched on, has the standard bound.
std::int32_t Unanswered(const std::function<std::int32_t()>& call);

// A path in this test process's private folder, for the signs a peer waits for or leaves.
std::string Signal(const std::string& name);
void Touch(const std::string& path);

}  // namespace kd::test
