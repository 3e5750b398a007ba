// The items that the reply parsers publish for every process (see port/port_news.h),
// and how a status block travels in one.
#pragma once

#include <cstdint>
#include <span>

#include "port/port_news.h"

namespace kd {

enum class NewsKind : std::uint8_t {
  Batch = 1,         // a read (or a change of the modem lines) begins; modem holds the lines
  StatusBlock = 2,   // first and third hold the block's first and third bytes
  OnlineNotice = 3,  // 3B 31 00
  Notice3723 = 4,    // 37 23 00
};

inline NewsKind KindOf(const NewsItem& item) { return static_cast<NewsKind>(item.kind); }

// Publishing, on the poll thread.
void PublishBatch(SharedPortBlock& block);
void PublishStatusBlock(SharedPortBlock& block, std::span<const std::uint8_t> statusBlock);
void PublishNotice(SharedPortBlock& block, NewsKind kind);

// The four bytes of a status block as an item carries it (the second and fourth carry
// nothing that is used).
struct StatusBytes {
  std::uint8_t bytes[4];
  std::span<const std::uint8_t> view() const { return bytes; }
};
StatusBytes StatusOf(const NewsItem& item);
StatusBytes StatusOf(const LastStatusBlock& last);

}  // namespace kd
