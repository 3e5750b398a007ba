// The baud rates a serial port of the system can take, and the reading of a configured
// rate.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kd {

// The rate a configuration text names when it is one of the standard serial rates,
// written as plain decimal digits ("9600"); nullopt for anything else ("fast", "-9600",
// "0", a rate no port takes).
std::optional<std::uint32_t> LineRateOf(std::string_view text);

// As LineRateOf; a text that names no rate is reported by a trace line that quotes it.
bool LineRateUsable(std::string_view text);

}  // namespace kd
