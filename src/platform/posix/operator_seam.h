// The POSIX side's seams for host tests: the operator in front of a message box, the
// bound of the waits for a device that may never answer, and the count of bytes written
// to serial lines.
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

// Every byte that the serial ports of this process have written so far (once written,
// the far end of the line can read it): a test waits until its simulated printer has
// received them all instead of waiting for a quiet line.
std::uint64_t SerialBytesWritten();

}  // namespace kd::platform::posix
