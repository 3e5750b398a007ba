// What the printer object makes of the printer's replies.
#include "base/printer_commands.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "device/reply_formats.h"
#include "device/reply_watch.h"
#include "platform/platform.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"

namespace kd {

void CPOSPrinter::PrinterReplyParser(const std::uint8_t* bytes, std::uint32_t count) {
  SharedPortBlock& block = SharedBlock();
  const bool notifying = DeviceEnabled == 1 && PowerNotify == 1;
  // The power state follows CTS: off reports the printer off, and its return reports it
  // on line again.
  if ((block.ModemStatus.load(std::memory_order_acquire) & platform::kModemCts) == 0) {
    PowerState = notifying ? opos::kPowerOffOffline : opos::kPowerUnknown;
  } else if (notifying && PowerState == opos::kPowerOffOffline) {
    PowerState = opos::kPowerOnline;
  }
  const std::vector<std::uint8_t> data = replies_.Join(bytes, count);
  const std::span<const std::uint8_t> all(data);
  for (std::size_t i = 0; i < all.size();) {
    const std::span<const std::uint8_t> rest = all.subspan(i);
    const ReplyMatch match = MatchReply(rest, false);
    if (match.incomplete) {
      replies_.Hold(rest);
      break;
    }
    switch (match.kind) {
      case Reply::StatusBlock:
        CoverOpen = StatusCoverOpen(rest) ? 1 : 0;
        block.DrawerSensor[1].store(StatusDrawerSensor(rest) ? 1 : 0);
        RecNearEnd = StatusPaperNearEnd(rest) ? 1 : 0;
        RecEmpty = StatusPaperOut(rest) ? 1 : 0;
        StatusBlockParsed();
        break;
      case Reply::IdentityKeldar: block.PrinterIdentity.store(kIdentityKeldar); break;
      case Reply::IdentityEpson: block.PrinterIdentity.store(kIdentityEpson); break;
      case Reply::OnlineNotice:
        if (DeviceEnabled == 1 && PowerNotify == 1) PowerState = opos::kPowerOnline;
        SendToPort(cmd::kStatusBackOn);
        break;
      case Reply::Notice3723: SendToPort(cmd::kStatusBackOn); break;
      case Reply::Notice3724: break;
      case Reply::FFNotice:
      case Reply::Unknown: TraceLog(trace::kUnknownCommand); break;
    }
    i += match.length;
  }
  events_.RepliesParsed();
}

// Each status block may change the sensors: the events follow every one of them.
void CPOSPrinter::StatusBlockParsed() {
  events_.RepliesParsed();
  NotifyRepliesParsed();
}

}  // namespace kd
