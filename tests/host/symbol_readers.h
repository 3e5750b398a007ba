// Readers that share nothing with the simulated printer, for the pictures it prints:
// zbarimg, ZXing-C++'s reader, and ZXing-C++ 3 for the stacked GS1 DataBar forms.
#pragma once

#include <string>

namespace kd::test {

// What a shell command writes to its standard output.
std::string CommandOutput(const std::string& command);

// zbarimg's lines for a picture ("CODE-128:...\n" for each symbol it found).
std::string Zbar(const std::string& png);

// zbarimg with the EAN/UPC supplements read ("EAN-13:4902720005074 12345").
std::string ZbarSupplement(const std::string& png);

// ZXing's reader, for PDF417 and QR codes at any turn: "FORMAT:data (level)", or
// "nothing read".
std::string Zxing(const std::string& png);

// ZXing's reader for DataMatrix, Aztec, MaxiCode and the GS1 DataBar forms it reads
// (omnidirectional and expanded) at any turn: "FORMAT:" with the symbology identifier
// ("]d2" for GS1 DataMatrix) and the text, or "nothing read".
std::string ZxingMore(const std::string& png);

// ZXing-C++ 3's reader (node and the zxing-wasm package) for the GS1 DataBar forms, the
// stacked ones too, at any turn: "FORMAT:" ("DataBarStk", "DataBarExpStk", ...) with the
// symbology identifier and the text, or "nothing read".
std::string ZxingDataBar(const std::string& png);

// ZXing's reader for a 1D code: its symbology identifier ("]C1" for GS1-128, "]C0" for
// plain CODE128) and its text, or "nothing read".
std::string ZxingLinear(const std::string& png);

}  // namespace kd::test
