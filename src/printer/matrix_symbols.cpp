#include "printer/matrix_symbols.h"

#include <algorithm>
#include <array>

#include "base/opos.h"
#include "base/printer_commands.h"
#include "printer/symbology.h"

namespace kd {

namespace {

constexpr char kFieldSeparator = '\x1D';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Digits(std::string_view d, std::size_t at, std::size_t count) {
  return at + count <= d.size() && std::all_of(d.begin() + static_cast<std::ptrdiff_t>(at),
                                               d.begin() + static_cast<std::ptrdiff_t>(at + count), IsDigit);
}

// The digits of an application identifier that begins with these two; 0 for one the
// printer does not know.
std::size_t IdentifierLength(int firstTwo) {
  if (firstTwo <= 2 || (firstTwo >= 10 && firstTwo <= 22) || firstTwo == 30 || firstTwo == 37 || firstTwo >= 90)
    return 2;
  if (firstTwo == 24 || firstTwo == 25 || (firstTwo >= 40 && firstTwo <= 42)) return 3;
  if ((firstTwo >= 31 && firstTwo <= 36) || firstTwo == 39 || (firstTwo >= 70 && firstTwo <= 72) || firstTwo == 80 ||
      firstTwo == 81)
    return 4;
  return 0;
}

// The data digits of a field of fixed length; 0 for one of variable length.
std::size_t FixedLength(std::string_view ai) {
  const int firstTwo = (ai[0] - '0') * 10 + (ai[1] - '0');
  if (firstTwo == 0) return 18;
  if (firstTwo == 1 || firstTwo == 2) return 14;
  if ((firstTwo >= 11 && firstTwo <= 17) || (firstTwo >= 31 && firstTwo <= 36)) return 6;
  if (firstTwo == 20) return 2;
  if (ai == "402") return 17;
  if (firstTwo == 41) return 13;
  return 0;
}

// The most characters a field of variable length holds (GS1's own limits; 90, the
// longest any field takes, for the identifiers not named here).
std::size_t VariableLength(std::string_view ai) {
  struct Limit {
    std::string_view ai;
    std::size_t length;
  };
  static constexpr std::array<Limit, 43> kLimits{{
      {"10", 20},   {"21", 20},   {"22", 20},   {"30", 8},    {"37", 8},    {"90", 30},   {"240", 30},  {"241", 30},
      {"242", 6},   {"243", 20},  {"250", 30},  {"251", 30},  {"253", 30},  {"254", 20},  {"255", 25},  {"400", 30},
      {"401", 30},  {"403", 30},  {"420", 20},  {"421", 12},  {"422", 3},   {"423", 15},  {"424", 3},   {"425", 15},
      {"426", 3},   {"427", 3},   {"390", 15},  {"391", 18},  {"392", 15},  {"393", 18},  {"394", 4},   {"395", 6},
      {"7002", 30}, {"7003", 10}, {"7004", 4},  {"8002", 20}, {"8003", 30}, {"8004", 30}, {"8007", 34}, {"8008", 12},
      {"8012", 20}, {"8020", 25}, {"8200", 70},
  }};
  for (const Limit& limit : kLimits) {
    if (ai.substr(0, limit.ai.size()) == limit.ai) return limit.length;
  }
  return 90;
}

// The characters GS1 allows in a field's data (its character set 82).
bool Gs1Character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         std::string_view("!\"%&'()*+,-./:;<=>?_").find(c) != std::string_view::npos;
}

// The sides of the square DataMatrix symbols and the data codewords each holds.
struct Size {
  std::uint32_t modules, capacity;
};
constexpr std::array<Size, 24> kDataMatrixSizes{
    {{10, 3},   {12, 5},   {14, 8},   {16, 12},  {18, 18},   {20, 22},    {22, 30},    {24, 36},
     {26, 44},  {32, 62},  {36, 86},  {40, 114}, {44, 144},  {48, 174},   {52, 204},   {64, 280},
     {72, 368}, {80, 456}, {88, 576}, {96, 696}, {104, 816}, {120, 1050}, {132, 1304}, {144, 1558}}};

// Aztec symbols, smallest first: compact of 1 to 4 layers, then full range of 1 to 32,
// with the bytes each holds at 23 % error correction.
constexpr std::array<Size, 36> kAztecSizes{{
    {15, 6},     {19, 19},    {23, 33},    {27, 53},    {19, 11},    {23, 28},    {27, 49},    {31, 75},    {37, 104},
    {41, 135},   {45, 168},   {49, 208},   {53, 243},   {57, 290},   {61, 336},   {67, 385},   {71, 438},   {75, 493},
    {79, 553},   {83, 611},   {87, 676},   {91, 742},   {95, 815},   {101, 886},  {105, 965},  {109, 1044}, {113, 1128},
    {117, 1209}, {121, 1296}, {125, 1391}, {131, 1479}, {135, 1575}, {139, 1672}, {143, 1772}, {147, 1874}, {151, 1914},
}};

constexpr std::size_t kMaxiCodeCharacters = 93;

// GS1 DataBar expanded: 12 bits a data character, about 10 bits for 3 digits and 6 for a
// letter after the identifiers' compaction; 17 modules a character, 15 a finder for every
// two, and the guards.
std::uint32_t ExpandedCharacters(std::string_view data) {
  std::uint32_t bits = 12;
  for (const char c : data) bits += IsDigit(c) ? 4 : 6;
  return (bits + 11) / 12 + 1;  // and the check character
}

}  // namespace

bool Gs1ElementString(std::string_view d) {
  if (d.empty()) return false;
  std::size_t i = 0;
  while (i < d.size()) {
    if (!Digits(d, i, 2)) return false;
    const std::size_t length = IdentifierLength((d[i] - '0') * 10 + (d[i + 1] - '0'));
    if (length == 0 || !Digits(d, i, length)) return false;
    const std::string_view ai = d.substr(i, length);
    i += length;
    if (const std::size_t fixed = FixedLength(ai); fixed != 0) {
      if (!Digits(d, i, fixed)) return false;
      i += fixed;
      continue;
    }
    const std::size_t end = std::min(d.find(kFieldSeparator, i), d.size());
    if (end == i || end - i > VariableLength(ai) ||
        !std::all_of(d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(end),
                     Gs1Character))
      return false;
    i = end;
    if (i < d.size()) {
      ++i;  // the separator, which another field must follow
      if (i == d.size()) return false;
    }
  }
  return true;
}

std::optional<std::uint32_t> DataMatrixModules(std::string_view data) {
  if (data.empty()) return std::nullopt;
  const bool gs1 = data.front() == kFieldSeparator;
  if (gs1 && !Gs1ElementString(data.substr(1))) return std::nullopt;
  std::uint32_t codewords = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i + 1 < data.size() && IsDigit(data[i]) && IsDigit(data[i + 1])) {
      ++codewords;
      ++i;
    } else {
      codewords += static_cast<unsigned char>(data[i]) >= 0x80 ? 2 : 1;
    }
  }
  for (const Size& size : kDataMatrixSizes) {
    if (codewords <= size.capacity) return size.modules;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> AztecModules(std::string_view data) {
  if (data.empty()) return std::nullopt;
  for (const Size& size : kAztecSizes) {
    if (data.size() <= size.capacity) return size.modules;
  }
  return std::nullopt;
}

bool MaxiCodeData(std::string_view data) {
  return !data.empty() && data.size() <= kMaxiCodeCharacters &&
         std::all_of(data.begin(), data.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<std::string> DataBarGtin(std::string_view data) {
  if (!Digits(data, 0, data.size()) || (data.size() != 13 && data.size() != 14)) return std::nullopt;
  if (data.size() == 14) {
    int sum = 0;
    for (std::size_t i = 0; i < 13; ++i) sum += (data[12 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    if (data[13] - '0' != (10 - sum % 10) % 10) return std::nullopt;
  }
  return std::string(data.substr(0, 13));
}

std::uint32_t DataBarExpandedModules(std::string_view data) {
  const std::uint32_t characters = ExpandedCharacters(data);
  return 17 * characters + 15 * ((characters + 1) / 2) + 4;
}

std::uint32_t DataBarExpandedRows(std::string_view data, std::uint32_t pairs) {
  const std::uint32_t characters = ExpandedCharacters(data);
  return (characters + 2 * pairs - 1) / (2 * pairs);
}

namespace {

// EAN and UPC digits as the composite's linear part takes them: without the check digit,
// which when given must be right.
std::optional<std::string> EanDigits(std::string_view data, std::size_t digits) {
  if (!Digits(data, 0, data.size()) || (data.size() != digits && data.size() != digits + 1)) return std::nullopt;
  if (data.size() == digits + 1 && data.back() != EanCheckDigit(data.substr(0, digits))) return std::nullopt;
  return std::string(data.substr(0, digits));
}

// The linear part's type, stored data, and about the modules across and down the whole
// symbol with a short 2D part (as the printer lays them out).
struct Linear {
  std::uint8_t type;
  std::optional<std::string> stored;
  std::uint32_t wide, high;
};

std::optional<Linear> CompositeLinear(std::int32_t symbology, std::string_view data) {
  switch (symbology) {
    case opos::kBarCodeEan8: return Linear{cmd::kCompositeEan8, EanDigits(data, 7), 96, 55};
    case opos::kBarCodeEan13: return Linear{cmd::kCompositeEan13, EanDigits(data, 12), 117, 55};
    case opos::kBarCodeUpcA: return Linear{cmd::kCompositeUpcA, EanDigits(data, 11), 117, 55};
    case opos::kBarCodeDataBar: return Linear{cmd::kCompositeDataBar, DataBarGtin(data), 100, 21};
    case opos::kBarCodeDataBarStacked: return Linear{cmd::kCompositeDataBarStackedOmni, DataBarGtin(data), 56, 82};
    case opos::kBarCodeDataBarExpanded:
    case opos::kBarCodeDataBarExpandedStacked: {
      if (!Gs1ElementString(data)) return std::nullopt;
      const bool stacked = symbology == opos::kBarCodeDataBarExpandedStacked;
      return Linear{stacked ? cmd::kCompositeDataBarExpandedStacked : cmd::kCompositeDataBarExpanded, std::string(data),
                    stacked ? 102 : DataBarExpandedModules(data), stacked ? 78U : 41U};
    }
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<CompositePlan> PlanComposite(std::int32_t symbology, std::string_view data) {
  const std::size_t bar = data.find(kCompositeSeparator);
  if (bar == std::string_view::npos) return std::nullopt;
  const std::string_view twoD = data.substr(bar + 1);
  if (twoD.size() > kCompositeMaxTwoD || !Gs1ElementString(twoD)) return std::nullopt;
  const std::optional<Linear> linear = CompositeLinear(symbology, data.substr(0, bar));
  if (!linear || !linear->stored) return std::nullopt;
  // The 2D part grows by rows beyond what its smallest size holds: the EAN and UPC
  // composites keep their height, the stacked DataBar grows fastest.
  const std::uint32_t beyond = twoD.size() > 17 ? static_cast<std::uint32_t>(twoD.size() - 17) : 0;
  const bool ean = linear->high == 55;
  const bool stackedOmni = symbology == opos::kBarCodeDataBarStacked;
  const std::uint32_t grown = ean ? 0 : stackedOmni ? beyond : beyond * 5 / 8;
  return CompositePlan{linear->type, *linear->stored, std::string(twoD), linear->wide, linear->high + grown};
}

}  // namespace kd
