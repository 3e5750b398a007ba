// CheckHealth and CutPaper.
#include "module/trace_log.h"
#include "module/trace_messages.h"
#include "platform/platform.h"
#include "port/commands.h"
#include "port/port_io.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

constexpr std::array<std::uint8_t, 3> kCut{cmd::GS, 'V', 0x01};

constexpr const char kExternalLine[] = "External HCheck\n";
constexpr const char kInteractiveLine[] = "Interactive HCheck\n";
constexpr const char kAskToTest[] = "Please press YES to test, or NO for cancel!!";
constexpr const char kAskToTestCaption[] = "External HCheck";
constexpr const char kAskSeen[] = "Do you see Interactive HCheck on the paper?";
constexpr const char kAskSeenCaption[] = "Confirm";

void SendText(const char* text) {
  SendToPort(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint32_t>(std::char_traits<char>::length(text)));
}

}  // namespace

std::int32_t CPOSPrinter::CheckHealth(std::int32_t level) {
  if (Claimed != 1) return opos::kNotClaimed;
  if (DeviceEnabled != 1) return opos::kDisabled;
  switch (level) {
    case opos::kHealthInternal: {
      const std::int32_t online = CheckOnline();
      CheckHealthText = online == opos::kSuccess ? "Internal HCheck: Completed" : "Internal HCheck: Error";
      return online;
    }
    case opos::kHealthExternal: {
      SendText(kExternalLine);
      const std::int32_t online = CheckOnline();
      CheckHealthText = online == opos::kSuccess ? "External HCheck: Completed" : "External HCheck:Error";
      return online;
    }
    case opos::kHealthInteractive:
      if (platform::AskYesNo(kAskToTest, kAskToTestCaption) == platform::Answer::Yes) {
        SendText(kInteractiveLine);
        CheckHealthText = platform::AskYesNo(kAskSeen, kAskSeenCaption) == platform::Answer::Yes
                              ? "Interactive HCheck: Completed"
                              : "Interactive HCheck: No Response";
      } else {
        CheckHealthText = "Interactive HCheck: Canceled";
      }
      return CheckOnline();
    default: return opos::kIllegal;
  }
}

std::int32_t CPOSPrinter::CutPaper(std::int32_t /*percentage*/) {
  TraceLog(trace::kSeparator);
  TraceLog(trace::kCutPaper);
  if (Claimed == 0) return opos::kNotClaimed;
  if (DeviceEnabled == 0) return opos::kDisabled;
  SendToPort(kCut);
  return opos::kSuccess;
}

}  // namespace kd
