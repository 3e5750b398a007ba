/*
 * Cuts the bytes of a port into replies and acts on each. Parse joins a read to the tail held from
 * the one before and passes each whole reply to Handle, which updates the shared block, publishes
 * news, calls the hooks or answers the printer. The tail lives in the parser, so one stream's
 * reads must reach the same parser in order.
 */
#include "device/reply_parser.h"

#include <vector>

#include "base/printer_commands.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "device/line_news.h"
#include "platform/platform.h"
#include "port/port_io.h"
#include "port/shared_port.h"

namespace kd {

void DeviceReplyParser::Parse(SharedPort& port, const std::uint8_t* bytes, std::uint32_t count) {
  SharedPortBlock& block = port.block();
  PublishBatch(block);  // with the modem lines of this read
  const std::uint64_t now = platform::MonotonicMs();
  std::size_t dropped = 0;
  const std::vector<std::uint8_t> data =
      stream_.Join(bytes, count, now, ReplyHoldLimitMs(block.LineBaud.load(std::memory_order_relaxed)), dropped);
  if (dropped != 0) TraceLog(trace::kIncompleteReplyDropped, static_cast<unsigned>(dropped));
  const std::span<const std::uint8_t> all(data);
  // A whole reply takes at least one byte, so the loop always advances: with six bytes, a status
  // block and two of a notice, i moves to 4 and the last two are held.
  for (std::size_t i = 0; i < all.size();) {
    const std::span<const std::uint8_t> rest = all.subspan(i);
    const ReplyMatch match = MatchReply(rest, ffIsReply_);
    if (match.incomplete) {
      stream_.Hold(rest, now);
      break;
    }
    Handle(port, match, rest);
    i += match.length;
  }
  // Once per read, after its items are published, even when it ended in a held tail.
  WakeNewsListeners(port);
}

void DeviceReplyParser::Handle(SharedPort& port, const ReplyMatch& match, std::span<const std::uint8_t> reply) {
  SharedPortBlock& block = port.block();
  switch (match.kind) {
    case Reply::StatusBlock:
      block.DrawerSensor[1].store(StatusDrawerSensor(reply) ? 1 : 0);
      PublishStatusBlock(block, reply);
      hooks_.StatusBlock(reply);
      break;
    case Reply::IdentityKeldar: block.PrinterIdentity.store(kIdentityKeldar); break;
    case Reply::IdentityEpson: block.PrinterIdentity.store(kIdentityEpson); break;
    case Reply::OnlineNotice:
      PublishNotice(block, NewsKind::OnlineNotice);
      hooks_.OnlineNotice();
      SendToPort(port, cmd::kStatusBackOn);
      break;
    case Reply::Notice3723:
      PublishNotice(block, NewsKind::Notice3723);
      hooks_.Notice3723();
      break;
    // Matched so that its three bytes are passed over together instead of being traced as unknown.
    case Reply::Notice3724: break;
    case Reply::FFNotice: SendToPort(port, cmd::kStatusBackOn); break;
    case Reply::Unknown: TraceLog(trace::kUnknownCommand); break;
  }
}

}  // namespace kd
