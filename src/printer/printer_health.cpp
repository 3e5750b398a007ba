// CheckHealth and CutPaper of the printer.
#include <array>
#include <cstdint>
#include <string>

#include "base/opos.h"
#include "base/printer_commands.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "device/health_check.h"
#include "port/port_io.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

constexpr const char kExternalLine[] = "External HCheck\n";
constexpr const char kInteractiveLine[] = "Interactive HCheck\n";

constexpr const char kHealthOffline[] = "Off line";
constexpr const char kHealthCoverOpen[] = "Cover open";
constexpr const char kHealthPaperEmpty[] = "Paper empty";

ByteString Text(const char* text) { return ByteString(text, text + std::char_traits<char>::length(text)); }

}  // namespace

// What stops printing, in the order that decides: the line first (the sensors are not
// read while the printer is off), then the cover, then the paper.
const char* CPOSPrinter::HealthFault() const {
  if (CheckOnline(Line()) != opos::kSuccess) return kHealthOffline;
  if (CoverOpen == 1) return kHealthCoverOpen;
  if (RecEmpty == 1) return kHealthPaperEmpty;
  return nullptr;
}

std::int32_t CPOSPrinter::CheckHealth(std::int32_t level) {
  if (Claimed != 1) return opos::kNotClaimed;
  if (DeviceEnabled != 1) return opos::kDisabled;
  // The test lines print in the settings of the receipts.
  const HealthCheckSteps steps{[this] { SendComposed(Text(kExternalLine)); },
                               "Please press YES to test, or NO for cancel!!",
                               [this] { SendComposed(Text(kInteractiveLine)); },
                               "Do you see Interactive HCheck on the paper?", [this] { return HealthFault(); }};
  return RunHealthCheck(Line(), level, CheckHealthText, steps);
}

// 100 percent is a full cut, any other a partial one; a percentage outside 0 to 100 is
// refused.
std::int32_t CPOSPrinter::CutPaperNow(std::int32_t percentage) {
  TraceBanner(trace::kCutPaper);
  if (Claimed == 0) return opos::kNotClaimed;
  if (DeviceEnabled == 0) return opos::kDisabled;
  if (percentage < 0 || percentage > opos::kCutPercentFull) return opos::kIllegal;
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  const auto cut = cmd::Cut(percentage == opos::kCutPercentFull ? cmd::kCutFullNow : cmd::kCutPartialNow);
  return SendToPort(Line(), cut) == opos::kSuccess ? opos::kSuccess : opos::kFailure;
}

}  // namespace kd
