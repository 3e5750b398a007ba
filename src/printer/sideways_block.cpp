#include "printer/sideways_block.h"

#include <algorithm>
#include <vector>

namespace kd {

std::string_view SidewaysBlock::Add(std::string_view text) {
  const std::size_t taken = std::min(buffer_.size() - length_, text.size());
  std::copy_n(text.begin(), taken, buffer_.begin() + static_cast<std::ptrdiff_t>(length_));
  length_ += taken;
  // With 10 bytes free, a 14-byte text comes back as its last 4.
  return text.substr(taken);
}

void SidewaysBlock::Drop(std::size_t count) {
  count = std::min(count, length_);
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(count),
            buffer_.begin() + static_cast<std::ptrdiff_t>(length_), buffer_.begin());
  length_ -= count;
  std::erase_if(callEnds_, [count](std::size_t end) { return end <= count; });
  for (std::size_t& end : callEnds_) end -= count;
}

void SidewaysBlock::EndCall() {
  if (length_ != 0 && (callEnds_.empty() || callEnds_.back() != length_)) callEnds_.push_back(length_);
}

}  // namespace kd
