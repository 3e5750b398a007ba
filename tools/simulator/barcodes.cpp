#include "barcodes.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace sim {

namespace {

// EAN/UPC digit patterns, 7 modules each, most significant first.
constexpr std::array<const char*, 10> kL = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                            "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr std::array<const char*, 10> kG = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                            "0111001", "0000101", "0010001", "0001001", "0010111"};
constexpr std::array<const char*, 10> kR = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                            "1001110", "1010000", "1000100", "1001000", "1110100"};
// EAN-13: the first digit chooses L or G for the left six digits.
constexpr std::array<const char*, 10> kEan13Parity = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                      "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
// UPC-E with number system 0: the check digit chooses the parity of the six digits
// (E even = G patterns); number system 1 uses the opposite.
constexpr std::array<const char*, 10> kUpceParity = {"GGGLLL", "GGLGLL", "GGLLGL", "GGLLLG", "GLGGLL",
                                                     "GLLGGL", "GLLLGG", "GLGLGL", "GLGLLG", "GLLGLG"};

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The EAN/UPC check digit of digits without it: weights 3 and 1 from the right.
char CheckDigit(const std::string& digits) {
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int d = digits[digits.size() - 1 - i] - '0';
    sum += (i % 2 == 0) ? 3 * d : d;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

void Append(std::vector<std::uint8_t>& m, const char* bits) {
  for (const char* p = bits; *p; ++p) m.push_back(*p == '1');
}

std::optional<Symbol> Ean13(std::string d) {
  if (!AllDigits(d) || (d.size() != 12 && d.size() != 13)) return std::nullopt;
  if (d.size() == 12) d += CheckDigit(d);
  Symbol s;
  Append(s.modules, "101");
  const char* parity = kEan13Parity[static_cast<std::size_t>(d[0] - '0')];
  for (int i = 1; i <= 6; ++i) Append(s.modules, (parity[i - 1] == 'L' ? kL : kG)[static_cast<std::size_t>(d[i] - '0')]);
  Append(s.modules, "01010");
  for (int i = 7; i <= 12; ++i) Append(s.modules, kR[static_cast<std::size_t>(d[i] - '0')]);
  Append(s.modules, "101");
  s.text = d;
  return s;
}

std::optional<Symbol> Ean8(std::string d) {
  if (!AllDigits(d) || (d.size() != 7 && d.size() != 8)) return std::nullopt;
  if (d.size() == 7) d += CheckDigit(d);
  Symbol s;
  Append(s.modules, "101");
  for (int i = 0; i < 4; ++i) Append(s.modules, kL[static_cast<std::size_t>(d[i] - '0')]);
  Append(s.modules, "01010");
  for (int i = 4; i < 8; ++i) Append(s.modules, kR[static_cast<std::size_t>(d[i] - '0')]);
  Append(s.modules, "101");
  s.text = d;
  return s;
}

std::optional<Symbol> UpcA(std::string d) {
  if (!AllDigits(d) || (d.size() != 11 && d.size() != 12)) return std::nullopt;
  if (d.size() == 11) d += CheckDigit(d);
  auto s = Ean13("0" + d);
  if (s) s->text = d;
  return s;
}

// The UPC-A number that a UPC-E number stands for (number system, six digits).
std::string ExpandUpcE(char system, const std::string& six) {
  const char last = six[5];
  std::string body;
  if (last <= '2') body = six.substr(0, 2) + last + "0000" + six.substr(2, 3);
  else if (last == '3') body = six.substr(0, 3) + "00000" + six.substr(3, 2);
  else if (last == '4') body = six.substr(0, 4) + "00000" + six.substr(4, 1);
  else body = six.substr(0, 5) + "0000" + last;
  return std::string(1, system) + body;
}

std::optional<Symbol> UpcE(std::string d) {
  if (!AllDigits(d)) return std::nullopt;
  char system = '0';
  std::string six;
  if (d.size() == 6) {
    six = d;
  } else if (d.size() == 7 || d.size() == 8) {
    system = d[0];
    six = d.substr(1, 6);
  } else {
    return std::nullopt;
  }
  if (system != '0' && system != '1') return std::nullopt;
  const char check = CheckDigit(ExpandUpcE(system, six));
  if (d.size() == 8 && d[7] != check) return std::nullopt;
  const char* parity = kUpceParity[static_cast<std::size_t>(check - '0')];
  Symbol s;
  Append(s.modules, "101");
  for (int i = 0; i < 6; ++i) {
    bool even = parity[i] == 'G';
    if (system == '1') even = !even;
    Append(s.modules, (even ? kG : kL)[static_cast<std::size_t>(six[static_cast<std::size_t>(i)] - '0')]);
  }
  Append(s.modules, "010101");
  s.text = std::string(1, system) + six + check;
  return s;
}

// CODE39: nine elements per character, three of them wide (w = 3 modules, n = 1),
// bars and spaces alternating from a bar; a narrow space between characters.
struct Code39Char {
  char c;
  const char* pattern;
};
constexpr Code39Char kCode39[] = {
    {'0', "nnnwwnwnn"}, {'1', "wnnwnnnnw"}, {'2', "nnwwnnnnw"}, {'3', "wnwwnnnnn"}, {'4', "nnnwwnnnw"},
    {'5', "wnnwwnnnn"}, {'6', "nnwwwnnnn"}, {'7', "nnnwnnwnw"}, {'8', "wnnwnnwnn"}, {'9', "nnwwnnwnn"},
    {'A', "wnnnnwnnw"}, {'B', "nnwnnwnnw"}, {'C', "wnwnnwnnn"}, {'D', "nnnnwwnnw"}, {'E', "wnnnwwnnn"},
    {'F', "nnwnwwnnn"}, {'G', "nnnnnwwnw"}, {'H', "wnnnnwwnn"}, {'I', "nnwnnwwnn"}, {'J', "nnnnwwwnn"},
    {'K', "wnnnnnnww"}, {'L', "nnwnnnnww"}, {'M', "wnwnnnnwn"}, {'N', "nnnnwnnww"}, {'O', "wnnnwnnwn"},
    {'P', "nnwnwnnwn"}, {'Q', "nnnnnnwww"}, {'R', "wnnnnnwwn"}, {'S', "nnwnnnwwn"}, {'T', "nnnnwnwwn"},
    {'U', "wwnnnnnnw"}, {'V', "nwwnnnnnw"}, {'W', "wwwnnnnnn"}, {'X', "nwnnwnnnw"}, {'Y', "wwnnwnnnn"},
    {'Z', "nwwnwnnnn"}, {'-', "nwnnnnwnw"}, {'.', "wwnnnnwnn"}, {' ', "nwwnnnwnn"}, {'$', "nwnwnwnnn"},
    {'/', "nwnwnnnwn"}, {'+', "nwnnnwnwn"}, {'%', "nnnwnwnwn"}, {'*', "nwnnwnwnn"},
};

std::optional<Symbol> Code39(const std::string& data) {
  if (data.empty()) return std::nullopt;
  const std::string framed = "*" + data + "*";
  Symbol s;
  for (std::size_t k = 0; k < framed.size(); ++k) {
    const char c = framed[k];
    if (c == '*' && k != 0 && k != framed.size() - 1) return std::nullopt;
    const auto it = std::find_if(std::begin(kCode39), std::end(kCode39), [c](const Code39Char& e) { return e.c == c; });
    if (it == std::end(kCode39)) return std::nullopt;
    for (int e = 0; e < 9; ++e) {
      const int width = it->pattern[e] == 'w' ? 3 : 1;
      for (int i = 0; i < width; ++i) s.modules.push_back(e % 2 == 0);
    }
    if (k + 1 < framed.size()) s.modules.push_back(0);
  }
  s.text = framed;
  return s;
}

}  // namespace

std::optional<Symbol> EncodeBarCode(std::uint8_t system, const std::string& data) {
  switch (system) {
    case 0: case 65: return UpcA(data);
    case 1: case 66: return UpcE(data);
    case 2: case 67: return Ean13(data);
    case 3: case 68: return Ean8(data);
    case 4: case 69: return Code39(data);
    default: return std::nullopt;
  }
}

}  // namespace sim
