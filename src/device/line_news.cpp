/*
 * Packs what the poll thread learns into news items for the shared block, each with the modem
 * lines as they stand when it is built, and unpacks status items for their readers.
 */
#include "device/line_news.h"

#include <algorithm>

#include "base/support_log.h"
#include "port/port_io.h"

namespace kd {

namespace {

NewsItem Item(const SharedPortBlock& block, NewsKind kind) {
  NewsItem item;
  item.kind = static_cast<std::uint8_t>(kind);
  item.modem = static_cast<std::uint8_t>(block.ModemStatus.load(std::memory_order_acquire));
  return item;
}

}  // namespace

void PublishBatch(SharedPortBlock& block) { PublishNews(block, Item(block, NewsKind::Batch)); }

// statusBlock must hold at least three bytes; Parse hands over only complete blocks.
void PublishStatusBlock(SharedPortBlock& block, std::span<const std::uint8_t> statusBlock) {
  NewsItem item = Item(block, NewsKind::StatusBlock);
  item.first = statusBlock[0];
  item.third = statusBlock[2];
  KeepLastStatus(block, item.first, item.third);
  PublishNews(block, item);
  if (support::On(support::Level::Calls)) {
    // The parser's span runs on to the end of its read, so the log is cut to the block's four
    // bytes.
    support::Write(support::Level::Calls, LoggedPortName(block), "STATUS",
                   "status block " + support::Hex(statusBlock.first(std::min<std::size_t>(statusBlock.size(), 4))));
  }
}

void PublishNotice(SharedPortBlock& block, NewsKind kind) { PublishNews(block, Item(block, kind)); }

StatusBytes StatusOf(const NewsItem& item) { return StatusBytes{{item.first, 0, item.third, 0}}; }
StatusBytes StatusOf(const LastStatusBlock& last) { return StatusBytes{{last.first, 0, last.third, 0}}; }

}  // namespace kd
