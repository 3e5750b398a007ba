// What each bar code symbology can carry and how its data goes to the printer: the
// rules behind PrintBarCode, as pure functions of the application's arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "printer/escape_translation.h"

namespace kd {

// A one-dimensional symbol as GS k m n d1..dn carries it.
struct LinearSymbol {
  std::uint8_t system = 0;    // m
  ByteString payload;         // d1..dn, as the printer reads them
  std::uint32_t modules = 0;  // narrow modules of the printed symbol, quiet zones not counted
};

// The GS k form of data in an OPOS 1D symbology, or nothing when the symbology is no
// 1D code the printer has, or the data has characters, a length or a check digit the
// symbology does not allow.
std::optional<LinearSymbol> EncodeLinear(std::int32_t symbology, std::string_view data);

// The EAN/UPC check digit of the digits before it (weights 3 and 1 from the right).
char EanCheckDigit(std::string_view digits);

// CODE128 data as the printer reads it: code-set selectors {A {B {C, FNC1 as {1, a
// literal '{' as {{, and in set C each pair of digits as one byte 0 to 99.
// Plain data: set B, or set C for runs of digits where that gives fewer symbols; set A
// only for control characters.
std::optional<ByteString> Code128Plain(std::string_view data);
// Data that carries its own {A {B {C choices (and {S, {1 to {4, {{): kept, with the
// digits of set C turned into pairs.
std::optional<ByteString> Code128Parsed(std::string_view data);
// GS1-128: FNC1 first, then the data as Code128Plain; a GS character (1D) in the data is
// the FNC1 that ends a field of variable length.
std::optional<ByteString> Gs1_128(std::string_view data);
// Narrow modules of the CODE128 symbol that a payload prints: start, symbols, check, stop.
std::uint32_t Code128Modules(const ByteString& payload);

// The module width (GS w) of a 1D symbol. The long-standing symbologies keep their three
// steps (up to 200: 2, up to 400: 3, above: 4); the others get the largest width from 1
// to 6 dots at which the symbol is no wider than width dots, and 1 when none is. Upright,
// PrintBarCode narrows either until the symbol fits the roll.
std::uint8_t LinearModuleWidth(std::int32_t symbology, std::uint32_t modules, std::int32_t width);

// A QR code (model 2): the smallest version that holds the data, at error correction
// M, or L when the data needs less; nothing beyond the capacity of version 40 at L.
struct QrPlan {
  int version = 0;         // 1 to 40
  std::uint8_t level = 0;  // GS ( k fn 69: 48 L, 49 M, 50 Q, 51 H
};
std::optional<QrPlan> PlanQr(std::string_view data);
// Modules across a QR symbol of a version.
inline constexpr int QrModulesAcross(int version) { return 17 + 4 * version; }
// The largest module size from 1 to 16 dots whose symbol is no wider than width dots; 1
// when none is.
std::uint8_t QrModuleSize(int version, std::int32_t width);

// A PDF417 symbol: the printer chooses columns and rows; module width comes from Width,
// row height from Height, error correction as a share of the data codewords.
struct Pdf417Plan {
  std::uint8_t moduleWidth = 0;  // fn 67, 2 to 8 dots
  std::uint8_t rowHeight = 0;    // fn 68, 2 to 8 module widths
  std::uint8_t errorRatio = 0;   // fn 69 m 49: n x 10 percent
  // The data columns Width holds at the module width (at least those that keep the rows
  // within 90, at most those 512 dots hold), and about the rows they take: the size of a
  // turned symbol, whose columns the service object sets.
  std::uint8_t columns = 0;
  std::uint32_t rows = 0;
};
// Nothing when the data needs more codewords than a symbol holds.
std::optional<Pdf417Plan> PlanPdf417(std::string_view data, std::int32_t width, std::int32_t height);
// The data codewords a PDF417 symbol of the data needs at most (text, numeric and byte
// compaction, the length descriptor included).
std::uint32_t Pdf417DataCodewords(std::string_view data);

}  // namespace kd
