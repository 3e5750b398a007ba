// RotatePrint: sideways pages in page mode, and upside-down printing.
#include <algorithm>
#include <string_view>
#include <vector>

#include "port/commands.h"
#include "port/port_io.h"
#include "printer/escape_translation.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

using cmd::ESC;
using cmd::GS;

constexpr std::uint8_t kDirectionLeft90 = 49;   // bottom to top
constexpr std::uint8_t kDirectionRight90 = 51;  // top to bottom
constexpr std::uint32_t kDotsPerCharacter = 24;
constexpr std::int32_t kSmallFontLineChars = 56;

constexpr std::array<std::uint8_t, 3> kUpsideDownOn{ESC, '{', 0x01};
constexpr std::array<std::uint8_t, 3> kUpsideDownOff{ESC, '{', 0x00};
constexpr std::array<std::uint8_t, 3> kRotation90Off{ESC, 'V', 0x00};
constexpr std::array<std::uint8_t, 1> kPrintPage{cmd::FF};
// What ends each line of a right-90 page.
constexpr std::array<std::uint8_t, 9> kRightLineEnd{ESC, 'J', 0x1E, ESC, 'J', 0x00, GS, '!', 0x00};

void Send(const std::vector<std::uint8_t>& bytes) {
  SendToPort(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The five transfers that put the printer into page mode for a sideways page of the
// given height in dots.
void SendPageSetUp(std::uint8_t direction, std::uint32_t heightDots) {
  const std::uint8_t hL = static_cast<std::uint8_t>(heightDots & 0xFF);
  const std::uint8_t hH = static_cast<std::uint8_t>((heightDots >> 8) & 0xFF);
  Send({ESC, '=', 0x01, ESC, 'a', 0x00, GS, 'L', 0x00, 0x00});
  Send({ESC, '{', 0x00, ESC, 't', 0x00, ESC, 'R', 0x00, GS, '!', 0x00});
  Send({GS, 'b', 0x00, ESC, '3', 0x3C, ESC, 'L'});
  Send({ESC, 'W', 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, hL, hH});
  Send({ESC, 'T', direction, ESC, 't', 0x00, ESC, 'R', 0x00, GS, '!', 0x00, GS, 'b', 0x00, ESC, '3', 0x1E});
}

}  // namespace

void CPOSPrinter::FlushLeft90(std::string_view text) {
  const LeftPage page = TranslateLeft90(text, RecLineChars == kSmallFontLineChars, StyleFlags);
  if (page.body.empty()) {
    SendToPort(kPrintPage);
    return;
  }
  SendPageSetUp(kDirectionLeft90, page.longestLine * kDotsPerCharacter);
  Send(page.body);  // a page longer than one fill goes out in successive fills
  SendToPort(kPrintPage);
}

// Line by line without translation. The page is as tall as the longest line needs, by
// the same rule as the left-90 page.
void CPOSPrinter::FlushRight90(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::size_t longest = 0;
  for (const std::string_view line : lines) longest = std::max(longest, line.size());
  SendPageSetUp(kDirectionRight90, static_cast<std::uint32_t>(longest) * kDotsPerCharacter);
  for (const std::string_view line : lines) {
    std::vector<std::uint8_t> transfer(line.begin(), line.end());
    transfer.insert(transfer.end(), kRightLineEnd.begin(), kRightLineEnd.end());
    Send(transfer);
  }
  SendToPort(kPrintPage);
}

std::int32_t CPOSPrinter::RotatePrint(std::int32_t /*station*/, std::int32_t rotation) {
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  if (RotationLength != 0) {
    const std::string_view text(reinterpret_cast<const char*>(RotationBuffer.data()), RotationLength);
    if (RotationMode == opos::kRotateLeft90) FlushLeft90(text);
    if (RotationMode == opos::kRotateRight90) FlushRight90(text);
  }
  RotationLength = 0;
  RotationCount = 0;
  switch (rotation) {
    case opos::kRotate180:
      SendToPort(kUpsideDownOn);
      SendToPort(kRotation90Off);
      RotationMode = rotation;
      break;
    case opos::kRotateRight90:
    case opos::kRotateLeft90: RotationMode = rotation; break;
    case opos::kRotateNormal:
      SendToPort(kUpsideDownOff);
      SendToPort(kRotation90Off);
      RotationMode = rotation;
      break;
    default: break;
  }
  return opos::kSuccess;
}

}  // namespace kd
