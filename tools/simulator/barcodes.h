// Bar code symbols as the printer draws them from GS k and GS ( k data. ZXing encodes
// what it can; CODE128 is built here from the code sets the data selects, because the
// printer follows the sender's choice of sets where ZXing would choose its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitmap.h"

namespace sim {

using ByteString = std::vector<std::uint8_t>;

// A linear symbol: the widths of its bars and spaces, from the first bar on.
struct LinearSymbol {
  std::vector<int> runs;   // in modules, alternately bar and space
  bool twoWidths = false;  // CODE39, ITF, Codabar: a run wider than one module is a wide element
  std::string text;        // the human-readable text, check digit included
};

// The symbol for GS k system m with its data (function A 0-6 or function B 65-73), or
// nothing when the data does not fit the symbology (the printer then prints nothing).
// A missing check digit is added.
std::optional<LinearSymbol> EncodeBarCode(std::uint8_t system, const ByteString& data);

// The name of GS k's system m ("CODE128"), empty for one the printer does not have.
std::string SymbologyName(std::uint8_t system);

// GS k data as the log shows it: printable characters as they are, CODE128's set C
// pairs as their two digits, other bytes as \xHH.
std::string DescribeBarCodeData(std::uint8_t system, const ByteString& data);

// Error correction of a QR code: 0 L, 1 M, 2 Q, 3 H.
// One dot per module; nothing when the data does not fit a symbol.
std::optional<Bitmap> EncodeQrCode(const ByteString& data, int correction);

// The shapes a PDF417 symbol may take: data columns (1-30) and rows (3-90) within
// these bounds; a truncated symbol drops the right row indicator and all but the first
// bar of the stop pattern.
struct Pdf417Shape {
  int minColumns = 1, maxColumns = 30;
  int minRows = 3, maxRows = 90;
  bool truncated = false;
};

// The modules across a PDF417 symbol of this many data columns.
int Pdf417Modules(int columns, bool truncated);

// A PDF417 symbol at one dot per module and one dot per row, error correction level
// 0-8, of the shape nearest ZXing's preferred aspect within the bounds (with a fixed
// row count, the fewest columns that hold the data); nothing when the data does not
// fit a symbol of such a shape.
std::optional<Bitmap> EncodePdf417(const ByteString& data, int level, const Pdf417Shape& shape);

}  // namespace sim
