// The bytes that a string argument carries under the BinaryConversion property.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kd {

// Conversion 0: each character is a byte. 1: two characters a byte, each 0x30 plus a
// nibble, the high nibble first. 2: three decimal digits a byte ("000" to "255").
// nullopt when the text is not in the conversion's form.
std::optional<std::vector<std::uint8_t>> DecodeBinary(std::string_view text, std::int32_t conversion);

}  // namespace kd
