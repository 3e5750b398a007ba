// The POSIX side's stand-in for the operator in front of a message box.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

namespace kd::platform::posix {

using OperatorFunction = std::function<Answer(const std::string& text, const std::string& caption)>;

// Installs who answers AskYesNo in this process (an empty function removes it).
void SetOperator(OperatorFunction answer);

}  // namespace kd::platform::posix
