// A printer that is switched off while a receipt or a picture goes out, on a line paced
// like a UART (the line pacer gives the pty a 16-byte transmit FIFO that empties at the
// line rate, so a cut leaves bytes unsent as on real hardware): the call answers as one
// that finds the printer off, nothing more of it goes onto the line once CTS has dropped
// (beyond the chunk in flight: a few milliseconds of line time), and once the printer is
// on again the next call prints. The simulated printer's own side of a power cut besides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <fstream>
#include <sys/ioctl.h>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/opos.h"
#include "bmp_builder.h"
#include "byte_strings.h"
#include "port/port_io.h"
#include "printer/pos_printer.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

constexpr std::uint32_t kBaud = 38400;
constexpr std::size_t kChunkBytes = kBaud * 5 / 10000;  // a write chunk: about 5 ms of line time

std::string Text(const test::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PowerCuts : public ::testing::Test {
 protected:
  PowerCuts() : sim({"--sent", sent}) {
    ::setenv("KD_LINE_LOG", lineLog.c_str(), 1);
    ::setenv("KD_MODEM_LOG", modemLog.c_str(), 1);
    std::string key = test::PrinterOnPort(sim.port());
    key.replace(key.find("\"9600\""), 6, "\"" + std::to_string(kBaud) + "\"");
    test::UseRegistry(key);
  }
  void SetUp() override {
    test::WriteFile(picture, test::MakeBmp(512, 240, 1, [](int x, int y) { return (x / 8 + y / 8) % 2 == 0; }));
    ASSERT_EQ(Call("OpenService", {std::string("POSPrinter"), std::string("Receipt"), std::monostate{}}), 0);
    ASSERT_EQ(Call("Claim", {std::int32_t{1000}}), 0);
    test::Call(*printer, "SetPropertyNumber", {opos::kPropDeviceEnabled, std::int32_t{1}});
  }
  void TearDown() override { printer->Close(); }
  std::int32_t Call(const std::string& method, std::vector<automation::Value> args) {
    return test::CallLong(*printer, method, std::move(args));
  }
  bool Online(bool on) const {
    return test::WaitUntil([&] { return (CheckOnline(sim.line()) == opos::kSuccess) == on; });
  }
  // The raw-clock times at which the lines went low, from the simulator's record.
  std::vector<long long> Drops() const {
    std::istringstream lines(ReadAll(sent));
    std::vector<long long> drops;
    long long at = 0;
    std::string what, value;
    while (lines >> at >> what) {
      std::getline(lines, value);
      if (what == "lines" && std::stoi(value) == 0) drops.push_back(at);
    }
    return drops;
  }
  // The raw-clock time at which the port first read CTS low after at, from the modem-line
  // library's log of its answers: from then on the senders can know.
  long long FirstSeenLow(long long at) const {
    std::istringstream lines(ReadAll(modemLog));
    long long when = 0;
    int bits = 0;
    while (lines >> when >> bits) {
      if (when >= at && (bits & TIOCM_CTS) == 0) return when;
    }
    return -1;
  }
  // Bytes that went onto the line (into the FIFO) after the raw-clock time at, from the
  // pacer's log of its writes.
  std::size_t WrittenAfter(long long at) const {
    std::istringstream lines(ReadAll(lineLog));
    long long when = 0;
    std::size_t taken = 0, after = 0;
    while (lines >> when >> taken) {
      if (when > at) after += taken;
    }
    return after;
  }

  const std::string sent = test::DriveC() + "/sent.txt";
  const std::string lineLog = test::DriveC() + "/line.txt";
  const std::string modemLog = test::DriveC() + "/modem.txt";
  const std::string picture = test::DriveC() + "/picture.bmp";
  test::SimulatedPrinter sim;
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
};

TEST_F(PowerCuts, EveryCutCallAnswersOffLineAndNothingMoreReachesTheLine) {
  std::string receipt;
  for (int line = 0; receipt.size() < 8000; ++line) receipt += "Item " + std::to_string(line) + " ........ 1.00\n";
  for (int cut = 0; cut < 30; ++cut) {
    const bool image = cut % 2 == 1;
    auto call = std::async(std::launch::async, [&] {
      return image ? Call("PrintBitmap", {std::int32_t{2}, picture, opos::kBitmapAsIs, opos::kAlignCenter})
                   : Call("PrintNormal", {std::int32_t{2}, receipt});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(80 + (cut * 37) % 300));
    sim.Control("power off");
    EXPECT_EQ(call.get(), opos::kOffline) << "cut " << cut;
    ASSERT_TRUE(Online(false));
    // The simulator notes the change once the lines have changed: the port may see it first.
    ASSERT_TRUE(test::WaitUntil([&] { return Drops().size() == static_cast<std::size_t>(cut) + 1; })) << cut;
    const long long seen = FirstSeenLow(Drops().back());
    ASSERT_GE(seen, 0) << cut;
    // Once the port has read CTS low, the chunk in flight (begun before the sender looked)
    // may still go into the FIFO, and nothing more.
    EXPECT_LE(WrittenAfter(seen), kChunkBytes) << "cut " << cut;
    sim.Control("power on");
    ASSERT_TRUE(Online(true)) << "cut " << cut;
    EXPECT_EQ(Call("PrintNormal", {std::int32_t{2}, std::string("after the cut\n")}), opos::kSuccess) << "cut " << cut;
  }
  // What the cuts dropped never arrives: the line is settled without waiting for it.
  const std::uint64_t settling = platform::MonotonicMs();
  const std::string settled = Text(sim.Settled());
  EXPECT_LT(platform::MonotonicMs() - settling, 20000u) << "a generous bound: it used to wait its whole 30 s";
  EXPECT_NE(settled.find("after the cut\n"), std::string::npos);
}

// The printer's side of a power cut: switched off it loses the command it was reading and
// reads no command from what the line still brings; switched on it reads from a
// command's start (the next text is text, not the rest of a picture).
TEST(PowerCycle, ThePrinterForgetsTheCommandItWasInAndReadsAfreshWhenOn) {
  const std::string log = test::DriveC() + "/power-cycle.log";
  const test::SimulatedPrinter sim({"--log", log});
  const int line = ::open(sim.port().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(line, 0);
  const auto send = [&](const test::Bytes& bytes, std::size_t total) {
    ASSERT_EQ(::write(line, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(sim.WaitForBytes(total).size(), total);
  };
  const auto logged = [&](const std::string& text) {
    return test::WaitUntil([&] { return ReadAll(log).find(text) != std::string::npos; });
  };
  send({0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x02, 0x00, 0xFF}, 9);  // a picture of 4 bytes, cut after 1
  sim.Control("power off");
  ASSERT_TRUE(logged("POWER off"));
  send({0x41, 0x42}, 11);
  sim.Control("power on");
  ASSERT_TRUE(logged("POWER on"));
  send({0x4F, 0x4E, 0x0A}, 14);
  ASSERT_TRUE(logged("LF"));
  ::close(line);
  EXPECT_EQ(ReadAll(log),
            "POWER off 1D 76 30 00 02 00 02 00 FF   ; switched off: this command is lost\n"
            "OFF 41 42   ; received while switched off\n"
            "POWER on   ; switched on: commands are read afresh\n"
            "TEXT \"ON\"\n"
            "LF    ; print and line feed\n");
}

// A printer that resets while a receipt goes out (its on-line notice says so) holds none
// of what it was told before, its code table included: the call, whose bytes go on after
// the notice, stores nothing of the printer, and the next text sends every setting again
// (left, spacing 24, font A and plain characters, the table of CharacterSet 850, upright,
// the printer selected) before its characters.
TEST_F(PowerCuts, AResetHeardWhileAReceiptGoesOutLeavesNothingKnownOfThePrinter) {
  test::Call(*printer, "SetPropertyNumber", {opos::kPropCharacterSet, std::int32_t{850}});
  std::string receipt;
  for (int line = 0; receipt.size() < 4000; ++line) receipt += "Item " + std::to_string(line) + " ........ 1.00\n";
  const std::size_t before = sim.Received().size();
  auto call = std::async(std::launch::async, [&] { return Call("PrintNormal", {std::int32_t{2}, receipt}); });
  ASSERT_TRUE(test::WaitUntil([&] { return sim.Received().size() > before + 1000; }));
  sim.Control("notice online");
  // A second of line: the notice came while the receipt went out.
  EXPECT_LT(sim.Received().size(), before + receipt.size());
  EXPECT_EQ(call.get(), opos::kSuccess);
  // The printer's status messages, turned on again after the notice, follow the receipt
  // whole (the poll thread kept them for the end of its transfer).
  const test::Bytes statusOn = {0x1C, 0x61, 0x0F};
  ASSERT_TRUE(test::WaitUntil([&] {
    const test::Bytes line = sim.Received();
    if (line.size() < before + receipt.size()) return false;
    return std::search(line.begin() + static_cast<std::ptrdiff_t>(before + receipt.size()), line.end(),
                       statusOn.begin(), statusOn.end()) != line.end();
  }));
  const test::Bytes allSettings = {0x1B, 0x61, 0x00, 0x1B, 0x33, 0x18, 0x1B, 0x4D, 0x00, 0x1B, 0x45,
                                   0x00, 0x1B, 0x2D, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x74, 0x02, 0x1B,
                                   0x7B, 0x00, 0x1B, 0x56, 0x00, 0x1B, 0x3D, 0x01, 0x9D, 0x0A};  // Ø in PC850
  const test::Bytes sent = sim.Sent(
      [&] {
        EXPECT_EQ(Call("PrintNormal", {std::int32_t{2}, std::string("\xC3\x98\n")}), 0);
      },
      allSettings.size());
  EXPECT_EQ(sent, allSettings) << test::Hex(sent);
}

}  // namespace
}  // namespace kd
