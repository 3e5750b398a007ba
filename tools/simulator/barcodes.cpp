#include "barcodes.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "zxing_pdf417_writer.h"

namespace sim {

namespace {

// ---- helpers ------------------------------------------------------------------------

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool AllOf(const std::string& s, std::string_view alphabet) {
  return std::all_of(s.begin(), s.end(), [alphabet](char c) { return alphabet.find(c) != std::string_view::npos; });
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

std::wstring Latin1(const std::string& bytes) {
  std::wstring out;
  for (unsigned char c : bytes) out += static_cast<wchar_t>(c);
  return out;
}

// The runs of the first row of a ZXing matrix, from its first bar.
std::vector<int> Runs(const ZXing::BitMatrix& m) {
  std::vector<int> runs;
  int x = 0;
  while (x < m.width() && !m.get(x, 0)) ++x;
  while (x < m.width()) {
    const bool bar = m.get(x, 0);
    int end = x;
    while (end < m.width() && m.get(end, 0) == bar) ++end;
    runs.push_back(end - x);
    x = end;
  }
  if (!runs.empty() && runs.size() % 2 == 0) runs.pop_back();  // a trailing space
  return runs;
}

std::optional<LinearSymbol> WithZxing(ZXing::BarcodeFormat format, const std::string& contents, bool twoWidths,
                                      std::string text) {
  try {
    const ZXing::BitMatrix m = ZXing::MultiFormatWriter(format).setMargin(0).encode(Latin1(contents), 0, 1);
    return LinearSymbol{Runs(m), twoWidths, std::move(text)};
  } catch (const std::exception&) {
    return std::nullopt;  // data the writer refuses (a wrong check digit, an odd ITF length)
  }
}

// ---- the symbologies ZXing writes ------------------------------------------------------

std::optional<LinearSymbol> UpcA(const std::string& d) {
  if (!AllDigits(d) || (d.size() != 11 && d.size() != 12)) return std::nullopt;
  const std::string full = d.size() == 11 ? d + CheckDigit(d) : d;
  return WithZxing(ZXing::BarcodeFormat::UPCA, full, false, full);
}

std::optional<LinearSymbol> UpcE(const std::string& d) {
  if (!AllDigits(d) || d.size() < 6 || d.size() > 8) return std::nullopt;
  const std::string withSystem = d.size() == 6 ? "0" + d : d;
  const char system = withSystem[0];
  if (system != '0' && system != '1') return std::nullopt;
  const std::string six = withSystem.substr(1, 6);
  const std::string full = std::string(1, system) + six + CheckDigit(ExpandUpcE(system, six));
  if (withSystem.size() == 8 && withSystem != full) return std::nullopt;
  return WithZxing(ZXing::BarcodeFormat::UPCE, full, false, full);
}

std::optional<LinearSymbol> Ean(const std::string& d, std::size_t length, ZXing::BarcodeFormat format) {
  if (!AllDigits(d) || (d.size() != length - 1 && d.size() != length)) return std::nullopt;
  const std::string full = d.size() == length - 1 ? d + CheckDigit(d) : d;
  return WithZxing(format, full, false, full);
}

// The start and stop characters are the printer's to add; data that brings them keeps
// them as its own only at both ends.
std::optional<LinearSymbol> Code39(std::string d) {
  if (d.size() >= 2 && d.front() == '*' && d.back() == '*') d = d.substr(1, d.size() - 2);
  if (d.empty() || !AllOf(d, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%+-./")) return std::nullopt;
  return WithZxing(ZXing::BarcodeFormat::Code39, d, true, "*" + d + "*");
}

std::optional<LinearSymbol> Itf(const std::string& d) {
  if (!AllDigits(d) || d.size() % 2 != 0) return std::nullopt;
  return WithZxing(ZXing::BarcodeFormat::ITF, d, true, d);
}

// Codabar data brings its start and stop characters, A to D in either case.
std::optional<LinearSymbol> Codabar(const std::string& d) {
  const auto isStartStop = [](char c) { return std::string_view("ABCDabcd").find(c) != std::string_view::npos; };
  if (d.size() < 3 || !isStartStop(d.front()) || !isStartStop(d.back())) return std::nullopt;
  const std::string body = d.substr(1, d.size() - 2);
  if (!AllOf(body, "0123456789-$:/.+")) return std::nullopt;
  std::string upper = d;
  upper.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(upper.front())));
  upper.back() = static_cast<char>(std::toupper(static_cast<unsigned char>(upper.back())));
  return WithZxing(ZXing::BarcodeFormat::Codabar, upper, true, d);
}

// CODE93 carries all of ASCII; the shift characters of its full-ASCII form are ZXing's.
std::string PrintableText(const std::string& d) {
  std::string text = d;
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

std::optional<LinearSymbol> Code93(const std::string& d) {
  if (d.empty() || std::any_of(d.begin(), d.end(), [](unsigned char c) { return c > 0x7F; })) return std::nullopt;
  return WithZxing(ZXing::BarcodeFormat::Code93, d, false, PrintableText(d));
}

// ---- CODE128 from the code sets the data selects ----------------------------------------

// The bar and space widths of the symbol values 0-106 (106: the stop character).
constexpr std::array<std::string_view, 107> kCode128Patterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

enum class CodeSet { A, B, C };

struct Code128Values {
  int fnc1 = 102, shift = 98, fnc2 = 97, fnc3 = 96, codeC = 99, codeB = 100, codeA = 101, stop = 106;
  int Start(CodeSet s) const { return s == CodeSet::A ? 103 : s == CodeSet::B ? 104 : 105; }
  int Switch(CodeSet to) const { return to == CodeSet::A ? codeA : to == CodeSet::B ? codeB : codeC; }
  // FNC4 has the value of the code-set character of the set it is in.
  int Fnc4(CodeSet in) const { return in == CodeSet::A ? codeA : codeB; }
};
constexpr Code128Values kValues;

// The value of a data byte in set A or B; -1 when the set lacks it.
int CharacterValue(CodeSet set, std::uint8_t b) {
  if (set == CodeSet::A) return b < 0x20 ? b + 64 : b < 0x60 ? b - 32 : -1;
  return b >= 0x20 && b < 0x80 ? b - 32 : -1;
}

std::optional<CodeSet> SetNamed(std::uint8_t c) {
  if (c == 'A') return CodeSet::A;
  if (c == 'B') return CodeSet::B;
  if (c == 'C') return CodeSet::C;
  return std::nullopt;
}

// The symbol values and the text the data stands for: it starts with {A, {B or {C; {A
// {B {C switch sets, {S shifts one character to the other of A and B, {1 to {4 are the
// function characters, {{ is a brace; in set C each byte is a value 0-99.
struct Parsed128 {
  std::vector<int> values;
  std::string text;
};

// One "{x" of the data in set `set`; false for one the set does not have.
bool Code128Escape(std::uint8_t c, CodeSet& set, Parsed128& out, bool& shifted) {
  if (const auto to = SetNamed(c)) {
    out.values.push_back(kValues.Switch(*to));
    set = *to;
    return true;
  }
  if (c == '1') {
    out.values.push_back(kValues.fnc1);
    return true;
  }
  if (set == CodeSet::C) return false;
  switch (c) {
    case 'S':
      out.values.push_back(kValues.shift);
      shifted = true;
      return true;
    case '2': out.values.push_back(kValues.fnc2); return true;
    case '3': out.values.push_back(kValues.fnc3); return true;
    case '4': out.values.push_back(kValues.Fnc4(set)); return true;
    case '{': {
      const int v = CharacterValue(set, '{');
      if (v < 0) return false;
      out.values.push_back(v);
      out.text += '{';
      return true;
    }
    default: return false;
  }
}

std::optional<Parsed128> ParseCode128(const ByteString& d) {
  if (d.size() < 2 || d[0] != '{' || !SetNamed(d[1])) return std::nullopt;
  CodeSet set = *SetNamed(d[1]);
  Parsed128 out;
  out.values.push_back(kValues.Start(set));
  bool shifted = false;
  for (std::size_t i = 2; i < d.size(); ++i) {
    const std::uint8_t b = d[i];
    if (b == '{') {
      if (i + 1 == d.size()) return std::nullopt;  // a brace with nothing after it
      if (!Code128Escape(d[++i], set, out, shifted)) return std::nullopt;
      if (shifted) continue;  // the next character is the shifted one
    } else if (set == CodeSet::C) {
      if (b > 99) return std::nullopt;
      out.values.push_back(b);
      out.text += static_cast<char>('0' + b / 10);
      out.text += static_cast<char>('0' + b % 10);
    } else {
      const CodeSet in = shifted ? (set == CodeSet::A ? CodeSet::B : CodeSet::A) : set;
      const int v = CharacterValue(in, b);
      if (v < 0) return std::nullopt;
      out.values.push_back(v);
      out.text += b < 0x20 ? ' ' : static_cast<char>(b);
    }
    shifted = false;
  }
  if (out.values.size() < 2) return std::nullopt;
  return out;
}

std::optional<LinearSymbol> Code128(const ByteString& d) {
  const std::optional<Parsed128> parsed = ParseCode128(d);
  if (!parsed) return std::nullopt;
  std::vector<int> values = parsed->values;
  int check = values[0];
  for (std::size_t i = 1; i < values.size(); ++i) check += static_cast<int>(i) * values[i];
  values.push_back(check % 103);
  values.push_back(kValues.stop);
  LinearSymbol s;
  for (const int v : values) {
    for (const char w : kCode128Patterns[static_cast<std::size_t>(v)]) s.runs.push_back(w - '0');
  }
  s.text = parsed->text;
  return s;
}

// ---- names ------------------------------------------------------------------------------

struct System {
  std::uint8_t functionA, functionB;
  const char* name;
};
constexpr System kSystems[] = {
    {0, 65, "UPC-A"},
    {1, 66, "UPC-E"},
    {2, 67, "EAN13"},
    {3, 68, "EAN8"},
    {4, 69, "CODE39"},
    {5, 70, "ITF"},
    {6, 71, "CODABAR"},
    {0xFF, 72, "CODE93"},
    {0xFF, 73, "CODE128"},
    {0xFF, 75, "GS1 DataBar"},
    {0xFF, 78, "GS1 DataBar expanded"},
};

// The function B number of GS k's m, or 0.
std::uint8_t FunctionB(std::uint8_t m) {
  for (const System& s : kSystems) {
    if (m == s.functionA || m == s.functionB) return s.functionB;
  }
  return 0;
}

}  // namespace

std::optional<LinearSymbol> EncodeBarCode(std::uint8_t system, const ByteString& data) {
  const std::string d(data.begin(), data.end());
  switch (FunctionB(system)) {
    case 65: return UpcA(d);
    case 66: return UpcE(d);
    case 67: return Ean(d, 13, ZXing::BarcodeFormat::EAN13);
    case 68: return Ean(d, 8, ZXing::BarcodeFormat::EAN8);
    case 69: return Code39(d);
    case 70: return Itf(d);
    case 71: return Codabar(d);
    case 72: return Code93(d);
    case 73: return Code128(data);
    default: return std::nullopt;
  }
}

std::string SymbologyName(std::uint8_t system) {
  const std::uint8_t b = FunctionB(system);
  for (const System& s : kSystems) {
    if (s.functionB == b) return s.name;
  }
  return {};
}

std::string DescribeBarCodeData(std::uint8_t system, const ByteString& data) {
  const bool code128 = FunctionB(system) == 73;
  bool setC = false;
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::uint8_t b = data[i];
    if (code128 && b == '{' && i + 1 < data.size()) {
      const std::uint8_t c = data[++i];
      if (c == 'A' || c == 'B' || c == 'C') setC = c == 'C';
      out += '{';
      out += static_cast<char>(c);
    } else if (setC && b <= 99) {
      out += static_cast<char>('0' + b / 10);
      out += static_cast<char>('0' + b % 10);
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof(hex), "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

namespace {

// The first width columns of the matrix (all of them by default), every rowStep-th row.
Bitmap FromMatrix(const ZXing::BitMatrix& m, int rowStep, int width = -1) {
  Bitmap out(width < 0 ? m.width() : std::min(width, m.width()), m.height() / rowStep);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      if (m.get(x, y * rowStep)) out.Set(x, y);
    }
  }
  return out;
}

// ZXing draws each PDF417 row this many dots high.
constexpr int kZxingPdf417RowDots = 4;
// The columns and rows a PDF417 symbol can have, the modules of a codeword and those
// around the data columns: the start pattern, the row indicators and the stop pattern,
// or for a truncated symbol the start pattern, the left row indicator and one bar.
constexpr int kPdf417MinColumns = 1, kPdf417MaxColumns = 30, kPdf417MinRows = 3, kPdf417MaxRows = 90;
constexpr int kPdf417ColumnModules = 17;
constexpr int kFrameModules = 17 + 17 + 17 + 18, kTruncatedFrameModules = 17 + 17 + 1;
// Every PDF417 row opens with its start pattern.
constexpr std::string_view kPdf417Start = "11111111010101000";

bool StartsPdf417Row(const ZXing::BitMatrix& m) {
  if (m.width() < static_cast<int>(kPdf417Start.size())) return false;
  for (std::size_t x = 0; x < kPdf417Start.size(); ++x) {
    if (m.get(static_cast<int>(x), 0) != (kPdf417Start[x] == '1')) return false;
  }
  return true;
}

struct Pdf417Bounds {
  int minColumns, maxColumns, minRows, maxRows;
};

// The symbol upright at one dot per module, or nothing when the data does not fit the
// bounds.
std::optional<Bitmap> WritePdf417(const std::wstring& contents, int level, bool truncated, const Pdf417Bounds& b) {
  try {
    ZXing::Pdf417::Writer writer;
    writer.setMargin(0).setErrorCorrectionLevel(level);
    writer.setEncoding(ZXing::CharacterSet::ISO8859_1);
    writer.setCompact(truncated);
    writer.setDimensions(b.minColumns, b.maxColumns, b.minRows, b.maxRows);
    // ZXing turns a symbol taller than wide unless it is asked for a tall one.
    ZXing::BitMatrix m = writer.encode(contents, 0, 0);
    if (!StartsPdf417Row(m)) m = writer.encode(contents, 0, 1);
    if (!StartsPdf417Row(m)) return std::nullopt;
    // ZXing leaves a truncated symbol the width of a whole one, blank where the right
    // row indicator and the rest of the stop pattern would be.
    const int blank = truncated ? kFrameModules - kTruncatedFrameModules : 0;
    return FromMatrix(m, kZxingPdf417RowDots, m.width() - blank);
  } catch (const std::exception&) { return std::nullopt; }
}

}  // namespace

std::optional<Bitmap> EncodeQrCode(const ByteString& data, int correction) {
  if (data.empty()) return std::nullopt;
  // ZXing's levels 1-8 fall in pairs on L, M, Q and H.
  const int level = 2 * std::clamp(correction, 0, 3) + 1;
  try {
    const ZXing::BitMatrix m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                   .setMargin(0)
                                   .setEncoding(ZXing::CharacterSet::ISO8859_1)
                                   .setEccLevel(level)
                                   .encode(Latin1(std::string(data.begin(), data.end())), 0, 0);
    return FromMatrix(m, 1);
  } catch (const std::exception&) { return std::nullopt; }
}

int Pdf417Modules(int columns, bool truncated) {
  return (truncated ? kTruncatedFrameModules : kFrameModules) + kPdf417ColumnModules * columns;
}

std::optional<Bitmap> EncodePdf417(const ByteString& data, int level, const Pdf417Shape& shape) {
  const int minColumns = std::max(shape.minColumns, kPdf417MinColumns);
  const int maxColumns = std::min(shape.maxColumns, kPdf417MaxColumns);
  const int minRows = std::max(shape.minRows, kPdf417MinRows);
  const int maxRows = std::min(shape.maxRows, kPdf417MaxRows);
  if (data.empty() || minColumns > maxColumns || minRows > maxRows) return std::nullopt;
  const std::wstring contents = Latin1(std::string(data.begin(), data.end()));
  const auto write = [&](int fromColumns, int toColumns) {
    return WritePdf417(contents, std::clamp(level, 0, 8), shape.truncated, {fromColumns, toColumns, minRows, maxRows});
  };
  // ZXing's choice among the columns stops at the first that needs fewer rows than the
  // fixed count; the printer pads the rows of the fewest columns that hold the data.
  if (minRows == maxRows) {
    for (int columns = minColumns; columns <= maxColumns; ++columns) {
      if (std::optional<Bitmap> code = write(columns, columns)) return code;
    }
    return std::nullopt;
  }
  return write(minColumns, maxColumns);
}

}  // namespace sim
