// One serial port as this process uses it.
//
// Everything the devices on one port share lives with that port: its shared block (one
// for every process and both word sizes, reached by a name made from the port's name),
// its named events and mutexes (named the same way), the poll thread this process runs
// for it, the clients of this process's claims on it and the news thread that tells this
// process's objects what its printer said. Two ports have nothing in common, so any
// number of printers and drawers on different ports work side by side, and the news of
// a port reaches the objects of that port only.
//
// A port is made at its first use in a process and kept for the process's life (its
// threads may still run while the module's statics are destroyed).
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "port/poll_service.h"
#include "port/port_news.h"
#include "port/port_signals.h"
#include "port/shared_port_block.h"

namespace kd {

// The one name of a port: leading and trailing blanks and the device prefix "\\.\" (or
// "\\?\") dropped, and a COM port's name in capitals, so that COM5, com5 and \\.\COM5
// are one port. Other names (device paths) are kept as they are.
std::string PortKey(const std::string& portName);

// The key as a name for shared memory and named kernel objects: letters, digits and '-'
// stand for themselves, every other byte is '_' and its two hex digits. A key whose
// name would be longer than kPortObjectNameLimit keeps its end and gets a hash of the
// whole in front.
inline constexpr std::size_t kPortObjectNameLimit = 96;
std::string PortObjectName(const std::string& key);

// The clients of this process's claims on a port, by claim index, one for each claiming
// object in the order of their claims (used under the port's claim lock).
using ClaimClientList = std::vector<std::shared_ptr<const PortClient>>;
using ClaimClientTable = std::array<ClaimClientList, 4>;

// A claim this process's objects hold on a port: the device (its Owner value) and the
// object's tag, as its claim record holds them. What the shared records say of this
// process is checked against these (used under the port's claim lock).
struct OwnClaim {
  std::int32_t device;
  std::uint64_t object;
};

class SharedPort {
 public:
  // The port of that name (see PortKey), made at its first use.
  static SharedPort& Named(const std::string& portName);
  // Every port this process has used, in the order of their first use. It takes no lock,
  // so that the end of the process goes through them even when the system ended a
  // thread while it made a port.
  static void ForEach(const std::function<void(SharedPort&)>& each);

  explicit SharedPort(std::string key);
  SharedPort(const SharedPort&) = delete;
  SharedPort& operator=(const SharedPort&) = delete;

  const std::string& key() const { return key_; }
  const std::string& objectName() const { return objectName_; }
  // False when the shared memory holds a block of another layout (a module of another
  // version shares the port): the port is then refused, and block() is this process's own.
  // A layout value that no module writes is damage, which the next lock taker mends.
  bool usable() const { return !shared_ || !ForeignLayout(shared_->Layout.load(std::memory_order_acquire)); }
  SharedPortBlock& block() const { return shared_ && usable() ? *shared_ : *ownBlock_; }
  const PortSignals& signals() const { return signals_; }
  PollService& poll() { return poll_; }
  PortNews& news() { return news_; }
  ClaimClientTable& claimClients() { return claimClients_; }
  std::vector<OwnClaim>& ownClaims() { return ownClaims_; }
  // The start of the block (its NewsEpoch) for which this process last recorded its claims.
  std::atomic<std::uint32_t>& seenEpoch() { return seenEpoch_; }

 private:
  std::string key_;
  std::string objectName_;
  SharedPortBlock* shared_ = nullptr;
  // Without shared memory (or beside a block of another layout) the port is still
  // reachable from this process alone, through a block of its own.
  std::unique_ptr<SharedPortBlock> ownBlock_;
  PortSignals signals_;
  PollService poll_;
  PortNews news_;
  ClaimClientTable claimClients_;
  std::vector<OwnClaim> ownClaims_;
  std::atomic<std::uint32_t> seenEpoch_{0};
};

}  // namespace kd
