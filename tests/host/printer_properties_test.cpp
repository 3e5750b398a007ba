// The printer's properties by index, their state rules and their trace lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/opos.h"
#include "printer/pos_printer.h"
#include "test_support.h"

namespace kd {
namespace {

// SetUp installs the registry but does not open, so a test can check the closed state first and
// call Open() when it needs to.
class PrinterProperties : public ::testing::Test {
 protected:
  void SetUp() override { test::UseRegistry(test::PrinterKey("Receipt")); }
  // A failed ASSERT leaves only this helper; the calling test carries on with a closed printer.
  void Open() { ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess); }
  // Only the object that holds the claim may enable it: these tests stand in for the
  // claim, which needs no printer here.
  void Enable(std::int32_t value = 1) {
    // Set on each call, also when disabling, because a write of DeviceEnabled without the claim
    // answers 103. The write's result is not checked here.
    printer->Claimed = 1;
    printer->SetPropertyNumber(opos::kPropDeviceEnabled, value);
  }
  // Reads by method name through the dispatch table, the way an application reaches the property,
  // and not from the field.
  std::int32_t Get(std::int32_t index) { return test::CallLong(*printer, "GetPropertyNumber", {index}); }
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
};

struct NumberCase {
  std::int32_t index;
  std::int32_t value;
};

TEST_F(PrinterProperties, ValuesAfterOpen) {
  Open();
  // The printer is open but not enabled. That is why RecLineChars and RecLinesToPaperCut read 0
  // here although the configuration gives 42 and 5, and why RecLineWidth has no value yet.
  const NumberCase cases[] = {
      {opos::kPropClaimed, 0},
      {opos::kPropDeviceEnabled, 0},
      {opos::kPropFreezeEvents, 0},
      {opos::kPropOutputID, 0},
      {opos::kPropServiceObjectVersion, 1010000},
      {opos::kPropPowerNotify, 0},
      {opos::kPropPowerState, opos::kPowerUnknown},
      {opos::kPropCapPowerReporting, 1},
      {opos::kPropAsyncMode, 0},
      {opos::kPropCharacterSet, 997},
      {opos::kPropCoverOpen, 0},
      {opos::kPropRecEmpty, 0},
      {opos::kPropRecLineChars, 0},
      {opos::kPropRecLinesToPaperCut, 0},
      {opos::kPropRecLineWidth, 0},
      {opos::kPropRecNearEnd, 0},
      {opos::kPropErrorLevel, 1},
      {opos::kPropRotateSpecial, opos::kRotateNormal},
      {opos::kPropJrnCartridgeState, 268435456},
      {opos::kPropRecCartridgeState, 268435456},
      {opos::kPropSlpCartridgeState, 268435456},
      {opos::kPropMapCharacterSet, 1},
      {opos::kPropCapCoverSensor, 1},
      {opos::kPropCapRecItalic, 0},
      {opos::kPropCapRecUnderline, 1},
      {opos::kPropCapSlpPresent, 0},
      {opos::kPropCapCharacterSet, opos::kCharacterSetUnicode},
      {opos::kPropCapTransaction, 1},
      {opos::kPropCapRecColor, 1},
      {opos::kPropCapMapCharacterSet, 1},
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
      {opos::kPropCheckHealthText, ""},
      {opos::kPropDeviceDescription, "KELDAR KD-R310 POSPrinter"},
      {opos::kPropDeviceName, "Receipt"},
      {opos::kPropServiceObjectDescription, "OPOS POS Printer Service Object"},
      {opos::kPropCharacterSetList,
       "437,737,775,850,852,855,857,858,860,862,863,864,865,866,874,1048,1250,1251,1252,1253,1254,1255,1256,1257,1258,"
       "997"},
      {opos::kPropJrnLineCharsList, ""},
      {opos::kPropRecLineCharsList, "42,56"},
      {opos::kPropRecBarCodeRotationList, "0,R90,L90,180"},
      {opos::kPropRecBitmapRotationList, "0,R90,L90,180"},
      {opos::kPropSlpBitmapRotationList, ""},
  };
  for (const StringCase& c : cases) {
    // std::get throws if the call returns another kind of value, so the returned type is checked
    // along with the text.
    EXPECT_EQ(std::get<std::string>(test::Call(*printer, "GetPropertyString", {c.index})), c.text) << c.index;
  }
}

TEST_F(PrinterProperties, EnablingSetsTheReceiptGeometryAndShowsTheLineValues) {
  Open();
  EXPECT_EQ(Get(opos::kPropRecLineChars), 0) << "0 while not enabled although it holds 42";
  // A value other than 0 or 1 is stored as 1.
  Enable(7);
  EXPECT_EQ(printer->DeviceEnabled, 1);
  EXPECT_EQ(Get(opos::kPropRecLineChars), 42);
  EXPECT_EQ(Get(opos::kPropRecLinesToPaperCut), 5);
  EXPECT_EQ(Get(opos::kPropRecLineWidth), 504) << "42 characters of 12 dots";
  // 69 characters of 12 dots make 828 dots, as do the 92 characters of 9 dots that font B gives.
  EXPECT_EQ(Get(opos::kPropRecSidewaysMaxChars), 69);
  EXPECT_EQ(Get(opos::kPropRecSidewaysMaxLines), 17);
  // Disabling hides RecLineChars behind 0 again but leaves the computed width as it was.
  Enable(0);
  EXPECT_EQ(Get(opos::kPropRecLineWidth), 504) << "disabling keeps the geometry";
  EXPECT_EQ(Get(opos::kPropRecLineChars), 0);
}

// Up to 42 characters font A (12 dots), 43 to 56 font B (9 dots); the geometry follows.
TEST_F(PrinterProperties, RecLineChars) {
  Open();
  Enable();
  // One value to write, the result of the write, and what the properties read afterwards.
  struct LineCase {
    std::int32_t chars;
    std::int32_t result;
    std::int32_t stored;
    std::int32_t width;
    std::int32_t sidewaysChars;
  };
  // The rows run in order on one printer, so a refused row shows what the last accepted one left:
  // after 30 is taken, 57 answers 106 and 30 characters with 360 dots remain. The width is
  // characters times font width: 48 x 9 = 432, 43 x 9 = 387, 30 x 12 = 360. Going from 43 to 42
  // makes the line wider, 387 to 504 dots, because the font changes.
  const LineCase cases[] = {
      {56, 0, 56, 504, 92},    {48, 0, 48, 432, 92},  {43, 0, 43, 387, 92},
      {42, 0, 42, 504, 69},    {30, 0, 30, 360, 69},  {57, 106, 30, 360, 69},
      {100, 106, 30, 360, 69}, {0, 106, 30, 360, 69}, {-5, 106, 30, 360, 69},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(printer->SetPropertyNumber(opos::kPropRecLineChars, c.chars), c.result) << c.chars;
    EXPECT_EQ(Get(opos::kPropRecLineChars), c.stored) << c.chars;
    EXPECT_EQ(Get(opos::kPropRecLineWidth), c.width) << c.chars;
    EXPECT_EQ(Get(opos::kPropRecSidewaysMaxChars), c.sidewaysChars) << c.chars;
  }
}

// CharacterSet takes a listed value while open; MapCharacterSet 0 or 1.
TEST_F(PrinterProperties, CharacterSetAndMapCharacterSet) {
  // Must come before Open(): a listed value is refused too while the printer is closed.
  EXPECT_EQ(printer->SetPropertyNumber(opos::kPropCharacterSet, 858), opos::kClosed);
  Open();
  // 997 comes last on purpose of the next loop, which expects to find it unchanged after each
  // refusal.
  for (const std::int32_t cs : {437, 737, 775,  850,  852,  855,  857,  858,  860,  862,  863,  864,  865,
                                866, 874, 1048, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 997}) {
    EXPECT_EQ(printer->SetPropertyNumber(opos::kPropCharacterSet, cs), opos::kSuccess) << cs;
    EXPECT_EQ(Get(opos::kPropCharacterSet), cs);
  }
  for (const std::int32_t cs : {932, 12345, 255, 998, 0, -1}) {
    EXPECT_EQ(printer->SetPropertyNumber(opos::kPropCharacterSet, cs), opos::kIllegal) << cs;
    EXPECT_EQ(Get(opos::kPropCharacterSet), 997) << "unchanged";
  }
  EXPECT_EQ(printer->SetPropertyNumber(opos::kPropMapCharacterSet, 0), opos::kSuccess);
  EXPECT_EQ(Get(opos::kPropMapCharacterSet), 0);
  EXPECT_EQ(printer->SetPropertyNumber(opos::kPropMapCharacterSet, 2), opos::kIllegal);
  EXPECT_EQ(Get(opos::kPropMapCharacterSet), 0);
  EXPECT_EQ(printer->SetPropertyNumber(opos::kPropMapCharacterSet, 1), opos::kSuccess);
  EXPECT_EQ(Get(opos::kPropMapCharacterSet), 1);
}

// Every property that may be written: what its write answers closed, open, claimed and
// enabled, a value it takes and what then reads, and values it refuses. A write refused
// for the state or the value answers its result and changes no property.
enum class Phase { Closed, Open, Claimed, Enabled };
// The numeric value of a Phase is also the index into Answers, so the order of the enumerators and
// of the four answers must stay the same.
constexpr Phase kPhases[] = {Phase::Closed, Phase::Open, Phase::Claimed, Phase::Enabled};
using Answers = std::array<std::int32_t, 4>;  // closed, open, claimed, enabled
// 0 is success; the write goes through even on a closed printer.
constexpr Answers kAnyState{0, 0, 0, 0};
// 101 is the answer of a closed printer.
constexpr Answers kWhileOpen{101, 0, 0, 0};
// Enabling blocks the write again, with 106.
constexpr Answers kOpenAndDisabled{101, 0, 0, 106};
// 103 is the answer when the printer is open but this object does not hold the claim.
constexpr Answers kWithTheClaim{101, 103, 0, 0};
// 105 is the answer while the printer is not enabled, with or without the claim.
constexpr Answers kWhileEnabled{101, 105, 105, 0};

// taken is a value the write accepts and reads is what the property gives back after it. They
// differ where the printer adjusts the value: a RecLineHeight of 30 reads 24. An empty refused
// list means that no value is tried as a bad one.
struct NumberWrite {
  std::int32_t index;
  Answers answers;
  std::int32_t taken;
  std::int32_t reads;
  std::vector<std::int32_t> refused;
};

// This table drives the write test, supplies the properties that Snapshot reads, and names the
// indexes that NoOtherIndexIsWritten skips. A property that becomes writable needs a row here, or
// that test fails if its index lies in one of the scanned ranges.
const NumberWrite kNumberWrites[] = {
    {opos::kPropDeviceEnabled, kWithTheClaim, 1, 1, {}},
    {opos::kPropFreezeEvents, kWhileOpen, 1, 1, {}},
    {opos::kPropBinaryConversion, kWhileOpen, 2, 2, {-1, 3}},
    {opos::kPropPowerNotify, kOpenAndDisabled, 1, 1, {-1, 2, 5}},
    {opos::kPropAsyncMode, kWhileOpen, 1, 1, {}},
    {opos::kPropCharacterSet, kWhileOpen, 858, 858, {932, 0, -1}},
    {opos::kPropFlagWhenIdle, kWhileOpen, 1, 1, {}},
    {opos::kPropJrnLetterQuality, kWhileEnabled, 0, 0, {1, -1}},
    {opos::kPropMapMode, kWhileOpen, opos::kMapMetric, opos::kMapMetric, {0, 5}},
    {opos::kPropRecLetterQuality, kWhileEnabled, 3, 3, {}},
    {opos::kPropRecLineChars, kWhileEnabled, 56, 56, {0, 57, -5}},
    {opos::kPropRecLineHeight, kWhileOpen, 30, 24, {0, -1}},
    {opos::kPropRecLineSpacing, kWhileOpen, 30, 30, {-1, 256}},
    {opos::kPropSlpLetterQuality, kWhileEnabled, 0, 0, {1}},
    {opos::kPropRotateSpecial, kAnyState, 12345, 12345, {}},
    {opos::kPropMapCharacterSet, kWhileOpen, 0, 0, {-1, 2}},
    {opos::kPropPageModeHorizontalPosition, kWhileOpen, 100, 100, {-1, 512}},
    {opos::kPropPageModePrintDirection, kWhileOpen, 3, 3, {0, 5}},
    {opos::kPropPageModeStation, kWhileOpen, opos::kStationReceipt, opos::kStationReceipt, {1, 4}},
    {opos::kPropPageModeVerticalPosition, kWhileOpen, 100, 100, {-1, 1600}},
};

// There is no separate field for the value read back, because an accepted text must read exactly
// as it was written.
struct StringWrite {
  std::int32_t index;
  Answers answers;
  const char* taken;
  std::vector<const char*> refused;
};

// The accepted text has four numbers. The refused ones are an empty text, one with three numbers,
// one whose third number is 600, one that ends in 0 and one that starts below 0.
const StringWrite kStringWrites[] = {
    {opos::kPropPageModePrintArea, kWhileOpen, "10,20,300,400", {"", "1,2,3", "0,0,600,10", "0,0,10,0", "-1,0,5,5"}},
};

class PropertyWrites : public PrinterProperties {
 protected:
  // A printer in the phase: claimed stands in for the claim, which needs no printer here.
  Ref<CPOSPrinter> InPhase(Phase phase) {
    // The steps build on each other: open, then claim, then enable, with a return as soon as the
    // wanted phase is reached. Each call makes a new printer, so nothing written in one check is
    // left for the next.
    auto p = MakeRef<CPOSPrinter>();
    if (phase == Phase::Closed) return p;
    EXPECT_EQ(p->OpenService("POSPrinter", "Receipt"), opos::kSuccess);
    if (phase == Phase::Open) return p;
    p->Claimed = 1;
    if (phase == Phase::Enabled) { EXPECT_EQ(p->SetPropertyNumber(opos::kPropDeviceEnabled, 1), opos::kSuccess); }
    return p;
  }
  // Every property a write could change, as the application reads it.
  static std::vector<std::string> Snapshot(CPOSPrinter& p) {
    // The order is fixed, so two snapshots compare position by position. The values come from the
    // getters, and some of those depend on the state, such as RecLineChars, which reads 0 while
    // disabled. Compare only snapshots taken in the same phase.
    std::vector<std::string> values;
    for (const NumberWrite& w : kNumberWrites) values.push_back(std::to_string(p.GetPropertyNumber(w.index)));
    // These have no row in the table but can move as a side effect: the width and the sideways
    // limits follow RecLineChars, and PowerState follows enabling.
    for (const std::int32_t index : {opos::kPropClaimed, opos::kPropPowerState, opos::kPropRecLineWidth,
                                     opos::kPropRecSidewaysMaxChars, opos::kPropRecSidewaysMaxLines}) {
      values.push_back(std::to_string(p.GetPropertyNumber(index)));
    }
    for (const StringWrite& w : kStringWrites) values.push_back(p.GetPropertyString(w.index));
    return values;
  }
};

TEST_F(PropertyWrites, EachWriteNeedsItsStateAndARefusedOneChangesNothing) {
  // Each value is tried in all four phases. The refused ones come first and then the accepted one,
  // always on a printer made for that single write.
  for (const NumberWrite& w : kNumberWrites) {
    for (const Phase phase : kPhases) {
      const std::int32_t answer = w.answers[static_cast<std::size_t>(phase)];
      const std::string what = std::to_string(w.index) + " in phase " + std::to_string(static_cast<int>(phase));
      for (const std::int32_t bad : w.refused) {
        Ref<CPOSPrinter> p = InPhase(phase);
        const std::vector<std::string> before = Snapshot(*p);
        // The state is checked before the value. A bad value gives 106 only where a good one would
        // succeed, and otherwise the answer of the state: PowerNotify 5 answers 101 while closed
        // and 106 while open.
        EXPECT_EQ(p->SetPropertyNumber(w.index, bad), answer == 0 ? opos::kIllegal : answer)
            << what << " value " << bad;
        EXPECT_EQ(Snapshot(*p), before) << what << " value " << bad;
      }
      Ref<CPOSPrinter> p = InPhase(phase);
      const std::vector<std::string> before = Snapshot(*p);
      EXPECT_EQ(p->SetPropertyNumber(w.index, w.taken), answer) << what;
      // After a successful write only the property itself is compared, since others may rightly
      // follow it. After a refusal the whole snapshot must match.
      if (answer == 0) {
        EXPECT_EQ(p->GetPropertyNumber(w.index), w.reads) << what;
      } else {
        EXPECT_EQ(Snapshot(*p), before) << what;
      }
    }
  }
  // The same procedure for text properties, with the accepted text itself as the expected reading.
  for (const StringWrite& w : kStringWrites) {
    for (const Phase phase : kPhases) {
      const std::int32_t answer = w.answers[static_cast<std::size_t>(phase)];
      const std::string what = std::to_string(w.index) + " in phase " + std::to_string(static_cast<int>(phase));
      for (const char* bad : w.refused) {
        Ref<CPOSPrinter> p = InPhase(phase);
        const std::vector<std::string> before = Snapshot(*p);
        EXPECT_EQ(p->SetPropertyString(w.index, bad), answer == 0 ? opos::kIllegal : answer) << what << " " << bad;
        EXPECT_EQ(Snapshot(*p), before) << what << " " << bad;
      }
      Ref<CPOSPrinter> p = InPhase(phase);
      const std::vector<std::string> before = Snapshot(*p);
      EXPECT_EQ(p->SetPropertyString(w.index, w.taken), answer) << what;
      if (answer == 0) {
        EXPECT_EQ(p->GetPropertyString(w.index), w.taken) << what;
      } else {
        EXPECT_EQ(Snapshot(*p), before) << what;
      }
    }
  }
}

// No other index is written: each answers 106 (a number with its trace line) in the
// state that would let any write through, and changes nothing.
TEST_F(PropertyWrites, NoOtherIndexIsWritten) {
  // Enabled also means open and claimed, so a refusal here is not due to a missing state.
  Ref<CPOSPrinter> p = InPhase(Phase::Enabled);
  // The table is a generic parameter so that the same search serves the number rows and the text
  // rows.
  const auto listed = [](std::int32_t index, const auto& table) {
    return std::any_of(std::begin(table), std::end(table), [index](const auto& w) { return w.index == index; });
  };
  // Both ends are included: {0, 100} tries 101 indexes, less those in the table.
  const std::pair<std::int32_t, std::int32_t> numberRanges[] = {{0, 100}, {500, 600}, {8000, 8100}, {8500, 8600}};
  for (const auto& [first, last] : numberRanges) {
    for (std::int32_t index = first; index <= last; ++index) {
      if (listed(index, kNumberWrites)) continue;
      const std::vector<std::string> before = Snapshot(*p);
      // Started after the snapshot, because reading number properties writes trace lines too.
      const test::TraceWatch trace;
      EXPECT_EQ(p->SetPropertyNumber(index, 1), opos::kIllegal) << index;
      EXPECT_NE(trace.Added().find("CO Set Property Unknown"), std::string::npos) << index;
      EXPECT_EQ(Snapshot(*p), before) << index;
    }
  }
  const std::pair<std::int32_t, std::int32_t> stringRanges[] = {{1000000, 1000100}, {1008000, 1008100}};
  for (const auto& [first, last] : stringRanges) {
    for (std::int32_t index = first; index <= last; ++index) {
      if (listed(index, kStringWrites)) continue;
      const std::vector<std::string> before = Snapshot(*p);
      // The text is one that PageModePrintArea accepts, so the refusal is due to the index and not
      // to the value.
      EXPECT_EQ(p->SetPropertyString(index, "10,20,300,400"), opos::kIllegal) << index;
      EXPECT_EQ(Snapshot(*p), before) << index;
    }
  }
}

// A PowerNotify out of range is refused and keeps the value it had.
TEST_F(PropertyWrites, ARefusedPowerNotifyKeepsItsValue) {
  // Claimed and not yet enabled, because an enabled printer refuses any PowerNotify write. The
  // property is first moved to 1, so that keeping the value can be told from a reset to 0.
  Ref<CPOSPrinter> p = InPhase(Phase::Claimed);
  EXPECT_EQ(p->SetPropertyNumber(opos::kPropPowerNotify, 1), opos::kSuccess);
  EXPECT_EQ(p->SetPropertyNumber(opos::kPropPowerNotify, 5), opos::kIllegal);
  EXPECT_EQ(p->PowerNotify, 1);
}

TEST_F(PrinterProperties, PowerStateFollowsEnablingOnlyWithNotificationOn) {
  Open();
  Enable();
  EXPECT_EQ(Get(opos::kPropPowerState), opos::kPowerUnknown);
  // PowerNotify can be written only while disabled, so the printer is disabled first. The next
  // enable is the first to see notification on, and PowerState turns from unknown to online.
  Enable(0);
  printer->SetPropertyNumber(opos::kPropPowerNotify, 1);
  Enable();
  EXPECT_EQ(Get(opos::kPropPowerState), opos::kPowerOnline);
  Enable();
  EXPECT_EQ(Get(opos::kPropPowerState), opos::kPowerOnline) << "a second enable applies the rule again";
  Enable(0);
  EXPECT_EQ(Get(opos::kPropPowerState), opos::kPowerUnknown);
}

TEST_F(PrinterProperties, PowerNotifyIsWrittenOnlyWhileOpenAndDisabled) {
  printer->SetPropertyNumber(opos::kPropPowerNotify, 1);
  // The field is read directly because the write's result is ignored here; what counts is that
  // nothing was stored.
  EXPECT_EQ(printer->PowerNotify, 0) << "not open";
  Open();
  printer->SetPropertyNumber(opos::kPropPowerNotify, 5);
  EXPECT_EQ(printer->PowerNotify, 0);
  printer->SetPropertyNumber(opos::kPropPowerNotify, 1);
  EXPECT_EQ(printer->PowerNotify, 1);
  // From here even a valid value is refused, and the 1 stored before stays.
  Enable();
  printer->SetPropertyNumber(opos::kPropPowerNotify, 0);
  EXPECT_EQ(printer->PowerNotify, 1) << "enabled";
}

TEST_F(PrinterProperties, WritesThatDependOnTheState) {
  // The printer is still closed, and 12345 shows that the value is not checked either.
  printer->SetPropertyNumber(opos::kPropRotateSpecial, 12345);
  EXPECT_EQ(Get(opos::kPropRotateSpecial), 12345) << "any state";
  printer->SetPropertyNumber(opos::kPropAsyncMode, 9);
  EXPECT_EQ(printer->AsyncMode, 0) << "needs the open state";
  Open();
  // The 9 is kept as it is, unlike DeviceEnabled, where 7 becomes 1.
  printer->SetPropertyNumber(opos::kPropAsyncMode, 9);
  printer->SetPropertyNumber(opos::kPropFreezeEvents, 1);
  printer->SetPropertyNumber(opos::kPropMapCharacterSet, 0);
  printer->SetPropertyNumber(opos::kPropRecLetterQuality, 3);
  EXPECT_EQ(printer->AsyncMode, 9);
  EXPECT_EQ(printer->FreezeEvents, 1);
  EXPECT_EQ(printer->MapCharacterSet, 0);
  EXPECT_EQ(printer->RecLetterQuality, 0) << "needs the enabled state";
  Enable();
  printer->SetPropertyNumber(opos::kPropRecLetterQuality, 3);
  // The enabled state is not enough for the journal: 3 is refused and the field stays 0, while the
  // receipt takes the same value.
  printer->SetPropertyNumber(opos::kPropJrnLetterQuality, 3);
  EXPECT_EQ(printer->RecLetterQuality, 3);
  EXPECT_EQ(printer->JrnLetterQuality, 0);
}

// ResultCode and State as the control object reads them after each call through the
// dispatch table.
TEST_F(PrinterProperties, ResultCodeAndStateFollowEveryMethodAndWrite) {
  // A call made by name with its arguments, and the ResultCode and State expected after it.
  struct Step {
    const char* what;
    const char* method;
    std::vector<automation::Value> args;
    std::int32_t resultCode;
    std::int32_t state;
  };
  const auto get = [&](std::int32_t index) { return Get(index); };
  // Before the first call the printer is closed but has no error recorded, so ResultCode is 0 and
  // not 101.
  EXPECT_EQ(get(opos::kPropState), opos::kStateClosed);
  EXPECT_EQ(get(opos::kPropResultCode), 0);
  // The steps run in order on one printer and depend on what the earlier ones left. State is 2
  // from the successful open until the close, whatever the result of the calls between.
  // PowerNotify is written again right after the refused enable: an enabled printer would answer
  // 106, so the 0 proves that the enable did not take effect.
  const Step steps[] = {
      {"write while closed", "SetPropertyNumber", {opos::kPropAsyncMode, 9}, 101, 1},
      {"open", "OpenService", {std::string("POSPrinter"), std::string("Receipt"), std::monostate{}}, 0, 2},
      {"second open", "OpenService", {std::string("POSPrinter"), std::string("Receipt"), std::monostate{}}, 106, 2},
      {"stored write", "SetPropertyNumber", {opos::kPropAsyncMode, 9}, 0, 2},
      {"write not supported", "SetPropertyNumber", {opos::kPropCoverOpen, 1}, 106, 2},
      {"character set not listed", "SetPropertyNumber", {opos::kPropCharacterSet, 932}, 106, 2},
      {"unknown index", "SetPropertyNumber", {opos::kPropDataEventEnabled, 1}, 106, 2},
      {"needs the enabled state", "SetPropertyNumber", {opos::kPropRecLetterQuality, 3}, 105, 2},
      {"power notify out of range", "SetPropertyNumber", {opos::kPropPowerNotify, 5}, 106, 2},
      {"power notify", "SetPropertyNumber", {opos::kPropPowerNotify, 1}, 0, 2},
      {"string write", "SetPropertyString", {opos::kPropDeviceName, std::string("x")}, 106, 2},
      {"print before the claim", "PrintNormal", {2, std::string("x")}, 103, 2},
      {"cut before the claim", "CutPaper", {100}, 103, 2},
      {"enable without this object's claim", "SetPropertyNumber", {opos::kPropDeviceEnabled, 1}, 103, 2},
      {"power notify: the refused enable changed nothing", "SetPropertyNumber", {opos::kPropPowerNotify, 0}, 0, 2},
      {"map character set", "SetPropertyNumber", {opos::kPropMapCharacterSet, 1}, 0, 2},
      {"map character set out of range", "SetPropertyNumber", {opos::kPropMapCharacterSet, 2}, 106, 2},
      {"slip station", "BeginInsertion", {0}, 103, 2},
      {"release without a claim", "Release", {}, 106, 2},
      {"clear output", "ClearOutput", {}, 0, 2},
      {"close", "Close", {}, 0, 1},
      {"second close", "Close", {}, 101, 1},
  };
  for (const Step& s : steps) {
    test::Call(*printer, s.method, s.args);
    // Three properties are read after a step, which works only because a read leaves ResultCode
    // alone; the check after the loop confirms that with the 101 of the second close.
    EXPECT_EQ(get(opos::kPropResultCode), s.resultCode) << s.what;
    EXPECT_EQ(get(opos::kPropResultCodeExtended), 0) << s.what;
    EXPECT_EQ(get(opos::kPropState), s.state) << s.what;
  }
  const test::TraceWatch trace;
  EXPECT_EQ(get(opos::kPropResultCode), 101) << "reading ResultCode changes nothing";
  EXPECT_EQ(trace.Added(), "==============================\r\r\nGetPropertyNumber        To Do\r\r\n");
}

// Every length reads in the MapMode unit, rounded to the nearest dot's value, and a
// written RecLineSpacing is taken in it.
TEST_F(PrinterProperties, MapModeAndTheMetricsThatFollowIt) {
  // Writes directly on the object, so that the result code is returned to the test.
  const auto set = [&](std::int32_t index, std::int32_t value) { return printer->SetPropertyNumber(index, value); };
  EXPECT_EQ(set(opos::kPropMapMode, opos::kMapMetric), opos::kClosed);
  Open();
  Enable();
  struct Metrics {
    std::int32_t mapMode;
    std::int32_t lineWidth, lineHeight, lineSpacing;
  };
  // The metric row gives the scale: 504 dots read 6300 hundredths of a millimetre, so a dot is
  // 12.5 of them, or 8 dots to the millimetre. The other units follow from the same 63 mm: 63 /
  // 25.4 x 1440 = 3571.7 gives 3572 twips, and 63 / 25.4 x 1000 = 2480.3 gives 2480. A line of 24
  // dots is 3 mm, hence 300, 170 and 118.
  const Metrics cases[] = {
      {opos::kMapDots, 504, 24, 24},  // 42 characters of font A
      {opos::kMapTwips, 3572, 170, 170},
      {opos::kMapEnglish, 2480, 118, 118},
      {opos::kMapMetric, 6300, 300, 300},
  };
  for (const Metrics& c : cases) {
    EXPECT_EQ(set(opos::kPropMapMode, c.mapMode), opos::kSuccess) << c.mapMode;
    EXPECT_EQ(Get(opos::kPropMapMode), c.mapMode);
    EXPECT_EQ(Get(opos::kPropRecLineWidth), c.lineWidth) << c.mapMode;
    EXPECT_EQ(Get(opos::kPropRecLineHeight), c.lineHeight) << c.mapMode;
    EXPECT_EQ(Get(opos::kPropRecLineSpacing), c.lineSpacing) << c.mapMode;
  }
  EXPECT_EQ(set(opos::kPropMapMode, 0), opos::kIllegal);
  EXPECT_EQ(set(opos::kPropMapMode, 5), opos::kIllegal);
  // The next write relies on the metric unit still being set.
  EXPECT_EQ(Get(opos::kPropMapMode), opos::kMapMetric) << "a refused write keeps the unit";

  // 375 / 12.5 = 30 dots.
  EXPECT_EQ(set(opos::kPropRecLineSpacing, 375), opos::kSuccess) << "3.75 mm";
  EXPECT_EQ(printer->RecLineSpacing, 30) << "held in dots";
  set(opos::kPropMapMode, opos::kMapTwips);
  // 200 twips are 200 / 1440 x 203.2 = 28.2 dots. Only the rounded 28 is held, which is 3.5 mm or
  // 198.4 twips, so the value read back is 198 and not the 200 written.
  EXPECT_EQ(set(opos::kPropRecLineSpacing, 200), opos::kSuccess);
  EXPECT_EQ(printer->RecLineSpacing, 28) << "28.2 dots, rounded";
  EXPECT_EQ(Get(opos::kPropRecLineSpacing), 198) << "what 28 dots are in twips";
  set(opos::kPropMapMode, opos::kMapDots);
  // The unit is set back to dots first: in twips, 256 would be only about 36 dots and would not
  // test the limit of 255.
  EXPECT_EQ(set(opos::kPropRecLineSpacing, 256), opos::kIllegal) << "ESC 3 takes one byte";
  EXPECT_EQ(set(opos::kPropRecLineSpacing, -1), opos::kIllegal);
  EXPECT_EQ(printer->RecLineSpacing, 28);
  // The write succeeds although 30 is not what gets stored; a caller has to read the property back
  // to learn the real height.
  EXPECT_EQ(set(opos::kPropRecLineHeight, 30), opos::kSuccess) << "the closest height the font has";
  EXPECT_EQ(Get(opos::kPropRecLineHeight), 24);
  EXPECT_EQ(set(opos::kPropRecLineHeight, 0), opos::kIllegal);

  EXPECT_EQ(set(opos::kPropRecLineChars, 56), opos::kSuccess);
  EXPECT_EQ(Get(opos::kPropRecLineHeight), 17) << "font B";

  // Closing lets the same object be opened again, and the spacing of 28 dots set above is back at
  // 24 after it.
  printer->Close();
  Open();
  EXPECT_EQ(Get(opos::kPropMapMode), opos::kMapDots) << "each open starts in dots";
  EXPECT_EQ(Get(opos::kPropRecLineSpacing), 24);
}

TEST_F(PrinterProperties, TraceLinesOfThePropertyMethods) {
  Open();
  // A call, and the complete trace text that it must add.
  struct TraceCase {
    const char* what;
    std::function<void()> call;
    std::string trace;
  };
  // The separator that starts the trace of the number methods and of the text write. Reading a
  // text property writes none.
  const std::string sep = "==============================\r\r\n";
  const std::string get = sep + "GetPropertyNumber        To Do\r\r\n";
  const std::string set = sep + "SetPropertyNumber        To Do\r\r\n";
  // A write refused because of the state leaves just the two lines of the call, while an index
  // that cannot be written adds a third. The rows share one printer that is open but not enabled,
  // which is why RecLetterQuality is refused.
  const TraceCase cases[] = {
      {"known number", [&] { Get(opos::kPropServiceObjectVersion); }, get},
      {"unknown number (JrnLineSpacing)", [&] { EXPECT_EQ(Get(8010), 0); }, get + "CO Require Unknown\r\r\n"},
      {"write refused by state", [&] { printer->SetPropertyNumber(opos::kPropRecLetterQuality, 1); }, set},
      {"write not supported", [&] { printer->SetPropertyNumber(opos::kPropCoverOpen, 1); },
       set + "CO Set Property Unknown\r\r\n"},
      {"value taken", [&] { printer->SetPropertyNumber(opos::kPropCharacterSet, 850); }, set},
      {"unknown write", [&] { printer->SetPropertyNumber(opos::kPropDataEventEnabled, 1); },
       set + "CO Set Property Unknown\r\r\n"},
      {"known string", [&] { printer->GetPropertyString(opos::kPropDeviceDescription); }, ""},
      {"unknown string", [&] { EXPECT_EQ(printer->GetPropertyString(1008099), "[SO Error]"); },
       "CO require Unknown\r\r\n"},
      {"string write",
       [&] {
         test::Call(*printer, "SetPropertyString", {opos::kPropDeviceName, std::string("x")});
       },
       sep + "SetPropertyString   To Do\r\r\n"},
  };
  for (const TraceCase& c : cases) {
    // Created anew for each case, so that the trace of Open() and of earlier rows does not count.
    const test::TraceWatch trace;
    c.call();
    EXPECT_EQ(trace.Added(), c.trace) << c.what;
  }
  // Left by the "value taken" row; the rows after it did not disturb it.
  EXPECT_EQ(printer->CharacterSet, 850);
  // The text write in the last row was traced but stored nothing.
  EXPECT_EQ(printer->DeviceName, "Receipt");
}

}  // namespace
}  // namespace kd
