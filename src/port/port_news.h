// What the printer on a port has said, for every process that has a device of that
// port open.
//
// The parser of the device that serves the port publishes each reply it recognises (and
// the start of each batch, with the modem lines of that moment) as one item in the
// shared block, and wakes the news thread of every listening process. Each process's
// objects read the items after their own cursor on that thread and make of them what
// they make of replies: properties and events, whichever device or process opened the
// port. One writer at a time publishes: the poll thread of the port.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "port/shared_port_block.h"

namespace kd {

class SharedPort;

struct NewsItem {
  std::uint8_t kind = 0;   // what the item is; the devices name the kinds
  std::uint8_t modem = 0;  // the modem-status bits when it was read (CTS 10)
  std::uint8_t first = 0;  // a status block's first byte
  std::uint8_t third = 0;  // a status block's third byte
  friend bool operator==(const NewsItem&, const NewsItem&) = default;
};

// The last status block seen, for an object that starts to read later.
struct LastStatusBlock {
  bool seen = false;
  std::uint8_t first = 0;
  std::uint8_t third = 0;
};

// Adds an item (and, for a status block, keeps it as the last one). Listeners hear of it
// at the next WakeNewsListeners.
void PublishNews(SharedPortBlock& block, const NewsItem& item);
void KeepLastStatus(SharedPortBlock& block, std::uint8_t first, std::uint8_t third);
LastStatusBlock LastStatus(const SharedPortBlock& block);

// Wakes the news thread of every process that listens to the port, this one included.
void WakeNewsListeners(SharedPort& port);

// Where one reader stands in the news.
class NewsCursor {
 public:
  // From now on: what was published before is not read.
  void StartNow(const SharedPortBlock& block);
  // Calls take for each item after the cursor, in order. When some were overwritten
  // before they could be read (or the block started afresh), resync is called instead
  // of them, once, and reading goes on from the newest.
  void Read(const SharedPortBlock& block, const std::function<void(const NewsItem&)>& take,
            const std::function<void()>& resync);

 private:
  std::uint32_t seen_ = 0;
  std::uint32_t epoch_ = 0;
};

// How long a Start waits for the first Start of the port's listener that another thread
// has under way.
inline constexpr std::uint32_t kNewsStartWaitMs = 2000;

// The news thread of this process for the port: it runs while it is started and calls
// heard after every wake-up. Start and Stop count: the thread ends at the Stop that
// matches the first Start, and a Start answers true only with the thread running. Stop
// on the news thread itself lets the thread end after heard returns. The first Start
// answers false (with a trace line) when every listener slot of the port is held by a
// live process or the thread could not be started, and leaves nothing started; the
// Starts that came while it was under way wait for it (at most kNewsStartWaitMs) and
// answer false with it (with a trace line each); the next Start tries again.
bool StartNewsListener(SharedPort& port, std::function<void()> heard);
void StopNewsListener(SharedPort& port);

// The module's process is leaving: its listener slots of every port are given up.
void NewsProcessDetach();

// What a port keeps of the news in this process: the news events of the processes it
// wakes and its own news thread.
class PortNews {
 public:
  explicit PortNews(SharedPort& port);
  PortNews(const PortNews&) = delete;
  PortNews& operator=(const PortNews&) = delete;
  ~PortNews();

  void Wake();
  bool StartListener(std::function<void()> heard);
  void StopListener();
  void Detach();
  // Takes this process's listener slot again, while it listens (a block started afresh).
  void Relisten();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kd
