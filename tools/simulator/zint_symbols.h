// The symbols the printer draws with libzint: DataMatrix, Aztec and MaxiCode of GS ( k,
// the GS1 DataBar forms of GS k and GS ( k, and the GS1 composite symbols of GS ( k. GS1 data arrives as the element
// string, application identifiers and their data in a row, a GS (1D) after a field of variable length that is not the
// last; the printer knows which fields have a fixed length.
#pragma once

#include <optional>
#include <string>

#include "barcodes.h"
#include "bitmap.h"

namespace sim {

enum class ZintSymbol {
  DataMatrix,
  Aztec,
  MaxiCode,
  DataBarOmni,
  DataBarExpanded,
  DataBarStackedOmni,
  DataBarExpandedStacked,
  // GS1 composite symbols: the linear part (primary) under its 2D part (data), CC-A or
  // CC-B as the 2D part's length needs.
  Ean8Composite,
  Ean13Composite,
  UpcAComposite,
  DataBarOmniComposite,
  DataBarStackedOmniComposite,
  DataBarExpandedComposite,
  DataBarExpandedStackedComposite
};

struct ZintRequest {
  ZintSymbol symbol = ZintSymbol::DataMatrix;
  ByteString data;
  ByteString primary;     // composite: the linear part's data (an element string for expanded)
  bool gs1 = false;       // DataMatrix: the data is a GS1 element string (FNC1 first)
  int aztecLayers = 0;    // Aztec: 0 the smallest symbol, -1 to -4 compact of that many layers
  int columns = 0;        // expanded stacked: segment pairs a row, 0 the default
  int heightModules = 0;  // linear DataBar: bar height in modules, 0 the default
};

// The symbol at one dot per module (MaxiCode at the size of its hexagons for a 203 dpi
// printer); nothing when libzint cannot encode the data.
std::optional<Bitmap> EncodeWithZint(const ZintRequest& request);

// A GS1 element string with its identifiers in brackets ("[01]095...[17]261231"), as
// libzint takes it; nothing when it is not a well-formed element string.
std::optional<std::string> BracketedGs1(const ByteString& data);

}  // namespace sim
