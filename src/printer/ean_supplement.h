// EAN and UPC symbols with a 2- or 5-digit supplement (periodicals, books): the printer's
// GS k has no such form, so the service object draws the bars itself and sends them as a
// raster picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kd {

// The modules of a symbol with its supplement, true for a bar, quiet zones included, and
// its human-readable digits (the main number with its check digit, a space, the
// supplement).
struct SupplementedSymbol {
  std::vector<bool> modules;
  std::string text;
};

// The symbol for an OPOS symbology with supplement (UPCA_S, UPCE_S, EAN8_S, EAN13_S) and
// data of the main digits (with or without the check digit) followed by the supplement's
// two or five; nothing when the data has another form or a wrong check digit.
std::optional<SupplementedSymbol> EncodeSupplemented(std::int32_t symbology, std::string_view data);

}  // namespace kd
