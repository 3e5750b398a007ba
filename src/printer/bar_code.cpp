// PrintBarCode: GS k bar codes on an EPSON-compatible printer; the own printer gets its
// fixed sample sequence.
#include <string_view>
#include <vector>

#include "port/commands.h"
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

// Page mode for a bar code turned by 90 degrees: 512 by 380 dots, then the direction.
std::vector<Transfer> PagePrefix(std::uint8_t direction) {
  return {{ESC, '=', 0x01},
          {ESC, 'L'},
          {ESC, 'W', 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x7C, 0x01},
          {ESC, 'T', direction},
          {ESC, 'J', 0x09},
          {GS, 'H', 0x00}};
}

std::vector<Transfer> OrientationPrefix(std::int32_t rotateSpecial) {
  switch (rotateSpecial) {
    case opos::kRotateRight90: return PagePrefix(51);
    case opos::kRotateLeft90: return PagePrefix(49);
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
};

constexpr Symbology kSymbologies[] = {{101, 65}, {102, 66}, {103, 68}, {104, 67}, {108, 69}};
constexpr std::uint8_t kFallbackSystem = 67;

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

void Send(const Transfer& transfer) { SendToPort(transfer.data(), static_cast<std::uint32_t>(transfer.size())); }

}  // namespace

std::int32_t CPOSPrinter::PrintBarCode(std::int32_t station, const std::string& data, std::int32_t symbology,
                                       std::int32_t height, std::int32_t width, std::int32_t alignment,
                                       std::int32_t textPosition) {
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  if (DeviceEnabled != 1) return opos::kIllegal;
  const std::int32_t identity = SharedBlock().PrinterIdentity.load();
  if (identity != kIdentityEpson && identity != kIdentityKeldar) return opos::kIllegal;
  if (station != kReceiptStation) return opos::kIllegal;
  if (identity == kIdentityKeldar) {
    for (const Transfer& transfer : kKeldarSample) Send(transfer);
    return opos::kSuccess;
  }

  const std::string_view code(data.c_str());
  if (code.size() > kMaxBarCodeData) return opos::kIllegal;  // refused before anything is sent
  for (const Transfer& transfer : OrientationPrefix(RotateSpecial)) Send(transfer);
  Send({GS, 'w', ModuleWidth(width)});
  Send({GS, 'h', static_cast<std::uint8_t>(height & 0xFF)});
  Send({ESC, 'a', Justification(alignment)});
  Send({GS, 'H', TextPosition(textPosition)});
  if (code.empty()) return opos::kIllegal;

  std::uint8_t system = kFallbackSystem;
  std::uint8_t length = 0;
  for (const Symbology& s : kSymbologies) {
    if (s.opos == symbology) {
      system = s.system;
      length = static_cast<std::uint8_t>(code.size());
    }
  }
  Send({GS, 'k', system, length});
  Send(Transfer(code.begin(), code.end()));
  if (RotateSpecial == opos::kRotateRight90 || RotateSpecial == opos::kRotateLeft90) Send({cmd::FF});
  return opos::kSuccess;
}

}  // namespace kd
