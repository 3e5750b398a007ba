// A simulated KD-R310 on a pty for one test, with its control channel and the bytes it
// received.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kd {
class SharedPort;
}

namespace kd::test {

using Bytes = std::vector<std::uint8_t>;

class SimulatedPrinter {
 public:
  // extraArgs go to the simulator as they are (for example {"--identity", "none"}).
  explicit SimulatedPrinter(std::vector<std::string> extraArgs = {});
  ~SimulatedPrinter();
  SimulatedPrinter(const SimulatedPrinter&) = delete;
  SimulatedPrinter& operator=(const SimulatedPrinter&) = delete;

  // The device path the service objects open (a link to the pty slave).
  const std::string& port() const { return link_; }
  // The shared port of that path, as the service objects of this process reach it.
  SharedPort& line() const;
  // Sends one control line ("cover open", "offline", ...).
  void Control(const std::string& line) const;
  // Every byte received so far.
  Bytes Received() const;
  // Waits until at least count bytes have arrived (at most timeoutMs); returns them.
  Bytes WaitForBytes(std::size_t count, int timeoutMs = 5000) const;
  // Every byte received, once every byte this process has written to a serial line since
  // the simulator started has arrived, and fromOthers more (the bytes that other
  // processes wrote to the line): what has been sent, seen by the simulator. After a port
  // of this process dropped what it held (a printer that went off) some of them never
  // arrive: then once nothing more has arrived for a quarter of a second.
  Bytes Settled(std::size_t fromOthers = 0) const;
  // What call puts on the line: the bytes that arrive after the call, once at least
  // count of them are there (for bytes that a thread writes after the call returns) and
  // every byte this process has written has arrived.
  Bytes Sent(const std::function<void()>& call, std::size_t count) const;

 private:
  std::string dir_, link_, control_, record_;
  pid_t pid_ = -1;
  std::uint64_t writtenBefore_ = 0;  // what this process had written before the simulator started
  std::uint64_t purgesBefore_ = 0;   // and how often its ports had dropped what they held
};

// A registry text that configures the printer "Receipt" on port at 9600 baud.
std::string PrinterOnPort(const std::string& port);
// The same for a cash drawer (by default "Till"), with more values if given.
std::string DrawerOnPort(const std::string& port, const std::string& extraLines = "", const std::string& name = "Till");

// Polls a condition every 5 ms until it holds or timeoutMs passes. The bound only keeps a
// condition that never comes from hanging the run: a loaded machine (or a sanitizer build)
// may take seconds over what an idle one takes.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

}  // namespace kd::test
