// The health check both devices share.
#include "device/health_check.h"

#include "base/opos.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "platform/platform.h"
#include "port/port_io.h"

namespace kd {

namespace {

constexpr const char kStartCaption[] = "External HCheck";
constexpr const char kDoneCaption[] = "Confirm";

}  // namespace

std::int32_t RunHealthCheck(std::int32_t level, std::string& text, const HealthCheckSteps& steps) {
  switch (level) {
    case opos::kHealthInternal: {
      const std::int32_t online = CheckOnline();
      text = online == opos::kSuccess ? "Internal HCheck: Completed" : "Internal HCheck: Error";
      return online;
    }
    case opos::kHealthExternal: {
      steps.externalTest();
      const std::int32_t online = CheckOnline();
      text = online == opos::kSuccess ? "External HCheck: Completed" : "External HCheck:Error";
      return online;
    }
    case opos::kHealthInteractive:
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

}  // namespace kd
