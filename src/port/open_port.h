// Opening the serial port in the one line configuration the system uses.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "port/shared_port_block.h"

namespace kd {

inline constexpr platform::SerialTimeouts kPortTimeouts{10, 0, 50, 0, 100};
inline constexpr std::uint32_t kDriverQueueBytes = 128;
// What follows the baud rate in the mode text: no parity, 8 data bits, 1 stop bit.
inline constexpr const char kLineFormatSuffix[] = ",N,8,1";

// Opens the port and applies the fixed settings and the mode text (baud rate, no
// parity, 8 data bits, 1 stop bit); with purge, discards the input pending. Returns 0
// or the system error of the step that failed; a failed open leaves no port open. On
// success the handle and baud rate are recorded in the port's block.
platform::SysError OpenPort(SharedPortBlock& block, const std::string& portName, const std::string& lineSettings,
                            bool purge, std::unique_ptr<platform::SerialPort>& port);

}  // namespace kd
