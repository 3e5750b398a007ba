// Every print path through the simulated printer, byte for byte on the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <filesystem>
#include <string>

#include "base/opos.h"
#include "bitmap.h"
#include "bmp_builder.h"
#include "byte_strings.h"
#include "platform/posix/operator_seam.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"
#include "simulator_harness.h"
#include "test_support.h"
#include "tool_bitmaps.h"

namespace kd {
namespace {

using test::Cat;
using test::Text;

using test::Bytes;

const std::string E = "\x1b|";
constexpr int kPngMargin = 16;  // the simulated printer's paper edge around each picture
const Bytes kPreamble = {0x1B, 0x61, 0x00, 0x1B, 0x33, 0x18};
const Bytes kSizeReset = {0x1D, 0x21, 0x00};

class PrintPaths : public ::testing::Test {
 protected:
  explicit PrintPaths(std::vector<std::string> simulatorArgs = {}) : sim(std::move(simulatorArgs)) {
    test::UseRegistry(test::PrinterOnPort(sim.port()));
  }
  void SetUp() override {
    ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
    ASSERT_EQ(printer->Claim(0), opos::kSuccess);
    printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
    ASSERT_TRUE(test::WaitUntil([&] { return sim.Received().size() == 24; }));
  }
  void TearDown() override { printer->Close(); }

  // What the call puts on the line, checked once the expected count has arrived and
  // nothing more follows.
  Bytes Sent(const std::function<void()>& call, std::size_t expectedCount) {
    const std::size_t before = sim.Settled().size();
    call();
    sim.WaitForBytes(before + expectedCount, 5000);
    platform::SleepMs(30);
    const Bytes all = sim.Received();
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }
  void ExpectSent(const std::function<void()>& call, const Bytes& expected, const char* what) {
    EXPECT_EQ(Sent(call, expected.size()), expected) << what;
  }
  std::int32_t Print(const std::string& data, std::int32_t station = 2) { return printer->PrintNormal(station, data); }

  test::SimulatedPrinter sim;
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
};

TEST_F(PrintPaths, PrintNormalTranslatesAndSendsThePreamble) {
  struct Case {
    const char* what;
    std::string data;
    Bytes body;
  };
  const Case cases[] = {
      {"worked example", E + "cATotal\n", Cat({{0x1B, 0x61, 0x01}, Text("Total\n")})},
      {"empty data", "", {}},
      {"double width, then thick underline", E + "2C" + E + "2uC", {0x1D, 0x21, 0x10, 0x1B, 0x2D, 0x02, 0x1B, 0x2D, 0x00}},
      {"feed modulo 256", E + "300uF", {0x1B, 0x4A, 0x2C}},
      {"long unknown form", E + "100fP", Text("0fP")},
      {"data ends at its first NUL", std::string("ab\0cd", 5), Text("ab")},
  };
  for (const Case& c : cases) {
    std::int32_t result = -1;
    ExpectSent([&] { result = Print(c.data); }, Cat({kPreamble, c.body, kSizeReset}), c.what);
    EXPECT_EQ(result, opos::kSuccess) << c.what;
  }
  ExpectSent([&] { EXPECT_EQ(Print("x", 1), opos::kIllegal); }, {}, "the journal station is refused, nothing sent");
  EXPECT_EQ(printer->Styles(), 0);
}

TEST_F(PrintPaths, PrintNormalChecksTheSharedClaimAndTheEnabledState) {
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 0);
  ExpectSent([&] { EXPECT_EQ(Print("x"), opos::kDisabled); }, {}, "disabled");
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  SharedBlock().DeviceClaimed[0].store(0);
  ExpectSent([&] { EXPECT_EQ(Print("x"), opos::kNotClaimed); }, {}, "the shared claim flag decides");
  SharedBlock().DeviceClaimed[0].store(1);
}

TEST_F(PrintPaths, ALongTranslationArrivesWhole) {
  std::string data;
  for (int i = 0; i < 400; ++i) data += E + "bCline " + std::to_string(i) + "\n";
  Bytes body;
  for (int i = 0; i < 400; ++i) body = Cat({body, {0x1B, 0x47, 0x01}, Text("line " + std::to_string(i) + "\n")});
  ASSERT_GT(body.size(), 4096u);
  ExpectSent([&] { EXPECT_EQ(Print(data), opos::kSuccess); }, Cat({kPreamble, body, kSizeReset}), "long");
}

TEST_F(PrintPaths, CutPaperSendsOneCut) {
  ExpectSent([&] { EXPECT_EQ(printer->CutPaper(10), opos::kSuccess); }, {0x1D, 0x56, 0x01}, "10");
  ExpectSent([&] { EXPECT_EQ(printer->CutPaper(100), opos::kSuccess); }, {0x1D, 0x56, 0x01}, "100");
}

TEST_F(PrintPaths, HealthChecksFollowTheLineAndTheOperator) {
  ExpectSent([&] { EXPECT_EQ(printer->CheckHealth(1), opos::kSuccess); }, {}, "internal");
  EXPECT_EQ(printer->CheckHealthText, "Internal HCheck: Completed");
  ExpectSent([&] { EXPECT_EQ(printer->CheckHealth(2), opos::kSuccess); }, Text("External HCheck\n"), "external");
  EXPECT_EQ(printer->CheckHealthText, "External HCheck: Completed");

  std::vector<std::string> asked;
  std::vector<platform::Answer> answers;
  platform::posix::SetOperator([&](const std::string& text, const std::string& caption) {
    asked.push_back(caption + ": " + text);
    const platform::Answer a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  struct Interactive {
    std::vector<platform::Answer> answers;
    Bytes printed;
    const char* text;
  };
  using A = platform::Answer;
  const Interactive cases[] = {
      {{A::Yes, A::Yes}, Text("Interactive HCheck\n"), "Interactive HCheck: Completed"},
      {{A::Yes, A::No}, Text("Interactive HCheck\n"), "Interactive HCheck: No Response"},
      {{A::No}, {}, "Interactive HCheck: Canceled"},
  };
  for (const Interactive& c : cases) {
    answers = c.answers;
    ExpectSent([&] { EXPECT_EQ(printer->CheckHealth(3), opos::kSuccess); }, c.printed, c.text);
    EXPECT_EQ(printer->CheckHealthText, c.text);
  }
  platform::posix::SetOperator(nullptr);
  EXPECT_EQ(asked.front(), "External HCheck: Please press YES to test, or NO for cancel!!");
  EXPECT_EQ(asked[1], "Confirm: Do you see Interactive HCheck on the paper?");

  EXPECT_EQ(printer->CheckHealth(4), opos::kIllegal);
  EXPECT_EQ(printer->CheckHealthText, "Interactive HCheck: Canceled") << "unchanged";
  sim.Control("offline");
  ASSERT_TRUE(test::WaitUntil([] { return CheckOnline() != 0; }));
  ExpectSent([&] { EXPECT_EQ(printer->CheckHealth(2), opos::kFailure); }, Text("External HCheck\n"), "off line");
  EXPECT_EQ(printer->CheckHealthText, "External HCheck:Error");
  EXPECT_EQ(printer->CheckHealth(1), opos::kFailure);
  EXPECT_EQ(printer->CheckHealthText, "Internal HCheck: Error");
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 0);
  EXPECT_EQ(printer->CheckHealth(1), opos::kDisabled);
}

TEST_F(PrintPaths, RotatedPrinting) {
  const Bytes setUpStart = {0x1B, 0x3D, 0x01, 0x1B, 0x61, 0x00, 0x1D, 0x4C, 0x00, 0x00, 0x1B, 0x7B, 0x00, 0x1B,
                            0x74, 0x00, 0x1B, 0x52, 0x00, 0x1D, 0x21, 0x00, 0x1D, 0x62, 0x00, 0x1B, 0x33, 0x3C,
                            0x1B, 0x4C, 0x1B, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
  const auto setUpEnd = [](std::uint8_t direction) {
    return Bytes{0x1B, 0x54, direction, 0x1B, 0x74, 0x00, 0x1B, 0x52, 0x00, 0x1D, 0x21, 0x00, 0x1D, 0x62, 0x00, 0x1B, 0x33, 0x1E};
  };
  ExpectSent([&] { EXPECT_EQ(printer->RotatePrint(2, 259), opos::kSuccess); }, {0x1B, 0x7B, 0x01, 0x1B, 0x56, 0x00}, "180 on");
  EXPECT_EQ(printer->Rotation(), opos::kRotate180);
  ExpectSent([&] { printer->RotatePrint(2, 1); }, {0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00}, "180 off");
  ExpectSent([&] { printer->RotatePrint(2, 258); }, {}, "left 90 starts quietly");

  ExpectSent([&] { EXPECT_EQ(Print("0123456789\nabcd\n"), opos::kSuccess); }, kPreamble, "collected, not printed");
  const Bytes lineEnd = {0x1B, 0x4A, 0x19, 0x1D, 0x21, 0x00};
  const Bytes lastEnd = {0x1B, 0x4A, 0x1A, 0x1D, 0x21, 0x00};
  ExpectSent([&] { printer->RotatePrint(2, 1); },
             Cat({setUpStart, {0x78, 0x00}, setUpEnd(49), Text("0123456789"), lineEnd, Text("abcd"), lineEnd, {0x0C},
                  {0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00}}),
             "left 90 page of two lines, 120 dots long: ten characters of 12 dots");

  printer->RotatePrint(2, 257);
  Print("ab\n" + E + "2Cc" + E + "cA");
  const Bytes rightEnd = {0x1B, 0x4A, 0x1E, 0x1B, 0x4A, 0x00, 0x1D, 0x21, 0x00};
  ExpectSent([&] { printer->RotatePrint(2, 4353); },
             Cat({setUpStart, {0x18, 0x00}, setUpEnd(51), Text("ab"), rightEnd,
                  {0x1D, 0x21, 0x10, 0x1B, 0x4A, 0x0F, 'c', 0x1B, 0x61, 0x01}, rightEnd, {0x0C}}),
             "right 90 page, line by line and translated; a flagged rotation leaves the mode");
  EXPECT_EQ(printer->Rotation(), opos::kRotateRight90);

  printer->RotatePrint(2, 258);
  Print(E + "1lF");
  ExpectSent([&] { printer->RotatePrint(2, 1); }, {0x0C, 0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00}, "nothing to print: FF alone");

  printer->RotatePrint(2, 258);
  const std::string big(300, 'x');
  EXPECT_EQ(Print(big), opos::kSuccess);
  const Bytes page = Sent([&] { printer->RotatePrint(2, 1); }, 38 + 2 + 18 + 300 + 6 + 1 + 6);
  EXPECT_EQ(page, Cat({setUpStart, {0x10, 0x0E}, setUpEnd(49), Text(big), lastEnd, {0x0C}, {0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00}}))
      << "a page beyond one fill goes out whole, 3600 dots long";
}

// A block longer than the rotation buffer: whenever the buffer fills, its whole lines
// are printed as pages and collecting goes on; nothing is lost.
TEST_F(PrintPaths, SidewaysBlocksLongerThanTheBufferPrintWhole) {
  printer->RotatePrint(2, 258);
  const std::string line = std::string(99, 'a') + "\n";
  const Bytes printedLine = Cat({Text(std::string(99, 'a')), {0x1B, 0x4A, 0x19, 0x1D, 0x21, 0x00}});
  constexpr std::size_t kLines = 30;
  // Two pages: the 20 lines that filled the buffer at the 21st call, then the last 10.
  const std::size_t expected = kLines * kPreamble.size() + 2 * (38 + 2 + 18 + 1) + kLines * printedLine.size() + 6;
  const Bytes sent = Sent(
      [&] {
        for (std::size_t i = 0; i < kLines; ++i) EXPECT_EQ(Print(line), opos::kSuccess) << i;
        EXPECT_EQ(printer->RotatePrint(2, 1), opos::kSuccess);
      },
      expected);
  ASSERT_EQ(sent.size(), expected);
  std::size_t found = 0;
  for (auto at = sent.begin(); (at = std::search(at, sent.end(), printedLine.begin(), printedLine.end())) != sent.end();
       at += static_cast<std::ptrdiff_t>(printedLine.size())) {
    ++found;
  }
  EXPECT_EQ(found, kLines) << "every line printed";
}

class EpsonPrintPaths : public PrintPaths {
 protected:
  EpsonPrintPaths() : PrintPaths({"--identity", "_EPSON"}) {}
};

// An independent reader decodes what the simulated printer drew: each of the five
// symbologies, one receipt each, read back from the PNG by zbarimg.
class RenderedPrintPaths : public PrintPaths {
 protected:
  RenderedPrintPaths() : PrintPaths({"--identity", "_EPSON", "--out-dir", Folder(), "--job", "codes"}) {}
  static std::string Folder() {
    static const std::string folder = [] {
      const std::string f = test::DriveC() + "/../rendered";
      std::filesystem::create_directories(f);
      return f;
    }();
    return folder;
  }
  static std::string Read(const std::string& png) {
    const std::string command = "zbarimg -q -Supca.enable=1 -Supce.enable=1 '" + png + "' 2>/dev/null";
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof(line), pipe)) out += line;
      ::pclose(pipe);
    }
    return out;
  }
};

TEST_F(RenderedPrintPaths, ZbarReadsEveryBarCodeAtEveryRotation) {
  struct Code {
    std::int32_t symbology;
    const char* data;
    const char* read;
  };
  const Code codes[] = {
      {101, "01234567890", "UPC-A:012345678905\n"},
      {102, "0123456", "UPC-E:01234565\n"},
      {103, "1234567", "EAN-8:12345670\n"},
      {104, "490272000507", "EAN-13:4902720005074\n"},
      {108, "KD-R310", "CODE-39:KD-R310\n"},
  };
  const std::int32_t rotations[] = {opos::kRotateNormal, opos::kRotateRight90, opos::kRotate180, opos::kRotateLeft90};
  struct Printed {
    const Code* code;
    std::int32_t rotation, width;
  };
  std::vector<Printed> printed;
  for (const std::int32_t rotation : rotations) {
    printer->SetPropertyNumber(opos::kPropRotateSpecial, rotation);
    for (const Code& c : codes) {
      // Module widths 2, 3 and 4; at 4 dots CODE39 of 7 characters is wider than the
      // roll and fits only along it.
      const bool turned = rotation == opos::kRotateRight90 || rotation == opos::kRotateLeft90;
      for (const std::int32_t width : {200, 300, 450}) {
        if (width == 450 && !turned) continue;
        ASSERT_EQ(printer->PrintBarCode(2, c.data, c.symbology, 80, width, -2, -13), opos::kSuccess);
        ASSERT_EQ(printer->CutPaper(100), opos::kSuccess);
        printed.push_back({&c, rotation, width});
      }
    }
  }
  for (std::size_t i = 0; i < printed.size(); ++i) {
    const std::string png = Folder() + "/codes-" + std::to_string(i + 1) + ".png";
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(png); })) << png;
    platform::SleepMs(50);
    EXPECT_EQ(Read(png), printed[i].code->read)
        << printed[i].code->data << " turned " << printed[i].rotation << ", width " << printed[i].width;
  }
}

// A sideways block of 60 lines: three left-90 pages of 20 lines, each page as long as
// its lines (7 characters of 12 dots), every line on the paper.
TEST_F(RenderedPrintPaths, ASixtyLineSidewaysBlockPrintsEveryLine) {
  printer->RotatePrint(2, opos::kRotateLeft90);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(Print("line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n"), opos::kSuccess);
  printer->RotatePrint(2, opos::kRotateNormal);
  ASSERT_EQ(printer->CutPaper(100), opos::kSuccess);
  const std::string png = Folder() + "/codes-1.png";
  ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(png); })) << png;
  platform::SleepMs(50);
  const sim::Bitmap paper = sim::ReadPng(png, kPngMargin);
  constexpr int kPageLength = 7 * 12;
  ASSERT_EQ(paper.height(), 3 * kPageLength);
  for (int page = 0; page < 3; ++page) {
    // The lines run along the roll; across it they are bands of columns with ink.
    int bands = 0;
    bool inBand = false;
    for (int x = 0; x < paper.width(); ++x) {
      bool ink = false;
      for (int y = page * kPageLength; y < (page + 1) * kPageLength && !ink; ++y) ink = paper.Get(x, y);
      bands += ink && !inBand;
      inBand = ink;
    }
    EXPECT_EQ(bands, 20) << "lines on page " << page;
  }
}

// A colour logo from ImageMagick, printed through the simulated printer: the paper shows
// the tool's own black-and-white rendering, twice as large, centred.
TEST_F(RenderedPrintPaths, AColourLogoPrintsAsItsToolRendersIt) {
  const auto& files = test::ToolBitmaps();
  const auto logo = std::find_if(files.begin(), files.end(), [](const test::ToolBitmap& f) {
    return f.bmp.ends_with("/im5-24-topdown-trailing.bmp");
  });
  ASSERT_NE(logo, files.end());
  ASSERT_EQ(printer->SetBitmap(1, 2, logo->bmp, 0, -2), opos::kSuccess);
  ASSERT_EQ(printer->CutPaper(100), opos::kSuccess);
  const std::string png = Folder() + "/codes-1.png";
  ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(png); })) << png;
  platform::SleepMs(50);
  const sim::Bitmap paper = sim::ReadPng(png, kPngMargin);
  const test::Pbm expected = test::ReadPbm(logo->pbm);
  const int imageWidth = (expected.width + 31) / 32 * 32 * 2;
  const int left = (512 - imageWidth) / 2;
  int differing = 0;
  for (int y = 0; y < paper.height(); ++y) {
    for (int x = 0; x < paper.width(); ++x) {
      const bool wanted = x >= left && expected.Get((x - left) / 2, y / 2);
      differing += paper.Get(x, y) != wanted;
    }
  }
  EXPECT_EQ(paper.height(), (expected.height + 7) / 8 * 16);
  EXPECT_EQ(differing, 0);
}

TEST_F(EpsonPrintPaths, BarCodes) {
  const std::string digits = "012345678905";
  const Bytes upcA = Cat({{0x1B, 0x7B, 0x00, 0x1B, 0x54, 0x00, 0x1D, 0x77, 0x03, 0x1D, 0x68, 0x32, 0x1B, 0x61, 0x01,
                           0x1D, 0x48, 0x02, 0x1D, 0x6B, 0x41, 0x0C},
                          Text(digits)});
  ExpectSent([&] { EXPECT_EQ(printer->PrintBarCode(2, digits, 101, 50, 300, -2, -13), opos::kSuccess); }, upcA, "UPC-A");

  printer->SetPropertyNumber(opos::kPropRotateSpecial, opos::kRotateRight90);
  const Bytes pagePrefix = {0x1B, 0x3D, 0x01, 0x1B, 0x4C, 0x1B, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x7C, 0x01,
                            0x1B, 0x54, 0x33, 0x1B, 0x4A, 0x09, 0x1D, 0x48, 0x00};
  ExpectSent([&] { printer->PrintBarCode(2, digits, 101, 50, 300, -2, -13); },
             Cat({pagePrefix, Bytes(upcA.begin() + 6, upcA.end()), {0x0C}}), "right 90 in page mode");
  ExpectSent([&] { EXPECT_EQ(printer->PrintBarCode(2, "", 101, 50, 300, -2, -13), opos::kIllegal); }, {},
             "refused while turned: no page mode left behind");
  printer->SetPropertyNumber(opos::kPropRotateSpecial, opos::kRotateLeft90);
  // CODE39 of 7 characters at 3 dots a module: 9 characters of 16 modules and two quiet
  // zones of 11, 498 dots; the page is that long.
  Bytes code39Prefix = pagePrefix;
  code39Prefix[13] = 0xF2;
  code39Prefix[14] = 0x01;
  code39Prefix[17] = 0x31;
  ExpectSent([&] { EXPECT_EQ(printer->PrintBarCode(2, "KD-R310", 108, 50, 300, -2, -13), opos::kSuccess); },
             Cat({code39Prefix, {0x1D, 0x77, 0x03, 0x1D, 0x68, 0x32, 0x1B, 0x61, 0x01, 0x1D, 0x48, 0x02, 0x1D, 0x6B, 0x45, 0x07},
                  Text("KD-R310"), {0x0C}}),
             "left 90 CODE39 on a page as long as it needs");

  struct Setting {
    std::int32_t width, height, alignment, position;
    Bytes settings;
  };
  printer->SetPropertyNumber(opos::kPropRotateSpecial, opos::kRotateNormal);
  const Setting settings[] = {
      {200, 19, 100, 0, {0x1D, 0x77, 0x02, 0x1D, 0x68, 0x13, 0x1B, 0x61, 0x00, 0x1D, 0x48, 0x02}},
      {201, 256, -1, -11, {0x1D, 0x77, 0x03, 0x1D, 0x68, 0x00, 0x1B, 0x61, 0x00, 0x1D, 0x48, 0x00}},
      {400, 300, -3, -12, {0x1D, 0x77, 0x03, 0x1D, 0x68, 0x2C, 0x1B, 0x61, 0x02, 0x1D, 0x48, 0x01}},
      {401, 1, -2, -13, {0x1D, 0x77, 0x04, 0x1D, 0x68, 0x01, 0x1B, 0x61, 0x01, 0x1D, 0x48, 0x02}},
      {-5, 0, 0, 7, {0x1D, 0x77, 0x02, 0x1D, 0x68, 0x00, 0x1B, 0x61, 0x00, 0x1D, 0x48, 0x02}},
  };
  for (const Setting& s : settings) {
    ExpectSent([&] { printer->PrintBarCode(2, "1234567", 103, s.height, s.width, s.alignment, s.position); },
               Cat({{0x1B, 0x7B, 0x00, 0x1B, 0x54, 0x00}, s.settings, {0x1D, 0x6B, 0x44, 0x07}, Text("1234567")}), "settings");
  }
  ExpectSent([&] { EXPECT_EQ(printer->PrintBarCode(2, "ABC", 110, 50, 300, -1, -13), opos::kSuccess); },
             Cat({Bytes(upcA.begin(), upcA.begin() + 6), {0x1D, 0x77, 0x03, 0x1D, 0x68, 0x32, 0x1B, 0x61, 0x00, 0x1D, 0x48, 0x02},
                  {0x1D, 0x6B, 0x43, 0x00}, Text("ABC")}),
             "unknown symbology");
  ExpectSent([&] { EXPECT_EQ(printer->PrintBarCode(2, "", 104, 50, 300, -1, -13), opos::kIllegal); }, {},
             "empty data: refused before anything is sent");
  ExpectSent([&] { EXPECT_EQ(printer->PrintBarCode(1, digits, 101, 50, 300, -1, -13), opos::kIllegal); }, {}, "station 1");
  ExpectSent([&] { EXPECT_EQ(printer->PrintBarCode(2, std::string(256, '1'), 108, 50, 300, -1, -13), opos::kIllegal); },
             {}, "data too long for its length byte");
  printer->SetPropertyNumber(opos::kPropRotateSpecial, opos::kRotate180);
  ExpectSent([&] { printer->PrintBarCode(2, "12345670", 103, 19, 100, -1, -13); },
             Cat({{0x1B, 0x7B, 0x01, 0x1B, 0x54, 0x02, 0x1D, 0x77, 0x02, 0x1D, 0x68, 0x13, 0x1B, 0x61, 0x00, 0x1D, 0x48,
                   0x02, 0x1D, 0x6B, 0x44, 0x08},
                  Text("12345670")}),
             "upside down");
}

TEST_F(PrintPaths, BarCodeOnTheOwnPrinterSendsTheFixedSample) {
  const Bytes sample = {0x1B, 0x3D, 0x01, 0x1B, 0x63, 0x30, 0x04, 0x1B, 0x63, 0x31, 0x04, 0x1B, 0x61, 0x00, 0x1D, 0x4C,
                        0x00, 0x00, 0x1B, 0x7B, 0x00, 0x1B, 0x74, 0x00, 0x1B, 0x52, 0x00, 0x1B, 0x21, 0x00, 0x1B, 0x55,
                        0x00, 0x1B, 0x33, 0x18, 0x1D, 0x68, 0x13, 0x1D, 0x48, 0x02, 0x1D, 0x77, 0x02, 0x1D, 0x6B, 0x43,
                        0x0D, 0x34, 0x39, 0x30, 0x32, 0x37, 0x32, 0x30, 0x30, 0x30, 0x35, 0x30, 0x37, 0x34, 0x1D, 0x28,
                        0x48, 0x06, 0x00, 0x30, 0x30, 0x46, 0x46, 0x46, 0x46};
  ExpectSent([&] { EXPECT_EQ(printer->PrintBarCode(2, "", 999, 0, 0, 0, 0), opos::kSuccess); }, sample, "sample");
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 0);
  EXPECT_EQ(printer->PrintBarCode(2, "1", 101, 1, 1, 1, 1), opos::kIllegal);
}

TEST_F(PrintPaths, Bitmaps) {
  const std::string file = test::DriveC() + "/logo.bmp";
  test::WriteFile(file, test::MakeBmp(8, 8, 1, [](int x, int y) { return x == y; }));
  Bytes columns(32, 0);
  for (int c = 0; c < 8; ++c) columns[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(0x80 >> c);
  ExpectSent([&] { EXPECT_EQ(printer->SetBitmap(1, 2, file, 100, -3), opos::kSuccess); },
             Cat({{0x1B, 0x61, 0x02, 0x1B, 0x61, 0x01, 0x1D, 0x2A, 0x04, 0x01}, columns, {0x1D, 0x2F, 0x33}}), "8 by 8");

  const std::string wide = test::DriveC() + "/wide.bmp";
  test::WriteFile(wide, test::MakeBmp(200, 100, 1, [](int x, int) { return x % 2 == 0; }));
  const Bytes big = Sent([&] { EXPECT_EQ(printer->SetBitmap(1, 2, wide, 0, -1), opos::kSuccess); }, 6 + 4 + 28 * 13 * 8 + 3);
  EXPECT_EQ(big.size(), 6u + 4 + 28 * 13 * 8 + 3) << "2912 bytes of columns in successive fills";

  const std::string colour = test::DriveC() + "/colour.bmp";
  test::WriteFile(colour, test::MakeBmp(8, 8, 24, [](int x, int y) { return x == y; }));
  ExpectSent([&] { EXPECT_EQ(printer->SetBitmap(1, 2, colour, 0, -2), opos::kSuccess); },
             Cat({{0x1B, 0x61, 0x01, 0x1B, 0x61, 0x01, 0x1D, 0x2A, 0x04, 0x01}, columns, {0x1D, 0x2F, 0x33}}), "24-bit");
  ExpectSent([&] { EXPECT_EQ(printer->SetBitmap(1, 2, test::DriveC() + "/missing.bmp", 0, -2), opos::kIllegal); }, {},
             "missing file");

  // Names that are no regular file are refused at once; nothing is read from them.
  const std::string fifo = test::DriveC() + "/logo.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {fifo, std::string("/dev/null"), std::string("/dev/tty"), sim.port(), test::DriveC()}) {
    ExpectSent([&] { EXPECT_EQ(printer->SetBitmap(1, 2, name, 0, -2), opos::kIllegal) << name; }, {}, name.c_str());
  }
  for (const test::ToolBitmap& f : test::ToolBitmaps()) {
    if (!f.pbm.empty()) continue;
    ExpectSent([&] { EXPECT_EQ(printer->SetBitmap(1, 2, f.bmp, 0, -2), opos::kIllegal) << f.bmp; }, {}, f.bmp.c_str());
  }
  ExpectSent([&] { EXPECT_EQ(printer->SetBitmap(1, 1, file, 0, -2), opos::kIllegal); }, {}, "station 1");
  printer->SetPropertyNumber(opos::kPropDeviceEnabled, 0);
  EXPECT_EQ(printer->SetBitmap(1, 2, file, 0, -2), opos::kDisabled);
}

}  // namespace
}  // namespace kd
