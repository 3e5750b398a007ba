// The drawer device without a port: configuration, properties, polarity, its reply
// parser, and the automation shells.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/opos.h"
#include "device/port_owner.h"
#include "drawer/cash_drawer.h"
#include "port/port_claim.h"
#include "port/shared_port.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "recording_port.h"
#include "test_support.h"

namespace kd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds registry text for one drawer. The name becomes the subkey that the second argument of
// OpenService selects, and values is a run of complete lines, each with its own newline.
std::string DrawerKey(const std::string& name, const std::string& values) {
  return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\" + name + "]\n" + values + "\n";
}
// The four values without which OpenService finds no service. It ends in a newline so that tests
// can append further lines, and it leaves out CDOpenStatus so that the default polarity applies.
const std::string kRequired = "\"Port\"=\"COM1\"\n\"Baudrate\"=\"19200\"\n\"Parity\"=\"None\"\n\"Protocol\"=\"None\"\n";

// Fixture with one object of each drawer class on the same port block. The objects are neither
// open nor claimed when a test starts, and no real port is opened: tests that need a claim
// register it directly with PortClaim.
class Drawer : public ::testing::Test {
 protected:
  // The block is found by port name and outlives a single test, so claims, sensor values and flags
  // of an earlier test must be wiped first.
  void SetUp() override { ResetSharedBlock(block); }
  SharedPort& line = SharedPort::Named("COM1");  // the port of kRequired
  // Initialised from line, so it has to stay declared after it.
  SharedPortBlock& block = line.block();
  Ref<CCashDrawer1> drawer1 = MakeRef<CCashDrawer1>();
  Ref<CCashDrawer2> drawer2 = MakeRef<CCashDrawer2>();
};

TEST_F(Drawer, OpenServiceReadsItsOwnKey) {
  test::UseRegistry(DrawerKey("Till", kRequired + "\"CDOpenStatus\"=\"1\"\n"));
  const test::TraceWatch trace;
  ASSERT_EQ(test::CallLong(*drawer1, "OpenService", {std::string("CashDrawer"), std::string("Till"), std::monostate{}}),
            0);
  EXPECT_EQ(drawer1->Port, "COM1");
  // The speed comes from Baudrate and the N from the Parity text "None"; 8 and 1 have no registry
  // value behind them in this key.
  EXPECT_EQ(drawer1->LineSettings, "19200,N,8,1");
  EXPECT_EQ(drawer1->CDOpenStatus, 1);
  EXPECT_EQ(drawer1->DeviceName, "Till");
  // A second open is refused with kIllegal and not quietly accepted. Tests that reuse an object
  // therefore close it or reset Opened first.
  EXPECT_EQ(drawer1->OpenService("CashDrawer", "Till"), opos::kIllegal);
  EXPECT_EQ(trace.Added(), "") << "the drawer writes no banners";
}

TEST_F(Drawer, MissingRequiredValuesGiveNoServiceAndTheirTraceLine) {
  struct Case {
    const char* values;
    const char* trace;
  };
  // Each of the first four rows leaves out one required value and expects the line that names it.
  // The last row has a Port, but as a number; a value of the wrong registry type counts as
  // missing.
  const Case cases[] = {
      {"\"Baudrate\"=\"9600\"\n\"Parity\"=\"N\"\n\"Protocol\"=\"N\"\n", "No port number\r\r\n"},
      {"\"Port\"=\"COM1\"\n\"Parity\"=\"N\"\n\"Protocol\"=\"N\"\n", "No Baudrate\r\r\n"},
      {"\"Port\"=\"COM1\"\n\"Baudrate\"=\"9600\"\n\"Protocol\"=\"N\"\n", "No Parity\r\r\n"},
      {"\"Port\"=\"COM1\"\n\"Baudrate\"=\"9600\"\n\"Parity\"=\"N\"\n", "No Protocol\r\r\n"},
      {"\"Port\"=dword:00000001\n\"Baudrate\"=\"9600\"\n\"Parity\"=\"N\"\n\"Protocol\"=\"N\"\n",
       "No port number\r\r\n"},
  };
  for (const Case& c : cases) {
    test::UseRegistry(DrawerKey("Till", c.values));
    // A new object for each row, so that Opened being 0 shows this attempt failed and does not
    // depend on an earlier one.
    const auto fresh = MakeRef<CCashDrawer2>();
    const test::TraceWatch trace;
    EXPECT_EQ(fresh->OpenService("CashDrawer", "Till"), opos::kNoService) << c.trace;
    EXPECT_EQ(trace.Added(), c.trace);
    EXPECT_EQ(fresh->Opened, 0);
  }
  // Here the whole key is missing, not just a value, and the answer is the same kNoService.
  test::UseRegistry("");
  EXPECT_EQ(drawer1->OpenService("CashDrawer", "Till"), opos::kNoService);
}

TEST_F(Drawer, DrawerOpenedComparesTheSensorWithThePolarity) {
  struct Case {
    const char* polarity;  // nullptr: no value
    std::uint8_t sensor;
    std::int32_t opened;
  };
  // The drawer is open when sensor and polarity agree: polarity 1 with sensor 1 gives 1, polarity
  // 0 with sensor 1 gives 0. A missing value, "01", " 1" and the empty text all act as polarity 0,
  // so a leading zero or blank is not skipped to reach the 1.
  const Case cases[] = {
      {"1", 1, 1}, {"1", 0, 0}, {"0", 0, 1}, {"0", 1, 0}, {nullptr, 0, 1}, {"01", 0, 1}, {" 1", 1, 0}, {"", 0, 1},
  };
  for (const Case& c : cases) {
    std::string values = kRequired;
    if (c.polarity) values += std::string("\"CDOpenStatus\"=\"") + c.polarity + "\"\n";
    test::UseRegistry(DrawerKey("Till", values));
    // Both pointers are cast to the base class because a braced list needs one common element
    // type.
    for (CCashDrawerBase* drawer :
         {static_cast<CCashDrawerBase*>(drawer1.get()), static_cast<CCashDrawerBase*>(drawer2.get())}) {
      // Marks the object closed without a Close call, because OpenService refuses an object that
      // is already open and the same two objects run through every row.
      drawer->Opened = 0;
      ASSERT_EQ(drawer->OpenService("CashDrawer", "Till"), 0);
      // Slot 1 is written for both drawers: drawer 2 has no sensor slot of its own and must read
      // this one as well.
      block.DrawerSensor[1].store(c.sensor);
      EXPECT_EQ(test::CallLong(*drawer, "GetPropertyNumber", {opos::kPropDrawerOpened}), c.opened)
          << (c.polarity ? c.polarity : "(none)") << " sensor " << int(c.sensor) << " drawer "
          << int(drawer->DrawerNumber);
    }
  }
}

TEST_F(Drawer, PropertiesAndTheirStateRules) {
  EXPECT_EQ(drawer1->GetPropertyNumber(opos::kPropDrawerOpened), 1) << "before OpenService: polarity 0, sensor low";
  EXPECT_EQ(drawer1->GetPropertyNumber(opos::kPropServiceObjectVersion), 1010000);
  EXPECT_EQ(drawer2->GetPropertyString(opos::kPropDeviceDescription), "Keldar CashDrawer");
  EXPECT_EQ(drawer2->GetPropertyString(opos::kPropServiceObjectDescription), "OPOS CashDrawer Service Object");
  EXPECT_EQ(drawer1->GetPropertyNumber(opos::kPropCapPowerReporting), 1);
  EXPECT_EQ(drawer1->GetPropertyNumber(opos::kPropCapStatus), 1);
  EXPECT_EQ(drawer1->GetPropertyNumber(opos::kPropCapStatusMultiDrawerDetect), 0);
  {
    const test::TraceWatch trace;
    // An unknown number reads as 0, the same as a real zero, so only the trace line tells the two
    // apart. An unknown string reads as a fixed error text instead.
    EXPECT_EQ(drawer1->GetPropertyNumber(opos::kPropDataEventEnabled), 0)
        << "DataEventEnabled: a drawer has no data events";
    EXPECT_EQ(drawer1->GetPropertyString(opos::kPropOutputID), "[SO Error]");
    drawer1->SetPropertyNumber(opos::kPropServiceObjectVersion, 5);
    // One line each for the number read, the string read and the write, in that order. The first
    // two differ only in the case of one letter, and the comparison is exact.
    EXPECT_EQ(trace.Added(), "CO Require Unknown\r\r\nCO require Unknown\r\r\nCO Set Property Unknown\r\r\n");
  }
  // The direct call's answer is ignored here; the stored field shows that a closed object did not
  // take the value.
  drawer1->SetPropertyNumber(opos::kPropPowerNotify, 1);
  EXPECT_EQ(drawer1->PowerNotify, 0) << "not open";
  test::UseRegistry(DrawerKey("Till", kRequired));
  ASSERT_EQ(drawer1->OpenService("CashDrawer", "Till"), 0);
  drawer1->SetPropertyNumber(opos::kPropPowerNotify, 5);
  EXPECT_EQ(drawer1->PowerNotify, 0);
  drawer1->SetPropertyNumber(opos::kPropPowerNotify, 1);
  // Any value but zero means on. Without a claim 7 is refused here, and after the claim the same 7
  // is stored as 1.
  drawer1->SetPropertyNumber(opos::kPropDeviceEnabled, 7);
  EXPECT_EQ(drawer1->DeviceEnabled, 0) << "not claimed";
  EXPECT_EQ(drawer1->PowerState, opos::kPowerUnknown);
  // Enters the claim in the shared block without calling Claim, which would try to open the port.
  // The identity is this object's, so it alone counts as the claimer.
  ASSERT_TRUE(PortClaim(line).Register(PortDevice::Drawer1, PortIdentity(*drawer1)));
  drawer1->SetPropertyNumber(opos::kPropDeviceEnabled, 7);
  EXPECT_EQ(drawer1->DeviceEnabled, 1);
  // Notification was set to 1 before enabling, and enabling then moves the power state from
  // unknown to online.
  EXPECT_EQ(drawer1->PowerState, opos::kPowerOnline);
  drawer1->SetPropertyNumber(opos::kPropPowerNotify, 0);
  EXPECT_EQ(drawer1->PowerNotify, 1) << "ignored while enabled";
  EXPECT_EQ(drawer1->GetPropertyNumber(opos::kPropClaimed), 1);
  EXPECT_EQ(drawer2->GetPropertyNumber(opos::kPropClaimed), 0);
}

// Every property of the drawer that may be written: what its write answers closed, open,
// claimed and enabled, a value it takes and values it refuses. A refused write answers
// its result and changes no property; no other index is written.
TEST_F(Drawer, EachWriteNeedsItsStateAndARefusedOneChangesNothing) {
  // Each phase includes the ones before it, and its numeric value is the index into Answers. Both
  // must keep the same order.
  enum class Phase { Closed, Open, Claimed, Enabled };
  using Answers = std::array<std::int32_t, 4>;  // closed, open, claimed, enabled
  struct Write {
    std::int32_t index;
    Answers answers;
    std::int32_t taken;
    // Values outside the property's range. The list is empty where the test has no value to call
    // bad, as for DeviceEnabled, which takes any number as on or off.
    std::vector<std::int32_t> refused;
  };
  // The rows show three patterns: DeviceEnabled needs a claim (103 when merely open), FreezeEvents
  // needs only an open object, and PowerNotify is locked with 106 once the device is enabled.
  const Write writes[] = {
      {opos::kPropDeviceEnabled, {101, 103, 0, 0}, 1, {}},
      {opos::kPropFreezeEvents, {101, 0, 0, 0}, 1, {}},
      {opos::kPropPowerNotify, {101, 0, 0, 106}, 1, {-1, 2, 5}},
  };
  test::UseRegistry(DrawerKey("Till", kRequired));
  // Gives a new object brought up to the wanted phase, stopping at the first return that fits. No
  // write of an earlier round can leak into the next one.
  const auto inPhase = [&](Phase phase) {
    // Drops the claim left by the previous object; otherwise the new one, with another identity,
    // would find the drawer taken.
    ResetSharedBlock(block);
    auto d = MakeRef<CCashDrawer1>();
    if (phase == Phase::Closed) return d;
    EXPECT_EQ(d->OpenService("CashDrawer", "Till"), opos::kSuccess);
    if (phase == Phase::Open) return d;
    EXPECT_TRUE(PortClaim(line).Register(PortDevice::Drawer1, PortIdentity(*d)));
    if (phase == Phase::Enabled) { EXPECT_EQ(d->SetPropertyNumber(opos::kPropDeviceEnabled, 1), opos::kSuccess); }
    return d;
  };
  // Reads the writable properties and also PowerState, which no write names but enabling can
  // change. Comparing two snapshots shows side effects as well as a changed target.
  const auto snapshot = [&](CCashDrawer1& d) {
    std::vector<std::int32_t> values;
    for (const Write& w : writes) values.push_back(d.GetPropertyNumber(w.index));
    values.push_back(d.GetPropertyNumber(opos::kPropPowerState));
    return values;
  };
  for (const Write& w : writes) {
    for (const Phase phase : {Phase::Closed, Phase::Open, Phase::Claimed, Phase::Enabled}) {
      const std::int32_t answer = w.answers[static_cast<std::size_t>(phase)];
      const std::string what = std::to_string(w.index) + " in phase " + std::to_string(static_cast<int>(phase));
      for (const std::int32_t bad : w.refused) {
        const auto d = inPhase(phase);
        const std::vector<std::int32_t> before = snapshot(*d);
        // The state check comes before the value check. For PowerNotify a bad value answers 101 on
        // a closed object, and kIllegal for its value only where the phase would have accepted a
        // good one.
        EXPECT_EQ(d->SetPropertyNumber(w.index, bad), answer == 0 ? opos::kIllegal : answer) << what << " " << bad;
        EXPECT_EQ(snapshot(*d), before) << what << " " << bad;
      }
      const auto d = inPhase(phase);
      const std::vector<std::int32_t> before = snapshot(*d);
      EXPECT_EQ(d->SetPropertyNumber(w.index, w.taken), answer) << what;
      if (answer == 0) {
        EXPECT_EQ(d->GetPropertyNumber(w.index), w.taken) << what;
      } else {
        EXPECT_EQ(snapshot(*d), before) << what;
      }
    }
  }
  // The table starts each write from a new object, so it cannot tell "kept" from "reset to 0".
  // Here 1 is stored first and has to survive the refused 5.
  const auto d = inPhase(Phase::Claimed);
  EXPECT_EQ(d->SetPropertyNumber(opos::kPropPowerNotify, 1), opos::kSuccess);
  EXPECT_EQ(d->SetPropertyNumber(opos::kPropPowerNotify, 5), opos::kIllegal);
  EXPECT_EQ(d->PowerNotify, 1) << "a refused value keeps the one before";
  // Enabled from here on, so that a refusal in the sweep below is due to the index and not to a
  // missing open or claim.
  EXPECT_EQ(d->SetPropertyNumber(opos::kPropDeviceEnabled, 1), opos::kSuccess);
  // Both ends are included. The indexes of the table above are skipped where they fall in a range;
  // every other one must be refused with one trace line and no change.
  for (const auto& range : {std::pair{0, 100}, std::pair{500, 600}}) {
    for (std::int32_t index = range.first; index <= range.second; ++index) {
      if (std::any_of(std::begin(writes), std::end(writes), [index](const Write& w) { return w.index == index; }))
        continue;
      const std::vector<std::int32_t> before = snapshot(*d);
      const test::TraceWatch trace;
      EXPECT_EQ(d->SetPropertyNumber(index, 1), opos::kIllegal) << index;
      EXPECT_EQ(trace.Added(), "CO Set Property Unknown\r\r\n") << index;
      EXPECT_EQ(snapshot(*d), before) << index;
    }
  }
}

TEST_F(Drawer, ResultCodeAndStateFollowEveryMethodAndWrite) {
  // One call and what ResultCode and State must read afterwards. The steps build on each other, so
  // their order cannot be changed freely.
  struct Step {
    const char* what;
    const char* method;
    std::vector<automation::Value> args;
    std::int32_t resultCode;
    std::int32_t state;
  };
  // Reads go through the dispatcher too. They must not touch ResultCode themselves, as three of
  // them follow each step and still have to see that step's result.
  const auto get = [&](std::int32_t index) { return test::CallLong(*drawer1, "GetPropertyNumber", {index}); };
  EXPECT_EQ(get(opos::kPropState), opos::kStateClosed);
  test::UseRegistry(DrawerKey("Till", kRequired));
  // State is 1 while closed and 2 once open, and a refused call does not move it. OpenDrawer while
  // disabled gives 106, although the calls for waiting and health check give 103 at the same
  // point: it asks for the enabled state, not for the claim.
  const Step steps[] = {
      {"enable while closed", "SetPropertyNumber", {opos::kPropDeviceEnabled, 1}, 101, 1},
      {"wait while closed", "WaitForDrawerClose", {0, 0, 0, 0}, 101, 1},
      {"open", "OpenService", {std::string("CashDrawer"), std::string("Till"), std::monostate{}}, 0, 2},
      {"enable before the claim", "SetPropertyNumber", {opos::kPropDeviceEnabled, 1}, 103, 2},
      {"wait before the claim", "WaitForDrawerClose", {0, 0, 0, 0}, 103, 2},
      {"power notify out of range", "SetPropertyNumber", {opos::kPropPowerNotify, 2}, 106, 2},
      {"power notify", "SetPropertyNumber", {opos::kPropPowerNotify, 1}, 0, 2},
      {"unknown write", "SetPropertyNumber", {opos::kPropServiceObjectVersion, 5}, 106, 2},
      {"string write", "SetPropertyString", {opos::kPropDeviceName, std::string("x")}, 106, 2},
      {"kick while disabled", "OpenDrawer", {}, 106, 2},
      {"health check before the claim", "CheckHealth", {1}, 103, 2},
      {"close", "Close", {}, 0, 1},
      {"second close", "Close", {}, 101, 1},
  };
  for (const Step& s : steps) {
    // The returned value is dropped on purpose; the outcome is read back from the properties, as a
    // client would do it.
    test::Call(*drawer1, s.method, s.args);
    EXPECT_EQ(get(opos::kPropResultCode), s.resultCode) << s.what;
    EXPECT_EQ(get(opos::kPropResultCodeExtended), 0) << s.what;
    EXPECT_EQ(get(opos::kPropState), s.state) << s.what;
  }
  // The claim is registered before the object is opened again, and the enable below depends on
  // OpenService leaving it in place.
  ASSERT_TRUE(PortClaim(line).Register(PortDevice::Drawer1, PortIdentity(*drawer1)));
  ASSERT_EQ(test::CallLong(*drawer1, "OpenService", {std::string("CashDrawer"), std::string("Till"), std::monostate{}}),
            0);
  test::Call(*drawer1, "SetPropertyNumber", {opos::kPropDeviceEnabled, 1});
  EXPECT_EQ(get(opos::kPropResultCode), 0) << "enabled once claimed";
  // Unlike the refusals above, which left State alone, a call that was allowed to run and then
  // failed moves State to the error value.
  EXPECT_EQ(test::CallLong(*drawer1, "WaitForDrawerClose", {0, 0, 0, 0}), opos::kFailure) << "no port: off line";
  EXPECT_EQ(get(opos::kPropResultCode), opos::kFailure);
  EXPECT_EQ(get(opos::kPropState), opos::kStateError);
}

TEST_F(Drawer, ConstructionLeavesEveryClaimAlone) {
  ASSERT_TRUE(PortClaim(line).Register(PortDevice::Drawer1, PortIdentity(*drawer1)));
  ASSERT_TRUE(PortClaim(line).Register(PortDevice::Drawer2, PortIdentity(*drawer2)));
  // Stands for a poll thread on its way out. A constructor that reset the shared block would clear
  // this flag along with the claims.
  block.StopPoll.store(1);
  const auto another = MakeRef<CCashDrawer2>();
  EXPECT_EQ(block.DeviceClaimed[1].load(), 1);
  EXPECT_EQ(block.DeviceClaimed[2].load(), 1) << "another object's claim of the same drawer stays";
  EXPECT_EQ(block.StopPoll.load(), 1) << "a new object never revives a poll thread that is being stopped";
  test::UseRegistry(DrawerKey("Till", kRequired));
  ASSERT_EQ(another->OpenService("CashDrawer", "Till"), 0);
  // The block does show drawer 2 as claimed, but under another object's identity, so the claim
  // flag alone is not enough to enable.
  another->SetPropertyNumber(opos::kPropDeviceEnabled, 1);
  EXPECT_EQ(another->DeviceEnabled, 0) << "only the claiming object can enable the drawer";
  EXPECT_EQ(another->Claim(0), opos::kClaimed) << "held by another object";
}

TEST_F(Drawer, ReleaseAndCloseOfTheObjectSide) {
  EXPECT_EQ(drawer1->Close(), opos::kClosed);
  EXPECT_EQ(test::CallLong(*drawer1, "Release"), opos::kClosed) << "a closed drawer has no claim to end";
  test::UseRegistry(DrawerKey("Till", kRequired));
  ASSERT_EQ(drawer2->OpenService("CashDrawer", "Till"), 0);
  // An open drawer without a claim answers kIllegal to Release, not kNotClaimed, and stays open.
  EXPECT_EQ(test::CallLong(*drawer2, "Release"), opos::kIllegal) << "an open drawer without a claim";
  EXPECT_EQ(drawer2->Opened, 1) << "the release leaves the device open";
  EXPECT_EQ(drawer2->Close(), opos::kSuccess);
  EXPECT_EQ(drawer2->Close(), opos::kClosed);
}

// The object is closed as well as disabled, yet the direct call answers kIllegal and not kClosed.
TEST_F(Drawer, OpenDrawerNeedsTheEnabledState) { EXPECT_EQ(drawer1->OpenDrawer(), opos::kIllegal); }

TEST_F(Drawer, DispatchTableAndFixedAnswers) {
  const char* names[] = {"COFreezeEvents",
                         "GetPropertyNumber",
                         "SetPropertyNumber",
                         "GetPropertyString",
                         "SetPropertyString",
                         "OpenService",
                         "CheckHealth",
                         "Claim",
                         "Close",
                         "DirectIO",
                         "Release",
                         "OpenDrawer",
                         "WaitForDrawerClose",
                         "ResetStatistics",
                         "RetrieveStatistics",
                         "UpdateStatistics",
                         "CompareFirmwareVersion",
                         "UpdateFirmware"};
  // Fatal, since the loop below indexes the names and the method table together.
  ASSERT_EQ(drawer2->MethodCount(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_STREQ(drawer2->MethodAt(i).name, names[i]);
  EXPECT_EQ(drawer1->FindMethod("opendrawer"), 11u);
  std::vector<automation::Value> args{std::int32_t{1}, std::int32_t{42}, std::string("text")};
  automation::Value result;
  // Used as a marker: a forwarded call would set drawer 2's number back to 2, so a 1 that is still
  // there shows the call was not forwarded.
  drawer2->DrawerNumber = 1;  // DirectIO does not touch the device
  ASSERT_EQ(drawer2->CallByName("directio", args, result), CCmdTarget::CallStatus::Ok);
  EXPECT_EQ(std::get<std::int32_t>(result), opos::kClosed) << "before OpenService";
  EXPECT_EQ(std::get<std::int32_t>(args[1]), 42);
  EXPECT_EQ(std::get<std::string>(args[2]), "text");
  EXPECT_EQ(drawer2->DrawerNumber, 1);
  EXPECT_EQ(test::CallLong(*drawer2, "WaitForDrawerClose", {1, 2, 3, 4}), opos::kClosed);
  EXPECT_EQ(drawer2->DrawerNumber, 1) << "before OpenService a call is refused before it is forwarded";
  test::UseRegistry(DrawerKey("Till", kRequired));
  ASSERT_EQ(test::CallLong(*drawer2, "OpenService", {std::string("CashDrawer"), std::string("Till"), std::monostate{}}),
            0);
  drawer2->DrawerNumber = 1;
  // Now that the object is open the call is forwarded, which shows in the number changing to 2
  // even though the missing claim still refuses it.
  EXPECT_EQ(test::CallLong(*drawer2, "WaitForDrawerClose", {1, 2, 3, 4}), opos::kNotClaimed);
  EXPECT_EQ(drawer2->DrawerNumber, 2) << "every forwarded call sets the drawer number";
  EXPECT_EQ(test::CallLong(*drawer2, "COFreezeEvents", {1}), 0);
}

// Feeds bytes straight into drawer 1's parser and records what it sends in reply. The drawer is
// open but neither claimed nor enabled, so tests set those fields themselves where a reply depends
// on them.
class DrawerReplies : public Drawer {
 protected:
  void SetUp() override {
    Drawer::SetUp();
    test::UseRegistry(DrawerKey("Till", kRequired));
    ASSERT_EQ(drawer1->OpenService("CashDrawer", "Till"), 0);
    // Puts the recording port behind the shared line, so that bytes the parser sends land in
    // port.taken.
    pollThread.emplace(line, port);
  }
  void TearDown() override {
    // The scope uses port and must end before it. That also holds without this line, because
    // pollThread is declared after port and so destroyed first.
    pollThread.reset();
    drawer1->Close();
  }
  // One call acts as one read from the port: a message may be split over two calls, or several may
  // share one.
  void Parse(const Bytes& b) { drawer1->DrawerReplyParser(b.data(), static_cast<std::uint32_t>(b.size())); }
  // What went to the port since the last look.
  Bytes Written() { return std::exchange(port.taken, {}); }
  test::RecordingPort port;
  std::optional<PollThreadScope> pollThread;
};

TEST_F(DrawerReplies, SensorIdentityAndNotices) {
  // The first bytes 0x14 and 0x10 differ in the single bit 0x04, and the sensor follows it: 1 for
  // the first block, 0 for the second.
  Parse({0x14, 0x00, 0x00, 0x00});
  EXPECT_EQ(block.DrawerSensor[1].load(), 1);
  Parse({0x10, 0x00, 0x00, 0x00});
  EXPECT_EQ(block.DrawerSensor[1].load(), 0);
  const test::TraceWatch trace;
  // Three messages in one read: a four-byte status block, the identity text from '_' to its zero
  // byte, and a three-byte notice. The empty trace shows that each was recognised and its length
  // consumed exactly.
  Parse({0x14, 0x00, 0x00, 0x00, '_', 'E', 'P', 'S', 'O', 'N', 0x00, 0x37, 0x23, 0x00});
  EXPECT_EQ(trace.Added(), "");
  EXPECT_EQ(block.DrawerSensor[1].load(), 1);
  EXPECT_EQ(block.PrinterIdentity.load(), kIdentityEpson);
  EXPECT_EQ(drawer1->PowerState, opos::kPowerUnknown) << "37 23 on a disabled drawer";
  // Status blocks write slot 1 only; slot 2 stays at its reset value.
  EXPECT_EQ(block.DrawerSensor[2].load(), 0);
}

TEST_F(DrawerReplies, UnknownBytesTraceOneLineEach) {
  const test::TraceWatch trace;
  Parse({0x14, 0x80, 0x00, 0x00});
  Parse({0x12, 0x00, 0x00, 0x00});
  Parse({0x41, 0x41, 0x41, 0x41, 0x41});
  std::string expected;
  // 4 + 4 + 5 bytes make 13 lines. A block that starts with a valid 0x14 but goes on with 0x80 is
  // not taken as a status block, and its bytes are then reported one by one.
  for (int i = 0; i < 13; ++i) expected += "Unknown command\r\r\n";
  EXPECT_EQ(trace.Added(), expected);
}

TEST_F(DrawerReplies, FFAndTheOnLineNoticeTurnStatusMessagesOnAgain) {
  Parse({0xFF});
  EXPECT_EQ(Written(), (Bytes{0x1C, 0x61, 0x0F}));
  // Set directly on the field, which passes by the claim check of the property write.
  drawer1->DeviceEnabled = 1;
  Parse({0x3B, 0x31, 0x00});
  EXPECT_EQ(drawer1->PowerState, opos::kPowerUnknown) << "notification off";
  // The reply goes out even though notification is off; only the PowerState change depends on
  // PowerNotify.
  EXPECT_EQ(Written(), (Bytes{0x1C, 0x61, 0x0F}));
  drawer1->PowerNotify = 1;
  Parse({0x37, 0x23, 0x00});
  EXPECT_EQ(drawer1->PowerState, opos::kPowerOffOffline);
  // The first two bytes alone must neither change the state nor be thrown away. The parser keeps
  // them, and the zero byte of the next read completes the notice.
  Parse({0x3B, 0x31});
  Parse({0x00});
  EXPECT_EQ(drawer1->PowerState, opos::kPowerOnline) << "a notice cut by the end of a read";
}

}  // namespace
}  // namespace kd
