// CRegistryKey: only REG_SZ counts; the extra terminating zero; empty text versus no data.
#include <gtest/gtest.h>

#include "module/registry_key.h"
#include "test_support.h"

namespace kd {
namespace {

constexpr const char kKey[] = "SOFTWARE\\Keldar\\Test";

class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseRegistry(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keldar\\Test]\n"
        "\"Text\"=\"COM3\"\n"
        "\"Empty\"=\"\"\n"
        "\"NoData\"=hex(1):\n"
        "\"Unterminated\"=hex(1):39,36,30,30\n"
        "\"Number\"=dword:00002580\n"
        "\"Expand\"=hex(2):43,3a,00\n");
    ASSERT_EQ(key.Open(platform::RegRoot::LocalMachine, kKey, platform::kKeyRead), 0);
  }
  CRegistryKey key;
};

TEST_F(RegistryKeyTest, ReadsStringValues) {
  const auto text = key.ReadString("Text");
  ASSERT_TRUE(text);
  EXPECT_STREQ(text.get(), "COM3");
  EXPECT_TRUE(key.ReadString("text")) << "value names are not case sensitive";
}

TEST_F(RegistryKeyTest, DataWithoutItsOwnTerminatorComesBackTerminated) {
  const auto text = key.ReadString("Unterminated");
  ASSERT_TRUE(text);
  EXPECT_STREQ(text.get(), "9600");
}

TEST_F(RegistryKeyTest, EmptyStringIsTextButNoDataIsMissing) {
  const auto empty = key.ReadString("Empty");
  ASSERT_TRUE(empty);
  EXPECT_STREQ(empty.get(), "");
  EXPECT_FALSE(key.ReadString("NoData"));
}

TEST_F(RegistryKeyTest, OtherTypesAndAbsentValuesReadAsMissing) {
  for (const char* name : {"Number", "Expand", "Absent"}) EXPECT_FALSE(key.ReadString(name)) << name;
}

TEST(RegistryKey, FailedOpenReturnsStatusAndLeavesNoKey) {
  test::UseRegistry("");
  CRegistryKey key;
  EXPECT_NE(key.Open(platform::RegRoot::LocalMachine, "SOFTWARE\\Nowhere", platform::kKeyRead), 0);
  EXPECT_FALSE(key.ReadString("Port"));
}

}  // namespace
}  // namespace kd
