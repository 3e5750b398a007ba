/*
 * Gives this process one SharedPort for each port, however an opener spells its name. Named
 * reduces the name to a key with PortKey, then finds the port of that key or builds it under the
 * table's lock. The constructor turns the key into an object name with PortObjectName; the kernel
 * objects and the shared area are named from it, so processes that reach the same key meet in the
 * same objects. ForEach walks the ports without that lock.
 */
#include "port/shared_port.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "base/lasting.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "platform/platform.h"

namespace kd {

namespace {

bool HasPrefixIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// At least one digit must follow the prefix: "com12" passes, "COM" and "COM1x" do not.
bool IsComName(const std::string& name) {
  if (name.size() < 4 || !HasPrefixIgnoringCase(name, "COM")) return false;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// Depends on the bytes of the text alone, so every process, 32-bit or 64-bit, gets the same hash
// for the same key.
std::uint32_t Fnv1a(const std::string& text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

// The ports of this process, never destroyed: their threads may outlive the statics.
// They are added at the end of a list, under the lock, each link published once its port
// is whole; the list is read without the lock, so that the end of the process, which
// goes through every port, never waits for a thread that the system ended while it held
// the lock.
struct PortLink {
  explicit PortLink(std::string key) : port(std::move(key)) {}
  SharedPort port;
  std::atomic<PortLink*> next{nullptr};
};

struct PortTable {
  std::mutex lock;  // held while a port is looked for or added
  // Owns the links. Readers without the lock follow first and next instead, because push_back may
  // move the vector's storage under them.
  std::vector<std::unique_ptr<PortLink>> links;
  std::atomic<PortLink*> first{nullptr};
  PortLink* last = nullptr;
};

PortTable& Ports() {
  static Lasting<PortTable> table;
  return table.get();
}

}  // namespace

std::string PortKey(const std::string& portName) {
  const std::size_t first = portName.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  std::string key = portName.substr(first, portName.find_last_not_of(" \t") - first + 1);
  // Runs after the trim, so " \\.\com3 " also ends as "COM3".
  if (key.starts_with("\\\\.\\") || key.starts_with("\\\\?\\")) key.erase(0, 4);
  // Other names keep their case, so two of them that differ only in case are two ports.
  if (IsComName(key)) {
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return key;
}

std::string PortObjectName(const std::string& key) {
  std::string name;
  for (const char c : key) {
    // The underscore is escaped too ("A_B" gives "A_5FB"), so it cannot be mistaken for the start
    // of an escape.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      name += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof(escaped), "_%02X", static_cast<unsigned char>(c));
      name += escaped;
    }
  }
  if (name.size() <= kPortObjectNameLimit) return name;
  char hash[16];
  std::snprintf(hash, sizeof(hash), "H%08X-", static_cast<unsigned>(Fnv1a(key)));
  // The hash part is 10 characters long, so the result is exactly kPortObjectNameLimit long. It
  // covers the whole key, which tells apart long names that share the kept tail.
  const std::size_t keep = kPortObjectNameLimit - std::string(hash).size();
  return hash + name.substr(name.size() - keep);
}

PortSignals MakePortSignals(const std::string& portObjectName) {
  platform::SysError ignored = platform::kErrorSuccess;
  const auto event = [&](const char* prefix) {
    return platform::NamedEvent::Create(PortSignalName(prefix, portObjectName), ignored);
  };
  const auto mutex = [&](const char* prefix) {
    return platform::NamedMutex::Create(PortSignalName(prefix, portObjectName), ignored);
  };
  return PortSignals{event(kPollEventName),        event(kSendDoneEventName), event(kReplyEventName),
                     event(kPollStoppedEventName), mutex(kPortLockName),      mutex(kTransferLockName)};
}

SharedPort::SharedPort(std::string key)
    : key_(std::move(key)),
      objectName_(PortObjectName(key_)),
      ownBlock_(std::make_unique<SharedPortBlock>()),
      signals_(MakePortSignals(objectName_)),
      poll_(*this),
      news_(*this) {
  // Done before the shared area is asked for, so that a reset block exists even when SharedArea
  // returns null.
  ResetSharedBlock(*ownBlock_);
  shared_ = static_cast<SharedPortBlock*>(
      platform::SharedArea("PORT-" + objectName_, sizeof(SharedPortBlock),
                           [](void* fresh) { ResetSharedBlock(*static_cast<SharedPortBlock*>(fresh)); }));
  if (!shared_) TraceLog(trace::kSharedBlockNotHad, key_.c_str());
  seenEpoch_.store(block().NewsEpoch.load(std::memory_order_acquire));
}

SharedPort& SharedPort::Named(const std::string& portName) {
  const std::string key = PortKey(portName);
  PortTable& table = Ports();
  // Held while a new port is built, so two threads naming it at once get the same object; the
  // SharedPort constructor must therefore not call Named.
  const std::lock_guard<std::mutex> guard(table.lock);
  for (const auto& link : table.links) {
    if (link->port.key() == key) return link->port;
  }
  table.links.push_back(std::make_unique<PortLink>(key));
  PortLink* added = table.links.back().get();
  (table.last ? table.last->next : table.first).store(added, std::memory_order_release);
  table.last = added;
  return added->port;
}

void SharedPort::ForEach(const std::function<void(SharedPort&)>& each) {
  for (PortLink* link = Ports().first.load(std::memory_order_acquire); link;
       link = link->next.load(std::memory_order_acquire)) {
    each(link->port);
  }
}

}  // namespace kd
