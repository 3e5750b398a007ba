// What the printer object makes of the printer's replies.
//
// The parser runs on the poll thread of the object that serves the port: the shared
// reply parser keeps the shared facts (identity, drawer sensor), answers the notices and
// publishes every reply as news. Every printer object of every process, this one
// included, reads the news and sets its own properties and events from it.
#include "base/opos.h"
#include "base/printer_commands.h"
#include "device/line_news.h"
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
  replies_.Parse(Line(), bytes, count);
  RepliesParsed();  // this object at once; the others on their news threads
}

// What the line's news means for the properties lives in HearNews: the hooks only
// answer on the line, and count the sensors' changes once, for the serving object.
void CPOSPrinter::StatusBlock(std::span<const std::uint8_t> block) { CountSensors(block); }
void CPOSPrinter::OnlineNotice() {}
void CPOSPrinter::Notice3723() { SendToPort(Line(), cmd::kStatusBackOn); }

void CPOSPrinter::RepliesParsed() {
  const std::lock_guard<std::mutex> guard(newsLock_);
  const SharedPortBlock& block = Line().block();
  news_.Read(
      block, [this](const NewsItem& item) { HearNews(item); },
      [this, &block] {
        NewsItem now;
        now.kind = static_cast<std::uint8_t>(NewsKind::Batch);
        now.modem = static_cast<std::uint8_t>(block.ModemStatus.load(std::memory_order_acquire));
        HearNews(now);
        TakeLastStatus();
      });
}

void CPOSPrinter::HearNews(const NewsItem& item) {
  const bool notifying = DeviceEnabled == 1 && PowerNotify == 1;
  switch (KindOf(item)) {
    case NewsKind::Batch: {
      const bool ctsOn = (item.modem & platform::kModemCts) != 0;
      if (!ctsOn) ForgetPrinterModes();  // a printer switched off loses what it was told
      FollowLine(ctsOn, notifying);
      break;
    }
    case NewsKind::StatusBlock: ReadStatusBlock(StatusOf(item).view()); break;
    case NewsKind::OnlineNotice:
      ForgetPrinterModes();  // it was off or reset
      if (notifying) PowerState = opos::kPowerOnline;
      break;
    case NewsKind::Notice3723: break;
  }
  events_.RepliesParsed();  // each item may change the sensors or the power: the events follow every one
}

void CPOSPrinter::TakeLastStatus() {
  const LastStatusBlock last = LastStatus(Line().block());
  if (last.seen) ReadStatusBlock(StatusOf(last).view());
  events_.RepliesParsed();
}

}  // namespace kd
