// The three-level OPOS health check that the printer and the drawers share: internal
// (the line only), external (a test action, then the line), interactive (the operator
// is asked before and after the test action). The result is always the line's state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kd {

class SharedPort;

struct HealthCheckSteps {
  std::function<void()> externalTest;     // level 2
  const char* askToStart;                 // level 3, first box (caption "External HCheck")
  std::function<void()> interactiveTest;  // level 3, after a Yes
  const char* askDone;                    // level 3, second box (caption "Confirm")
  // Levels 1 and 2 of a device that can tell what stops it: the name of the fault
  // ("Off line", "Cover open", ...), or nullptr when it can work. Without it the line's
  // state alone decides.
  std::function<const char*()> fault = nullptr;
};

// Sets text as the level's verdict and returns CheckOnline's answer; 106 (text unchanged)
// for an unknown level. With steps.fault, levels 1 and 2 name the fault and answer 111
// (level 2 then sends no test), and answer 0 "Completed" only when nothing is wrong.
std::int32_t RunHealthCheck(const SharedPort& port, std::int32_t level, std::string& text,
                            const HealthCheckSteps& steps);

}  // namespace kd
