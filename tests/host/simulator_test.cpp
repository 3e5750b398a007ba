// The simulated printer on its own: byte streams are replayed through kd-r310-sim and
// what it prints is read back by readers that share nothing with it (zbarimg, ZXing's
// reader, glibc's iconv), its log is checked byte for byte, and golden receipts of the
// code tables and of every symbology keep the pictures as they were reviewed. After a
// deliberate change, run with KD_UPDATE_GOLDEN=1 to write new golden files, look at
// them, and commit them.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "bitmap.h"
#include "byte_strings.h"
#include "symbol_readers.h"
#include "test_support.h"

namespace kd {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Cat;
using test::Text;

constexpr std::uint8_t ESC = 0x1B, GS = 0x1D, LF = 0x0A, FF = 0x0C, HT = 0x09;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The files of one replayed stream: DIR/JOB.bin, DIR/JOB-N.png, DIR/JOB.log.
struct Replayed {
  fs::path dir;
  std::string job;
  int status;
  fs::path Png(int n = 1) const { return dir / (job + "-" + std::to_string(n) + ".png"); }
  fs::path Log() const { return dir / (job + ".log"); }
};

Replayed Replay(const std::string& job, const Bytes& stream) {
  const fs::path dir = fs::path(test::DriveC()) / ".." / "replay" / job;
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteBytes(dir / (job + ".bin"), stream);
  const std::string command = "env -u LD_PRELOAD " + std::string(KD_SIMULATOR) + " --replay '" +
                              (dir / (job + ".bin")).string() + "' --out-dir '" + dir.string() + "' --job " + job;
  return {dir, job, std::system(command.c_str())};
}

// ---- stream pieces ------------------------------------------------------------------

Bytes FunctionB(std::uint8_t m, const Bytes& data) {
  return Cat({{GS, 'k', m, static_cast<std::uint8_t>(data.size())}, data});
}
Bytes FunctionA(std::uint8_t m, const std::string& data) { return Cat({{GS, 'k', m}, Text(data), {0x00}}); }

// GS ( k pL pH cn fn parameters
Bytes TwoD(std::uint8_t symbol, std::uint8_t function, const Bytes& parameters) {
  const std::size_t p = parameters.size() + 2;
  return Cat({{GS, '(', 'k', static_cast<std::uint8_t>(p & 0xFF), static_cast<std::uint8_t>(p >> 8), symbol, function},
              parameters});
}

constexpr std::uint8_t kQr = 49, kPdf417 = 48;

Bytes QrCode(const std::string& data, std::uint8_t moduleSize, std::uint8_t correction) {
  return Cat({TwoD(kQr, 65, {50, 0}), TwoD(kQr, 67, {moduleSize}), TwoD(kQr, 69, {correction}),
              TwoD(kQr, 80, Cat({{'0'}, Text(data)})), TwoD(kQr, 81, {'0'})});
}

Bytes Pdf417(const std::string& data, std::uint8_t moduleWidth, std::uint8_t rowHeight, std::uint8_t level) {
  return Cat({TwoD(kPdf417, 67, {moduleWidth}), TwoD(kPdf417, 68, {rowHeight}), TwoD(kPdf417, 69, {'0', level}),
              TwoD(kPdf417, 80, Cat({{'0'}, Text(data)})), TwoD(kPdf417, 81, {'0'})});
}

// Columns (0: the printer's choice), rows (0: as the data needs) and options (1:
// truncated) before the symbol.
Bytes Pdf417Shaped(std::uint8_t columns, std::uint8_t rows, std::uint8_t options, const std::string& data,
                   std::uint8_t moduleWidth, std::uint8_t level) {
  return Cat({TwoD(kPdf417, 65, {columns}), TwoD(kPdf417, 66, {rows}), TwoD(kPdf417, 70, {options}),
              Pdf417(data, moduleWidth, 3, level)});
}

// Receipt items, letters, figures and punctuation, cut to the bytes asked for.
std::string ReceiptItems(std::size_t bytes) {
  std::string items;
  for (int i = 1; items.size() < bytes; ++i) items += "item " + std::to_string(i) + " Coffee beans x2 EUR 12.34;";
  items.resize(bytes);
  return items;
}

Bytes ModuleWidth(std::uint8_t n) { return {GS, 'w', n}; }

std::string Url300() {
  std::string url = "https://receipts.example.com/kd-r310/check?id=";
  for (int i = 0; url.size() < 300; ++i) url += static_cast<char>('a' + i % 26);
  return url;
}

// Forty characters of set B, lower case and punctuation among them.
std::string Code128SetB40() { return "KD-R310 receipt #0042: total 12.34 EUR.!"; }

// ---- bar codes at every turn ------------------------------------------------------------

struct Code {
  const char* name;
  Bytes bytes;
  bool zxing;        // read by ZXing rather than zbar
  std::string read;  // what the reader must find, exactly
};

const Code kCodes[] = {
    {"upc_a", FunctionB(65, Text("01234567890")), false, "UPC-A:012345678905\n"},
    {"upc_e", FunctionB(66, Text("0123456")), false, "UPC-E:01234565\n"},
    {"ean13", FunctionB(67, Text("490272000507")), false, "EAN-13:4902720005074\n"},
    {"ean8", FunctionB(68, Text("1234567")), false, "EAN-8:12345670\n"},
    {"code39", FunctionB(69, Text("KD-R310")), false, "CODE-39:KD-R310\n"},
    {"code39_function_a", FunctionA(4, "KD 42"), false, "CODE-39:KD 42\n"},
    {"ean13_function_a", FunctionA(2, "400638133393"), false, "EAN-13:4006381333931\n"},
    {"itf", FunctionB(70, Text("12345678")), false, "I2/5:12345678\n"},
    {"codabar", FunctionB(71, Text("A40156B")), false, "Codabar:A40156B\n"},
    {"code93", FunctionB(72, Text("KD-R310 93")), false, "CODE-93:KD-R310 93\n"},
    {"code128_set_b_40", Cat({ModuleWidth(1), FunctionB(73, Text("{B" + Code128SetB40()))}), false,
     "CODE-128:" + Code128SetB40() + "\n"},
    {"code128_set_c", FunctionB(73, Cat({Text("{C"), {12, 34, 56, 78, 90, 0, 7}})), false, "CODE-128:12345678900007\n"},
    {"code128_b_to_c", FunctionB(73, Cat({Text("{BNo.{C"), {20, 24, 1, 31}})), false, "CODE-128:No.20240131\n"},
    {"code128_shift_and_brace", FunctionB(73, Text("{AKD{Sx{B{{y")), false, "CODE-128:KDx{y\n"},
    {"qr_url_300", QrCode(Url300(), 4, 48), false, "QR-Code:" + Url300() + "\n"},
    {"qr_high", QrCode("KD-R310 QR", 6, 51), true, "QRCode:KD-R310 QR (H)"},
    {"pdf417", Pdf417("KD-R310 PDF417 receipt 0042", 2, 3, '2'), true, "PDF417:KD-R310 PDF417 receipt 0042 (2)"},
    {"pdf417_3_columns_12_rows", Pdf417Shaped(3, 12, 0, "KD-R310 PDF417", 2, '1'), true, "PDF417:KD-R310 PDF417 (1)"},
    {"pdf417_truncated", Pdf417Shaped(4, 0, 1, "KD-R310 truncated PDF417", 2, '2'), true,
     "PDF417:KD-R310 truncated PDF417 (2)"},
    // Left to the printer, 600 and 1000 bytes at 2-dot modules narrow to the print area.
    {"pdf417_600", Pdf417Shaped(0, 0, 0, ReceiptItems(600), 2, '4'), true, "PDF417:" + ReceiptItems(600) + " (4)"},
    {"pdf417_1000", Pdf417Shaped(0, 0, 0, ReceiptItems(1000), 2, '5'), true, "PDF417:" + ReceiptItems(1000) + " (5)"},
};

// The contexts a code is printed in: upright, on a sideways page in either direction,
// upside down, and in 90-degree rotation mode.
struct Turn {
  const char* name;
  Bytes before, after;
};

Bytes SidewaysPage(std::uint8_t direction) {
  return {ESC, 'L', ESC, 'W', 0, 0, 0, 0, 0x00, 0x02, 0x00, 0x04, ESC, 'T', direction, ESC, 'a', 1};
}

const Turn kTurns[] = {
    {"upright", {ESC, 'a', 1}, {}},
    {"right90", SidewaysPage(3), {FF}},
    {"upside_down", {ESC, 'a', 1, ESC, '{', 1}, {ESC, '{', 0}},
    {"left90", SidewaysPage(1), {FF}},
    {"rotation_mode", {ESC, 'a', 1, ESC, 'V', 1}, {ESC, 'V', 0}},
};

struct CodeCase {
  const Code* code;
  const Turn* turn;
};

std::vector<CodeCase> AllCodeCases() {
  std::vector<CodeCase> cases;
  for (const Code& c : kCodes) {
    for (const Turn& t : kTurns) cases.push_back({&c, &t});
  }
  return cases;
}

class SimulatorBarCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(SimulatorBarCodes, ReadBackExactly) {
  const CodeCase& c = GetParam();
  const Bytes quiet = {ESC, 'J', 48};
  const Bytes stream = Cat({{ESC, '@', GS, 'H', 2, GS, 'h', 80, GS, 'w', 2},
                            c.turn->before,
                            quiet,
                            c.code->bytes,
                            quiet,
                            c.turn->after,
                            quiet,
                            {GS, 'V', 0}});
  const Replayed r = Replay(std::string(c.code->name) + "-" + c.turn->name, stream);
  ASSERT_EQ(r.status, 0);
  ASSERT_TRUE(fs::exists(r.Png())) << "nothing printed";
  EXPECT_EQ(c.code->zxing ? test::Zxing(r.Png().string()) : test::Zbar(r.Png().string()), c.code->read) << r.Png();
}

INSTANTIATE_TEST_SUITE_P(Turns, SimulatorBarCodes, ::testing::ValuesIn(AllCodeCases()),
                         [](const ::testing::TestParamInfo<CodeCase>& info) {
                           return std::string(info.param.code->name) + "_" + info.param.turn->name;
                         });

// Data a symbology cannot carry prints nothing, and the log says what came.
TEST(SimulatorBarCodesRefused, PrintNothingAndAreLogged) {
  struct Refused {
    Bytes bytes;
    const char* logged;
  };
  const Refused refused[] = {
      {FunctionB(65, Text("012345678901")), "GS k 41 0C    ; bar code UPC-A \"012345678901\""},   // wrong check digit
      {FunctionB(70, Text("12345")), "GS k 46 05    ; bar code ITF \"12345\""},                   // odd length
      {FunctionB(69, Text("kd")), "GS k 45 02    ; bar code CODE39 \"kd\""},                      // no lower case
      {FunctionB(71, Text("12345")), "GS k 47 05    ; bar code CODABAR \"12345\""},               // no start, stop
      {FunctionB(73, Text("KD")), "GS k 49 02    ; bar code CODE128 \"KD\""},                     // no code set
      {FunctionB(73, Cat({Text("{C"), {200}})), "GS k 49 03    ; bar code CODE128 \"{C\\xC8\""},  // not a pair
  };
  for (const Refused& r : refused) {
    const Replayed out = Replay("refused", Cat({r.bytes, {GS, 'V', 0}}));
    ASSERT_EQ(out.status, 0);
    EXPECT_FALSE(fs::exists(out.Png())) << r.logged;
    EXPECT_EQ(ReadFile(out.Log()), std::string(r.logged) + "\nGS V 00    ; cut\n");
  }
}

// The shape of a PDF417 symbol: the columns and rows asked for are kept (rows beyond
// the data padded), the printer's own choice of columns fits the print area right of
// the left margin, and a symbol that cannot fit prints nothing.
TEST(SimulatorPdf417, KeepsTheShapeAskedForAndFitsItsOwnToTheRoll) {
  struct Shape {
    const char* what;
    Bytes before, symbol;
    int width;   // dots across the printed symbol, 0 when nothing prints
    int height;  // dots along the paper, 0 where the rows are the printer's choice
  };
  // 17 modules a data column, 69 around them (35 truncated); rows 3 module widths high.
  const Shape shapes[] = {
      {"3 columns, 12 rows", {}, Pdf417Shaped(3, 12, 0, "KD-R310 PDF417", 2, '1'), 2 * (69 + 3 * 17), 12 * 6},
      {"10 rows on the fewest columns that hold 100 bytes",
       {},
       Pdf417Shaped(0, 10, 0, ReceiptItems(100), 2, '2'),
       2 * (69 + 8 * 17),
       10 * 6},
      {"4 columns truncated", {}, Pdf417Shaped(4, 0, 1, "KD-R310 truncated PDF417", 2, '2'), 2 * (35 + 4 * 17), 0},
      {"600 bytes on the printer's columns",
       {},
       Pdf417Shaped(0, 0, 0, ReceiptItems(600), 2, '4'),
       2 * (69 + 11 * 17),
       0},
      {"600 bytes at 3-dot modules", {}, Pdf417Shaped(0, 0, 0, ReceiptItems(600), 3, '4'), 3 * (69 + 5 * 17), 0},
      {"600 bytes right of a 100-dot margin",
       {GS, 'L', 100, 0},
       Pdf417Shaped(0, 0, 0, ReceiptItems(600), 2, '4'),
       2 * (69 + 8 * 17),
       0},
      {"30 columns are wider than the roll", {}, Pdf417Shaped(30, 0, 0, "KD-R310", 2, '1'), 0, 0},
      {"one column at 6-dot modules is wider than the roll", {}, Pdf417Shaped(0, 0, 0, "KD-R310", 6, '1'), 0, 0},
      {"1000 bytes at 3-dot modules need more than 90 rows",
       {},
       Pdf417Shaped(0, 0, 0, ReceiptItems(1000), 3, '5'),
       0,
       0},
  };
  for (const Shape& s : shapes) {
    const Replayed r = Replay("pdf417-shape", Cat({{ESC, '@'}, s.before, s.symbol, {GS, 'V', 0}}));
    ASSERT_EQ(r.status, 0);
    if (s.width == 0) {
      EXPECT_FALSE(fs::exists(r.Png())) << s.what;
      continue;
    }
    ASSERT_TRUE(fs::exists(r.Png())) << s.what;
    const sim::Bitmap paper = sim::ReadPng(r.Png().string(), 0);
    int left = paper.width(), right = -1, top = paper.height(), bottom = -1;
    for (int y = 0; y < paper.height(); ++y) {
      for (int x = 0; x < paper.width(); ++x) {
        if (!paper.Get(x, y)) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_EQ(right - left + 1, s.width) << s.what;
    if (s.height != 0) { EXPECT_EQ(bottom - top + 1, s.height) << s.what; }
  }
}

// ---- code tables --------------------------------------------------------------------------

struct Table {
  std::uint8_t number;  // ESC t n
  const char* name;
  const char* iconvName;
};

const Table kTables[] = {
    {0, "PC437", "CP437"},     {2, "PC850", "CP850"},     {3, "PC860", "CP860"},     {4, "PC863", "CP863"},
    {5, "PC865", "CP865"},     {13, "PC857", "CP857"},    {14, "PC737", "CP737"},    {16, "WPC1252", "CP1252"},
    {17, "PC866", "CP866"},    {18, "PC852", "CP852"},    {19, "PC858", "CP858"},    {21, "TIS-620", "TIS-620"},
    {33, "PC775", "CP775"},    {34, "PC855", "CP855"},    {36, "PC862", "CP862"},    {37, "PC864", "CP864"},
    {45, "WPC1250", "CP1250"}, {46, "WPC1251", "CP1251"}, {47, "WPC1253", "CP1253"}, {48, "WPC1254", "CP1254"},
    {49, "WPC1255", "CP1255"}, {50, "WPC1256", "CP1256"}, {51, "WPC1257", "CP1257"}, {52, "WPC1258", "CP1258"},
    {53, "KZ-1048", "RK1048"},
};

// A byte as glibc's iconv reads it in a code page, as UTF-8; U+FFFD where the code page
// has no character (or only a C1 control, as glibc's TIS-620 has at 80-9F). The
// converter is flushed: those of CP1255 and CP1258 hold a letter back for the accent
// that may follow.
std::string IconvUtf8(const char* codePage, std::uint8_t byte) {
  const std::unique_ptr<void, int (*)(iconv_t)> cd(::iconv_open("UTF-8", codePage), ::iconv_close);
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* inPtr = in;
  char* outPtr = out;
  std::size_t inLeft = 1, outLeft = sizeof(out);
  const std::string none = "\xEF\xBF\xBD";
  if (::iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return none;
  ::iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
  const std::string text(out, outPtr);
  const bool c1 =
      text.size() == 2 && static_cast<std::uint8_t>(text[0]) == 0xC2 && static_cast<std::uint8_t>(text[1]) < 0xA0;
  return c1 ? none : text;
}

Bytes UpperHalf() {
  Bytes b;
  for (int c = 0x80; c <= 0xFF; ++c) b.push_back(static_cast<std::uint8_t>(c));
  return b;
}

class SimulatorCodeTables : public ::testing::TestWithParam<Table> {};

TEST_P(SimulatorCodeTables, UpperHalfIsLoggedAsItsUnicode) {
  const Table& t = GetParam();
  const Replayed r = Replay(std::string("table-") + t.name, Cat({{ESC, 't', t.number}, UpperHalf(), {LF}}));
  ASSERT_EQ(r.status, 0);
  std::string text;
  for (int c = 0x80; c <= 0xFF; ++c) text += IconvUtf8(t.iconvName, static_cast<std::uint8_t>(c));
  char number[4];
  std::snprintf(number, sizeof(number), "%02X", t.number);
  EXPECT_EQ(ReadFile(r.Log()),
            "ESC t " + std::string(number) + "    ; code table\nTEXT \"" + text + "\"\nLF    ; print and line feed\n");
}

INSTANTIATE_TEST_SUITE_P(Tables, SimulatorCodeTables, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<Table>& info) {
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

// ---- golden receipts of raw streams ----------------------------------------------------------

struct GoldenStream {
  std::string name;
  Bytes stream;
};

void PrintTo(const GoldenStream& g, std::ostream* os) { *os << g.name; }

Bytes Line(const std::string& text) { return Cat({Text(text), {LF}}); }

// The 128 upper characters of a table in eight rows of sixteen, in font A and font B.
Bytes TableReceipt(const Table& t) {
  Bytes rows;
  for (int row = 8; row < 16; ++row) {
    rows.push_back("0123456789ABCDEF"[row]);
    rows.push_back('x');
    for (int col = 0; col < 16; ++col) rows.insert(rows.end(), {' ', static_cast<std::uint8_t>(row * 16 + col)});
    rows.push_back(LF);
  }
  return Cat({{ESC, '@', ESC, 't', t.number},
              Line(std::string(t.name) + " (ESC t " + std::to_string(t.number) + ")"),
              rows,
              {ESC, 'M', 1},
              rows,
              {ESC, 'M', 0, ESC, 'd', 3, GS, 'V', 0}});
}

// Every symbology, each under its name, with its text below.
Bytes SymbologiesReceipt() {
  Bytes all = {ESC, '@', GS, 'H', 2, GS, 'h', 60, GS, 'w', 2, ESC, 'a', 1};
  const std::string_view longOnes[] = {"code128_set_b_40", "qr_url_300", "pdf417_600", "pdf417_1000"};
  for (const Code& c : kCodes) {
    if (std::find(std::begin(longOnes), std::end(longOnes), c.name) != std::end(longOnes)) continue;
    all = Cat({all, Line(c.name), c.bytes, {ESC, 'J', 24}});
  }
  return Cat({all, {ESC, 'd', 3, GS, 'V', 0}});
}

// The other commands that draw: tabs, reverse video, emphasis, fonts, feeds and a
// raster image in each of its four sizes.
Bytes CommandsReceipt() {
  const auto raster = [](std::uint8_t m) {
    Bytes image = {GS, 'v', '0', m, 2, 0, 16, 0};
    for (int y = 0; y < 16; ++y) image.insert(image.end(), {static_cast<std::uint8_t>(0xFF >> (y / 2)), 0x0F});
    return Cat({image, {ESC, 'J', 8}});
  };
  const Bytes sizes = Cat({raster(0), raster(1), raster(2), raster(3)});
  return Cat({{ESC, '@'},
              Cat({Text("item"), {HT}, Text("qty"), {HT}, Text("price"), {LF}}),
              {ESC, 'D', 10, 30, 0},
              Cat({Text("stops"), {HT}, Text("at 10"), {HT}, Text("at 30"), {LF}}),
              {GS, 'B', 1},
              Line(" reverse video "),
              {GS, 'B', 0},
              {ESC, 'E', 1},
              Line("emphasized ESC E"),
              {ESC, 'E', 0},
              {ESC, 'G', 1},
              Line("double-strike ESC G"),
              {ESC, 'G', 0},
              {ESC, 'M', 1},
              Line("font B in 9 x 17 dot cells: 56 characters fill one line."),
              {ESC, 'M', 0},
              {ESC, '3', 40},
              Line("line spacing 40"),
              Line("line spacing 40"),
              {ESC, '2'},
              Line("overprinted by a reverse feed"),
              {ESC, 'e', 1},
              Line("______________________________"),
              {ESC, 'd', 2},
              Line("after two line feeds"),
              sizes,
              {GS, 'V', 65, 40}});
}

// User-defined characters: one defined in each font in place of "A", printed while ESC % 1
// is on, in the styles text takes; ESC ? deletes it again.
Bytes UserCharactersReceipt() {
  const auto define = [](std::uint8_t code, int columns) {
    Bytes b = {ESC, '&', 3, code, code, static_cast<std::uint8_t>(columns)};
    for (int x = 0; x < columns; ++x) b.insert(b.end(), {0xFF, static_cast<std::uint8_t>(0x81 << (x % 7)), 0xFF});
    return b;
  };
  return Cat({{ESC, '@'},
              define('A', 12),
              {ESC, 'M', 1},
              define('A', 9),
              {ESC, 'M', 0},
              Line("off: A"),
              {ESC, '%', 1},
              Line("on: xAAx"),
              {ESC, 'E', 1, GS, '!', 0x11},
              Line("A big"),
              {ESC, 'E', 0, GS, '!', 0, ESC, '-', 1, GS, 'B', 1},
              Line("uA A"),
              {ESC, '-', 0, GS, 'B', 0, ESC, 'M', 1},
              Line("font B: xAx"),
              {ESC, 'M', 0, ESC, '?', 'A'},
              Line("deleted: A"),
              {ESC, '%', 0, ESC, 'd', 3, GS, 'V', 0}});
}

std::vector<GoldenStream> GoldenStreams() {
  std::vector<GoldenStream> streams;
  for (const Table& t : kTables) streams.push_back({std::string("table-") + t.name, TableReceipt(t)});
  streams.push_back({"symbologies", SymbologiesReceipt()});
  streams.push_back({"commands", CommandsReceipt()});
  streams.push_back({"user-characters", UserCharactersReceipt()});
  return streams;
}

class SimulatorGolden : public ::testing::TestWithParam<GoldenStream> {};

TEST_P(SimulatorGolden, Receipt) {
  const GoldenStream& g = GetParam();
  const Replayed r = Replay(g.name, g.stream);
  ASSERT_EQ(r.status, 0);
  const fs::path golden = KD_GOLDEN_DIR;
  if (std::getenv("KD_UPDATE_GOLDEN")) {
    fs::copy_file(r.dir / (g.name + ".bin"), golden / (g.name + ".bin"), fs::copy_options::overwrite_existing);
    fs::copy_file(r.Log(), golden / (g.name + ".log"), fs::copy_options::overwrite_existing);
    fs::copy_file(r.Png(), golden / (g.name + ".png"), fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "golden files of " << g.name << " written; review " << (golden / (g.name + ".png"));
  }
  EXPECT_EQ(ReadFile(r.dir / (g.name + ".bin")), ReadFile(golden / (g.name + ".bin"))) << "stream";
  EXPECT_EQ(ReadFile(r.Log()), ReadFile(golden / (g.name + ".log"))) << "decoded log";
  const sim::Bitmap drawn = sim::ReadPng(r.Png().string(), 0);
  const sim::Bitmap reviewed = sim::ReadPng((golden / (g.name + ".png")).string(), 0);
  ASSERT_FALSE(reviewed.empty()) << "no reviewed picture for " << g.name;
  ASSERT_EQ(drawn.width(), reviewed.width());
  ASSERT_EQ(drawn.height(), reviewed.height());
  int differing = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) differing += drawn.Get(x, y) != reviewed.Get(x, y);
  }
  EXPECT_EQ(differing, 0) << "dots that differ from the reviewed picture";
}

INSTANTIATE_TEST_SUITE_P(Streams, SimulatorGolden, ::testing::ValuesIn(GoldenStreams()),
                         [](const ::testing::TestParamInfo<GoldenStream>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) {
                             if (ch == '-') ch = '_';
                           }
                           return n;
                         });

// ---- the program itself -------------------------------------------------------------------

TEST(SimulatorTool, HelpNamesEveryOptionAndExitsZero) {
  const std::string help =
      test::CommandOutput("env -u LD_PRELOAD " + std::string(KD_SIMULATOR) + " --help; echo \"exit $?\"");
  for (const char* option : {"--link",       "--record",    "--log",
                             "--control",    "--modem-dir", "--baud",
                             "--arrivals",   "--identity ", "--identity-delay",
                             "--open-level", "--offline",   "--power",
                             "--ready",      "--out-dir",   "--job",
                             "--replay",     "--font-a",    "--font-b",
                             "--help",       "LD_PRELOAD=", "libkd_modem_lines.so",
                             "KD_MODEM_DIR"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(help.ends_with("exit 0\n")) << help;
}

// The pictures and the log are renamed into place when whole: no temporary file stays.
// A sequence the printer does not know draws nothing, though its first bytes are those of
// a known command (GS v takes only mode '0'); the bytes after those two are data again.
TEST(SimulatorTool, AnUnknownFormOfAKnownCommandDrawsNothing) {
  const Replayed r = Replay("unknown", Cat({Line("one"), {GS, 'v', '1', 0x00, 0x01}, Line("two"), {GS, 'V', 0}}));
  ASSERT_EQ(r.status, 0);
  const Replayed plain = Replay("plain", Cat({Line("one"), {'1', 0x00, 0x01}, Line("two"), {GS, 'V', 0}}));
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(ReadFile(r.Png()), ReadFile(plain.Png()));
}

TEST(SimulatorTool, ReplayLeavesOnlyFinishedFiles) {
  const Replayed r = Replay("finished", Cat({Line("one"), {GS, 'V', 0}, Line("two"), {GS, 'V', 1}}));
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(r.dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"finished-1.png", "finished-2.png", "finished.bin", "finished.log"}));
}

// An end-of-day report without a cut: the roll goes on over several pictures, every
// line on one of them, and the replay ends normally.
TEST(SimulatorTool, AReceiptOfAnyLengthGoesOnOverSeveralPictures) {
  Bytes stream;
  for (int i = 1; i <= 2000; ++i) stream = Cat({stream, Line("report line " + std::to_string(i))});
  const Replayed r = Replay("long", stream);
  ASSERT_EQ(r.status, 0);
  int pictures = 0;
  int dots = 0;
  for (int n = 1; fs::exists(r.Png(n)); ++n) {
    ++pictures;
    const sim::Bitmap picture = sim::ReadPng(r.Png(n).string(), 16);
    EXPECT_LE(picture.height(), 16384 + 64) << n;
    dots += picture.height();
  }
  EXPECT_GE(pictures, 3);
  EXPECT_GE(dots, 2000 * 30 - 30) << "every line of 30 dots is on a picture";
}

// ESC J n moves the paper exactly n dots, also after a line of taller characters.
TEST(SimulatorTool, EscJFeedsExactlyItsDots) {
  const auto firstDotRows = [](const sim::Bitmap& picture) {
    std::vector<int> tops;
    bool inside = false;
    for (int y = 0; y < picture.height(); ++y) {
      bool any = false;
      for (int x = 0; x < picture.width() && !any; ++x) any = picture.Get(x, y);
      if (any && !inside) tops.push_back(y);
      inside = any;
    }
    return tops;
  };
  for (const std::uint8_t feed : {std::uint8_t{10}, std::uint8_t{60}, std::uint8_t{100}}) {
    // A double-height bar (GS ! 01) of 48 dots, then a plain one, ESC J between them.
    const Replayed r = Replay("feed" + std::to_string(feed), Cat({{GS, '!', 0x01},
                                                                  Text("\xDB"),
                                                                  {ESC, 'J', feed},
                                                                  {GS, '!', 0x00},
                                                                  Text("\xDB"),
                                                                  {ESC, 'J', 24},
                                                                  {GS, 'V', 0}}));
    ASSERT_EQ(r.status, 0);
    const std::vector<int> tops = firstDotRows(sim::ReadPng(r.Png().string(), 16));
    if (feed > 48) {
      ASSERT_EQ(tops.size(), 2u) << int{feed};
      EXPECT_EQ(tops[1] - tops[0], feed) << "the second line starts n dots below the first";
    } else {
      EXPECT_EQ(tops.size(), 1u) << "a feed shorter than the line prints the next one over it";
    }
  }
}

}  // namespace
}  // namespace kd
