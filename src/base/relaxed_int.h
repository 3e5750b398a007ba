// A 32-bit property field that one thread may write while another reads it.
#pragma once

#include <atomic>
#include <cstdint>

namespace kd {

// Reads and writes are whole and unordered, like an aligned machine word, but free of
// data races in the language's terms. It behaves as a plain int32_t otherwise.
class RelaxedInt {
 public:
  constexpr RelaxedInt(std::int32_t value = 0) : value_(value) {}  // NOLINT: a drop-in for int32_t fields
  RelaxedInt(const RelaxedInt&) = delete;
  RelaxedInt& operator=(const RelaxedInt&) = delete;
  operator std::int32_t() const { return value_.load(std::memory_order_relaxed); }  // NOLINT
  RelaxedInt& operator=(std::int32_t value) {
    value_.store(value, std::memory_order_relaxed);
    return *this;
  }

 private:
  std::atomic<std::int32_t> value_;
};

}  // namespace kd
