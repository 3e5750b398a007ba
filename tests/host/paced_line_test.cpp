// Asynchronous output on a line paced like a UART at 9600 baud (the line pacer gives the
// pty a 16-byte transmit FIFO that empties at the line rate, so a sender waits for the
// line as it would on real hardware): what a Release or Close leaves behind while
// pictures are queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/opos.h"
#include "bmp_builder.h"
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
// its way, and a kick half a second later: the band that the Release cut owes at most a
// fraction of a second of filler, which the kick waits for instead of failing, so the
// kick answers 0 and reaches the printer within 2 s; the next claim does not wait for
// filler either. Every band the printer began is whole, and the kick, the claim and the
// print follow it byte for byte.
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
    EXPECT_EQ(line[end - 1], 0) << "the cut band ends in filler";
    EXPECT_EQ(block.CommandOwed.load(), 0u);
    ASSERT_EQ(printer->Release(), opos::kSuccess);
    ASSERT_EQ(drawer1->Release(), opos::kSuccess);
    RecordProperty(close ? "kick_after_close_ms" : "kick_after_release_ms", static_cast<int>(reached));
  }
}

}  // namespace
}  // namespace kd
