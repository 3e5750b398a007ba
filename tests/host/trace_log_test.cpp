// The trace file: deletion at the first message of a process, text-mode line ends,
// silent loss without its folder. These tests run in their own process, in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "test_support.h"

namespace kd {
namespace {

TEST(TraceLog, FirstMessageOfTheProcessReplacesAnOldFileAndLaterOnesAppend) {
  std::ofstream(test::TracePath(), std::ios::binary) << "left by an earlier process\r\n";
  TraceLog(trace::kSeparator);
  TraceLog(trace::kOpen);
  EXPECT_EQ(test::ReadTrace(), "==============================\r\r\nOpen\r\r\n");
}

TEST(TraceLog, EveryLineFeedIsStoredAsCarriageReturnLineFeed) {
  const test::TraceWatch watch;
  TraceLog(trace::kNoBaudrate);
  TraceLog("bare\n");
  EXPECT_EQ(watch.Added(), "No Baudrate\r\r\nbare\r\n");
}

TEST(TraceLog, MessagesAreLostSilentlyWhenTheFolderIsMissing) {
  const std::string folder = test::DriveC() + "/Keldar";
  std::filesystem::remove_all(folder);
  TraceLog(trace::kNoPort);
  EXPECT_FALSE(std::filesystem::exists(test::TracePath()));
  std::filesystem::create_directories(folder);
  TraceLog(trace::kNoPort);
  EXPECT_EQ(test::ReadTrace(), "No port number\r\r\n") << "no deletion after the first message";
}

}  // namespace
}  // namespace kd
