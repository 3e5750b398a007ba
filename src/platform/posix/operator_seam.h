// The POSIX side's seams for host tests: the operator in front of a message box, the
// bound of the waits for a device that may never answer, the count of bytes written to
// serial lines, the start of threads and the reset of events.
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
// How often the serial ports of this process have dropped what they still held (a printer
// that went off): bytes written before a drop may never reach the far end.
std::uint64_t SerialOutputPurges();

// Runs on the creating thread before each thread of this process is made
// (Thread::CreateSuspended): false makes the creation fail as it does when the system
// has no thread to give, and an answer given late stalls it (an empty function removes
// it).
using ThreadStartFunction = std::function<bool()>;
void SetThreadStart(ThreadStartFunction start);

// Runs on the resetting thread before each NamedEvent::Reset of this process: it may hold
// that thread there (an empty function removes it).
using EventResetFunction = std::function<void()>;
void SetEventReset(EventResetFunction reset);

}  // namespace kd::platform::posix
