// Which StatusUpdateEvents a change of the printer's sensors and power gives.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace kd {

enum class Paper { Ok, NearEnd, Empty };

struct PrinterReading {
  std::int32_t powerState;
  bool coverOpen;
  Paper paper;
  friend bool operator==(const PrinterReading&, const PrinterReading&) = default;
};

// Remembers the last reading; each new one gives the codes of what changed: power
// first (its state, when power is reported), then the cover, then the paper.
class StatusWatch {
 public:
  // What is read now gives no event.
  void Reset(const PrinterReading& now);
  std::vector<std::int32_t> Changes(const PrinterReading& now, bool reportPower);

 private:
  std::mutex lock_;
  PrinterReading last_{0, false, Paper::Ok};
  bool known_ = false;
};

Paper PaperFrom(bool empty, bool nearEnd);

}  // namespace kd
