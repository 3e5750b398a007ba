// A serial port that records each write; it can take fewer bytes than offered, stall,
// or fail, and it answers reads and the modem status from what the test sets.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace kd::test {

class RecordingPort final : public platform::SerialPort {
 public:
  using Bytes = std::vector<std::uint8_t>;
  std::vector<Bytes> writes;
  Bytes taken;                              // every byte the port took, in order
  std::uint32_t acceptAtMost = UINT32_MAX;  // bytes one write takes
  int stalls = 0;                           // writes that take nothing before the next succeeds
  bool failing = false;
  std::atomic<bool> frozen{false};            // a printer that reads no more: writes take nothing
  std::atomic<int> frozenWrites{0};           // writes offered while frozen
  std::atomic<std::uint32_t> slowWriteMs{0};  // each write takes this long before it is done
  int failWhenFirstByte = -1;                 // refuses a write that starts with this byte
  std::uint32_t modem = 0x10;
  // The printer goes off (CTS low) once this many writes have taken bytes.
  std::atomic<std::size_t> ctsLowAfterWrites{SIZE_MAX};
  Bytes input;

  platform::SysError SetTimeouts(const platform::SerialTimeouts&) override { return 0; }
  platform::SysError SetQueues(std::uint32_t, std::uint32_t) override { return 0; }
  platform::SysError ApplyLineSettings(const std::string&) override { return 0; }
  platform::SysError PurgeInput() override { return 0; }
  platform::SysError Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override {
    written = 0;
    if (frozen) {
      ++frozenWrites;
      platform::SleepMs(kWriteTimeoutMs);  // as a write that times out
      return 0;
    }
    if (const std::uint32_t slow = slowWriteMs.load(); slow != 0) platform::SleepMs(slow);
    if (failing || (count > 0 && data[0] == failWhenFirstByte)) return platform::kErrorGenFailure;
    writes.emplace_back(data, data + count);
    if (stalls > 0) {
      --stalls;
      return 0;
    }
    written = std::min(count, acceptAtMost);
    taken.insert(taken.end(), data, data + written);
    if (written > 0) ++takingWrites_;
    return 0;
  }
  platform::SysError Read(std::uint8_t* data, std::uint32_t count, std::uint32_t& got) override {
    got = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(input.size()));
    std::copy(input.begin(), input.begin() + got, data);
    input.erase(input.begin(), input.begin() + got);
    return 0;
  }
  platform::SysError InputWaiting(std::uint32_t& count) override {
    count = static_cast<std::uint32_t>(input.size());
    return 0;
  }
  platform::SysError ModemStatus(std::uint32_t& status) override {
    status = takingWrites_ >= ctsLowAfterWrites ? modem & ~platform::kModemCts : modem;
    return 0;
  }
  std::uint64_t NativeHandle() const override { return 1; }
  std::uint32_t BaudRate() const override { return 9600; }

 private:
  static constexpr std::uint32_t kWriteTimeoutMs = 10;
  std::atomic<std::size_t> takingWrites_{0};
};

}  // namespace kd::test
