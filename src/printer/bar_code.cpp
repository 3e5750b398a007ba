// PrintBarCode: 1D codes through GS k, QR codes, PDF417, the further 2D symbols and GS1
// composite symbols through GS ( k, upright, upside down or turned on a page-mode page.
// Every identity of the printer speaks the same commands.
#include <algorithm>
#include <climits>
#include <string_view>
#include <vector>

#include "base/printer_commands.h"
#include "port/port_io.h"
#include "printer/binary_conversion.h"
#include "printer/ean_supplement.h"
#include "printer/map_mode.h"
#include "printer/matrix_symbols.h"
#include "printer/picture.h"
#include "printer/pos_printer.h"
#include "printer/symbology.h"

namespace kd {

namespace {

using Transfer = std::vector<std::uint8_t>;

template <std::size_t N>
Transfer Bytes(const cmd::Command<N>& command) {
  return Transfer(command.begin(), command.end());
}

// The roll is as wide as the area of a turned page.
constexpr std::uint32_t kRollDots = cmd::kPageWidthDots;

// A bar code turned by 90 degrees is printed on a page-mode page 512 dots across the
// roll; along the roll the page is at least 380 dots and as long as the symbol needs.
constexpr std::uint32_t kMinimumPageLength = 380;
constexpr std::uint32_t kQuietZoneModules = 11;   // on each side of a 1D code
constexpr std::uint32_t kQrQuietZoneModules = 4;  // on each side of a QR code
constexpr std::uint32_t kHriCharacterDots = 12;   // font A

constexpr std::uint8_t kPageTopFeedDots = 9;
// Across the roll a turned 1D code takes its bars' height and, with its text, a line of
// font A and the gap above it.
constexpr std::uint32_t kHriLineDots = 28;
// The narrowest PDF417 symbol: start, row indicators, one data column and stop.
constexpr std::uint32_t kPdf417NarrowestModules = 86;
// The bar heights GS h takes.
constexpr std::int32_t kMaxBarHeightDots = 255;

bool Turned(std::int32_t rotation) { return rotation == opos::kRotateRight90 || rotation == opos::kRotateLeft90; }

std::vector<Transfer> PagePrefix(std::uint8_t direction, std::uint32_t length) {
  return {Bytes(cmd::kSelectPrinter),
          Bytes(cmd::kPageMode),
          Bytes(cmd::PrintArea(0, 0, cmd::kPageWidthDots, static_cast<std::uint16_t>(length & 0xFFFF))),
          Bytes(cmd::PageDirection(direction)),
          Bytes(cmd::FeedDots(kPageTopFeedDots)),
          Bytes(cmd::BarCodeText(cmd::kHriNone))};
}

std::vector<Transfer> OrientationPrefix(std::int32_t rotation, std::uint32_t pageLength) {
  switch (rotation) {
    case opos::kRotateRight90: return PagePrefix(cmd::kDirectionTopToBottom, pageLength);
    case opos::kRotateLeft90: return PagePrefix(cmd::kDirectionBottomToTop, pageLength);
    case opos::kRotate180: return {Bytes(cmd::kUpsideDownOn), Bytes(cmd::PageDirection(cmd::kDirectionRightToLeft))};
    default: return {Bytes(cmd::kUpsideDownOff), Bytes(cmd::PageDirection(cmd::kDirectionLeftToRight))};
  }
}

std::uint8_t TextPosition(std::int32_t position) {
  switch (position) {
    case opos::kBarCodeTextNone: return cmd::kHriNone;
    case opos::kBarCodeTextAbove: return cmd::kHriAbove;
    default: return cmd::kHriBelow;
  }
}

// The arguments of one call, as the translation reads them: height, width and a position
// given as the alignment in dots.
struct BarCodeCall {
  std::string_view data;
  std::int32_t symbology, height, width, alignment, textPosition, rotation;
  bool inPage = false;  // into the page being laid out: upright in its direction, no orientation of its own
};

bool Supplemented(std::int32_t symbology) {
  return symbology == opos::kBarCodeUpcAS || symbology == opos::kBarCodeUpcES || symbology == opos::kBarCodeEan8S ||
         symbology == opos::kBarCodeEan13S;
}

bool NamedAlignment(std::int32_t alignment) {
  return alignment == opos::kAlignLeft || alignment == opos::kAlignCenter || alignment == opos::kAlignRight;
}

bool KnownTextPosition(std::int32_t position) {
  return position == opos::kBarCodeTextNone || position == opos::kBarCodeTextAbove ||
         position == opos::kBarCodeTextBelow;
}

// The numbers of a call that no symbol can take: a width or height of no dots (a 1D code's
// bars at most as high as GS h goes), an alignment that is neither named nor a position
// on the line, a text position OPOS does not name.
bool NumbersInRange(const BarCodeCall& call) {
  const bool linear = call.symbology < opos::kBarCodePdf417 && call.symbology != opos::kBarCodeDataBarStacked &&
                      call.symbology != opos::kBarCodeDataBarExpandedStacked;
  if (call.width < 1 || !KnownTextPosition(call.textPosition)) return false;
  if (linear ? call.height < 1 || call.height > kMaxBarHeightDots : call.height < 0) return false;
  return NamedAlignment(call.alignment) ||
         (call.alignment >= 0 && static_cast<std::uint32_t>(call.alignment) < kRollDots);
}

// The distance from the roll's left edge of a symbol that takes across dots across the
// roll, by the alignment; nothing when a position puts it past the right edge.
std::optional<std::uint32_t> LeftEdge(std::int32_t alignment, std::uint32_t across) {
  if (across > kRollDots) return std::nullopt;
  const std::uint32_t room = kRollDots - across;
  switch (alignment) {
    case opos::kAlignLeft: return 0;
    case opos::kAlignCenter: return room / 2;
    case opos::kAlignRight: return room;
    default:
      if (alignment < 0 || static_cast<std::uint32_t>(alignment) > room) return std::nullopt;
      return static_cast<std::uint32_t>(alignment);
  }
}

// A turned page's vertical axis runs across the roll: from the left edge when the page
// is turned left, from the right edge when it is turned right. GS $ puts the symbol's
// top there, so that it lies where its alignment says.
Transfer TurnedPlace(std::int32_t rotation, std::uint32_t left, std::uint32_t across) {
  const std::uint32_t top = rotation == opos::kRotateLeft90 ? left : kRollDots - across - left;
  return Bytes(cmd::PageVerticalPosition(static_cast<std::uint16_t>(top)));
}

// The commands that place a symbol taking across dots across the roll, sent before it
// (before) and after it (after): in a turned page its vertical position; upright, its
// justification, and for a position a left margin that is taken back afterwards.
// Nothing when the symbol does not fit there.
struct Placing {
  std::vector<Transfer> before, after;
};
std::optional<Placing> PlaceSymbol(const BarCodeCall& call, std::optional<std::uint32_t> across) {
  Placing placing;
  placing.before.push_back(Bytes(cmd::Justify(cmd::Justification(call.alignment))));
  if (Turned(call.rotation)) {
    if (!across) return placing;  // the printer lays it out across the whole page
    const std::optional<std::uint32_t> left = LeftEdge(call.alignment, *across);
    if (!left) return std::nullopt;
    placing.before.push_back(TurnedPlace(call.rotation, *left, *across));
    return placing;
  }
  if (NamedAlignment(call.alignment)) return placing;
  if (!LeftEdge(call.alignment, across.value_or(0))) return std::nullopt;
  if (call.alignment == 0) return placing;  // at the left edge, where justification puts it
  placing.before.push_back(Bytes(cmd::LeftMargin(static_cast<std::uint16_t>(call.alignment))));
  placing.after.push_back(Bytes(cmd::LeftMargin(0)));
  return placing;
}

void Append(std::vector<Transfer>& to, std::vector<Transfer> from) {
  for (Transfer& t : from) to.push_back(std::move(t));
}

// The dots along the roll that a turned 1D code needs: its bars with their quiet zones,
// or its text if that is longer.
std::uint32_t LinearPageLength(const LinearSymbol& symbol, std::size_t characters, std::uint8_t moduleWidth) {
  const std::uint32_t bars = (symbol.modules + 2 * kQuietZoneModules) * moduleWidth;
  const auto text = static_cast<std::uint32_t>(characters + 2) * kHriCharacterDots;  // check or framing characters
  return std::max({kMinimumPageLength, bars, text});
}

// GS ( k pL pH cn fn: the count pL + 256 pH covers cn, fn and what follows them.
Transfer Symbol2DHeader(std::size_t count, std::uint8_t symbol, std::uint8_t function) {
  Transfer t;
  t.reserve(cmd::kSymbol2D.size() + 4);
  for (const std::uint8_t b : cmd::kSymbol2D) t.push_back(b);
  t.push_back(static_cast<std::uint8_t>(count & 0xFF));
  t.push_back(static_cast<std::uint8_t>((count >> 8) & 0xFF));
  t.push_back(symbol);
  t.push_back(function);
  return t;
}

Transfer Symbol2D(std::uint8_t symbol, std::uint8_t function, std::initializer_list<std::uint8_t> parameters) {
  Transfer t = Symbol2DHeader(2 + parameters.size(), symbol, function);
  for (const std::uint8_t b : parameters) t.push_back(b);
  return t;
}

// The store function's header (its count covers cn, fn, m and the data), then the data.
void AppendStore(std::vector<Transfer>& transfers, std::uint8_t symbol, std::string_view data) {
  Transfer header = Symbol2DHeader(data.size() + 3, symbol, cmd::kSymbolStore);
  header.push_back(cmd::kSymbolFunctionMode);
  transfers.push_back(std::move(header));
  transfers.emplace_back(data.begin(), data.end());
  transfers.push_back(Symbol2D(symbol, cmd::kSymbolPrint, {cmd::kSymbolFunctionMode}));
}

std::optional<std::vector<Transfer>> LinearTransfers(const BarCodeCall& call) {
  const std::optional<LinearSymbol> symbol = EncodeLinear(call.symbology, call.data);
  if (!symbol) return std::nullopt;
  const bool turned = Turned(call.rotation);
  std::uint8_t moduleWidth = LinearModuleWidth(call.symbology, symbol->modules, call.width);
  // Upright the roll bounds the symbol: its modules narrow until it fits, and a symbol
  // wider than the roll at one dot a module cannot print.
  if (!turned) {
    while (moduleWidth > 1 && symbol->modules * moduleWidth > kRollDots) --moduleWidth;
    if (symbol->modules * moduleWidth > kRollDots) return std::nullopt;
  }
  const std::uint32_t across = turned ? static_cast<std::uint32_t>(call.height) +
                                            (call.textPosition == opos::kBarCodeTextNone ? 0 : kHriLineDots)
                                      : symbol->modules * moduleWidth;
  std::optional<Placing> placing = PlaceSymbol(call, across);
  if (!placing) return std::nullopt;
  std::vector<Transfer> transfers =
      OrientationPrefix(call.rotation, LinearPageLength(*symbol, call.data.size(), moduleWidth));
  transfers.push_back(Bytes(cmd::BarCodeWidth(moduleWidth)));
  transfers.push_back(Bytes(cmd::BarCodeHeight(static_cast<std::uint8_t>(call.height))));
  Append(transfers, std::move(placing->before));
  transfers.push_back(Bytes(cmd::BarCodeText(TextPosition(call.textPosition))));
  transfers.push_back(Bytes(cmd::BarCode(symbol->system, static_cast<std::uint8_t>(symbol->payload.size()))));
  transfers.push_back(symbol->payload);
  Append(transfers, std::move(placing->after));
  return transfers;
}

std::optional<std::vector<Transfer>> QrTransfers(const BarCodeCall& call) {
  const std::optional<QrPlan> plan = PlanQr(call.data);
  if (!plan) return std::nullopt;
  const std::uint8_t size = QrModuleSize(plan->version, std::min<std::int32_t>(call.width, kRollDots));
  const auto symbolDots = static_cast<std::uint32_t>(QrModulesAcross(plan->version)) * size;
  const auto side = symbolDots + 2 * kQrQuietZoneModules * size;
  std::optional<Placing> placing = PlaceSymbol(call, symbolDots);
  if (!placing) return std::nullopt;
  std::vector<Transfer> transfers = OrientationPrefix(call.rotation, std::max(kMinimumPageLength, side));
  Append(transfers, std::move(placing->before));
  transfers.push_back(Symbol2D(cmd::kSymbolQr, cmd::kSymbolModel, {cmd::kQrModel2, 0}));
  transfers.push_back(Symbol2D(cmd::kSymbolQr, cmd::kSymbolModuleSize, {size}));
  transfers.push_back(Symbol2D(cmd::kSymbolQr, cmd::kSymbolErrorLevel, {plan->level}));
  AppendStore(transfers, cmd::kSymbolQr, call.data);
  Append(transfers, std::move(placing->after));
  return transfers;
}

std::optional<std::vector<Transfer>> Pdf417Transfers(const BarCodeCall& call) {
  const std::optional<Pdf417Plan> plan = PlanPdf417(call.data, call.width, call.height);
  if (!plan) return std::nullopt;
  // Upright the printer lays the symbol out across the roll, and a position leaves room
  // for at least the narrowest symbol. Turned, on a page as long as the roll is wide, it
  // gets the columns its Width holds, so that its rows, across the roll, are known and
  // it lies where its alignment says.
  const bool turned = Turned(call.rotation);
  std::uint8_t rowHeight = plan->rowHeight;
  while (turned && rowHeight > 2 && plan->rows * rowHeight * plan->moduleWidth > kRollDots) --rowHeight;
  const std::uint32_t across =
      turned ? plan->rows * rowHeight * plan->moduleWidth : kPdf417NarrowestModules * plan->moduleWidth;
  std::optional<Placing> placing = PlaceSymbol(call, across);
  if (!placing) return std::nullopt;
  std::vector<Transfer> transfers = OrientationPrefix(call.rotation, kRollDots);
  Append(transfers, std::move(placing->before));
  transfers.push_back(Symbol2D(cmd::kSymbolPdf417, cmd::kSymbolColumns, {turned ? plan->columns : std::uint8_t{0}}));
  transfers.push_back(Symbol2D(cmd::kSymbolPdf417, cmd::kSymbolRows, {0}));
  transfers.push_back(Symbol2D(cmd::kSymbolPdf417, cmd::kSymbolModuleSize, {plan->moduleWidth}));
  transfers.push_back(Symbol2D(cmd::kSymbolPdf417, cmd::kSymbolRowHeight, {rowHeight}));
  transfers.push_back(Symbol2D(cmd::kSymbolPdf417, cmd::kSymbolErrorLevel, {cmd::kPdf417ByRatio, plan->errorRatio}));
  transfers.push_back(Symbol2D(cmd::kSymbolPdf417, cmd::kSymbolOptions, {0}));
  AppendStore(transfers, cmd::kSymbolPdf417, call.data);
  Append(transfers, std::move(placing->after));
  return transfers;
}

// The largest module from 1 to 16 dots at which a square symbol of these modules is no
// wider than width dots (and, upright, than the roll); 1 when none is.
std::uint8_t SquareModule(std::uint32_t modules, std::int32_t width, bool turned) {
  const std::int64_t room = turned ? width : std::min<std::int64_t>(width, kRollDots);
  for (std::uint8_t size = 16; size > 1; --size) {
    if (static_cast<std::int64_t>(modules) * size <= room) return size;
  }
  return 1;
}

// DataMatrix, Aztec or MaxiCode through GS ( k: its module size (MaxiCode has a fixed
// size), its place across the roll and its data.
std::optional<std::vector<Transfer>> SquareTransfers(const BarCodeCall& call, std::uint8_t symbol,
                                                     std::optional<std::uint32_t> modules) {
  const bool sized = symbol != cmd::kSymbolMaxiCode;
  if (sized && !modules) return std::nullopt;
  const std::uint8_t size = sized ? SquareModule(*modules, call.width, Turned(call.rotation)) : 1;
  const std::uint32_t across = sized ? *modules * size : kMaxiCodeDots;
  std::optional<Placing> placing = PlaceSymbol(call, across);
  if (!placing) return std::nullopt;
  std::vector<Transfer> transfers =
      OrientationPrefix(call.rotation, std::max(kMinimumPageLength, across + 2 * kQrQuietZoneModules * size));
  Append(transfers, std::move(placing->before));
  if (sized) transfers.push_back(Symbol2D(symbol, cmd::kSymbolModuleSize, {size}));
  if (symbol == cmd::kSymbolAztec) transfers.push_back(Symbol2D(symbol, cmd::kSymbolAztecSize, {0}));
  AppendStore(transfers, symbol, call.data);
  Append(transfers, std::move(placing->after));
  return transfers;
}

// GS1 DataBar omnidirectional (GS k 75, the GTIN's 13 digits) and expanded (GS k 78, the
// element string), at the module width that fits Width.
std::optional<std::vector<Transfer>> DataBarTransfers(const BarCodeCall& call) {
  const bool omni = call.symbology == opos::kBarCodeDataBar;
  std::string payload;
  if (omni) {
    const std::optional<std::string> gtin = DataBarGtin(call.data);
    if (!gtin) return std::nullopt;
    payload = *gtin;
  } else {
    if (!Gs1ElementString(call.data) || call.data.size() > 255) return std::nullopt;
    payload = std::string(call.data);
  }
  const std::uint32_t modules = omni ? kDataBarOmniModules : DataBarExpandedModules(payload);
  const bool turned = Turned(call.rotation);
  std::uint8_t moduleWidth = LinearModuleWidth(call.symbology, modules, call.width);
  if (!turned) {
    while (moduleWidth > 1 && modules * moduleWidth > kRollDots) --moduleWidth;
    if (modules * moduleWidth > kRollDots) return std::nullopt;
  }
  std::optional<Placing> placing =
      PlaceSymbol(call, turned ? static_cast<std::uint32_t>(call.height) : modules * moduleWidth);
  if (!placing) return std::nullopt;
  std::vector<Transfer> transfers =
      OrientationPrefix(call.rotation, std::max(kMinimumPageLength, (modules + 2 * kQuietZoneModules) * moduleWidth));
  transfers.push_back(Bytes(cmd::BarCodeWidth(moduleWidth)));
  transfers.push_back(Bytes(cmd::BarCodeHeight(static_cast<std::uint8_t>(call.height))));
  Append(transfers, std::move(placing->before));
  transfers.push_back(Bytes(cmd::BarCodeText(TextPosition(call.textPosition))));
  const std::uint8_t system = omni ? cmd::kSystemDataBar : cmd::kSystemDataBarExpanded;
  transfers.push_back(Bytes(cmd::BarCode(system, static_cast<std::uint8_t>(payload.size()))));
  transfers.emplace_back(payload.begin(), payload.end());
  Append(transfers, std::move(placing->after));
  return transfers;
}

// The stacked DataBar forms through GS ( k cn 51: the form as the stored data's first byte.
constexpr std::uint32_t kExpandedStackedPairs = 2;
constexpr std::uint32_t kExpandedRowModules = 37;  // a row of 34 modules and its separator

std::optional<std::vector<Transfer>> StackedDataBarTransfers(const BarCodeCall& call) {
  const bool omni = call.symbology == opos::kBarCodeDataBarStacked;
  std::string stored(1, static_cast<char>(omni ? cmd::kDataBarStackedOmni : cmd::kDataBarExpandedStacked));
  if (omni) {
    const std::optional<std::string> gtin = DataBarGtin(call.data);
    if (!gtin) return std::nullopt;
    stored += *gtin;
  } else {
    if (!Gs1ElementString(call.data)) return std::nullopt;
    stored += call.data;
  }
  // A row of expanded stacked holds its segment pairs of 49 modules and the guards.
  const std::uint32_t wide = omni ? kDataBarStackedOmniModules : kExpandedStackedPairs * 49 + 4;
  const std::uint32_t high =
      omni ? kDataBarStackedOmniRows : DataBarExpandedRows(call.data, kExpandedStackedPairs) * kExpandedRowModules;
  const bool turned = Turned(call.rotation);
  const auto moduleWidth =
      static_cast<std::uint8_t>(std::clamp<std::int64_t>(call.width / static_cast<std::int64_t>(wide), 1, 4));
  std::optional<Placing> placing = PlaceSymbol(call, (turned ? high : wide) * moduleWidth);
  if (!placing) return std::nullopt;
  std::vector<Transfer> transfers =
      OrientationPrefix(call.rotation, std::max(kMinimumPageLength, (wide + 2 * kQuietZoneModules) * moduleWidth));
  Append(transfers, std::move(placing->before));
  transfers.push_back(Symbol2D(cmd::kSymbolDataBar, cmd::kSymbolModuleSize, {moduleWidth}));
  if (!omni) {
    transfers.push_back(
        Symbol2D(cmd::kSymbolDataBar, cmd::kSymbolDataBarPairs, {static_cast<std::uint8_t>(kExpandedStackedPairs)}));
  }
  AppendStore(transfers, cmd::kSymbolDataBar, stored);
  Append(transfers, std::move(placing->after));
  return transfers;
}

bool CarriesComposite(std::int32_t symbology) {
  switch (symbology) {
    case opos::kBarCodeEan8:
    case opos::kBarCodeEan13:
    case opos::kBarCodeUpcA:
    case opos::kBarCodeDataBar:
    case opos::kBarCodeDataBarExpanded:
    case opos::kBarCodeDataBarStacked:
    case opos::kBarCodeDataBarExpandedStacked: return true;
    default: return false;
  }
}

// One part of a composite symbol stored (fn 80 m a b and its data).
void StoreCompositePart(std::vector<Transfer>& transfers, std::uint8_t part, std::uint8_t type, std::string_view data) {
  Transfer header = Symbol2DHeader(data.size() + 5, cmd::kSymbolComposite, cmd::kSymbolStore);
  header.insert(header.end(), {cmd::kSymbolFunctionMode, part, type});
  transfers.push_back(std::move(header));
  transfers.emplace_back(data.begin(), data.end());
}

// GS1 composite symbols through GS ( k cn 52: the linear part and the 2D part above it,
// at the module width (1 to 4 dots) that fits Width; the printer sets their heights.
std::optional<std::vector<Transfer>> CompositeTransfers(const BarCodeCall& call) {
  const std::optional<CompositePlan> plan = PlanComposite(call.symbology, call.data);
  if (!plan) return std::nullopt;
  const bool turned = Turned(call.rotation);
  auto moduleWidth =
      static_cast<std::uint8_t>(std::clamp<std::int64_t>(call.width / static_cast<std::int64_t>(plan->wide), 1, 4));
  if (!turned) {
    while (moduleWidth > 1 && plan->wide * moduleWidth > kRollDots) --moduleWidth;
    if (plan->wide * moduleWidth > kRollDots) return std::nullopt;
  }
  std::optional<Placing> placing = PlaceSymbol(call, (turned ? plan->high : plan->wide) * moduleWidth);
  if (!placing) return std::nullopt;
  std::vector<Transfer> transfers = OrientationPrefix(
      call.rotation, std::max(kMinimumPageLength, (plan->wide + 2 * kQuietZoneModules) * moduleWidth));
  Append(transfers, std::move(placing->before));
  transfers.push_back(Symbol2D(cmd::kSymbolComposite, cmd::kSymbolModuleSize, {moduleWidth}));
  StoreCompositePart(transfers, cmd::kCompositeLinearPart, plan->linearType, plan->linear);
  StoreCompositePart(transfers, cmd::kCompositeTwoDPart, cmd::kCompositeTwoDAuto, plan->twoD);
  transfers.push_back(Symbol2D(cmd::kSymbolComposite, cmd::kSymbolPrint, {cmd::kSymbolFunctionMode}));
  Append(transfers, std::move(placing->after));
  return transfers;
}

// A picture turned by a quarter: clockwise for a code turned right, else anticlockwise.
Picture Quarter(const Picture& upright, bool clockwise) {
  Picture out;
  out.width = upright.height;
  out.height = upright.width;
  out.rows.assign(static_cast<std::size_t>(out.RowBytes()) * out.height, 0);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const bool dot = clockwise ? upright.Dot(y, upright.height - 1 - x) : upright.Dot(upright.width - 1 - y, x);
      if (dot)
        out.rows[static_cast<std::size_t>(y) * out.RowBytes() + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return out;
}

// EAN and UPC with a supplement: the service object draws the bars (GS k has no such
// form) and sends them as raster bands, turned by the service object itself, so that
// the printer prints them upright in standard mode; upright, the digits print as a line
// of text above or below.
std::optional<std::vector<Transfer>> SupplementTransfers(const BarCodeCall& call) {
  const std::optional<SupplementedSymbol> symbol = EncodeSupplemented(call.symbology, call.data);
  if (!symbol) return std::nullopt;
  const auto modules = static_cast<std::uint32_t>(symbol->modules.size());
  const bool turned = Turned(call.rotation);
  std::uint8_t moduleWidth = LinearModuleWidth(call.symbology, modules, call.width);
  if (!turned) {
    while (moduleWidth > 1 && modules * moduleWidth > kRollDots) --moduleWidth;
    if (modules * moduleWidth > kRollDots) return std::nullopt;
  }
  Picture picture;
  picture.width = modules * moduleWidth;
  picture.height = static_cast<std::uint32_t>(call.height);
  picture.rows.assign(static_cast<std::size_t>(picture.RowBytes()) * picture.height, 0);
  for (std::uint32_t x = 0; x < picture.width; ++x) {
    if (!symbol->modules[x / moduleWidth]) continue;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      picture.rows[static_cast<std::size_t>(y) * picture.RowBytes() + x / 8] |=
          static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  if (turned) picture = Quarter(picture, call.rotation == opos::kRotateRight90);
  std::optional<Placing> placing = PlaceSymbol(
      {call.data, call.symbology, call.height, call.width, call.alignment, call.textPosition, opos::kRotateNormal},
      picture.width);
  if (!placing) return std::nullopt;
  std::vector<Transfer> transfers = OrientationPrefix(turned ? opos::kRotateNormal : call.rotation, 0);
  Append(transfers, std::move(placing->before));
  Transfer text(symbol->text.begin(), symbol->text.end());
  text.push_back(cmd::LF);
  const bool above = !turned && call.textPosition == opos::kBarCodeTextAbove;
  const bool below = !turned && call.textPosition == opos::kBarCodeTextBelow;
  if (above) transfers.push_back(text);
  transfers.push_back(RasterCommands(picture));
  if (below) transfers.push_back(text);
  Append(transfers, std::move(placing->after));
  return transfers;
}

std::optional<std::vector<Transfer>> SymbolTransfers(const BarCodeCall& call) {
  if (CarriesComposite(call.symbology) && call.data.find(kCompositeSeparator) != std::string_view::npos) {
    return CompositeTransfers(call);
  }
  switch (call.symbology) {
    case opos::kBarCodeQrCode: return QrTransfers(call);
    case opos::kBarCodePdf417: return Pdf417Transfers(call);
    case opos::kBarCodeDataMatrix: return SquareTransfers(call, cmd::kSymbolDataMatrix, DataMatrixModules(call.data));
    case opos::kBarCodeAztec: return SquareTransfers(call, cmd::kSymbolAztec, AztecModules(call.data));
    case opos::kBarCodeMaxiCode:
      if (!MaxiCodeData(call.data)) return std::nullopt;
      return SquareTransfers(call, cmd::kSymbolMaxiCode, std::nullopt);
    case opos::kBarCodeDataBar:
    case opos::kBarCodeDataBarExpanded: return DataBarTransfers(call);
    case opos::kBarCodeDataBarStacked:
    case opos::kBarCodeDataBarExpandedStacked: return StackedDataBarTransfers(call);
    case opos::kBarCodeUpcAS:
    case opos::kBarCodeUpcES:
    case opos::kBarCodeEan8S:
    case opos::kBarCodeEan13S: return SupplementTransfers(call);
    default: return LinearTransfers(call);
  }
}

// Every command of the call, or nothing when the symbology or the data cannot print.
std::optional<std::vector<Transfer>> BarCodeTransfers(const BarCodeCall& call) {
  if (!NumbersInRange(call)) return std::nullopt;
  std::optional<std::vector<Transfer>> transfers = SymbolTransfers(call);
  // In a page the upright prefix (ESC { 0, ESC T 0) would turn the page: it is left out.
  if (transfers && call.inPage) transfers->erase(transfers->begin(), transfers->begin() + 2);
  if (transfers && Turned(call.rotation) && !Supplemented(call.symbology)) transfers->push_back(Bytes(cmd::kPrintPage));
  return transfers;
}

// Sends each transfer in order, as one unbroken stream: a command and its data go out as
// several transfers, and another sender's bytes between them (a kick) would be read as
// bar code data. 0 when all were taken, 111 when one failed: the rest is not sent (its
// data would print as text after the cut command).
std::int32_t SendAll(SharedPort& port, const std::vector<Transfer>& transfers) {
  const TransferGroup whole(port);
  for (const Transfer& transfer : transfers) {
    if (SendToPort(port, transfer.data(), static_cast<std::uint32_t>(transfer.size())) != opos::kSuccess)
      return opos::kFailure;
  }
  return opos::kSuccess;
}

}  // namespace

// The bar codes of a RotatePrint block with the bar code flag turn with the block;
// the others follow RotateSpecial.
std::int32_t CPOSPrinter::BarCodeTurn() const {
  return BarCodeRotation != 0 ? static_cast<std::int32_t>(BarCodeRotation) : static_cast<std::int32_t>(RotateSpecial);
}

std::optional<std::string> CPOSPrinter::BarCodeData(const std::string& data) const {
  if (BinaryConversion == opos::kBinaryConversionNone) return data;
  const std::optional<std::vector<std::uint8_t>> bytes = DecodeBinary(data, BinaryConversion);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

namespace {

// A call's numbers in dots: Height, Width and a position come in MapMode units. The
// data is taken whole, NULs and all.
BarCodeCall DotsCall(const std::string& data, std::int32_t symbology, std::int32_t height, std::int32_t width,
                     std::int32_t alignment, std::int32_t textPosition, std::int32_t rotation, std::int32_t mapMode) {
  const auto dots = [mapMode](std::int32_t units) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ToDots(units, mapMode), INT32_MIN, INT32_MAX));
  };
  return {std::string_view(data),
          symbology,
          dots(height),
          dots(width),
          NamedAlignment(alignment) || alignment < 0 ? alignment : dots(alignment),
          textPosition,
          rotation};
}

}  // namespace

// Judged as for a turned code, which the roll's width does not bound: the turn in force
// when a queued call runs may differ from the one now, and a code too wide to print
// upright is then refused by the call itself.
bool CPOSPrinter::BarCodeRefused(std::int32_t station, const std::string& data, std::int32_t symbology,
                                 std::int32_t height, std::int32_t width, std::int32_t alignment,
                                 std::int32_t textPosition) const {
  const std::optional<std::string> bytes = BarCodeData(data);
  return station != opos::kStationReceipt || !bytes ||
         !BarCodeTransfers(
             DotsCall(*bytes, symbology, height, width, alignment, textPosition, opos::kRotateLeft90, MapMode));
}

// A refused call sends nothing: no page mode, no settings left behind. Sideways text
// collected before the code is printed first, so that the receipt keeps the order of
// the calls.
std::int32_t CPOSPrinter::PrintBarCodeNow(std::int32_t station, const std::string& data, std::int32_t symbology,
                                          std::int32_t height, std::int32_t width, std::int32_t alignment,
                                          std::int32_t textPosition) {
  if (Claimed != 1) return opos::kNotClaimed;  // this object's own claim
  if (DeviceEnabled != 1) return opos::kDisabled;
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  if (station != opos::kStationReceipt) return opos::kIllegal;
  const std::optional<std::string> bytes = BarCodeData(data);
  if (!bytes) return opos::kIllegal;
  BarCodeCall call = DotsCall(*bytes, symbology, height, width, alignment, textPosition,
                              InPage() ? opos::kRotateNormal : BarCodeTurn(), MapMode);
  call.inPage = InPage();
  const std::optional<std::vector<Transfer>> transfers = BarCodeTransfers(call);
  if (!transfers) return opos::kIllegal;
  if (const std::int32_t placed = SendPagePosition(); placed != opos::kSuccess) return placed;
  std::int32_t flushed = opos::kSuccess;
  if (!sideways_.Collected().empty()) {
    flushed = FlushSideways(sideways_.Collected());
    sideways_.Clear();
  }
  const std::int32_t sent = SendAll(Line(), *transfers);
  return flushed != opos::kSuccess ? flushed : sent;
}

}  // namespace kd
