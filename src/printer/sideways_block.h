// The text that PrintNormal collects while the receipt prints sideways (RotatePrint left or
// right 90), until the rotation ends or the block is full.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace kd {

class SidewaysBlock {
 public:
  static constexpr std::size_t kBytes = 2048;

  // Adds as much of text as there is room for; returns the rest.
  std::string_view Add(std::string_view text);
  // How many more bytes fit.
  std::size_t Room() const { return kBytes - length_; }
  // What is collected so far.
  std::string_view Collected() const { return {buffer_.data(), length_}; }
  // Forgets the first count bytes collected (they were printed); the rest stays.
  void Drop(std::size_t count);
  void Clear() {
    length_ = 0;
    callEnds_.clear();
  }
  // Marks the end of one call's data: the styles that data set end there.
  void EndCall();
  // Where each call's data ends in what is collected, in order.
  std::span<const std::size_t> CallEnds() const { return callEnds_; }

 private:
  std::array<char, kBytes> buffer_{};
  std::size_t length_ = 0;
  std::vector<std::size_t> callEnds_;
};

}  // namespace kd
