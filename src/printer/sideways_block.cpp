#include "printer/sideways_block.h"

#include <algorithm>

namespace kd {

std::string_view SidewaysBlock::Add(std::string_view text) {
  const std::size_t taken = std::min(buffer_.size() - length_, text.size());
  std::copy_n(text.begin(), taken, buffer_.begin() + static_cast<std::ptrdiff_t>(length_));
  length_ += taken;
  return text.substr(taken);
}

void SidewaysBlock::Drop(std::size_t count) {
  count = std::min(count, length_);
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(count),
            buffer_.begin() + static_cast<std::ptrdiff_t>(length_), buffer_.begin());
  length_ -= count;
}

}  // namespace kd
