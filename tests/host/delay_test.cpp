// Delay: a full wait on the never-signalled "Delay Event", shared by concurrent waits;
// an immediate return while another kind of object holds that name.
#include <gtest/gtest.h>

#include <thread>

#include "base/trace_log.h"
#include "platform/platform.h"

namespace kd {
namespace {

std::uint64_t Timed(std::uint32_t milliseconds) {
  const std::uint64_t start = platform::MonotonicMs();
  Delay(milliseconds);
  return platform::MonotonicMs() - start;
}

TEST(Delay, WaitsTheFullTimeAlsoWhileAnotherThreadWaits) {
  std::uint64_t other = 0;
  std::thread second([&other] { other = Timed(400); });
  const std::uint64_t mine = Timed(300);
  second.join();
  EXPECT_GE(mine, 295u);
  EXPECT_LT(mine, 1000u);
  EXPECT_GE(other, 395u);
}

TEST(Delay, ReturnsAtOnceWhileAMutexHoldsTheName) {
  platform::SysError error = 0;
  const platform::NamedMutex squatter = platform::NamedMutex::Create(kDelayEventName, error);
  ASSERT_TRUE(squatter.valid());
  EXPECT_LT(Timed(2000), 100u);
}

}  // namespace
}  // namespace kd
