// The printer's properties by index, their state rules and their trace lines.
#include <gtest/gtest.h>

#include "base/opos.h"
#include "printer/pos_printer.h"
#include "test_support.h"

namespace kd {
namespace {

constexpr std::int32_t kRecLineChars = 8016;
constexpr std::int32_t kRotateSpecial = 8036;
constexpr std::int32_t kPowerState = 14;

class PrinterProperties : public ::testing::Test {
 protected:
  void SetUp() override { test::UseRegistry(test::PrinterKey("Receipt")); }
  void Open() { ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess); }
  void Enable(std::int32_t value = 1) { printer->SetPropertyNumber(opos::kPropDeviceEnabled, value); }
  std::int32_t Get(std::int32_t index) { return test::CallLong(*printer, "GetPropertyNumber", {index}); }
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
};

struct NumberCase {
  std::int32_t index;
  std::int32_t value;
};

TEST_F(PrinterProperties, ValuesAfterOpen) {
  Open();
  const NumberCase cases[] = {
      {1, 0},          {3, 0},           {4, 0},           {5, 0},          {8, 1007003},
      {13, 0},         {14, 2000},       {501, 1},         {8001, 0},       {8002, 437},
      {8003, 0},       {8014, 0},        {8016, 0},        {8019, 0},       {8020, 0},
      {8021, 0},       {8035, 1},        {8036, 1},        {8038, 268435456}, {8040, 268435456},
      {8043, 268435456}, {8045, 0},      {8504, 1},        {8523, 0},       {8531, 1},
      {8544, 0},       {8548, 998},      {8549, 1},        {8553, 1},       {8558, 0},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(Get(c.index), c.value) << c.index;
}

TEST_F(PrinterProperties, StringValues) {
  Open();
  struct StringCase {
    std::int32_t index;
    const char* text;
  };
  const StringCase cases[] = {
      {1000001, ""},
      {1000002, "KELDAR KD-R310 POSPrinter"},
      {1000003, "Receipt"},
      {1000004, "OPOS POS Printer Service Object"},
      {1008001, "437,255"},
      {1008002, ""},
      {1008003, "42,56"},
      {1008007, "0,R90,L90,180"},
      {1008009, "0,R90,L90,180"},
      {1008010, ""},
  };
  for (const StringCase& c : cases) {
    EXPECT_EQ(std::get<std::string>(test::Call(*printer, "GetPropertyString", {c.index})), c.text) << c.index;
  }
}

TEST_F(PrinterProperties, EnablingSetsTheReceiptGeometryAndShowsTheLineValues) {
  Open();
  EXPECT_EQ(Get(kRecLineChars), 0) << "0 while not enabled although it holds 42";
  Enable(7);
  EXPECT_EQ(printer->DeviceEnabled, 1);
  EXPECT_EQ(Get(kRecLineChars), 42);
  EXPECT_EQ(Get(8019), 5);
  EXPECT_EQ(Get(8020), 512);
  EXPECT_EQ(Get(8022), 69);
  EXPECT_EQ(Get(8023), 17);
  printer->SetPropertyNumber(kRecLineChars, 50);
  EXPECT_EQ(Get(kRecLineChars), 50) << "stored without a check against the list";
  Enable(0);
  EXPECT_EQ(Get(8020), 512) << "disabling keeps the geometry";
  EXPECT_EQ(Get(kRecLineChars), 0);
}

TEST_F(PrinterProperties, PowerStateFollowsEnablingOnlyWithNotificationOn) {
  Open();
  Enable();
  EXPECT_EQ(Get(kPowerState), opos::kPowerUnknown);
  Enable(0);
  printer->SetPropertyNumber(opos::kPropPowerNotify, 1);
  Enable();
  EXPECT_EQ(Get(kPowerState), opos::kPowerOnline);
  Enable();
  EXPECT_EQ(Get(kPowerState), opos::kPowerOnline) << "a second enable applies the rule again";
  Enable(0);
  EXPECT_EQ(Get(kPowerState), opos::kPowerUnknown);
}

TEST_F(PrinterProperties, PowerNotifyIsWrittenOnlyWhileOpenAndDisabled) {
  printer->SetPropertyNumber(opos::kPropPowerNotify, 1);
  EXPECT_EQ(printer->PowerNotify, 0) << "not open";
  Open();
  printer->SetPropertyNumber(opos::kPropPowerNotify, 5);
  EXPECT_EQ(printer->PowerNotify, 0);
  printer->SetPropertyNumber(opos::kPropPowerNotify, 1);
  EXPECT_EQ(printer->PowerNotify, 1);
  Enable();
  printer->SetPropertyNumber(opos::kPropPowerNotify, 0);
  EXPECT_EQ(printer->PowerNotify, 1) << "enabled";
}

TEST_F(PrinterProperties, WritesThatDependOnTheState) {
  printer->SetPropertyNumber(kRotateSpecial, 12345);
  EXPECT_EQ(Get(kRotateSpecial), 12345) << "any state";
  printer->SetPropertyNumber(8001, 9);
  EXPECT_EQ(printer->AsyncMode, 0) << "needs the open state";
  Open();
  printer->SetPropertyNumber(8001, 9);
  printer->SetPropertyNumber(4, 1);
  printer->SetPropertyNumber(8045, 1);
  printer->SetPropertyNumber(8015, 3);
  EXPECT_EQ(printer->AsyncMode, 9);
  EXPECT_EQ(printer->FreezeEvents, 1);
  EXPECT_EQ(printer->MapCharacterSet, 0);
  EXPECT_EQ(printer->RecLetterQuality, 0) << "needs the enabled state";
  Enable();
  printer->SetPropertyNumber(8015, 3);
  printer->SetPropertyNumber(8007, 3);
  EXPECT_EQ(printer->RecLetterQuality, 3);
  EXPECT_EQ(printer->JrnLetterQuality, 0);
}

// ResultCode and State as the control object reads them after each call through the
// dispatch table.
TEST_F(PrinterProperties, ResultCodeAndStateFollowEveryMethodAndWrite) {
  struct Step {
    const char* what;
    const char* method;
    std::vector<automation::Value> args;
    std::int32_t resultCode;
    std::int32_t state;
  };
  const auto get = [&](std::int32_t index) { return Get(index); };
  EXPECT_EQ(get(opos::kPropState), opos::kStateClosed);
  EXPECT_EQ(get(opos::kPropResultCode), 0);
  const Step steps[] = {
      {"write while closed", "SetPropertyNumber", {8001, 9}, 101, 1},
      {"open", "OpenService", {std::string("POSPrinter"), std::string("Receipt"), std::monostate{}}, 0, 2},
      {"second open", "OpenService", {std::string("POSPrinter"), std::string("Receipt"), std::monostate{}}, 106, 2},
      {"stored write", "SetPropertyNumber", {8001, 9}, 0, 2},
      {"write not supported", "SetPropertyNumber", {8002, 850}, 106, 2},
      {"unknown index", "SetPropertyNumber", {2, 1}, 106, 2},
      {"needs the enabled state", "SetPropertyNumber", {8015, 3}, 105, 2},
      {"power notify out of range", "SetPropertyNumber", {13, 5}, 106, 2},
      {"power notify", "SetPropertyNumber", {13, 1}, 0, 2},
      {"string write", "SetPropertyString", {1000003, std::string("x")}, 106, 2},
      {"print before the claim", "PrintNormal", {2, std::string("x")}, 103, 2},
      {"cut before the claim", "CutPaper", {100}, 103, 2},
      {"enable", "SetPropertyNumber", {3, 1}, 0, 2},
      {"power notify while enabled", "SetPropertyNumber", {13, 0}, 106, 2},
      {"map character set", "SetPropertyNumber", {8045, 1}, 106, 2},
      {"slip station", "BeginInsertion", {0}, 103, 2},
      {"clear output", "ClearOutput", {}, 0, 2},
      {"close", "Close", {}, 0, 1},
      {"second close", "Close", {}, 101, 1},
  };
  for (const Step& s : steps) {
    test::Call(*printer, s.method, s.args);
    EXPECT_EQ(get(opos::kPropResultCode), s.resultCode) << s.what;
    EXPECT_EQ(get(opos::kPropResultCodeExtended), 0) << s.what;
    EXPECT_EQ(get(opos::kPropState), s.state) << s.what;
  }
  const test::TraceWatch trace;
  EXPECT_EQ(get(opos::kPropResultCode), 101) << "reading ResultCode changes nothing";
  EXPECT_EQ(trace.Added(), "==============================\r\r\nGetPropertyNumber        To Do\r\r\n");
}

TEST_F(PrinterProperties, TraceLinesOfThePropertyMethods) {
  Open();
  struct TraceCase {
    const char* what;
    std::function<void()> call;
    std::string trace;
  };
  const std::string sep = "==============================\r\r\n";
  const std::string get = sep + "GetPropertyNumber        To Do\r\r\n";
  const std::string set = sep + "SetPropertyNumber        To Do\r\r\n";
  const TraceCase cases[] = {
      {"known number", [&] { Get(8); }, get},
      {"unknown number", [&] { EXPECT_EQ(Get(8013), 0); }, get + "CO Require Unknown\r\r\n"},
      {"write refused by state", [&] { printer->SetPropertyNumber(8015, 1); }, set},
      {"write not supported", [&] { printer->SetPropertyNumber(8002, 850); }, set + "CO Set Property Unknown\r\r\n"},
      {"unknown write", [&] { printer->SetPropertyNumber(2, 1); }, set + "CO Set Property Unknown\r\r\n"},
      {"known string", [&] { printer->GetPropertyString(1000002); }, ""},
      {"unknown string",
       [&] { EXPECT_EQ(printer->GetPropertyString(1008011), "[SO Error]"); },
       "CO require Unknown\r\r\n"},
      {"string write", [&] { test::Call(*printer, "SetPropertyString", {1000003, std::string("x")}); },
       sep + "SetPropertyString   To Do\r\r\n"},
  };
  for (const TraceCase& c : cases) {
    const test::TraceWatch trace;
    c.call();
    EXPECT_EQ(trace.Added(), c.trace) << c.what;
  }
  EXPECT_EQ(printer->CharacterSet, 437);
  EXPECT_EQ(printer->DeviceName, "Receipt");
}

}  // namespace
}  // namespace kd
