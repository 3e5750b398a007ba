// What the printer's further symbols can carry, and how large they print: DataMatrix,
// Aztec and MaxiCode of GS ( k, the GS1 DataBar forms, and GS1 element strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kd {

// A GS1 element string as the printer takes it: application identifiers and their data
// in a row, a GS (1D) after each field of variable length that another follows. Whether
// the identifiers are ones the printer knows and each field has its length (a field of
// variable length at most what GS1 allows it).
bool Gs1ElementString(std::string_view data);

// The modules across the square DataMatrix that holds the data (a GS first: a GS1
// element string after FNC1); nothing beyond the largest, 144 by 144.
std::optional<std::uint32_t> DataMatrixModules(std::string_view data);

// The modules across the Aztec symbol (compact where it holds the data) that holds the
// data at the usual 23 % of error correction; nothing beyond 32 layers.
std::optional<std::uint32_t> AztecModules(std::string_view data);

// MaxiCode (mode 4): up to 93 characters of ASCII; its size is fixed.
bool MaxiCodeData(std::string_view data);
inline constexpr std::uint32_t kMaxiCodeDots = 224;  // about 28 mm across at 8 dots a millimetre

// GS1 DataBar omnidirectional and stacked omnidirectional: the 13 digits of a GTIN the
// printer takes (a fourteenth, the check digit, must be right).
std::optional<std::string> DataBarGtin(std::string_view data);
inline constexpr std::uint32_t kDataBarOmniModules = 96;
inline constexpr std::uint32_t kDataBarStackedOmniModules = 50;
inline constexpr std::uint32_t kDataBarStackedOmniRows = 69;  // module heights of both rows and the separator

// About the modules across a GS1 DataBar expanded symbol of the element string, and
// across its rows when stacked with pairs segment pairs a row.
std::uint32_t DataBarExpandedModules(std::string_view data);
std::uint32_t DataBarExpandedRows(std::string_view data, std::uint32_t pairs);

// A GS1 composite symbol: the data is the linear part, '|', then the 2D part, a GS1
// element string ('|' is no character of GS1 data, so no other data reads as one).
inline constexpr char kCompositeSeparator = '|';
inline constexpr std::size_t kCompositeMaxTwoD = 56;  // what CC-A and CC-B hold at every linear part
struct CompositePlan {
  std::uint8_t linearType = 0;  // GS ( k cn 52 fn 80 a 48's b
  std::string linear;           // as the printer stores it
  std::string twoD;
  std::uint32_t wide = 0, high = 0;  // about the modules across and down the whole symbol
};
// The composite of EAN-8, EAN-13, UPC-A or one of the four GS1 DataBar forms; nothing for
// another symbology or data of another form.
std::optional<CompositePlan> PlanComposite(std::int32_t symbology, std::string_view data);

}  // namespace kd
