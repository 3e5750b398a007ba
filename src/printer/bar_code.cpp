// PrintBarCode: GS k bar codes on an EPSON-compatible printer; the own printer gets its
// fixed sample sequence.
#include <algorithm>
#include <string_view>
#include <vector>

#include "base/printer_commands.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

using Transfer = std::vector<std::uint8_t>;

template <std::size_t N>
Transfer Bytes(const cmd::Command<N>& command) {
  return Transfer(command.begin(), command.end());
}

constexpr std::size_t kMaxBarCodeData = 255;  // GS k carries the length in one byte

// A bar code turned by 90 degrees is printed on a page-mode page 512 dots across the
// roll; along the roll the page is at least 380 dots and as long as the symbol needs.
constexpr std::uint32_t kMinimumPageLength = 380;
constexpr std::uint32_t kQuietZoneModules = 11;  // on each side
constexpr std::uint32_t kHriCharacterDots = 12;  // font A

constexpr std::uint8_t kPageTopFeedDots = 9;

std::vector<Transfer> PagePrefix(std::uint8_t direction, std::uint32_t length) {
  return {Bytes(cmd::kSelectPrinter),
          Bytes(cmd::kPageMode),
          Bytes(cmd::PrintArea(0, 0, cmd::kPageWidthDots, static_cast<std::uint16_t>(length & 0xFFFF))),
          Bytes(cmd::PageDirection(direction)),
          Bytes(cmd::FeedDots(kPageTopFeedDots)),
          Bytes(cmd::BarCodeText(cmd::kHriNone))};
}

std::vector<Transfer> OrientationPrefix(std::int32_t rotateSpecial, std::uint32_t pageLength) {
  switch (rotateSpecial) {
    case opos::kRotateRight90: return PagePrefix(cmd::kDirectionTopToBottom, pageLength);
    case opos::kRotateLeft90: return PagePrefix(cmd::kDirectionBottomToTop, pageLength);
    case opos::kRotate180: return {Bytes(cmd::kUpsideDownOn), Bytes(cmd::PageDirection(cmd::kDirectionRightToLeft))};
    default: return {Bytes(cmd::kUpsideDownOff), Bytes(cmd::PageDirection(cmd::kDirectionLeftToRight))};
  }
}

std::uint8_t ModuleWidth(std::int32_t width) { return width <= 200 ? 2 : width <= 400 ? 3 : 4; }

std::uint8_t TextPosition(std::int32_t position) {
  switch (position) {
    case opos::kBarCodeTextNone: return cmd::kHriNone;
    case opos::kBarCodeTextAbove: return cmd::kHriAbove;
    default: return cmd::kHriBelow;
  }
}

struct Symbology {
  std::int32_t opos;
  std::uint8_t system;
  std::uint32_t fixedModules;  // modules of the whole symbol; 0: counted per character
};

// Per character of CODE39: nine elements, three of them wide (up to three modules), and
// the gap after it; the printer adds the start and stop characters.
constexpr std::uint32_t kCode39CharacterModules = 16;
constexpr std::uint32_t kCode39FramingCharacters = 2;

constexpr Symbology kSymbologies[] = {{opos::kBarCodeUpcA, cmd::kSystemUpcA, 95},
                                      {opos::kBarCodeUpcE, cmd::kSystemUpcE, 51},
                                      {opos::kBarCodeEan8, cmd::kSystemEan8, 67},
                                      {opos::kBarCodeEan13, cmd::kSystemEan13, 95},
                                      {opos::kBarCodeCode39, cmd::kSystemCode39, 0}};
constexpr std::uint8_t kFallbackSystem = cmd::kSystemEan13;
constexpr std::uint32_t kFallbackModules = 95;

const Symbology* FindSymbology(std::int32_t symbology) {
  for (const Symbology& s : kSymbologies) {
    if (s.opos == symbology) return &s;
  }
  return nullptr;
}

// The dots along the roll that a turned bar code needs: its bars with their quiet zones,
// or its text if that is longer.
std::uint32_t PageLength(const Symbology* symbology, std::size_t length, std::uint8_t moduleWidth) {
  const auto characters = static_cast<std::uint32_t>(length);
  std::uint32_t modules = symbology == nullptr ? kFallbackModules : symbology->fixedModules;
  std::uint32_t textCharacters = characters + 1;  // room for a check digit the printer adds
  if (modules == 0) {
    modules = (characters + kCode39FramingCharacters) * kCode39CharacterModules;
    textCharacters = characters + kCode39FramingCharacters;
  }
  const std::uint32_t bars = (modules + 2 * kQuietZoneModules) * moduleWidth;
  return std::max({kMinimumPageLength, bars, textCharacters * kHriCharacterDots});
}

// The own printer's fixed sample: fifteen transfers whatever the arguments.
constexpr std::uint8_t kSamplePaper = 0x04;
constexpr std::uint8_t kSampleHeight = 0x13;
constexpr std::uint8_t kSampleWidth = 0x02;
constexpr char kSampleCode[] = "4902720005074";
const std::vector<Transfer> kKeldarSample = {
    Bytes(cmd::kSelectPrinter),
    Bytes(cmd::PaperForPrinting(kSamplePaper)),
    Bytes(cmd::PaperForSensors(kSamplePaper)),
    Bytes(cmd::Concat(cmd::kAlignLeft, cmd::LeftMargin(0))),
    Bytes(cmd::kUpsideDownOff),
    Bytes(cmd::CodeTable(0)),
    Bytes(cmd::InternationalSet(0)),
    Bytes(cmd::PrintMode(0)),
    Bytes(cmd::Unidirectional(0)),
    Bytes(cmd::LineSpacing(cmd::kReceiptLineSpacing)),
    Bytes(cmd::BarCodeHeight(kSampleHeight)),
    Bytes(cmd::BarCodeText(cmd::kHriBelow)),
    Bytes(cmd::BarCodeWidth(kSampleWidth)),
    [] {
      Transfer code = Bytes(cmd::BarCode(cmd::kSystemEan13, sizeof kSampleCode - 1));
      code.insert(code.end(), kSampleCode, kSampleCode + sizeof kSampleCode - 1);
      return code;
    }(),
    Bytes(cmd::kRequestProcessId),
};

// Sends each transfer in order: 0 when all were taken, 111 when one failed.
std::int32_t SendAll(const std::vector<Transfer>& transfers) {
  bool failed = false;
  for (const Transfer& transfer : transfers) {
    failed = SendToPort(transfer.data(), static_cast<std::uint32_t>(transfer.size())) != opos::kSuccess || failed;
  }
  return failed ? opos::kFailure : opos::kSuccess;
}

}  // namespace

std::int32_t CPOSPrinter::PrintBarCode(std::int32_t station, const std::string& data, std::int32_t symbology,
                                       std::int32_t height, std::int32_t width, std::int32_t alignment,
                                       std::int32_t textPosition) {
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  if (DeviceEnabled != 1) return opos::kIllegal;
  const std::int32_t identity = SharedBlock().PrinterIdentity.load();
  if (identity != kIdentityEpson && identity != kIdentityKeldar) return opos::kIllegal;
  if (station != opos::kStationReceipt) return opos::kIllegal;
  if (identity == kIdentityKeldar) return SendAll(kKeldarSample);

  // A refused call sends nothing: no page mode, no settings left behind.
  const std::string_view code(data.c_str());
  if (code.empty() || code.size() > kMaxBarCodeData) return opos::kIllegal;
  const Symbology* known = FindSymbology(symbology);
  const std::uint8_t moduleWidth = ModuleWidth(width);
  std::vector<Transfer> transfers = OrientationPrefix(RotateSpecial, PageLength(known, code.size(), moduleWidth));
  transfers.push_back(Bytes(cmd::BarCodeWidth(moduleWidth)));
  transfers.push_back(Bytes(cmd::BarCodeHeight(static_cast<std::uint8_t>(height & 0xFF))));
  transfers.push_back(Bytes(cmd::Justify(cmd::Justification(alignment))));
  transfers.push_back(Bytes(cmd::BarCodeText(TextPosition(textPosition))));
  const std::uint8_t system = known != nullptr ? known->system : kFallbackSystem;
  const std::uint8_t length = known != nullptr ? static_cast<std::uint8_t>(code.size()) : 0;
  transfers.push_back(Bytes(cmd::BarCode(system, length)));
  transfers.emplace_back(code.begin(), code.end());
  if (RotateSpecial == opos::kRotateRight90 || RotateSpecial == opos::kRotateLeft90) {
    transfers.push_back(Bytes(cmd::kPrintPage));
  }
  return SendAll(transfers);
}

}  // namespace kd
