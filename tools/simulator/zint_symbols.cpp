/*
 * Turns a request for a two-dimensional, GS1 DataBar or composite symbol into a bitmap by way of
 * libzint. EncodeWithZint maps the symbol to libzint's own type, sets its options, encodes the
 * data, rasterises it and copies the dark pixels. GS1 data first passes through BracketedGs1,
 * which splits the element string into fields using the two length tables; composites also need
 * their linear part checked by Primary. Input that fails a check, or that libzint rejects, yields
 * an empty optional rather than a partial symbol. No state is kept between calls.
 */
#include "zint_symbols.h"

#include <zint.h>

#include <cctype>
#include <memory>

namespace sim {

namespace {

constexpr std::uint8_t kFieldSeparator = 0x1D;

struct ZintDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using ZintHandle = std::unique_ptr<zint_symbol, ZintDeleter>;

// Checks the range before reading, so a true result also lets the caller index those bytes.
bool Digits(const ByteString& d, std::size_t at, std::size_t count) {
  if (at + count > d.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(d[i])) return false;
  }
  return true;
}

// The digits of an identifier that begins with these two, 0 for one the printer does not
// know.
std::size_t IdentifierLength(int firstTwo) {
  if (firstTwo <= 2 || (firstTwo >= 10 && firstTwo <= 22) || firstTwo == 30 || firstTwo == 37 || firstTwo >= 90)
    return 2;
  if (firstTwo == 24 || firstTwo == 25 || (firstTwo >= 40 && firstTwo <= 42)) return 3;
  if ((firstTwo >= 31 && firstTwo <= 36) || firstTwo == 39 || (firstTwo >= 70 && firstTwo <= 72) || firstTwo == 80 ||
      firstTwo == 81)
    return 4;
  return 0;
}

// The data digits of a field of fixed length, 0 for one of variable length.
std::size_t FixedLength(const std::string& ai) {
  // The identifier has already passed Digits, so stoi cannot throw here.
  const int firstTwo = std::stoi(ai.substr(0, 2));
  if (firstTwo == 0) return 18;
  if (firstTwo == 1 || firstTwo == 2) return 14;
  if (firstTwo >= 11 && firstTwo <= 17) return 6;
  if (firstTwo == 20) return 2;
  if (firstTwo >= 31 && firstTwo <= 36) return 6;
  // Needs the whole identifier: others beginning with 40, such as 400, have variable length.
  if (ai == "402") return 17;
  if (firstTwo == 41) return 13;
  return 0;
}

int ZintType(ZintSymbol symbol) {
  switch (symbol) {
    case ZintSymbol::DataMatrix: return BARCODE_DATAMATRIX;
    case ZintSymbol::Aztec: return BARCODE_AZTEC;
    case ZintSymbol::MaxiCode: return BARCODE_MAXICODE;
    case ZintSymbol::DataBarOmni: return BARCODE_DBAR_OMN;
    case ZintSymbol::DataBarExpanded: return BARCODE_DBAR_EXP;
    case ZintSymbol::DataBarStackedOmni: return BARCODE_DBAR_OMNSTK;
    case ZintSymbol::DataBarExpandedStacked: return BARCODE_DBAR_EXPSTK;
    case ZintSymbol::Ean8Composite:
    // Both EAN forms share one libzint type, which tells them apart by the number of digits in the
    // primary.
    case ZintSymbol::Ean13Composite: return BARCODE_EANX_CC;
    case ZintSymbol::UpcAComposite: return BARCODE_UPCA_CC;
    case ZintSymbol::DataBarOmniComposite: return BARCODE_DBAR_OMN_CC;
    case ZintSymbol::DataBarStackedOmniComposite: return BARCODE_DBAR_OMNSTK_CC;
    case ZintSymbol::DataBarExpandedComposite: return BARCODE_DBAR_EXP_CC;
    case ZintSymbol::DataBarExpandedStackedComposite: return BARCODE_DBAR_EXPSTK_CC;
  }
  return BARCODE_DATAMATRIX;
}

// Relies on the enum's order: composite values must stay together at the end, starting with
// Ean8Composite.
bool Composite(ZintSymbol s) { return s >= ZintSymbol::Ean8Composite; }

bool ExpandedPrimary(ZintSymbol s) {
  return s == ZintSymbol::DataBarExpandedComposite || s == ZintSymbol::DataBarExpandedStackedComposite;
}

// libzint's primary of a composite: the digits, or the expanded forms' bracketed element
// string; nothing when it is not of that form (or longer than libzint takes).
std::optional<std::string> Primary(const ZintRequest& r) {
  if (ExpandedPrimary(r.symbol)) {
    auto bracketed = BracketedGs1(r.primary);
    // A length equal to the array's size is refused too, since the terminating zero needs the last
    // place.
    if (!bracketed || bracketed->size() >= sizeof(zint_symbol::primary)) return std::nullopt;
    return bracketed;
  }
  if (r.primary.empty() || !Digits(r.primary, 0, r.primary.size()) || r.primary.size() > 13) return std::nullopt;
  return std::string(r.primary.begin(), r.primary.end());
}

// Composites and the expanded DataBar forms are parsed as element strings even when the request's
// gs1 flag is off.
bool TakesGs1(const ZintRequest& r) {
  if (Composite(r.symbol)) return true;
  return r.gs1 || r.symbol == ZintSymbol::DataBarExpanded || r.symbol == ZintSymbol::DataBarExpandedStacked;
}

}  // namespace

// Walks the data field by field. For 0112345678901231, then 10ABC, a separator and 17261231, the
// result is [01]12345678901231[10]ABC[17]261231: 01 takes 14 digits, 10 runs to the separator, 17
// takes 6 digits.
std::optional<std::string> BracketedGs1(const ByteString& d) {
  std::string out;
  std::size_t i = 0;
  while (i < d.size()) {
    if (!Digits(d, i, 2)) return std::nullopt;
    const std::size_t length = IdentifierLength((d[i] - '0') * 10 + (d[i + 1] - '0'));
    if (length == 0 || !Digits(d, i, length)) return std::nullopt;
    const std::string ai(d.begin() + static_cast<std::ptrdiff_t>(i),
                         d.begin() + static_cast<std::ptrdiff_t>(i + length));
    i += length;
    std::size_t end = i;
    if (const std::size_t fixed = FixedLength(ai); fixed != 0) {
      if (!Digits(d, i, fixed)) return std::nullopt;
      end = i + fixed;
    } else {
      while (end < d.size() && d[end] != kFieldSeparator) ++end;
    }
    // Only a variable field can be empty here, as when 10 is followed at once by a separator.
    if (end == i) return std::nullopt;
    out += "[" + ai + "]" +
           std::string(d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
    // The separator is dropped because the brackets now mark the boundary. One after a fixed field
    // or at the very end is accepted as well.
    if (i < d.size() && d[i] == kFieldSeparator) ++i;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<Bitmap> EncodeWithZint(const ZintRequest& r) {
  if (r.data.empty()) return std::nullopt;
  // The handle frees the symbol on every return path below.
  const ZintHandle symbol(ZBarcode_Create());
  if (!symbol) return std::nullopt;
  symbol->symbology = ZintType(r.symbol);
  symbol->show_hrt = 0;
  symbol->whitespace_width = 0;
  symbol->border_width = 0;
  // Half a unit is one pixel a module; MaxiCode's hexagons at about 28 mm across.
  symbol->scale = r.symbol == ZintSymbol::MaxiCode ? 0.75f : 0.5f;
  std::string input(r.data.begin(), r.data.end());
  if (Composite(r.symbol)) {
    const std::optional<std::string> primary = Primary(r);
    if (!primary) return std::nullopt;
    // string::copy writes no terminator, so the next line adds it; Primary has ensured that it
    // fits.
    primary->copy(symbol->primary, primary->size());
    symbol->primary[primary->size()] = '\0';
    symbol->option_1 = 0;  // CC-A or CC-B, as the data needs
  }
  if (TakesGs1(r)) {
    // A leading separator stands for FNC1 in first position. It must go before parsing, because
    // BracketedGs1 expects a digit first; GS1_MODE conveys the same meaning to libzint.
    const ByteString body = r.gs1 && !r.data.empty() && r.data[0] == kFieldSeparator
                                ? ByteString(r.data.begin() + 1, r.data.end())
                                : r.data;
    const std::optional<std::string> bracketed = BracketedGs1(body);
    if (!bracketed) return std::nullopt;
    input = *bracketed;
    symbol->input_mode = GS1_MODE;
  } else {
    symbol->input_mode = DATA_MODE;
  }
  if (r.symbol == ZintSymbol::DataMatrix) symbol->option_3 = DM_SQUARE;
  // The sign is flipped for libzint: -3 asks for 3 compact layers, while 0 leaves the size to the
  // library.
  if (r.symbol == ZintSymbol::Aztec && r.aztecLayers < 0) symbol->option_2 = -r.aztecLayers;  // compact sizes 1-4
  if (r.symbol == ZintSymbol::DataBarExpandedStacked && r.columns > 0) symbol->option_2 = r.columns;
  if (r.heightModules > 0) symbol->height = static_cast<float>(r.heightModules);
  // Codes below ZINT_ERROR are warnings and still give a symbol. The explicit length lets zero
  // bytes within the data be encoded.
  if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(input.data()),
                      static_cast<int>(input.size())) >= ZINT_ERROR)
    return std::nullopt;
  // Rasterising needs the encoded symbol, so it must follow ZBarcode_Encode; the 0 means no
  // rotation.
  if (ZBarcode_Buffer(symbol.get(), 0) >= ZINT_ERROR || !symbol->bitmap) return std::nullopt;
  Bitmap out(symbol->bitmap_width, symbol->bitmap_height);
  for (int y = 0; y < symbol->bitmap_height; ++y) {
    for (int x = 0; x < symbol->bitmap_width; ++x) {
      // The buffer holds three bytes per pixel, row by row: at width 10, pixel x 2, y 1 starts at
      // byte 36. With the default black on white, one channel is enough to tell dark from light.
      const unsigned char red = symbol->bitmap[(static_cast<std::size_t>(y) * symbol->bitmap_width + x) * 3];
      if (red < 128) out.Set(x, y);
    }
  }
  return out;
}

}  // namespace sim
