// The UnifiedPOS statistics of a device: counters kept in one file of the user's local
// application data, shared by every process and by the 32- and 64-bit modules (each
// change reads, changes and rewrites the file under a named mutex), and their report as
// the standard statistics XML.
//
// A rewrite of the file costs about a millisecond and a half under Wine, as much as a
// printed line takes at 115200 baud, so the counts of the printing calls are gathered in
// memory and written together: by a timer at the latest kSaveAfterMs after the oldest one
// still held came (so that a process that is killed loses no more than that), before any
// report or change of the counters, when the device is released or closed, and when the
// object ends. The file is read whole or not at all: one that this module would not have
// written (cut short, a number too large, a line of something else, larger than it can
// grow) is renamed aside with ".damaged" added, with a trace line, and counting starts
// anew.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kd {

struct StatisticsCounter {
  const char* name;
  bool standard;           // defined by UnifiedPOS ("U_"), else the manufacturer's ("M_")
  std::uint64_t unit = 1;  // stored in units of this many (HoursPoweredCount: milliseconds)
};

struct StatisticsIdentity {
  const char* category;    // DeviceCategory: "POSPrinter", "CashDrawer"
  const char* key;         // its lines' prefix in the file: "POSPrinter", "CashDrawer1"...
  const char* connection;  // Interface: "RS232"
};

// How long counts may wait in memory while the device goes on counting.
inline constexpr std::uint64_t kSaveAfterMs = 1000;

class DeviceStatistics {
 public:
  DeviceStatistics(StatisticsIdentity identity, std::span<const StatisticsCounter> counters);
  DeviceStatistics(const DeviceStatistics&) = delete;
  DeviceStatistics& operator=(const DeviceStatistics&) = delete;
  ~DeviceStatistics();

  // Adds count (in the counter's stored units) to a counter of this device.
  void Add(std::string_view counter, std::uint64_t count = 1);
  // Writes the counts held in memory to the file.
  void Save();
  // names: "" (all), "U_" (the standard ones), "M_" (the manufacturer's) or a list of
  // names separated by commas. 0, or 106 for a name this device does not keep.
  std::int32_t Reset(std::string_view names);
  // buffer: in, the names as Reset takes them; out, the XML report.
  std::int32_t Retrieve(std::string& buffer);
  // values: "name=value" pairs separated by commas; a name may be "", "U_" or "M_".
  std::int32_t Update(std::string_view values);

  // The file's path (for the tests).
  static std::string FilePath();

 private:
  const StatisticsCounter* Find(std::string_view name) const;
  // The counters that names selects; false when a name is unknown.
  bool Select(std::string_view names, std::vector<const StatisticsCounter*>& selected) const;
  // Sets the selected counters to value (in reported units) in one change of the file.
  std::int32_t Set(std::string_view names, std::uint64_t value);

  StatisticsIdentity identity_;
  std::span<const StatisticsCounter> counters_;
  struct Held;
  std::shared_ptr<Held> held_;               // shared with the timer's thread
  std::unique_ptr<platform::Thread> timer_;  // started with the first count
};

}  // namespace kd
