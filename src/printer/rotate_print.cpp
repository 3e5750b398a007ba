// RotatePrint: sideways pages in page mode, and upside-down printing.
#include <algorithm>
#include <string_view>
#include <vector>

#include "base/command_scan.h"
#include "base/opos.h"
#include "base/printer_commands.h"
#include "port/port_io.h"
#include "printer/escape_translation.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

// The page set-up's fixed transfers: plain standard mode first, then page mode, each in
// the code table that the page's text begins in.
constexpr auto kPageReset = cmd::Concat(cmd::kSelectPrinter, cmd::kAlignLeft, cmd::LeftMargin(0));
constexpr auto PagePlain(std::uint8_t table) {
  return cmd::Concat(cmd::kUpsideDownOff, cmd::CodeTable(table), cmd::InternationalSet(0), cmd::kSizeNormal);
}
constexpr auto kPageEnter = cmd::Concat(cmd::Smoothing(0), cmd::LineSpacing(60), cmd::kPageMode);
constexpr auto PageText(std::uint8_t table) {
  return cmd::Concat(cmd::CodeTable(table), cmd::InternationalSet(0), cmd::kSizeNormal, cmd::Smoothing(0));
}
constexpr auto kPageSpacing = cmd::LineSpacing(30);
// The longest page the printer lays out as asked: a longer line would be wrapped, and
// moved on by the line spacing.
constexpr std::uint32_t kLongestPageDots = 4096;

// Collects the results of several sends: any failure fails the whole.
class Sends {
 public:
  explicit Sends(SharedPort& port) : port_(port) {}
  void Send(const std::vector<std::uint8_t>& bytes) {
    Note(SendToPort(port_, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  }
  template <std::size_t N>
  void Send(const cmd::Command<N>& bytes) {
    Note(SendToPort(port_, bytes));
  }
  std::int32_t Result() const { return failed_ ? opos::kFailure : opos::kSuccess; }

 private:
  SharedPort& port_;
  void Note(std::int32_t result) { failed_ = failed_ || result != opos::kSuccess; }
  bool failed_ = false;
};

std::uint32_t PageLength(const SidewaysPage& page) { return std::max<std::uint32_t>(page.longestDots, 1); }

// Whether a line's bytes move on by the line spacing: a feed of lines (ESC d, ESC e), an
// LF, or a command not read whole here (which may be anything).
bool FeedsByLines(const ByteString& line) {
  for (std::size_t i = 0; i < line.size();) {
    const std::uint8_t b = line[i];
    if (b == cmd::LF) return true;
    if (b != cmd::ESC && b != cmd::FS && b != cmd::GS) {
      ++i;
      continue;
    }
    const std::size_t length = cmd::CommandLength(line.data() + i, line.size() - i);
    if (length == cmd::kLengthNotYetKnown || length == cmd::kUnknownCommand || length == cmd::kLengthUntilNul ||
        length > line.size() - i)
      return true;
    if (b == cmd::ESC && length == 3 && (line[i + 1] == cmd::kFeedLines || line[i + 1] == cmd::kReverseFeedLines))
      return true;
    i += length;
  }
  return false;
}

// The page's line spacing is sent only where something on the page uses it: its lines
// end with feeds of their own (ESC J), so only a feed of lines or a wrapped line does.
bool UsesLineSpacing(const SidewaysPage& page) {
  if (page.longestDots > kLongestPageDots) return true;
  return std::any_of(page.lines.begin(), page.lines.end(), FeedsByLines);
}

// The five transfers that put the printer into page mode for a sideways page, as long
// as its longest line.
void SendPageSetUp(Sends& sends, std::uint8_t direction, const SidewaysPage& page, bool rawBytes) {
  const std::uint32_t heightDots = PageLength(page);
  sends.Send(kPageReset);
  sends.Send(PagePlain(page.codeTable));
  sends.Send(kPageEnter);
  sends.Send(cmd::PrintArea(0, 0, cmd::kPageWidthDots, static_cast<std::uint16_t>(heightDots & 0xFFFF)));
  sends.Send(cmd::Concat(cmd::PageDirection(direction), PageText(page.codeTable)));
  if (rawBytes || UsesLineSpacing(page)) sends.Send(kPageSpacing);
}

// Whether the pages' text leaves a printer command of the application's open (the
// set-up around the lines is complete in itself).
bool OpensCommand(const SharedPort& line, const std::vector<SidewaysPage>& pages) {
  ByteString text;
  for (const SidewaysPage& page : pages) {
    for (const ByteString& line : page.lines) text.insert(text.end(), line.begin(), line.end());
  }
  return LeavesCommandOpen(line, text);
}

}  // namespace

// Each page as its set-up, its lines in one transfer, and FF, which prints it.
std::int32_t CPOSPrinter::FlushLeft90(const std::vector<SidewaysPage>& pages) {
  Sends sends(Line());
  if (pages.empty()) sends.Send(cmd::kPrintPage);
  for (const SidewaysPage& page : pages) {
    SendPageSetUp(sends, cmd::kDirectionBottomToTop, page, rawCall_);
    std::vector<std::uint8_t> body;
    for (const ByteString& line : page.lines) body.insert(body.end(), line.begin(), line.end());
    sends.Send(body);  // a page longer than one fill goes out in successive fills
    sends.Send(cmd::kPrintPage);
  }
  return sends.Result();
}

// Each page as its set-up, one transfer per line, and FF.
std::int32_t CPOSPrinter::FlushRight90(const std::vector<SidewaysPage>& pages) {
  Sends sends(Line());
  if (pages.empty()) sends.Send(cmd::kPrintPage);
  for (const SidewaysPage& page : pages) {
    SendPageSetUp(sends, cmd::kDirectionTopToBottom, page, rawCall_);
    for (const ByteString& line : page.lines) sends.Send(line);
    sends.Send(cmd::kPrintPage);
  }
  return sends.Result();
}

// The page set-up selects a table itself: the text begins in a known one.
TextEncoding CPOSPrinter::SidewaysEncoding() {
  if (SelectedCodeTable == kCodeTableUnknown) SelectedCodeTable = CodeTableNumber(CharacterSet);
  return PrintEncoding();
}

std::int32_t CPOSPrinter::FlushSideways(std::string_view text) {
  if (RotationMode != opos::kRotateLeft90 && RotationMode != opos::kRotateRight90) {
    return opos::kSuccess;  // collected in no sideways mode: dropped
  }
  if (CarriesRawBytes(text)) rawCall_ = true;
  TakeSharedCodeTable();
  const bool left = RotationMode == opos::kRotateLeft90;
  const std::vector<SidewaysPage> pages =
      TranslateSideways(text, Translation(), left ? Left90Layout() : Right90Layout(), StyleFlags, SidewaysEncoding(),
                        sideways_.CallEnds());
  if (OpensCommand(Line(), pages)) return opos::kIllegal;
  const std::int32_t result = left ? FlushLeft90(pages) : FlushRight90(pages);
  ShareCodeTable(result);
  return result;
}

// A block longer than the rotation buffer is printed as it comes: when the buffer is
// full, the whole lines collected so far go out as pages and collecting goes on.
std::int32_t CPOSPrinter::CollectSideways(std::string_view text) {
  std::int32_t result = opos::kSuccess;
  for (text = sideways_.Add(text); !text.empty(); text = sideways_.Add(text)) {
    const std::string_view collected = sideways_.Collected();
    const std::size_t lastLine = collected.rfind('\n');
    // One line longer than the buffer is printed as far as it goes.
    const std::size_t printed = lastLine == std::string_view::npos ? collected.size() : lastLine + 1;
    if (FlushSideways(collected.substr(0, printed)) != opos::kSuccess) result = opos::kFailure;
    sideways_.Drop(printed);
  }
  sideways_.EndCall();
  return result;
}

namespace {

bool KnownRotation(std::int32_t rotation) {
  return rotation == opos::kRotateNormal || rotation == opos::kRotateRight90 || rotation == opos::kRotateLeft90 ||
         rotation == opos::kRotate180;
}

}  // namespace

// With the bar code flag, the block's text turns as without it and its bar codes turn
// with it; a flagged value that is no rotation (or carries other flags too) is refused
// before anything is printed. Without the flag the bar codes follow RotateSpecial. The
// claim, the enabled state, the station and the rotation are checked before anything
// is sent.
std::int32_t CPOSPrinter::RotatePrintNow(std::int32_t station, std::int32_t rotation) {
  if (Claimed != 1) return opos::kNotClaimed;
  if (DeviceEnabled != 1) return opos::kDisabled;
  if (station != opos::kStationReceipt || !KnownRotation(rotation & ~opos::kRotateBarCodeFlag)) return opos::kIllegal;
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  if ((rotation & opos::kRotateBarCodeFlag) != 0) {
    rotation &= ~opos::kRotateBarCodeFlag;
    if (!KnownRotation(rotation)) return opos::kIllegal;
    BarCodeRotation = rotation;
  } else {
    BarCodeRotation = 0;
  }
  Sends sends(Line());
  std::int32_t flushed = opos::kSuccess;
  if (!sideways_.Collected().empty()) flushed = FlushSideways(sideways_.Collected());
  sideways_.Clear();
  switch (rotation) {
    case opos::kRotate180:
      sends.Send(cmd::kUpsideDownOn);
      sends.Send(cmd::kRotation90Off);
      RotationMode = rotation;
      break;
    case opos::kRotateRight90:
    case opos::kRotateLeft90: RotationMode = rotation; break;
    case opos::kRotateNormal:
      sends.Send(cmd::kUpsideDownOff);
      sends.Send(cmd::kRotation90Off);
      RotationMode = rotation;
      break;
    default: break;
  }
  return flushed != opos::kSuccess ? flushed : sends.Result();
}

}  // namespace kd
