// CRegistryKey: only REG_SZ counts; the extra terminating zero; empty text versus no data.
#include <gtest/gtest.h>

#include <string>

#include "base/registry_key.h"
#include "test_support.h"

namespace kd {
namespace {

// The section header in SetUp spells out the same path below HKEY_LOCAL_MACHINE, so the two must
// change together.
constexpr const char kKey[] = "SOFTWARE\\Keldar\\Test";

class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // hex(1) is REG_SZ given as raw bytes: none for NoData, and the characters 9600 without a
    // closing zero for Unterminated. hex(2) is REG_EXPAND_SZ, here holding "C:" and its zero.
    test::UseRegistry(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keldar\\Test]\n"
        "\"Text\"=\"COM3\"\n"
        "\"Empty\"=\"\"\n"
        "\"NoData\"=hex(1):\n"
        "\"Unterminated\"=hex(1):39,36,30,30\n"
        "\"Number\"=dword:00002580\n"
        "\"Expand\"=hex(2):43,3a,00\n");
    // A fatal failure in SetUp keeps the test body from running on a key that did not open.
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

// The stored data is the four bytes 39 36 30 30. Without the zero that ReadString adds, the
// comparison would read past them.
TEST_F(RegistryKeyTest, DataWithoutItsOwnTerminatorComesBackTerminated) {
  const auto text = key.ReadString("Unterminated");
  ASSERT_TRUE(text);
  EXPECT_STREQ(text.get(), "9600");
}

// Both values are REG_SZ. The difference shows in the pointer: text of length zero for Empty, null
// for NoData.
TEST_F(RegistryKeyTest, EmptyStringIsTextButNoDataIsMissing) {
  const auto empty = key.ReadString("Empty");
  ASSERT_TRUE(empty);
  EXPECT_STREQ(empty.get(), "");
  EXPECT_FALSE(key.ReadString("NoData"));
}

// Expand holds readable text but has the wrong type. The caller gets the same null for a wrong
// type as for an absent value.
TEST_F(RegistryKeyTest, OtherTypesAndAbsentValuesReadAsMissing) {
  for (const char* name : {"Number", "Expand", "Absent"}) EXPECT_FALSE(key.ReadString(name)) << name;
}

// ReadString may be called after a failed Open and then gives null, as for a missing value.
TEST(RegistryKey, FailedOpenReturnsStatusAndLeavesNoKey) {
  test::UseRegistry("");
  CRegistryKey key;
  EXPECT_NE(key.Open(platform::RegRoot::LocalMachine, "SOFTWARE\\Nowhere", platform::kKeyRead), 0);
  EXPECT_FALSE(key.ReadString("Port"));
}

// The host build is a 64-bit module: it looks in the 64-bit view first, then in the
// 32-bit view (kept below WOW6432Node, where a 32-bit tool writes under WOW64).
struct ViewCase {
  const char* what;
  std::string registry;
  const char* port;  // null: the key is found in neither view
};

TEST(RegistryKey, SixtyFourBitModuleFallsBackToTheThirtyTwoBitView) {
  // Each view gets a different port, so the value read tells which view answered.
  const std::string view64 = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keldar\\Device]\n\"Port\"=\"COM4\"\n";
  const std::string view32 = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Keldar\\Device]\n\"Port\"=\"COM2\"\n";
  // The 32-bit branch exists here but holds only a sibling key, so the fallback must fail on the
  // Device key itself.
  const std::string elsewhere = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Keldar\\Other]\n\"Port\"=\"COM9\"\n";
  const ViewCase cases[] = {
      {"only in the 64-bit view", view64, "COM4"},
      {"only in the 32-bit view", view32, "COM2"},
      {"in both: the 64-bit view's", view32 + view64, "COM4"},
      {"in neither", elsewhere, nullptr},
  };
  for (const ViewCase& c : cases) {
    test::UseRegistry(c.registry);
    // A new object for each case keeps a key opened in the previous registry from answering for
    // this one.
    CRegistryKey key;
    const long status = key.Open(platform::RegRoot::LocalMachine, "SOFTWARE\\Keldar\\Device", platform::kKeyRead);
    const auto port = key.ReadString("Port");
    if (c.port) {
      EXPECT_EQ(status, 0) << c.what;
      ASSERT_TRUE(port) << c.what;
      EXPECT_STREQ(port.get(), c.port) << c.what;
    } else {
      EXPECT_EQ(status, 2) << c.what << ": the first view's status, file not found";
      EXPECT_FALSE(port) << c.what;
    }
  }
}

}  // namespace
}  // namespace kd
