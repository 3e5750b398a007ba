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

constexpr const char kInternal[] = "Internal HCheck";
constexpr const char kExternal[] = "External HCheck";

// Levels 1 and 2 when the device names its faults.
std::int32_t NamedFaultCheck(std::int32_t level, std::string& text, const HealthCheckSteps& steps) {
  // Only levels 1 and 2 arrive here, so anything but internal is external.
  const char* const name = level == opos::kHealthInternal ? kInternal : kExternal;
  const char* fault = steps.fault();
  // A fault already present skips the test action. Otherwise the action runs and the fault is
  // asked again, so one that shows up only during the test still fails level 2: nullptr before and
  // "Cover open" after gives "External HCheck: Cover open" and 111.
  if (!fault && level == opos::kHealthExternal) {
    steps.externalTest();
    fault = steps.fault();
  }
  text = std::string(name) + ": " + (fault ? fault : "Completed");
  return fault ? opos::kFailure : opos::kSuccess;
}

}  // namespace

std::int32_t RunHealthCheck(const SharedPort& port, std::int32_t level, std::string& text,
                            const HealthCheckSteps& steps) {
  // An empty fault function tests false and leaves levels 1 and 2 to the line's state; level 3
  // goes to the switch either way.
  if (steps.fault && (level == opos::kHealthInternal || level == opos::kHealthExternal)) {
    return NamedFaultCheck(level, text, steps);
  }
  switch (level) {
    case opos::kHealthInternal: {
      const std::int32_t online = CheckOnline(port);
      text = online == opos::kSuccess ? "Internal HCheck: Completed" : "Internal HCheck: Error";
      return online;
    }
    case opos::kHealthExternal: {
      // Runs without asking the line first; only the state after the action decides.
      steps.externalTest();
      const std::int32_t online = CheckOnline(port);
      text = online == opos::kSuccess ? "External HCheck: Completed" : "External HCheck:Error";
      return online;
    }
    case opos::kHealthInteractive:
      if (platform::AskYesNo(steps.askToStart, kStartCaption) == platform::Answer::Yes) {
        steps.interactiveTest();
        text = platform::AskYesNo(steps.askDone, kDoneCaption) == platform::Answer::Yes
                   ? "Interactive HCheck: Completed"
                   : "Interactive HCheck: No Response";
      } else {
        text = "Interactive HCheck: Canceled";
      }
      // The operator's answers shape only the text: even a cancelled check returns success when
      // the line is online.
      return CheckOnline(port);
    default: return opos::kIllegal;
  }
}

}  // namespace kd
