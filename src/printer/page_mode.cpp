// Page mode of the receipt station: the application lays out a page (PageModePrintArea,
// PageModePrintDirection, the positions), prints text, bar codes and pictures into it,
// and prints it with PageModePrint; the printer's own page mode (ESC L, ESC W, ESC T,
// ESC $, GS $, ESC FF, FF, CAN) holds it meanwhile.
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "base/opos.h"
#include "base/printer_commands.h"
#include "port/port_io.h"
#include "printer/map_mode.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

// The page the printer holds: the roll's width across, about 20 cm along.
constexpr std::uint32_t kPageWidthDots = cmd::kPageWidthDots;
constexpr std::uint32_t kPageLengthDots = 1600;
constexpr std::int32_t kPageDescriptor = opos::kPageModeBitmap | opos::kPageModeBarcode;

// ESC T's direction for PageModePrintDirection 1 to 4.
std::uint8_t EscTDirection(std::int32_t direction) { return static_cast<std::uint8_t>(direction - 1); }

bool Turned(std::int32_t direction) { return direction == 2 || direction == opos::kPageDirectionTopToBottom; }

// "a,b,c,d": the numbers of a comma-separated list, none negative; nothing when the text
// is not such a list of count numbers.
std::optional<std::vector<std::int64_t>> Numbers(std::string_view text, std::size_t count) {
  std::vector<std::int64_t> out;
  while (true) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || value < 0) return std::nullopt;
    out.push_back(value);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (text.empty()) break;
    if (text.front() != ',') return std::nullopt;
    text.remove_prefix(1);
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::int32_t> CPOSPrinter::PageModeNumber(std::int32_t index) const {
  switch (index) {
    case opos::kPropCapRecPageMode: return 1;
    case opos::kPropCapRecRuledLine: return opos::kRuledLineHorizontal | opos::kRuledLineVertical;
    case opos::kPropCapSlpRuledLine: return 0;
    case opos::kPropPageModeStation: return opos::kStationReceipt;
    case opos::kPropPageModeDescriptor: return kPageDescriptor;
    case opos::kPropPageModePrintDirection: return pageLayout_.direction;
    case opos::kPropPageModeHorizontalPosition: return FromDots(pageLayout_.horizontal, MapMode);
    case opos::kPropPageModeVerticalPosition: return FromDots(pageLayout_.vertical, MapMode);
    default: return std::nullopt;
  }
}

// A position within the print area, along its direction (horizontal) or across it, in
// dots; nothing when the units fall outside it.
std::optional<std::int32_t> CPOSPrinter::PagePositionDots(bool horizontal, std::int32_t units) const {
  const std::int64_t dots = ToDots(units, MapMode);
  const PageLayout& p = pageLayout_;
  const std::uint32_t width = p.width ? p.width : kPageWidthDots, height = p.height ? p.height : kPageLengthDots;
  const std::uint32_t limit = (horizontal != Turned(p.direction)) ? width : height;
  if (units < 0 || dots >= static_cast<std::int64_t>(limit)) return std::nullopt;
  return static_cast<std::int32_t>(dots);
}

// A position is sent with the next print call.
std::int32_t CPOSPrinter::TakePagePosition(bool horizontal, std::int32_t dots) {
  (horizontal ? pageLayout_.horizontal : pageLayout_.vertical) = dots;
  pageLayout_.moved = true;
  return opos::kSuccess;
}

// A new direction starts the positions again at the area's corner; inside a page it is
// sent at once, with the area.
std::int32_t CPOSPrinter::TakePageDirection(std::int32_t direction) {
  pageLayout_.direction = direction;
  pageLayout_.horizontal = pageLayout_.vertical = 0;
  return pageLayout_.active ? SendPageArea() : opos::kSuccess;
}

std::optional<std::string> CPOSPrinter::PageModeString(std::int32_t index) const {
  const auto units = [&](std::uint32_t dots) { return std::to_string(FromDots(dots, MapMode)); };
  switch (index) {
    case opos::kPropPageModeArea: return units(kPageWidthDots) + "," + units(kPageLengthDots);
    case opos::kPropPageModePrintArea: {
      const PageLayout& p = pageLayout_;
      return units(p.x) + "," + units(p.y) + "," + units(p.width) + "," + units(p.height);
    }
    default: return std::nullopt;
  }
}

// PageModePrintArea: "horizontal start, vertical start, width, height" within the page
// area, in dots; "0,0,0,0" is the whole page. Nothing for text that is no such area.
std::optional<CPOSPrinter::PageArea> CPOSPrinter::PrintAreaOf(const std::string& text) const {
  const std::optional<std::vector<std::int64_t>> n = Numbers(text, 4);
  if (!n) return std::nullopt;
  std::vector<std::int64_t> dots;
  for (const std::int64_t units : *n) dots.push_back(ToDots(units, MapMode));
  if (dots[2] == 0 && dots[3] == 0) return PageArea{};
  if (dots[2] == 0 || dots[3] == 0 || dots[0] + dots[2] > kPageWidthDots || dots[1] + dots[3] > kPageLengthDots)
    return std::nullopt;
  return PageArea{static_cast<std::uint32_t>(dots[0]), static_cast<std::uint32_t>(dots[1]),
                  static_cast<std::uint32_t>(dots[2]), static_cast<std::uint32_t>(dots[3])};
}

// A new area starts the positions again at its corner; inside a page it is sent at once.
std::int32_t CPOSPrinter::TakePrintArea(const PageArea& area) {
  PageLayout& p = pageLayout_;
  p.x = area.x;
  p.y = area.y;
  p.width = area.width;
  p.height = area.height;
  p.horizontal = p.vertical = 0;
  return p.active ? SendPageArea() : opos::kSuccess;
}

// ESC W with the print area (the whole page when none is set) and ESC T with the
// direction; the positions start again at the area's corner.
std::int32_t CPOSPrinter::SendPageArea() {
  const PageLayout& p = pageLayout_;
  const auto area = cmd::PrintArea(static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y),
                                   static_cast<std::uint16_t>(p.width ? p.width : kPageWidthDots),
                                   static_cast<std::uint16_t>(p.height ? p.height : kPageLengthDots));
  const TransferGroup whole(Line());
  std::int32_t failed = SendToPort(Line(), area);
  failed |= SendToPort(Line(), cmd::PageDirection(EscTDirection(p.direction)));
  ForgetPageSettings();
  pageLayout_.moved = p.horizontal != 0 || p.vertical != 0;
  return failed != 0 ? opos::kFailure : opos::kSuccess;
}

std::uint32_t CPOSPrinter::RuledLineReach() const {
  const PageLayout& p = pageLayout_;
  if (!p.active) return kLineDots;
  const std::uint32_t width = p.width ? p.width : kPageWidthDots, height = p.height ? p.height : kPageLengthDots;
  return Turned(p.direction) ? height : width;
}

std::uint32_t CPOSPrinter::RuledLineLength() const {
  const PageLayout& p = pageLayout_;
  if (!p.active) return 0;
  const std::uint32_t width = p.width ? p.width : kPageWidthDots, height = p.height ? p.height : kPageLengthDots;
  const std::uint32_t along = Turned(p.direction) ? width : height;
  const auto from = static_cast<std::uint32_t>(p.vertical);
  return from < along ? along - from : 0;
}

std::int32_t CPOSPrinter::SendPagePosition(bool fromAreaLeft) {
  if (!pageLayout_.active || !pageLayout_.moved) return opos::kSuccess;
  pageLayout_.moved = false;
  const TransferGroup whole(Line());
  const std::int32_t horizontal = fromAreaLeft ? 0 : pageLayout_.horizontal;
  std::int32_t failed = SendToPort(Line(), cmd::HorizontalPosition(static_cast<std::uint16_t>(horizontal)));
  failed |= SendToPort(Line(), cmd::PageVerticalPosition(static_cast<std::uint16_t>(pageLayout_.vertical)));
  return failed != 0 ? opos::kFailure : opos::kSuccess;
}

// 1 enters page mode, 2 prints the page and keeps it, 3 prints it and leaves, 4 drops
// it and leaves; a control out of order (2 to 4 outside a page, 1 inside one or while
// a sideways block is collected) answers 106 with nothing sent.
std::int32_t CPOSPrinter::PageModePrint(std::int32_t control) {
  if (const std::int32_t state = EnabledTest(); state != opos::kSuccess) return state;
  ForgetPageSettings();  // whatever the control sends, the mode's spacing and direction are its own
  const bool active = pageLayout_.active;
  switch (control) {
    case opos::kPageModeEnter: {
      if (active || CollectingSideways()) return opos::kIllegal;
      if (SendToPort(Line(), cmd::kPageMode) != opos::kSuccess) return opos::kFailure;
      pageLayout_.active = true;
      return SendPageArea();
    }
    case opos::kPageModePrintSave:
      if (!active) return opos::kIllegal;
      return SendToPort(Line(), cmd::kPrintPageKept) == opos::kSuccess ? opos::kSuccess : opos::kFailure;
    case opos::kPageModeNormal:
      if (!active) return opos::kIllegal;
      pageLayout_.active = false;
      return SendToPort(Line(), cmd::kPrintPage) == opos::kSuccess ? opos::kSuccess : opos::kFailure;
    case opos::kPageModeCancel: {
      if (!active) return opos::kIllegal;
      pageLayout_.active = false;
      const TransferGroup whole(Line());
      std::int32_t failed = SendToPort(Line(), cmd::kClearPage);
      failed |= SendToPort(Line(), cmd::kStandardMode);
      return failed != 0 ? opos::kFailure : opos::kSuccess;
    }
    default: return opos::kIllegal;
  }
}

// Clears what the page holds (CAN); outside a page there is nothing to clear: 106.
std::int32_t CPOSPrinter::ClearPrintArea() {
  if (const std::int32_t state = EnabledTest(); state != opos::kSuccess) return state;
  if (!pageLayout_.active) return opos::kIllegal;
  return SendToPort(Line(), cmd::kClearPage) == opos::kSuccess ? opos::kSuccess : opos::kFailure;
}

}  // namespace kd
