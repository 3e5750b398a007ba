// Every printer command the devices send, by its ESC/POS name: the fixed ones as byte
// arrays, the ones with arguments as functions that build them, and the argument
// values the service objects use.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/opos.h"

namespace kd::cmd {

inline constexpr std::uint8_t ESC = 0x1B;
inline constexpr std::uint8_t GS = 0x1D;
inline constexpr std::uint8_t FS = 0x1C;
inline constexpr std::uint8_t LF = 0x0A;
inline constexpr std::uint8_t FF = 0x0C;

template <std::size_t N>
using Command = std::array<std::uint8_t, N>;

// Several commands in one transfer, in order.
template <std::size_t... N>
constexpr Command<(N + ...)> Concat(const Command<N>&... parts) {
  Command<(N + ...)> out{};
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
  return out;
}

// ---------------------------------------------------------------- arguments
// ESC a n: justification.
inline constexpr std::uint8_t kJustifyLeft = 0;
inline constexpr std::uint8_t kJustifyCentre = 1;
inline constexpr std::uint8_t kJustifyRight = 2;
// ESC T n: the direction of a page-mode page.
inline constexpr std::uint8_t kDirectionLeftToRight = 0;
inline constexpr std::uint8_t kDirectionRightToLeft = 2;
inline constexpr std::uint8_t kDirectionBottomToTop = '1';  // a page turned left by 90 degrees
inline constexpr std::uint8_t kDirectionTopToBottom = '3';  // a page turned right by 90 degrees
// GS H n: where the bar code's text goes.
inline constexpr std::uint8_t kHriNone = 0;
inline constexpr std::uint8_t kHriAbove = 1;
inline constexpr std::uint8_t kHriBelow = 2;
// GS k m: the bar code systems (with the length byte n).
inline constexpr std::uint8_t kSystemUpcA = 65;
inline constexpr std::uint8_t kSystemUpcE = 66;
inline constexpr std::uint8_t kSystemEan13 = 67;
inline constexpr std::uint8_t kSystemEan8 = 68;
inline constexpr std::uint8_t kSystemCode39 = 69;
inline constexpr std::uint8_t kSystemItf = 70;
inline constexpr std::uint8_t kSystemCodabar = 71;
inline constexpr std::uint8_t kSystemCode93 = 72;
inline constexpr std::uint8_t kSystemCode128 = 73;
inline constexpr std::uint8_t kSystemDataBar = 75;          // GS1 DataBar omnidirectional: 13 digits
inline constexpr std::uint8_t kSystemDataBarExpanded = 78;  // a GS1 element string
// GS / m: a downloaded bit image at four times its size.
inline constexpr std::uint8_t kBitImageQuadruple = '3';
// ESC p m t1 t2: the drawer-kick connector's pins, and 200 ms on and off in units of 2 ms.
inline constexpr std::uint8_t kKickPin2 = 0;
inline constexpr std::uint8_t kKickPin5 = 1;
inline constexpr std::uint8_t kKickPulse = 100;
// The page-mode area of a turned page: 512 dots across the roll.
inline constexpr std::uint16_t kPageWidthDots = 512;

// ESC a's argument for an OPOS alignment: centre, right, and left for anything else.
constexpr std::uint8_t Justification(std::int32_t alignment) {
  switch (alignment) {
    case opos::kAlignCenter: return kJustifyCentre;
    case opos::kAlignRight: return kJustifyRight;
    default: return kJustifyLeft;
  }
}

// ---------------------------------------------------------------- with arguments
constexpr Command<3> SelectPeripheral(std::uint8_t n) { return {ESC, '=', n}; }       // ESC = n
constexpr Command<3> Justify(std::uint8_t n) { return {ESC, 'a', n}; }                // ESC a n
constexpr Command<3> LineSpacing(std::uint8_t dots) { return {ESC, '3', dots}; }      // ESC 3 n
constexpr Command<3> CodeTable(std::uint8_t n) { return {ESC, 't', n}; }              // ESC t n
constexpr Command<3> PrintMode(std::uint8_t n) { return {ESC, '!', n}; }              // ESC ! n
constexpr Command<3> InternationalSet(std::uint8_t n) { return {ESC, 'R', n}; }       // ESC R n
constexpr Command<3> UpsideDown(std::uint8_t n) { return {ESC, '{', n}; }             // ESC { n
constexpr Command<3> Rotation90(std::uint8_t n) { return {ESC, 'V', n}; }             // ESC V n
constexpr Command<3> Underline(std::uint8_t dots) { return {ESC, '-', dots}; }        // ESC - n
constexpr Command<3> DoubleStrike(std::uint8_t n) { return {ESC, 'G', n}; }           // ESC G n
constexpr Command<3> FeedDots(std::uint8_t dots) { return {ESC, 'J', dots}; }         // ESC J n
constexpr Command<3> Unidirectional(std::uint8_t n) { return {ESC, 'U', n}; }         // ESC U n
constexpr Command<3> PageDirection(std::uint8_t n) { return {ESC, 'T', n}; }          // ESC T n
constexpr Command<4> PaperForPrinting(std::uint8_t n) { return {ESC, 'c', '0', n}; }  // ESC c 0 n
constexpr Command<4> PaperForSensors(std::uint8_t n) { return {ESC, 'c', '1', n}; }   // ESC c 1 n
constexpr Command<3> CharacterSize(std::uint8_t n) { return {GS, '!', n}; }           // GS ! n
constexpr Command<3> Smoothing(std::uint8_t n) { return {GS, 'b', n}; }               // GS b n
constexpr Command<3> Cut(std::uint8_t mode) { return {GS, 'V', mode}; }               // GS V m
constexpr Command<3> BarCodeText(std::uint8_t n) { return {GS, 'H', n}; }             // GS H n
constexpr Command<3> BarCodeWidth(std::uint8_t n) { return {GS, 'w', n}; }            // GS w n
constexpr Command<3> BarCodeHeight(std::uint8_t n) { return {GS, 'h', n}; }           // GS h n
constexpr Command<3> PrintBitImage(std::uint8_t m) { return {GS, '/', m}; }           // GS / m
// GS k m n, followed by the n characters of the bar code.
constexpr Command<4> BarCode(std::uint8_t system, std::uint8_t length) { return {GS, 'k', system, length}; }
// GS * x y, followed by the x * y * 8 bytes of the image's columns.
constexpr Command<4> DefineBitImage(std::uint8_t x, std::uint8_t y) { return {GS, '*', x, y}; }
// ESC p m t1 t2: a pulse on the drawer-kick connector.
constexpr Command<5> DrawerKick(std::uint8_t pin, std::uint8_t on, std::uint8_t off) {
  return {ESC, 'p', pin, on, off};
}
// GS L nL nH: the left margin in dots.
constexpr Command<4> LeftMargin(std::uint16_t dots) {
  return {GS, 'L', static_cast<std::uint8_t>(dots & 0xFF), static_cast<std::uint8_t>(dots >> 8)};
}
// GS $ nL nH: the vertical position in a page-mode page, in dots from its top.
constexpr Command<4> PageVerticalPosition(std::uint16_t dots) {
  return {GS, '$', static_cast<std::uint8_t>(dots & 0xFF), static_cast<std::uint8_t>(dots >> 8)};
}
// ESC $ nL nH: the horizontal position in a line (in a page-mode page, from its start).
constexpr Command<4> HorizontalPosition(std::uint16_t dots) {
  return {ESC, '$', static_cast<std::uint8_t>(dots & 0xFF), static_cast<std::uint8_t>(dots >> 8)};
}
// ESC W xL xH yL yH dxL dxH dyL dyH: the page-mode print area.
constexpr Command<10> PrintArea(std::uint16_t x, std::uint16_t y, std::uint16_t dx, std::uint16_t dy) {
  const auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  const auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  return {ESC, 'W', lo(x), hi(x), lo(y), hi(y), lo(dx), hi(dx), lo(dy), hi(dy)};
}

// ---------------------------------------------------------------- fixed
inline constexpr Command<3> kSelectPrinter = SelectPeripheral(0x01);  // ESC = 1
inline constexpr Command<3> kStatusBackOn{FS, 'a', 0x0F};             // FS a 15
inline constexpr Command<3> kRequestIdentity{GS, 'I', 0x42};          // GS I 66
inline constexpr Command<3> kUpsideDownOn = UpsideDown(0x01);         // ESC { 1
inline constexpr Command<3> kUpsideDownOff = UpsideDown(0x00);        // ESC { 0
inline constexpr Command<3> kRotation90Off = Rotation90(0x00);        // ESC V 0
inline constexpr Command<3> kAlignLeft = Justify(kJustifyLeft);       // ESC a 0
inline constexpr Command<3> kAlignCentre = Justify(kJustifyCentre);   // ESC a 1
inline constexpr Command<3> kSizeNormal = CharacterSize(0x00);        // GS ! 0
inline constexpr Command<3> kCutPartial = Cut(0x01);                  // GS V 1
inline constexpr Command<2> kPageMode{ESC, 'L'};                      // ESC L
inline constexpr Command<1> kPrintPage{FF};                           // FF: prints the page-mode page
inline constexpr Command<2> kPrintPageKept{ESC, FF};                  // ESC FF: prints it, keeps it
inline constexpr Command<1> kClearPage{0x18};                         // CAN: clears the page
inline constexpr Command<2> kStandardMode{ESC, 'S'};                  // ESC S: leaves page mode
// GS ( H 6 0 48 48 d1..d4: asks for a process-ID response "FFFF".
inline constexpr Command<11> kRequestProcessId{GS, '(', 'H', 0x06, 0x00, '0', '0', 'F', 'F', 'F', 'F'};

// The line spacing of PrintNormal and of the claim.
inline constexpr std::uint8_t kReceiptLineSpacing = 0x18;

// GS ( k pL pH cn fn ...: the 2D symbols' types (cn) and functions (fn).
inline constexpr Command<3> kSymbol2D{GS, '(', 'k'};
inline constexpr std::uint8_t kSymbolPdf417 = 48;
inline constexpr std::uint8_t kSymbolQr = 49;
inline constexpr std::uint8_t kSymbolMaxiCode = 50;
inline constexpr std::uint8_t kSymbolDataBar = 51;  // the stacked GS1 DataBar forms
inline constexpr std::uint8_t kSymbolAztec = 53;
inline constexpr std::uint8_t kSymbolDataMatrix = 54;     // data with a GS first: GS1 (FNC1 first)
inline constexpr std::uint8_t kSymbolAztecSize = 66;      // Aztec: 0 the smallest symbol
inline constexpr std::uint8_t kSymbolDataBarPairs = 71;   // expanded stacked: segment pairs a row
inline constexpr std::uint8_t kDataBarStackedOmni = 'I';  // the form, first byte of the stored data
inline constexpr std::uint8_t kDataBarExpandedStacked = 'L';
// GS1 composite symbols (cn 52): fn 80 stores the linear part (a 48, b its type, the
// digits without their check digit or the expanded forms' element string) and the 2D
// part (a 49, b 65: CC-A or CC-B as the data needs); fn 81 prints both.
inline constexpr std::uint8_t kSymbolComposite = 52;
inline constexpr std::uint8_t kCompositeLinearPart = 48;
inline constexpr std::uint8_t kCompositeTwoDPart = 49;
inline constexpr std::uint8_t kCompositeTwoDAuto = 65;
inline constexpr std::uint8_t kCompositeEan8 = 65;                // 7 digits
inline constexpr std::uint8_t kCompositeEan13 = 66;               // 12 digits
inline constexpr std::uint8_t kCompositeUpcA = 67;                // 11 digits
inline constexpr std::uint8_t kCompositeDataBar = 70;             // omnidirectional: 13 digits
inline constexpr std::uint8_t kCompositeDataBarStackedOmni = 73;  // 13 digits
inline constexpr std::uint8_t kCompositeDataBarExpanded = 75;     // an element string
inline constexpr std::uint8_t kCompositeDataBarExpandedStacked = 76;
inline constexpr std::uint8_t kSymbolModel = 65;         // QR: n1 50 model 2, n2 0
inline constexpr std::uint8_t kSymbolColumns = 65;       // PDF417: 0 the printer's choice
inline constexpr std::uint8_t kSymbolRows = 66;          // PDF417: 0 the printer's choice
inline constexpr std::uint8_t kSymbolModuleSize = 67;    // QR module size, PDF417 module width
inline constexpr std::uint8_t kSymbolRowHeight = 68;     // PDF417: in module widths
inline constexpr std::uint8_t kSymbolErrorLevel = 69;    // QR: 48-51; PDF417: m 49 ratio n x 10 %
inline constexpr std::uint8_t kSymbolOptions = 70;       // PDF417: 0 standard
inline constexpr std::uint8_t kSymbolStore = 80;         // m 48, then the data
inline constexpr std::uint8_t kSymbolPrint = 81;         // m 48
inline constexpr std::uint8_t kSymbolFunctionMode = 48;  // m of the store and print functions
inline constexpr std::uint8_t kQrModel2 = 50;
inline constexpr std::uint8_t kQrLevelL = 48;  // error correction L (7 %)
inline constexpr std::uint8_t kQrLevelM = 49;  // error correction M (15 %)
inline constexpr std::uint8_t kPdf417ByRatio = 49;

// Print escapes and pictures: the code byte after ESC or GS, and fixed parameters.
inline constexpr std::uint8_t kJustification = 'a';     // ESC a n: 0 left, 1 centre, 2 right
inline constexpr std::uint8_t kFeedDots = 'J';          // ESC J n: print and feed n dots
inline constexpr std::uint8_t kFeedLines = 'd';         // ESC d n: print and feed n lines
inline constexpr std::uint8_t kReverseFeedLines = 'e';  // ESC e n: print and feed n lines back
inline constexpr std::uint8_t kFont = 'M';              // ESC M n: 0 font A, 1 font B
inline constexpr std::uint8_t kDoubleStrike = 'G';      // ESC G n
inline constexpr std::uint8_t kUnderline = '-';         // ESC - n: 0 off, 1 or 2 dots
inline constexpr std::uint8_t kCharacterSize = '!';     // GS ! n
inline constexpr std::uint8_t kReverseVideo = 'B';      // GS B n: 1 on, 0 off
inline constexpr std::uint8_t kCut = 'V';               // GS V m, GS V m n
inline constexpr std::uint8_t kCutFullNow = 0;          // GS V 0: full cut
inline constexpr std::uint8_t kCutPartialNow = 1;       // GS V 1: partial cut
inline constexpr std::uint8_t kCutFullFed = 65;         // GS V 65 n: feed to the cutter (+ n), full cut
inline constexpr std::uint8_t kCutPartialFed = 66;      // GS V 66 n: the same, partial cut
inline constexpr std::uint8_t kRasterImage = 'v';       // GS v 0 m xL xH yL yH d...
inline constexpr std::uint8_t kRasterNormal = 0;        // its m: one dot per bit
inline constexpr std::uint8_t kDefineImage = '*';       // GS * x y d...
inline constexpr std::uint8_t kDefineCharacters = '&';  // ESC & y c1 c2 [x d1..d(y*x)]...: user-defined characters
inline constexpr std::uint8_t kUserCharacters = '%';    // ESC % n: bit 0 prints the user-defined characters
inline constexpr std::uint8_t kCancelCharacter = '?';   // ESC ? c: a user-defined character is deleted
inline constexpr std::uint8_t kPrintImage = '/';        // GS / m
inline constexpr std::uint8_t kImageNormal = 0;         // its m: one dot per bit
inline constexpr std::uint8_t kLeftMargin = 'L';        // GS L nL nH

}  // namespace kd::cmd
