// The scan of what went to the line: after a transfer cut at any byte, the filler it
// names ends the command the printer is in, as the simulated printer's own command
// splitter reads the stream, and nothing is owed between commands.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "base/command_scan.h"
#include "byte_strings.h"
#include "escpos_decoder.h"

namespace kd {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::uint32_t OwedAfter(const Bytes& bytes) { return cmd::OwedAfter(bytes.data(), bytes.size()); }

struct Case {
  const char* what;
  const char* hex;  // what reached the line before the cut
  std::uint32_t owed;
};

const Case kCases[] = {
    {"text", "41 42 43", 0},
    {"a line feed", "41 0a", 0},
    {"a lone ESC", "1b", 1},
    {"ESC a without its argument", "1b 61", 1},
    {"ESC a whole", "1b 61 01", 0},
    {"a drawer kick cut after its pin", "1b 70 00", 2},
    {"an unknown code", "1b 7a", 0},
    {"GS V m of the feed-and-cut form", "1d 56 41", 1},
    {"GS v 0 with half a header", "1d 76 30 00 02", 3},
    {"GS v 0 with its rows still to come", "1d 76 30 00 02 00 03 00 ff ff ff ff", 2},
    {"GS * with all its data owed", "1d 2a 18 0c", 2304},
    {"GS * cut after its code", "1d 2a", 2},
    {"GS k with a length byte", "1d 6b 43 0d 34 39 30 32 37", 8},
    {"GS k of the NUL-ended form", "1d 6b 02 31 32 33", 1},
    {"GS k without its system", "1d 6b", 2},
    {"GS ( k cut in its data", "1d 28 6b 04 00 31 41 32", 1},
    {"ESC * in 24-dot columns", "1d 61 00 1b 2a 21 02 00 ff", 5},
    {"an image that ended, then text", "1d 76 30 00 01 00 01 00 ff 41 42", 0},
    {"a long run of raster data", "1d 76 30 00 00 01 00 01", 65536},
    {"GS v of another form", "1d 76 31", 0},
    {"a user-defined character cut in its columns", "1b 26 03 41 41 0c ff ff", 34},
    {"user-defined characters as wide as the first", "1b 26 03 41 42 02 ff", 12},
    {"ESC & cut before the width", "1b 26 03 41 41", 1},
    {"ESC & of no character", "1b 26 03 42 41 41", 0},
    {"ESC % cut after its code", "1b 25", 1},
    {"GS $ cut after its low byte", "1d 24 00", 1},
    {"tab stops", "1b 44 08 10", 1},
    {"tab stops to the most there are",
     "1b 44 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f", 1},
};

class CommandScanCut : public ::testing::TestWithParam<Case> {};

TEST_P(CommandScanCut, TheFillerEndsTheCommandThePrinterIsIn) {
  const Case& c = GetParam();
  const Bytes cut = Hex(c.hex);
  const std::uint32_t owed = OwedAfter(cut);
  EXPECT_EQ(owed, c.owed);
  // The printer's own reading: the filler ends the cut command, and the next command
  // stands on its own.
  Bytes line = cut;
  line.resize(cut.size() + owed, 0);
  const Bytes next = {0x1b, 0x61, 0x02};
  line.insert(line.end(), next.begin(), next.end());
  sim::Decoder decoder;
  const std::vector<sim::Command> commands = decoder.Feed(line.data(), line.size());
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back().name, "ESC a");
  EXPECT_EQ(commands.back().bytes, next);
  // And the scan agrees that nothing is owed once the filler went out.
  Bytes ended = cut;
  ended.resize(cut.size() + owed, 0);
  EXPECT_EQ(OwedAfter(ended), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cuts, CommandScanCut, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// The scan follows the bytes however the writes split them.
TEST(CommandScan, ChunksAddUpToTheWhole) {
  const Bytes stream =
      Hex("1b 61 01 1d 76 30 00 03 00 02 00 01 02 03 04 05 06 1d 6b 43 02 31 32 41 0a 1d 2a 01 01 aa bb");
  for (std::size_t split = 1; split < stream.size(); ++split) {
    cmd::CommandScan scan{};
    cmd::Scan(scan, stream.data(), split);
    cmd::Scan(scan, stream.data() + split, stream.size() - split);
    EXPECT_EQ(cmd::FillerOwed(scan), OwedAfter(stream)) << "split at " << split;
  }
  EXPECT_EQ(OwedAfter(stream), 6u);  // GS * 1 1 owes 8 bytes, 2 of them came
}

// A writer that ends inside a write leaves the scan behind what may have gone out: the
// bound it published covers every part of the chunk going out.
TEST(CommandScan, TheBoundOfAChunkInFlightCoversEveryCut) {
  const struct {
    const char* before;  // what the scan has seen
    const char* chunk;   // the chunk in flight
    std::uint32_t bound;
  } cases[] = {
      {"41", "42 1d 6b 43 0d 34", 13},  // a bar code's header may be out: its data owed
      {"", "1b 61 01", 1},
      {"1d 76 30 00 0a 00 01 00", "01 02 03 1b", 10},  // inside an image: its rest, if nothing went out
      {"", "41 42 43", 0},
  };
  for (const auto& c : cases) {
    const Bytes before = Hex(c.before), chunk = Hex(c.chunk);
    cmd::CommandScan scan{};
    cmd::Scan(scan, before.data(), before.size());
    const std::uint32_t bound = cmd::FillerOwedIfCut(scan, chunk.data(), chunk.size());
    EXPECT_EQ(bound, c.bound) << c.chunk;
    for (std::size_t k = 0; k <= chunk.size(); ++k) {
      Bytes sent = before;
      sent.insert(sent.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(k));
      EXPECT_LE(OwedAfter(sent), bound) << c.chunk << " cut after " << k;
    }
    EXPECT_EQ(cmd::FillerOwed(scan), OwedAfter(before)) << "the scan itself is left as it was";
  }
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// The scan lives in shared memory that another process may have scribbled over: a state
// that no scan of real bytes leaves is read as between commands, without reading or
// writing outside the scan, and the next bytes are scanned afresh.
TEST(CommandScan, AScribbledScanIsReadAsBetweenCommandsAndScannedAfresh) {
  struct Scribble {
    const char* what;
    std::uint32_t headCount, untilNul, dataOwed;
  };
  const Scribble scribbles[] = {
      {"a count one past the head", cmd::kScanHeadBytes, 0, 0},
      {"a large count", 1000, 0, 0},
      {"the largest count", UINT32_MAX, 0, 0},
      {"a NUL flag of 7", 0, 7, 0},
      {"kept bytes and data owed at once", 2, 0, 5},
  };
  const Bytes next = Hex("1b 61 01 1d 76 30 00 01 00 01 00");
  for (const Scribble& s : scribbles) {
    cmd::CommandScan scan{};
    for (auto& b : scan.head) b.store(0x1D);
    scan.headCount.store(s.headCount);
    scan.untilNul.store(s.untilNul);
    scan.dataOwed.store(s.dataOwed);
    EXPECT_FALSE(cmd::ScanIntact(scan)) << s.what;
    EXPECT_LE(cmd::FillerOwed(scan), std::max<std::uint32_t>(s.dataOwed, 1)) << s.what;
    cmd::Scan(scan, next.data(), next.size());
    EXPECT_TRUE(cmd::ScanIntact(scan)) << s.what;
    EXPECT_EQ(cmd::FillerOwed(scan), 1u) << s.what << ": the image's one byte, as for a fresh scan";
  }
}

}  // namespace
}  // namespace kd
