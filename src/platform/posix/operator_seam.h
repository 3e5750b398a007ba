// The POSIX side's seams for host tests: the operator in front of a message box, and the
// bound of the waits for a device that may never answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace kd::platform::posix {

using OperatorFunction = std::function<Answer(const std::string& text, const std::string& caption)>;

// Installs who answers AskYesNo in this process (an empty function removes it).
void SetOperator(OperatorFunction answer);

// Makes every AnswerWaitMs of this process at most ms (0 gives back the standard bounds).
void SetAnswerWait(std::int32_t ms);

}  // namespace kd::platform::posix
