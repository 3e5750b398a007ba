// Asynchronous output on a line paced like a UART (the line pacer gives the pty a 16-byte
// transmit FIFO that empties at the line rate, so a sender waits for the line as it
// would on real hardware): what a Release or Close leaves behind while pictures are
// queued, and a request stopped by the cover and tried again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "base/opos.h"
#include "bmp_builder.h"
#include "event_sink.h"
#include "byte_strings.h"
#include "platform/platform.h"
#include "port_fixture.h"
#include "printer/pos_printer.h"
#include "simulator_harness.h"
#include "test_support.h"

namespace kd {
namespace {

using test::Bytes;
using test::Cat;

const Bytes kPrinterClaim = {0x1B, 0x74, 0x00, 0x1B, 0x3D, 0x01, 0x1C, 0x61, 0x0F, 0x1D, 0x49, 0x42,
                             0x1B, 0x33, 0x18, 0x1B, 0x21, 0x00, 0x1B, 0x7B, 0x00, 0x1B, 0x56, 0x00};
const Bytes kKick1 = {0x1B, 0x70, 0x00, 0x64, 0x64};
const Bytes kRaster = {0x1D, 0x76, 0x30};

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool EndsWith(const Bytes& all, const Bytes& end) {
  return all.size() >= end.size() &&
         std::equal(end.begin(), end.end(), all.end() - static_cast<std::ptrdiff_t>(end.size()));
}

// The bit image bands on a line from its first band on, as the printer reads them:
// false when a band is cut short; at returns where the bands end.
bool WholeBands(const Bytes& line, std::size_t& at) {
  at = static_cast<std::size_t>(std::search(line.begin(), line.end(), kRaster.begin(), kRaster.end()) - line.begin());
  while (at + 8 <= line.size() &&
         std::equal(kRaster.begin(), kRaster.end(), line.begin() + static_cast<std::ptrdiff_t>(at))) {
    const std::size_t length = 8 + (line[at + 4] + 256u * line[at + 5]) * (line[at + 6] + 256u * line[at + 7]);
    if (at + length > line.size()) return false;
    at += length;
  }
  return true;
}

class PacedLine : public test::PrinterAndDrawers {
 protected:
  std::int32_t Kick() {
    drawer1->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
    return drawer1->OpenDrawer();
  }
};

// Pictures queued in AsyncMode, the printer released (then closed) while the first is on
// its way, and a kick half a second later: the request in flight ends after the fill it
// is in, where a band ends (a band cut otherwise would owe at most a fraction of a second
// of filler), so the kick answers 0 and reaches the printer within 2 s; the next claim
// does not wait either. Every band the printer began is whole, and the kick, the claim
// and the print follow the last one byte for byte.
TEST_F(PacedLine, AKickHalfASecondAfterAReleaseWithPicturesQueuedReachesThePrinterSoon) {
  const std::string picture = test::Signal("paced-picture") + ".bmp";
  test::WriteFile(picture, test::MakeBmp(512, 320, 1, [](int x, int y) { return (x * y) % 5 == 0; }));
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "Close" : "Release");
    ASSERT_EQ(drawer1->Claim(0), opos::kSuccess);
    ASSERT_EQ(printer->Claim(0), opos::kSuccess);
    const std::size_t start = sim.Received().size();
    printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
    printer->SetPropertyNumber(opos::kPropAsyncMode, 1);
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(
          test::CallLong(*printer, "PrintBitmap",
                         {std::int32_t{2}, picture, std::int32_t{opos::kBitmapAsIs}, std::int32_t{opos::kAlignCenter}}),
          opos::kSuccess);
    sim.WaitForBytes(start + 1500, 20000);
    EXPECT_EQ(close ? printer->Close() : printer->Release(), opos::kSuccess);
    platform::SleepMs(500);  // the application's pause before the kick
    const std::uint64_t kicked = platform::MonotonicMs();
    EXPECT_EQ(Kick(), opos::kSuccess);
    EXPECT_TRUE(test::WaitUntil([&] { return EndsWith(sim.Received(), kKick1); }, 10000)) << "the kick is sent";
    const std::uint64_t reached = platform::MonotonicMs() - kicked;
    EXPECT_LT(reached, 2000u) << "the kick reaches the printer within 2 s";
    if (close) { ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess); }
    const std::uint64_t claiming = platform::MonotonicMs();
    ASSERT_EQ(printer->Claim(1000), opos::kSuccess);
    EXPECT_LT(platform::MonotonicMs() - claiming, 2000u) << "the next claim waits for no filler";
    printer->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
    printer->SetPropertyNumber(opos::kPropAsyncMode, 0);
    EXPECT_EQ(printer->PrintNormal(2, "after\n"), opos::kSuccess);
    const Bytes after = Cat({kKick1, kPrinterClaim, {0x1B, 0x61, 0x00}, {'a', 'f', 't', 'e', 'r', 0x0A}});
    ASSERT_TRUE(test::WaitUntil([&] { return EndsWith(sim.Received(), after); }, 10000))
        << "the kick, the claim and the print reach the printer";
    const Bytes all = sim.Settled();
    const Bytes line(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
    std::size_t end = 0;
    ASSERT_TRUE(WholeBands(line, end)) << "every band the printer began is whole";
    EXPECT_EQ(end, line.size() - after.size()) << "the kick follows the last band";
    EXPECT_EQ(block.CommandOwed.load(), 0u);
    ASSERT_EQ(printer->Release(), opos::kSuccess);
    ASSERT_EQ(drawer1->Release(), opos::kSuccess);
    RecordProperty(close ? "kick_after_close_ms" : "kick_after_release_ms", static_cast<int>(reached));
  }
}

// A printer on a paced line at 57600 baud, with an application's event handler.
class PacedJob : public ::testing::Test {
 protected:
  PacedJob() {
    std::string key = test::PrinterOnPort(sim.port());
    key.replace(key.find("\"9600\""), 6, "\"57600\"");
    test::UseRegistry(key);
  }
  void SetUp() override {
    const automation::Value events = std::shared_ptr<EventTarget>(target);
    ASSERT_EQ(test::CallLong(*printer, "OpenService", {std::string("POSPrinter"), std::string("Receipt"), events}),
              opos::kSuccess);
    ASSERT_EQ(test::CallLong(*printer, "Claim", {std::int32_t{1000}}), opos::kSuccess);
    test::Call(*printer, "SetPropertyNumber", {opos::kPropDeviceEnabled, std::int32_t{1}});
  }
  void TearDown() override { printer->Close(); }
  std::vector<std::int32_t> Completions() const {
    std::vector<std::int32_t> ids;
    for (const test::Fired& f : target->Events()) {
      if (f.kind == EventKind::OutputComplete) ids.push_back(f.number);
    }
    return ids;
  }

  test::SimulatedPrinter sim;
  std::shared_ptr<test::RecordingTarget> target = std::make_shared<test::RecordingTarget>();
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
};

std::string JobLine(int request, int line) {
  char text[40];
  std::snprintf(text, sizeof(text), "request %02d line %02d ..........\n", request, line);
  return text;
}

// An asynchronous job of 20 requests of 40 lines (1200 bytes, two fills each); the cover
// opens while the 13th is on its way and closes when the ErrorEvent comes, answered with
// a retry. The request stopped at its next fill, inside a line, and its retry sends only
// what had not gone out: every line of the job is on the paper once, in order.
TEST_F(PacedJob, ARetriedRequestGoesOnWhereItStopped) {
  constexpr int kRequests = 20, kLines = 40;
  std::string seenAtError;
  target->AnswerErrors(opos::kErrorResponseRetry);
  target->OnEvent([&](const test::Fired& f) {
    if (f.kind != EventKind::Error) return;
    seenAtError = Text(sim.Received());
    sim.Control("cover closed");
  });
  test::Call(*printer, "SetPropertyNumber", {opos::kPropAsyncMode, std::int32_t{1}});
  for (int r = 0; r < kRequests; ++r) {
    std::string text;
    for (int l = 0; l < kLines; ++l) text += JobLine(r, l);
    ASSERT_EQ(test::CallLong(*printer, "PrintNormal", {std::int32_t{2}, text}), opos::kSuccess);
  }
  ASSERT_TRUE(test::WaitUntil([&] { return Text(sim.Received()).find(JobLine(12, 3)) != std::string::npos; }, 20000));
  sim.Control("cover open");
  const auto done = [&] { return Completions().size() == kRequests; };
  for (int i = 0; i < 3 && !done(); ++i) test::PumpUntil(done);
  ASSERT_TRUE(done());
  EXPECT_NE(seenAtError.find(JobLine(12, 0)), std::string::npos);
  EXPECT_EQ(seenAtError.find(JobLine(12, kLines - 1)), std::string::npos) << "the cover stopped the 13th inside";
  ASSERT_TRUE(test::WaitUntil([&] { return Text(sim.Received()).find(JobLine(19, kLines - 1)) != std::string::npos; }));
  const std::string paper = Text(sim.Settled());
  std::size_t at = 0;
  for (int r = 0; r < kRequests; ++r) {
    for (int l = 0; l < kLines; ++l) {
      const std::string line = JobLine(r, l);
      const std::size_t found = paper.find(line, at);
      ASSERT_NE(found, std::string::npos) << "in order: " << line;
      EXPECT_EQ(paper.find(line, found + 1), std::string::npos) << "once: " << line;
      at = found + line.size();
    }
  }
}

}  // namespace
}  // namespace kd
