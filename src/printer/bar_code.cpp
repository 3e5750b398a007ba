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

using cmd::ESC;
using cmd::GS;
using Transfer = std::vector<std::uint8_t>;

constexpr std::int32_t kReceiptStation = 2;
constexpr std::size_t kMaxBarCodeData = 255;  // GS k carries the length in one byte

// A bar code turned by 90 degrees is printed on a page-mode page 512 dots across the
// roll; along the roll the page is at least 380 dots and as long as the symbol needs.
constexpr std::uint32_t kMinimumPageLength = 380;
constexpr std::uint32_t kQuietZoneModules = 11;  // on each side
constexpr std::uint32_t kHriCharacterDots = 12;  // font A

std::vector<Transfer> PagePrefix(std::uint8_t direction, std::uint32_t length) {
  const std::uint8_t lL = static_cast<std::uint8_t>(length & 0xFF);
  const std::uint8_t lH = static_cast<std::uint8_t>((length >> 8) & 0xFF);
  return {{ESC, '=', 0x01},
          {ESC, 'L'},
          {ESC, 'W', 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, lL, lH},
          {ESC, 'T', direction},
          {ESC, 'J', 0x09},
          {GS, 'H', 0x00}};
}

std::vector<Transfer> OrientationPrefix(std::int32_t rotateSpecial, std::uint32_t pageLength) {
  switch (rotateSpecial) {
    case opos::kRotateRight90: return PagePrefix(51, pageLength);
    case opos::kRotateLeft90: return PagePrefix(49, pageLength);
    case opos::kRotate180: return {{ESC, '{', 0x01}, {ESC, 'T', 0x02}};
    default: return {{ESC, '{', 0x00}, {ESC, 'T', 0x00}};
  }
}

std::uint8_t ModuleWidth(std::int32_t width) { return width <= 200 ? 2 : width <= 400 ? 3 : 4; }

std::uint8_t Justification(std::int32_t alignment) {
  switch (alignment) {
    case -2: return 1;
    case -3: return 2;
    default: return 0;
  }
}

std::uint8_t TextPosition(std::int32_t position) {
  switch (position) {
    case -11: return 0;
    case -12: return 1;
    default: return 2;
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

constexpr Symbology kSymbologies[] = {{101, 65, 95}, {102, 66, 51}, {103, 68, 67}, {104, 67, 95}, {108, 69, 0}};
constexpr std::uint8_t kFallbackSystem = 67;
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
const std::vector<Transfer> kKeldarSample = {
    {ESC, '=', 0x01},
    {ESC, 'c', '0', 0x04},
    {ESC, 'c', '1', 0x04},
    {ESC, 'a', 0x00, GS, 'L', 0x00, 0x00},
    {ESC, '{', 0x00},
    {ESC, 't', 0x00},
    {ESC, 'R', 0x00},
    {ESC, '!', 0x00},
    {ESC, 'U', 0x00},
    {ESC, '3', 0x18},
    {GS, 'h', 0x13},
    {GS, 'H', 0x02},
    {GS, 'w', 0x02},
    {GS, 'k', 0x43, 0x0D, '4', '9', '0', '2', '7', '2', '0', '0', '0', '5', '0', '7', '4'},
    {GS, '(', 'H', 0x06, 0x00, '0', '0', 'F', 'F', 'F', 'F'},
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
  if (station != kReceiptStation) return opos::kIllegal;
  if (identity == kIdentityKeldar) return SendAll(kKeldarSample);

  // A refused call sends nothing: no page mode, no settings left behind.
  const std::string_view code(data.c_str());
  if (code.empty() || code.size() > kMaxBarCodeData) return opos::kIllegal;
  const Symbology* known = FindSymbology(symbology);
  const std::uint8_t moduleWidth = ModuleWidth(width);
  std::vector<Transfer> transfers = OrientationPrefix(RotateSpecial, PageLength(known, code.size(), moduleWidth));
  transfers.push_back({GS, 'w', moduleWidth});
  transfers.push_back({GS, 'h', static_cast<std::uint8_t>(height & 0xFF)});
  transfers.push_back({ESC, 'a', Justification(alignment)});
  transfers.push_back({GS, 'H', TextPosition(textPosition)});
  const std::uint8_t system = known != nullptr ? known->system : kFallbackSystem;
  const std::uint8_t length = known != nullptr ? static_cast<std::uint8_t>(code.size()) : 0;
  transfers.push_back({GS, 'k', system, length});
  transfers.emplace_back(code.begin(), code.end());
  if (RotateSpecial == opos::kRotateRight90 || RotateSpecial == opos::kRotateLeft90) transfers.push_back({cmd::FF});
  return SendAll(transfers);
}

}  // namespace kd
