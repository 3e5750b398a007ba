// Bar code symbols as a printer draws them: UPC-A, UPC-E, EAN-13, EAN-8 and CODE39.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct Symbol {
  std::vector<std::uint8_t> modules;  // 1 bar, 0 space, one entry per narrow module
  std::string text;                   // the human-readable text, check digit included
};

// The symbol for GS k system m with its data, or nothing when the data does not fit the
// symbology (the printer then prints nothing). A missing check digit is added.
std::optional<Symbol> EncodeBarCode(std::uint8_t system, const std::string& data);

}  // namespace sim
