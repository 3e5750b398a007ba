#include "printer/symbology.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "base/opos.h"
#include "base/printer_commands.h"

namespace kd {

namespace {

constexpr std::size_t kMaxPayload = 255;  // GS k carries the length in one byte

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool AllDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit); }
ByteString Bytes(std::string_view s) { return ByteString(s.begin(), s.end()); }
bool Contains(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

// EAN/UPC: the data without its check digit, or with a check digit that must be right.
bool EanDigits(std::string_view d, std::size_t withoutCheck) {
  if (!AllDigits(d)) return false;
  if (d.size() == withoutCheck) return true;
  return d.size() == withoutCheck + 1 && d.back() == EanCheckDigit(d.substr(0, withoutCheck));
}

// The UPC-A number (without check digit) that a UPC-E number stands for.
std::string ExpandUpcE(char system, std::string_view six) {
  const char last = six[5];
  std::string body;
  if (last <= '2') body = std::string(six.substr(0, 2)) + last + "0000" + std::string(six.substr(2, 3));
  else if (last == '3') body = std::string(six.substr(0, 3)) + "00000" + std::string(six.substr(3, 2));
  else if (last == '4') body = std::string(six.substr(0, 4)) + "00000" + std::string(six.substr(4, 1));
  else body = std::string(six.substr(0, 5)) + "0000" + last;
  return std::string(1, system) + body;
}

// UPC-E: six digits (number system 0), or the number system (0 or 1) and six digits,
// with or without the check digit of the UPC-A number it stands for.
bool UpcEDigits(std::string_view d) {
  if (!AllDigits(d)) return false;
  if (d.size() == 6) return true;
  if (d.size() != 7 && d.size() != 8) return false;
  if (d[0] != '0' && d[0] != '1') return false;
  return d.size() == 7 || d[7] == EanCheckDigit(ExpandUpcE(d[0], d.substr(1, 6)));
}

constexpr std::string_view kCode39Characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%";
constexpr std::uint32_t kCode39CharacterModules = 16;  // nine elements, three wide, and the gap

constexpr std::string_view kCodabarStartStop = "ABCD";
constexpr std::string_view kCodabarNarrow = "0123456789-$";  // two wide elements
constexpr std::string_view kCodabarCharacters = "0123456789-$:/.+";

// Codabar: seven elements a character, wide three modules, and the gap after it.
std::uint32_t CodabarModules(std::string_view d) {
  std::uint32_t modules = 0;
  for (const char c : d) modules += Contains(kCodabarNarrow, c) ? 12 : 14;
  return modules - 1;
}

bool CodabarData(std::string_view d) {
  return d.size() >= 2 && Contains(kCodabarStartStop, d.front()) && Contains(kCodabarStartStop, d.back()) &&
         std::all_of(d.begin() + 1, d.end() - 1, [](char c) { return Contains(kCodabarCharacters, c); });
}

// CODE93: nine modules a symbol; characters outside its own 47 take a shift symbol too.
constexpr std::string_view kCode93Own = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
std::uint32_t Code93Modules(std::string_view d) {
  std::uint32_t symbols = 0;
  for (const char c : d) symbols += Contains(kCode93Own, c) ? 1 : 2;
  return 9 * (symbols + 4) + 1;  // start, two check symbols, stop, termination bar
}
bool Code93Data(std::string_view d) {
  return std::all_of(d.begin(), d.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ---- CODE128 ----

enum CodeSet : int { kSetA = 0, kSetB = 1, kSetC = 2 };
constexpr std::array<char, 3> kSetLetter = {'A', 'B', 'C'};
constexpr char kBrace = '{';
constexpr std::uint8_t kFnc1Mark = 0x1D;  // GS in GS1 data: the field separator FNC1

bool InSet(int set, std::uint8_t c) { return set == kSetA ? c < 0x60 : set == kSetB ? c >= 0x20 && c < 0x80 : false; }

// One unit of CODE128 data: a character, or FNC1.
struct Unit {
  std::uint8_t c;
  bool fnc1;
};

void AppendSelector(ByteString& out, char letter) {
  out.push_back(kBrace);
  out.push_back(static_cast<std::uint8_t>(letter));
}

// The fewest symbols for the units, by the set each symbol is in: set B first, then C,
// then A among equals, and no switch where staying costs the same.
std::optional<ByteString> EncodeUnits(const std::vector<Unit>& units) {
  constexpr std::uint32_t kNever = std::numeric_limits<std::uint32_t>::max() / 4;
  const std::size_t n = units.size();
  std::vector<std::array<std::uint32_t, 3>> cost(n + 1, {0, 0, 0});
  std::vector<std::array<std::uint32_t, 3>> own(n + 1, {kNever, kNever, kNever});
  const auto digitPair = [&](std::size_t i) {
    return i + 1 < n && !units[i].fnc1 && !units[i + 1].fnc1 && IsDigit(static_cast<char>(units[i].c)) &&
           IsDigit(static_cast<char>(units[i + 1].c));
  };
  for (std::size_t i = n; i-- > 0;) {
    for (int s = kSetA; s <= kSetC; ++s) {
      const auto at = static_cast<std::size_t>(s);
      if (units[i].fnc1) own[i][at] = 1 + cost[i + 1][at];
      else if (s == kSetC) own[i][at] = digitPair(i) ? 1 + cost[i + 2][at] : kNever;
      else own[i][at] = InSet(s, units[i].c) ? 1 + cost[i + 1][at] : kNever;
    }
    const std::uint32_t best = std::min({own[i][0], own[i][1], own[i][2]});
    for (std::size_t s = 0; s < 3; ++s) cost[i][s] = std::min(own[i][s], 1 + best);
  }
  const auto bestSet = [&](std::size_t i) {
    int chosen = kSetB;
    for (const int s : {kSetB, kSetC, kSetA}) {
      if (own[i][static_cast<std::size_t>(s)] < own[i][static_cast<std::size_t>(chosen)]) chosen = s;
    }
    return chosen;
  };
  if (n == 0) return std::nullopt;
  int set = bestSet(0);
  if (own[0][static_cast<std::size_t>(set)] >= kNever) return std::nullopt;
  ByteString out;
  AppendSelector(out, kSetLetter[static_cast<std::size_t>(set)]);
  for (std::size_t i = 0; i < n;) {
    const int better = bestSet(i);
    if (own[i][static_cast<std::size_t>(better)] >= kNever) return std::nullopt;
    if (own[i][static_cast<std::size_t>(set)] > 1 + own[i][static_cast<std::size_t>(better)] ||
        own[i][static_cast<std::size_t>(set)] >= kNever) {
      set = better;
      AppendSelector(out, kSetLetter[static_cast<std::size_t>(set)]);
    }
    if (units[i].fnc1) {
      AppendSelector(out, '1');
      ++i;
    } else if (set == kSetC) {
      out.push_back(static_cast<std::uint8_t>((units[i].c - '0') * 10 + (units[i + 1].c - '0')));
      i += 2;
    } else {
      if (units[i].c == kBrace) out.push_back(kBrace);  // a literal '{' is sent twice
      out.push_back(units[i].c);
      ++i;
    }
  }
  if (out.size() > kMaxPayload) return std::nullopt;
  return out;
}

// ---- QR code ----

// Data codewords of each version (1 to 40) at error correction L, M, Q and H.
constexpr std::array<std::array<std::uint16_t, 40>, 4> kQrDataCodewords = {{
    {19,   34,   55,   80,   108,  136,  156,  194,  232,  274,  324,  370,  428,  461,
     523,  589,  647,  721,  795,  861,  932,  1006, 1094, 1174, 1276, 1370, 1468, 1531,
     1631, 1735, 1843, 1955, 2071, 2191, 2306, 2434, 2566, 2702, 2812, 2956},
    {16,   28,   44,   64,   86,   108,  124,  154,  182,  216,  254,  290,  334,  365,
     415,  453,  507,  563,  627,  669,  714,  782,  860,  914,  1000, 1062, 1128, 1193,
     1267, 1373, 1455, 1541, 1631, 1725, 1812, 1914, 1992, 2102, 2216, 2334},
    {13,  22,  34,  48,  62,  76,  88,  110, 132, 154, 180,  206,  244,  261,  295,  325,  367,  397,  445,  485,
     512, 568, 614, 664, 718, 754, 808, 871, 911, 985, 1033, 1115, 1171, 1231, 1286, 1354, 1426, 1502, 1582, 1666},
    {9,   16,  26,  36,  46,  60,  66,  86,  100, 122, 140, 158, 180, 197, 223, 253,  283,  313,  341,  385,
     406, 442, 464, 514, 538, 596, 628, 661, 701, 745, 793, 845, 901, 961, 986, 1054, 1096, 1142, 1222, 1276},
}};
constexpr std::uint8_t kQrSmallestModule = 1;
constexpr std::uint8_t kQrLargestModule = 16;

constexpr std::string_view kQrAlphanumeric = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
enum class QrMode { Numeric, Alphanumeric, Byte };

QrMode ModeOf(std::string_view data) {
  if (AllDigits(data)) return QrMode::Numeric;
  if (std::all_of(data.begin(), data.end(), [](char c) { return Contains(kQrAlphanumeric, c); })) {
    return QrMode::Alphanumeric;
  }
  return QrMode::Byte;
}

// The bits of one segment holding all the data: mode indicator, character count, data.
std::uint32_t QrBits(QrMode mode, std::size_t count, int version) {
  const std::size_t range = version <= 9 ? 0 : version <= 26 ? 1 : 2;
  constexpr std::array<std::uint32_t, 3> kNumericCount = {10, 12, 14};
  constexpr std::array<std::uint32_t, 3> kAlphanumericCount = {9, 11, 13};
  constexpr std::array<std::uint32_t, 3> kByteCount = {8, 16, 16};
  const auto n = static_cast<std::uint32_t>(count);
  switch (mode) {
    case QrMode::Numeric: {
      constexpr std::array<std::uint32_t, 3> kRest = {0, 4, 7};
      return 4 + kNumericCount[range] + 10 * (n / 3) + kRest[n % 3];
    }
    case QrMode::Alphanumeric: return 4 + kAlphanumericCount[range] + 11 * (n / 2) + 6 * (n % 2);
    case QrMode::Byte: break;
  }
  return 4 + kByteCount[range] + 8 * n;
}

std::optional<int> SmallestQrVersion(std::string_view data, std::size_t levelIndex) {
  const QrMode mode = ModeOf(data);
  for (int version = 1; version <= 40; ++version) {
    const std::uint32_t capacity = 8u * kQrDataCodewords[levelIndex][static_cast<std::size_t>(version - 1)];
    if (QrBits(mode, data.size(), version) <= capacity) return version;
  }
  return std::nullopt;
}

// ---- PDF417 ----

// Codewords of the largest symbol laid out when the printer chooses columns and rows:
// 30 columns of 30 rows (the standard's 928 need rows the automatic layout does not take).
constexpr std::uint32_t kPdf417MaxCodewords = 900;
constexpr std::uint8_t kPdf417ErrorRatio = 1;           // 10 percent of the data codewords
constexpr std::uint32_t kPdf417ReferenceModules = 137;  // across a symbol of four data columns
constexpr std::uint32_t kPdf417ReferenceRows = 10;
constexpr std::uint8_t kPdf417SmallestModule = 2;
constexpr std::uint8_t kPdf417LargestModule = 8;
constexpr std::uint32_t kPdf417FixedModules = 17 + 17 + 17 + 18;  // start, two row indicators, stop
constexpr std::uint32_t kPdf417ColumnModules = 17;
constexpr std::uint32_t kPdf417MaxColumns = 30;
constexpr std::uint32_t kPdf417MaxRows = 90;
constexpr std::size_t kPdf417NumericRun = 13;  // digits from which numeric compaction pays

bool Pdf417Text(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F); }

// Sub-modes of text compaction: 0 upper case, 1 lower case, 2 mixed (digits and some
// punctuation), 3 punctuation; space fits the first three.
int TextSubMode(char c) {
  if (c == ' ') return -1;
  if (c >= 'A' && c <= 'Z') return 0;
  if (c >= 'a' && c <= 'z') return 1;
  if (IsDigit(c) || Contains("&\r\t,:#-.$/+%*=^", c)) return 2;
  return 3;
}

// Text compaction: two characters a codeword, and at most one codeword for each change
// of sub-mode.
std::uint32_t TextCodewords(std::string_view run) {
  std::uint32_t halves = 0;
  int mode = 0;
  for (const char c : run) {
    const int wanted = TextSubMode(c);
    if (wanted >= 0 && wanted != mode) {
      halves += 2;
      mode = wanted;
    }
    ++halves;
  }
  return (halves + 1) / 2;
}

std::size_t DigitRun(std::string_view data, std::size_t at) {
  std::size_t end = at;
  while (end < data.size() && IsDigit(data[end])) ++end;
  return end - at;
}

// ---- module widths ----

bool LongStanding(std::int32_t symbology) {
  switch (symbology) {
    case opos::kBarCodeUpcA:
    case opos::kBarCodeUpcE:
    case opos::kBarCodeEan8:
    case opos::kBarCodeEan13:
    case opos::kBarCodeCode39: return true;
    default: return false;
  }
}

constexpr std::uint8_t kWidestModule = 6;  // GS w

// Across the roll a symbol takes its start and stop patterns and row indicators
// (kPdf417FixedModules) and 17 modules per data column; its rows hold up to
// kPdf417MaxRows. Whether the codewords fit at a module width with the most columns the
// roll holds.
std::uint32_t Pdf417Columns(std::uint8_t moduleWidth) {
  const std::uint32_t across = cmd::kPageWidthDots / moduleWidth;
  if (across < kPdf417FixedModules + kPdf417ColumnModules) return 0;
  return std::min((across - kPdf417FixedModules) / kPdf417ColumnModules, kPdf417MaxColumns);
}

// The rows of the codewords and the length descriptor in columns, three at least.
std::uint32_t Pdf417Rows(std::uint32_t codewords, std::uint32_t columns) {
  return std::max<std::uint32_t>(3, (codewords + 1 + columns - 1) / columns);
}

bool Pdf417FitsTheRoll(std::uint32_t codewords, std::uint8_t moduleWidth) {
  const std::uint32_t columns = Pdf417Columns(moduleWidth);
  return columns != 0 && (codewords + columns - 1) / columns <= kPdf417MaxRows;
}

}  // namespace

char EanCheckDigit(std::string_view digits) {
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int d = digits[digits.size() - 1 - i] - '0';
    sum += (i % 2 == 0) ? 3 * d : d;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::optional<ByteString> Code128Plain(std::string_view data) {
  std::vector<Unit> units;
  for (const char c : data) units.push_back({static_cast<std::uint8_t>(c), false});
  return EncodeUnits(units);
}

std::optional<ByteString> Gs1_128(std::string_view data) {
  if (data.empty()) return std::nullopt;
  std::vector<Unit> units{{0, true}};
  for (const char c : data) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b == kFnc1Mark) units.push_back({0, true});
    else if (b >= 0x20 && b < 0x7F && b != kBrace) units.push_back({b, false});
    else return std::nullopt;
  }
  return EncodeUnits(units);
}

std::optional<ByteString> Code128Parsed(std::string_view data) {
  ByteString out;
  int set = -1;
  std::size_t symbols = 0;
  std::size_t i = 0;
  if (data.size() < 2 || data[0] != kBrace || !Contains("ABC", data[1])) {
    AppendSelector(out, 'B');  // data without its own first choice starts in set B
    set = kSetB;
  }
  while (i < data.size()) {
    const auto c = static_cast<std::uint8_t>(data[i]);
    if (c == kBrace) {
      if (i + 1 == data.size()) return std::nullopt;
      const char code = data[i + 1];
      i += 2;
      if (code == 'A' || code == 'B' || code == 'C') {
        set = code - 'A';
        AppendSelector(out, code);
        continue;
      }
      if (code == '1') {
        AppendSelector(out, code);
        ++symbols;
        continue;
      }
      if (set == kSetC) return std::nullopt;  // {S, {2 to {4 and '{' have no place in set C
      if (code == '2' || code == '3' || code == '4') {
        AppendSelector(out, code);
        ++symbols;
      } else if (code == '{' && set == kSetB) {
        AppendSelector(out, '{');
        ++symbols;
      } else if (code == 'S' && i < data.size()) {
        const auto shifted = static_cast<std::uint8_t>(data[i]);
        if (!InSet(set == kSetA ? kSetB : kSetA, shifted) || shifted == kBrace) return std::nullopt;
        AppendSelector(out, 'S');
        out.push_back(shifted);
        ++i;
        ++symbols;
      } else {
        return std::nullopt;
      }
      continue;
    }
    if (set == kSetC) {
      if (i + 1 >= data.size() || !IsDigit(data[i]) || !IsDigit(data[i + 1])) return std::nullopt;
      out.push_back(static_cast<std::uint8_t>((data[i] - '0') * 10 + (data[i + 1] - '0')));
      i += 2;
    } else {
      if (!InSet(set, c)) return std::nullopt;
      out.push_back(c);
      ++i;
    }
    ++symbols;
  }
  if (symbols == 0 || out.size() > kMaxPayload) return std::nullopt;
  return out;
}

std::uint32_t Code128Modules(const ByteString& payload) {
  std::uint32_t symbols = 0;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    if (payload[i] == kBrace) ++i;  // a selector, FNC or '{' is one symbol of two bytes
    ++symbols;
  }
  return 11 * symbols + 11 + 13;  // start and data, check symbol, stop with its bar
}

std::optional<LinearSymbol> EncodeLinear(std::int32_t symbology, std::string_view data) {
  if (data.empty() || data.size() > kMaxPayload) return std::nullopt;
  const auto fixed = [&](std::uint8_t system, std::uint32_t modules, bool valid) -> std::optional<LinearSymbol> {
    if (!valid) return std::nullopt;
    return LinearSymbol{system, Bytes(data), modules};
  };
  const auto code128 = [](const std::optional<ByteString>& payload) -> std::optional<LinearSymbol> {
    if (!payload) return std::nullopt;
    return LinearSymbol{cmd::kSystemCode128, *payload, Code128Modules(*payload)};
  };
  switch (symbology) {
    case opos::kBarCodeUpcA: return fixed(cmd::kSystemUpcA, 95, EanDigits(data, 11));
    case opos::kBarCodeUpcE: return fixed(cmd::kSystemUpcE, 51, UpcEDigits(data));
    case opos::kBarCodeEan8: return fixed(cmd::kSystemEan8, 67, EanDigits(data, 7));
    case opos::kBarCodeEan13: return fixed(cmd::kSystemEan13, 95, EanDigits(data, 12));
    case opos::kBarCodeCode39:
      return fixed(cmd::kSystemCode39, static_cast<std::uint32_t>(data.size() + 2) * kCode39CharacterModules,
                   std::all_of(data.begin(), data.end(), [](char c) { return Contains(kCode39Characters, c); }));
    case opos::kBarCodeItf:
      return fixed(cmd::kSystemItf, 9 * static_cast<std::uint32_t>(data.size()) + 9,
                   AllDigits(data) && data.size() % 2 == 0);
    case opos::kBarCodeCodabar: return fixed(cmd::kSystemCodabar, CodabarModules(data), CodabarData(data));
    case opos::kBarCodeCode93: return fixed(cmd::kSystemCode93, Code93Modules(data), Code93Data(data));
    case opos::kBarCodeCode128: return code128(Code128Plain(data));
    case opos::kBarCodeGs1_128: return code128(Gs1_128(data));
    case opos::kBarCodeCode128Parsed: return code128(Code128Parsed(data));
    default: return std::nullopt;
  }
}

std::uint8_t LinearModuleWidth(std::int32_t symbology, std::uint32_t modules, std::int32_t width) {
  if (LongStanding(symbology)) return width <= 200 ? 2 : width <= 400 ? 3 : 4;
  for (std::uint8_t module = kWidestModule; module > 1; --module) {
    if (static_cast<std::int64_t>(modules) * module <= width) return module;
  }
  return 1;
}

std::optional<QrPlan> PlanQr(std::string_view data) {
  if (data.empty()) return std::nullopt;
  constexpr std::size_t kL = 0, kM = 1;
  if (const auto version = SmallestQrVersion(data, kM)) return QrPlan{*version, cmd::kQrLevelM};
  if (const auto version = SmallestQrVersion(data, kL)) return QrPlan{*version, cmd::kQrLevelL};
  return std::nullopt;
}

std::uint8_t QrModuleSize(int version, std::int32_t width) {
  for (std::uint8_t size = kQrLargestModule; size > kQrSmallestModule; --size) {
    if (static_cast<std::int64_t>(QrModulesAcross(version)) * size <= width) return size;
  }
  return kQrSmallestModule;
}

std::uint32_t Pdf417DataCodewords(std::string_view data) {
  std::uint32_t codewords = 1;  // the length descriptor
  std::size_t i = 0;
  while (i < data.size()) {
    if (const std::size_t digits = DigitRun(data, i); digits >= kPdf417NumericRun) {
      const auto n = static_cast<std::uint32_t>(digits);
      codewords += 1 + 15 * (n / 44) + (n % 44 == 0 ? 0 : n % 44 / 3 + 1);
      i += digits;
    } else if (Pdf417Text(static_cast<unsigned char>(data[i]))) {
      std::size_t end = i;
      while (end < data.size() && Pdf417Text(static_cast<unsigned char>(data[end])) &&
             DigitRun(data, end) < kPdf417NumericRun) {
        ++end;
      }
      codewords += 1 + TextCodewords(data.substr(i, end - i));
      i = end;
    } else {
      std::size_t end = i;
      while (end < data.size() && !Pdf417Text(static_cast<unsigned char>(data[end]))) ++end;
      const auto n = static_cast<std::uint32_t>(end - i);
      codewords += 1 + 5 * (n / 6) + n % 6;
      i = end;
    }
  }
  return codewords;
}

std::optional<Pdf417Plan> PlanPdf417(std::string_view data, std::int32_t width, std::int32_t height) {
  if (data.empty()) return std::nullopt;
  const std::uint32_t dataCodewords = Pdf417DataCodewords(data);
  // The printer's error correction level for the ratio: 2^(level+1) codewords, level 1 at least.
  const std::uint32_t wanted = (dataCodewords * kPdf417ErrorRatio + 9) / 10;
  std::uint32_t errorCodewords = 4;
  while (errorCodewords < wanted) errorCodewords *= 2;
  if (dataCodewords + errorCodewords > kPdf417MaxCodewords) return std::nullopt;
  const auto clamp = [](std::int64_t v) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, kPdf417SmallestModule, kPdf417LargestModule));
  };
  std::uint8_t moduleWidth = clamp(width / static_cast<std::int64_t>(kPdf417ReferenceModules));
  const std::uint32_t codewords = dataCodewords + errorCodewords;
  while (moduleWidth > kPdf417SmallestModule && !Pdf417FitsTheRoll(codewords, moduleWidth)) --moduleWidth;
  if (!Pdf417FitsTheRoll(codewords, moduleWidth)) return std::nullopt;
  const std::uint8_t rowHeight = clamp(height / static_cast<std::int64_t>(moduleWidth * kPdf417ReferenceRows));
  // As many columns as Width holds at the module width (more when the rows would be too
  // many), within what the roll holds.
  const std::int64_t widthModules = std::max<std::int64_t>(width / moduleWidth, 0);
  std::uint32_t columns = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
      (widthModules - kPdf417FixedModules) / kPdf417ColumnModules, 1, Pdf417Columns(moduleWidth)));
  while (columns < Pdf417Columns(moduleWidth) && Pdf417Rows(codewords, columns) > kPdf417MaxRows) ++columns;
  return Pdf417Plan{moduleWidth, rowHeight, kPdf417ErrorRatio, static_cast<std::uint8_t>(columns),
                    Pdf417Rows(codewords, columns)};
}

}  // namespace kd
