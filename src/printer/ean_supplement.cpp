#include "printer/ean_supplement.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "base/opos.h"
#include "printer/symbology.h"

namespace kd {

namespace {

using Modules = std::vector<bool>;

// Pieces in a row (appended one by one: GCC's -O3 warns falsely about chains of +).
std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (const std::string_view piece : pieces) out.append(piece);
  return out;
}

// The odd-parity (L) patterns of the digits; even parity (G) is L reversed and
// complemented, the right-hand (R) patterns are L complemented.
constexpr std::array<const char*, 10> kLeftOdd = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                                  "0110001", "0101111", "0111011", "0110111", "0001011"};
// EAN-13: the parity of the left six digits (1 even) by the first digit.
constexpr std::array<const char*, 10> kEan13Parity = {"000000", "001011", "001101", "001110", "010011",
                                                      "011001", "011100", "010101", "010110", "011010"};
// UPC-E of number system 0: the parity of its six digits (1 even) by the check digit.
constexpr std::array<const char*, 10> kUpcEParity = {"111000", "110100", "110010", "110001", "101100",
                                                     "100110", "100011", "101010", "101001", "100101"};
// The five-digit supplement: parity (1 even) by its checksum.
constexpr std::array<const char*, 10> kFiveParity = {"11000", "10100", "10010", "10001", "01100",
                                                     "00110", "00011", "01010", "01001", "00101"};

constexpr std::uint32_t kQuietModules = 11;
constexpr std::uint32_t kSupplementGap = 9;

void Append(Modules& out, std::string_view pattern) {
  for (const char c : pattern) out.push_back(c == '1');
}

void Digit(Modules& out, char digit, char kind) {  // kind: 'L', 'G' or 'R'
  const std::string_view left = kLeftOdd[static_cast<std::size_t>(digit - '0')];
  std::string pattern(left);
  if (kind == 'R' || kind == 'G') {
    for (char& c : pattern) c = c == '1' ? '0' : '1';
  }
  if (kind == 'G') std::reverse(pattern.begin(), pattern.end());
  Append(out, pattern);
}

bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits with their check digit: without it, or with a right one.
std::optional<std::string> Checked(std::string_view digits, std::size_t withoutCheck) {
  if (digits.size() == withoutCheck) {
    const char check = EanCheckDigit(digits);
    return Joined({digits, std::string_view(&check, 1)});
  }
  if (digits.size() == withoutCheck + 1 && digits.back() == EanCheckDigit(digits.substr(0, withoutCheck))) {
    return std::string(digits);
  }
  return std::nullopt;
}

Modules Ean13(const std::string& d) {
  Modules out;
  Append(out, "101");
  const std::string_view parity = kEan13Parity[static_cast<std::size_t>(d[0] - '0')];
  for (std::size_t i = 1; i <= 6; ++i) Digit(out, d[i], parity[i - 1] == '1' ? 'G' : 'L');
  Append(out, "01010");
  for (std::size_t i = 7; i <= 12; ++i) Digit(out, d[i], 'R');
  Append(out, "101");
  return out;
}

Modules Ean8(const std::string& d) {
  Modules out;
  Append(out, "101");
  for (std::size_t i = 0; i < 4; ++i) Digit(out, d[i], 'L');
  Append(out, "01010");
  for (std::size_t i = 4; i < 8; ++i) Digit(out, d[i], 'R');
  Append(out, "101");
  return out;
}

// UPC-E of eight digits: number system, six digits, check digit.
Modules UpcE(const std::string& d) {
  Modules out;
  Append(out, "101");
  const std::string_view parity = kUpcEParity[static_cast<std::size_t>(d[7] - '0')];
  for (std::size_t i = 1; i <= 6; ++i) {
    const bool even = (parity[i - 1] == '1') != (d[0] == '1');  // number system 1 inverts
    Digit(out, d[i], even ? 'G' : 'L');
  }
  Append(out, "010101");
  return out;
}

Modules Supplement(std::string_view s) {
  std::string parity;
  if (s.size() == 2) {
    const int value = (s[0] - '0') * 10 + (s[1] - '0');
    parity = std::array<const char*, 4>{"00", "01", "10", "11"}[static_cast<std::size_t>(value % 4)];
  } else {
    const int sum = 3 * ((s[0] - '0') + (s[2] - '0') + (s[4] - '0')) + 9 * ((s[1] - '0') + (s[3] - '0'));
    parity = kFiveParity[static_cast<std::size_t>(sum % 10)];
  }
  Modules out;
  Append(out, "1011");
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i > 0) Append(out, "01");
    Digit(out, s[i], parity[i] == '1' ? 'G' : 'L');
  }
  return out;
}

// The UPC-A number (without check digit) of a UPC-E number: system and six digits.
std::string ExpandedUpcE(std::string_view d) {
  const std::string_view system = d.substr(0, 1);
  const std::string_view six = d.substr(1, 6);
  const char last = six[5];
  if (last <= '2') return Joined({system, six.substr(0, 2), six.substr(5, 1), "0000", six.substr(2, 3)});
  if (last == '3') return Joined({system, six.substr(0, 3), "00000", six.substr(3, 2)});
  if (last == '4') return Joined({system, six.substr(0, 4), "00000", six.substr(4, 1)});
  return Joined({system, six.substr(0, 5), "0000", six.substr(5, 1)});
}

// The main symbol's digits with the check digit, and its modules.
std::optional<std::pair<std::string, Modules>> Main(std::int32_t symbology, std::string_view d) {
  switch (symbology) {
    case opos::kBarCodeUpcAS: {
      const auto digits = Checked(d, 11);
      if (!digits) return std::nullopt;
      return std::make_pair(*digits, Ean13(Joined({"0", *digits})));
    }
    case opos::kBarCodeEan13S: {
      const auto digits = Checked(d, 12);
      if (!digits) return std::nullopt;
      return std::make_pair(*digits, Ean13(*digits));
    }
    case opos::kBarCodeEan8S: {
      const auto digits = Checked(d, 7);
      if (!digits) return std::nullopt;
      return std::make_pair(*digits, Ean8(*digits));
    }
    case opos::kBarCodeUpcES: {
      // Six digits (number system 0), or the system (0 or 1) and six, with or without the check.
      std::string full = d.size() == 6 ? Joined({"0", d}) : std::string(d);
      if (full.size() != 7 && full.size() != 8) return std::nullopt;
      if (full[0] != '0' && full[0] != '1') return std::nullopt;
      const char check = EanCheckDigit(ExpandedUpcE(full));
      if (full.size() == 8 && full[7] != check) return std::nullopt;
      if (full.size() == 7) full += check;
      return std::make_pair(full, UpcE(full));
    }
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<SupplementedSymbol> EncodeSupplemented(std::int32_t symbology, std::string_view data) {
  if (!AllDigits(data)) return std::nullopt;
  // The supplement's length follows from the data's: the main number takes one of two
  // lengths (with or without its check digit) that no supplement confuses.
  for (const std::size_t supplement : {std::size_t{5}, std::size_t{2}}) {
    if (data.size() <= supplement) continue;
    const auto main = Main(symbology, data.substr(0, data.size() - supplement));
    if (!main) continue;
    SupplementedSymbol symbol;
    symbol.modules.assign(kQuietModules, false);
    symbol.modules.insert(symbol.modules.end(), main->second.begin(), main->second.end());
    symbol.modules.insert(symbol.modules.end(), kSupplementGap, false);
    const Modules extra = Supplement(data.substr(data.size() - supplement));
    symbol.modules.insert(symbol.modules.end(), extra.begin(), extra.end());
    symbol.modules.insert(symbol.modules.end(), kQuietModules / 2, false);
    symbol.text = Joined({main->first, " ", data.substr(data.size() - supplement)});
    return symbol;
  }
  return std::nullopt;
}

}  // namespace kd
