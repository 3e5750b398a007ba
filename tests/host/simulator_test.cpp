// The simulated printer on its own: byte streams are replayed through kd-r310-sim and
// what it prints is read back by readers that share nothing with it (zbarimg, ZXing's
// reader, glibc's iconv), its log is checked byte for byte, and golden receipts of the
// code tables and of every symbology keep the pictures as they were reviewed. After a
// deliberate change, run with KD_UPDATE_GOLDEN=1 to write new golden files, look at
// them, and commit them.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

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
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
  const std::string command = "env -u LD_PRELOAD " + std::string(KD_SIMULATOR) + " --replay '" + (dir / (job + ".bin")).string() +
                              "' --out-dir '" + dir.string() + "' --job " + job;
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
  const Bytes stream = Cat({{ESC, '@', GS, 'H', 2, GS, 'h', 80, GS, 'w', 2}, c.turn->before, quiet, c.code->bytes, quiet,
                            c.turn->after, quiet, {GS, 'V', 0}});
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
      {FunctionB(65, Text("012345678901")), "GS k 41 0C    ; bar code UPC-A \"012345678901\""},  // wrong check digit
      {FunctionB(70, Text("12345")), "GS k 46 05    ; bar code ITF \"12345\""},                  // odd length
      {FunctionB(69, Text("kd")), "GS k 45 02    ; bar code CODE39 \"kd\""},                     // no lower case
      {FunctionB(71, Text("12345")), "GS k 47 05    ; bar code CODABAR \"12345\""},              // no start, stop
      {FunctionB(73, Text("KD")), "GS k 49 02    ; bar code CODE128 \"KD\""},                    // no code set
      {FunctionB(73, Cat({Text("{C"), {200}})), "GS k 49 03    ; bar code CODE128 \"{C\\xC8\""},  // not a pair
  };
  for (const Refused& r : refused) {
    const Replayed out = Replay("refused", Cat({r.bytes, {GS, 'V', 0}}));
    ASSERT_EQ(out.status, 0);
    EXPECT_FALSE(fs::exists(out.Png())) << r.logged;
    EXPECT_EQ(ReadFile(out.Log()), std::string(r.logged) + "\nGS V 00    ; cut\n");
  }
}

// ---- code tables --------------------------------------------------------------------------

struct Table {
  std::uint8_t number;  // ESC t n
  const char* name;
  const char* iconvName;
};

const Table kTables[] = {
    {0, "PC437", "CP437"},    {2, "PC850", "CP850"},   {3, "PC860", "CP860"},
    {4, "PC863", "CP863"},    {5, "PC865", "CP865"},   {16, "WPC1252", "CP1252"},
    {17, "PC866", "CP866"},   {18, "PC852", "CP852"},  {19, "PC858", "CP858"},
};

// A byte as glibc's iconv reads it in a code page, as UTF-8; U+FFFD where the code page
// has no character.
std::string IconvUtf8(const char* codePage, std::uint8_t byte) {
  const std::unique_ptr<void, int (*)(iconv_t)> cd(::iconv_open("UTF-8", codePage), ::iconv_close);
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* inPtr = in;
  char* outPtr = out;
  std::size_t inLeft = 1, outLeft = sizeof(out);
  if (::iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return "\xEF\xBF\xBD";
  return std::string(out, outPtr);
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
  EXPECT_EQ(ReadFile(r.Log()), "ESC t " + std::string(number) + "    ; code table\nTEXT \"" + text +
                                   "\"\nLF    ; print and line feed\n");
}

INSTANTIATE_TEST_SUITE_P(Tables, SimulatorCodeTables, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<Table>& info) { return std::string(info.param.name); });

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
  for (const Code& c : kCodes) {
    if (std::string(c.name) == "code128_set_b_40" || std::string(c.name) == "qr_url_300") continue;  // the long ones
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
              {GS, 'B', 1}, Line(" reverse video "), {GS, 'B', 0},
              {ESC, 'E', 1}, Line("emphasized ESC E"), {ESC, 'E', 0},
              {ESC, 'G', 1}, Line("double-strike ESC G"), {ESC, 'G', 0},
              {ESC, 'M', 1}, Line("font B in 9 x 17 dot cells: 56 characters fill one line."), {ESC, 'M', 0},
              {ESC, '3', 40}, Line("line spacing 40"), Line("line spacing 40"), {ESC, '2'},
              Line("overprinted by a reverse feed"), {ESC, 'e', 1}, Line("______________________________"),
              {ESC, 'd', 2}, Line("after two line feeds"),
              sizes,
              {GS, 'V', 65, 40}});
}

std::vector<GoldenStream> GoldenStreams() {
  std::vector<GoldenStream> streams;
  for (const Table& t : kTables) streams.push_back({std::string("table-") + t.name, TableReceipt(t)});
  streams.push_back({"symbologies", SymbologiesReceipt()});
  streams.push_back({"commands", CommandsReceipt()});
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
  const std::string help = test::CommandOutput("env -u LD_PRELOAD " + std::string(KD_SIMULATOR) + " --help; echo \"exit $?\"");
  for (const char* option : {"--link", "--record", "--log", "--control", "--modem-dir", "--baud", "--arrivals",
                             "--identity ", "--identity-delay", "--open-level", "--offline", "--power", "--ready",
                             "--out-dir", "--job", "--replay", "--font-a", "--font-b", "--help", "LD_PRELOAD=",
                             "libkd_modem_lines.so", "KD_MODEM_DIR"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(help.ends_with("exit 0\n")) << help;
}

// The pictures and the log are renamed into place when whole: no temporary file stays.
TEST(SimulatorTool, ReplayLeavesOnlyFinishedFiles) {
  const Replayed r = Replay("finished", Cat({Line("one"), {GS, 'V', 0}, Line("two"), {GS, 'V', 1}}));
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(r.dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"finished-1.png", "finished-2.png", "finished.bin", "finished.log"}));
}

}  // namespace
}  // namespace kd
