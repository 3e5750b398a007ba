// CheckHealth and CutPaper of the printer, and the health check both devices share.
#include "printer/health_check.h"

#include "module/trace_log.h"
#include "module/trace_messages.h"
#include "platform/platform.h"
#include "port/commands.h"
#include "port/port_io.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

// GS V 1 makes a partial cut where the paper stands, with no feed before it.
constexpr std::array<std::uint8_t, 3> kCut{cmd::GS, 'V', 0x01};

constexpr const char kStartCaption[] = "External HCheck";
constexpr const char kDoneCaption[] = "Confirm";
constexpr const char kExternalLine[] = "External HCheck\n";
constexpr const char kInteractiveLine[] = "Interactive HCheck\n";

// Sends the characters without the closing zero. The send result is dropped here, so the verdict
// of a test comes from the CheckOnline that follows it.
void SendText(const char* text) {
  SendToPort(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint32_t>(std::char_traits<char>::length(text)));
}

}  // namespace

// The return value is CheckOnline's result for each known level, while text carries the readable
// outcome. An unknown level returns kIllegal and leaves text as it was.
std::int32_t RunHealthCheck(std::int32_t level, std::string& text, const HealthCheckSteps& steps) {
  switch (level) {
    case opos::kHealthInternal: {
      const std::int32_t online = CheckOnline();
      text = online == opos::kSuccess ? "Internal HCheck: Completed" : "Internal HCheck: Error";
      return online;
    }
    case opos::kHealthExternal: {
      // The test goes out before the status is asked, so the result tells the state after
      // printing.
      steps.externalTest();
      const std::int32_t online = CheckOnline();
      text = online == opos::kSuccess ? "External HCheck: Completed" : "External HCheck:Error";
      return online;
    }
    case opos::kHealthInteractive:
      // The operator's answers change only text: a cancelled or unconfirmed test still returns
      // kSuccess when the printer is online.
      if (platform::AskYesNo(steps.askToStart, kStartCaption) == platform::Answer::Yes) {
        steps.interactiveTest();
        text = platform::AskYesNo(steps.askDone, kDoneCaption) == platform::Answer::Yes ? "Interactive HCheck: Completed"
                                                                                         : "Interactive HCheck: No Response";
      } else {
        text = "Interactive HCheck: Canceled";
      }
      return CheckOnline();
    default: return opos::kIllegal;
  }
}

// Claimed is tested first, so a device neither claimed nor enabled reports kNotClaimed.
std::int32_t CPOSPrinter::CheckHealth(std::int32_t level) {
  if (Claimed != 1) return opos::kNotClaimed;
  if (DeviceEnabled != 1) return opos::kDisabled;
  // Built on the first call and shared by later ones, which works because the lambdas capture
  // nothing from the object.
  static const HealthCheckSteps kSteps{[] { SendText(kExternalLine); },
                                       "Please press YES to test, or NO for cancel!!",
                                       [] { SendText(kInteractiveLine); },
                                       "Do you see Interactive HCheck on the paper?"};
  return RunHealthCheck(level, CheckHealthText, kSteps);
}

// The percentage plays no part in the choice of cut: 0 and 100 both send kCut.
std::int32_t CPOSPrinter::CutPaper(std::int32_t /*percentage*/) {
  TraceBanner(trace::kCutPaper);
  if (Claimed == 0) return opos::kNotClaimed;
  if (DeviceEnabled == 0) return opos::kDisabled;
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  // Whatever error the port gives becomes kFailure, whereas an OfflineCheck code above is passed
  // on unchanged.
  return SendToPort(kCut) == opos::kSuccess ? opos::kSuccess : opos::kFailure;
}

}  // namespace kd
