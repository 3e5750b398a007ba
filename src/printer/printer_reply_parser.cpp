// What the printer object makes of the printer's replies.
#include "base/opos.h"
#include "base/printer_commands.h"
#include "device/reply_formats.h"
#include "platform/platform.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"

namespace kd {

void PrinterReports::FollowLine(bool ctsOn, bool notifying) {
  if (!ctsOn) {
    PowerState = notifying ? opos::kPowerOffOffline : opos::kPowerUnknown;
  } else if (notifying && PowerState == opos::kPowerOffOffline) {
    PowerState = opos::kPowerOnline;
  }
}

void PrinterReports::ReadStatusBlock(std::span<const std::uint8_t> block) {
  CoverOpen = StatusCoverOpen(block) ? 1 : 0;
  RecNearEnd = StatusPaperNearEnd(block) ? 1 : 0;
  RecEmpty = StatusPaperOut(block) ? 1 : 0;
}

void CPOSPrinter::PrinterReplyParser(const std::uint8_t* bytes, std::uint32_t count) {
  const std::uint32_t modem = SharedBlock().ModemStatus.load(std::memory_order_acquire);
  FollowLine((modem & platform::kModemCts) != 0, DeviceEnabled == 1 && PowerNotify == 1);
  replies_.Parse(bytes, count);
  events_.RepliesParsed();
}

// Each status block may change the sensors: the events follow every one of them.
void CPOSPrinter::StatusBlock(std::span<const std::uint8_t> block) {
  ReadStatusBlock(block);
  CountSensors();
  events_.RepliesParsed();
}

void CPOSPrinter::OnlineNotice() {
  if (DeviceEnabled == 1 && PowerNotify == 1) PowerState = opos::kPowerOnline;
}

void CPOSPrinter::Notice3723() { SendToPort(cmd::kStatusBackOn); }

}  // namespace kd
