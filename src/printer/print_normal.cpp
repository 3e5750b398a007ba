// PrintNormal: receipt text with OPOS escape sequences.
#include <string_view>

#include "port/commands.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/escape_translation.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

constexpr std::array<std::uint8_t, 3> kAlignLeft{cmd::ESC, 'a', 0x00};
constexpr std::array<std::uint8_t, 3> kLineSpacing24{cmd::ESC, '3', 0x18};
constexpr std::array<std::uint8_t, 3> kSizeNormal{cmd::GS, '!', 0x00};
constexpr std::int32_t kSmallFontLineChars = 56;

}  // namespace

bool CPOSPrinter::CollectingSideways() const {
  return RotationMode == opos::kRotateRight90 || RotationMode == opos::kRotateLeft90;
}

std::int32_t CPOSPrinter::PrintNormal(std::int32_t /*station*/, const std::string& data) {
  if (SharedBlock().DeviceClaimed[kClaimPrinter].load() != 1) return opos::kNotClaimed;
  if (DeviceEnabled != 1) return opos::kDisabled;
  SendToPort(kAlignLeft);
  SendToPort(kLineSpacing24);
  const std::string_view text(data.c_str());  // the data ends at its first NUL
  if (CollectingSideways()) {
    // Data that would not fit is refused whole: the buffer keeps what it had.
    if (text.size() > RotationBuffer.size() - RotationLength) return opos::kFailure;
    std::copy(text.begin(), text.end(), RotationBuffer.begin() + RotationLength);
    RotationLength += static_cast<std::uint32_t>(text.size());
    return opos::kSuccess;
  }
  ByteString out = TranslateNormal(text, RecLineChars == kSmallFontLineChars, StyleFlags);
  out.insert(out.end(), kSizeNormal.begin(), kSizeNormal.end());
  StyleFlags = 0;
  // Longer translations go out as successive fills of the output buffer, in order.
  return SendToPort(out.data(), static_cast<std::uint32_t>(out.size())) == opos::kSuccess ? opos::kSuccess
                                                                                         : opos::kFailure;
}

}  // namespace kd
