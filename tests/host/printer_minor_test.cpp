// The printer's fixed-answer methods and the object side of Close and Release.
#include <gtest/gtest.h>

#include "base/opos.h"
#include "printer/pos_printer.h"
#include "test_support.h"

namespace kd {
namespace {

// The tests call methods by name on a printer object with no simulated device behind it, and
// compare both the answer and the exact text added to the trace. The registry entry is prepared
// for each test, but opening is left to the test, since many answers depend on whether OpenService
// has run. Claim and enable states are set by writing the object's fields directly. Traced calls
// begin with this separator line.
const std::string kSep = "==============================\r\r\n";

class PrinterMinor : public ::testing::Test {
 protected:
  void SetUp() override { test::UseRegistry(test::PrinterKey("Receipt")); }
  void Open() { ASSERT_EQ(printer->OpenService("POSPrinter", "Receipt"), opos::kSuccess); }
  Ref<CPOSPrinter> printer = MakeRef<CPOSPrinter>();
};

TEST_F(PrinterMinor, SlipMethodsAnswerByClaimAndEnableState) {
  struct Case {
    const char* method;
    std::vector<automation::Value> args;
    // The trace is the same for all three states below, so a method that traces does so whether or
    // not the call is then refused for its state.
    std::string trace;
  };
  const std::string unsupported = "Not support by KD-R310\r\r\n";
  const Case cases[] = {
      {"BeginInsertion", {0}, ""},
      {"ChangePrintSide", {1}, ""},
      {"BeginRemoval", {0}, kSep + "BeginRemoval\r\r\n" + unsupported},
      {"EndInsertion", {}, kSep + "EndInsertion\r\r\n" + unsupported},
      {"EndRemoval", {}, kSep + "EndRemoval\r\r\n" + unsupported},
      {"PrintTwoNormal", {2, std::string("a"), std::string("b")}, kSep + "PrintTwoNormal           To Do\r\r\n"},
      {"MarkFeed", {1}, ""},  // the receipt has no mark sensor
  };
  Open();
  for (const Case& c : cases) {
    struct State {
      std::int32_t claimed, enabled, result;
    };
    // The order of the checks shows in the answers: without a claim the result is 103 even when
    // enabled, with a claim but not enabled it is 105, and only with both does the method's own
    // refusal, 106, appear.
    for (const State s : {State{0, 1, 103}, State{1, 0, 105}, State{1, 1, 106}}) {
      // Writing the fields stands in for Claim and the enabling write, so no port has to answer.
      printer->Claimed = s.claimed;
      printer->DeviceEnabled = s.enabled;
      // A new watch for each call limits the compared text to what that one call added.
      const test::TraceWatch trace;
      EXPECT_EQ(test::CallLong(*printer, c.method, c.args), s.result) << c.method;
      EXPECT_EQ(trace.Added(), c.trace) << c.method;
    }
  }
}

TEST_F(PrinterMinor, MethodsThatSucceedWithoutDoingAnything) {
  struct Case {
    const char* method;
    std::vector<automation::Value> args;
    std::int32_t closed;  // the answer before OpenService
    std::string trace;
  };
  // The two differ on a closed object: COFreezeEvents still answers 0 and writes its trace, while
  // ValidateData is refused with kClosed and writes nothing.
  const Case cases[] = {
      {"COFreezeEvents", {1}, 0, kSep + "COFreezeEvents           To Do\r\r\n"},
      {"ValidateData", {2, std::string("x")}, opos::kClosed, ""},
  };
  for (const Case& c : cases) {
    const test::TraceWatch trace;
    EXPECT_EQ(test::CallLong(*printer, c.method, c.args), c.closed) << c.method << " on a closed object";
    EXPECT_EQ(trace.Added(), c.trace) << c.method;
  }
  Open();
  for (const Case& c : cases) {
    EXPECT_EQ(test::CallLong(*printer, c.method, c.args), 0) << c.method << " on an open object";
  }
}

TEST_F(PrinterMinor, MethodsThatCannotDoTheirWorkSaySo) {
  struct Case {
    const char* what;
    const char* method;
    std::vector<automation::Value> args;
    std::int32_t result;
    std::string trace;
  };
  const std::string logo = kSep + "SetLogo                  To Do\r\r\n";
  // Before OpenService every call is refused at the dispatch, before the method's own lines.
  const Case closed[] = {
      {"bitmap on a closed object", "PrintBitmap", {2, std::string("x.bmp"), 100, -2}, 101, ""},
      {"immediate on a closed object", "PrintImmediate", {2, std::string("x")}, 101, ""},
      {"logo on a closed object", "SetLogo", {1, std::string("x")}, 101, ""},
      {"transaction on a closed object", "TransactionPrint", {2, 11}, 101, ""},
      {"validation for the slip on a closed object", "ValidateData", {3, std::string("x")}, 101, ""},
  };
  // The empty trace matters as much as the code 101: it shows the refusal came before the method's
  // body ran.
  for (const Case& c : closed) {
    const test::TraceWatch trace;
    EXPECT_EQ(test::CallLong(*printer, c.method, c.args), c.result) << c.what;
    EXPECT_EQ(trace.Added(), c.trace) << c.what;
  }
  Open();
  // SetLogo writes the same trace for a valid and an invalid logo number, so only the result tells
  // them apart: 0 for 1 and 2, 106 for 3. PrintBitmap likewise traces before it finds the claim
  // missing.
  const Case open[] = {
      {"top logo", "SetLogo", {1, std::string("top")}, 0, logo},
      {"bottom logo", "SetLogo", {2, std::string("bottom")}, 0, logo},
      {"no such logo", "SetLogo", {3, std::string("x")}, 106, logo},
      {"validation of escapes the printer does", "ValidateData", {2, std::string("\x1b|bCa\x1b|!bC\x1b|100fP")}, 0, ""},
      {"validation of an escape it cannot do", "ValidateData", {2, std::string("a\x1b|iCb")}, 106, ""},
      {"validation for the slip", "ValidateData", {3, std::string("x")}, 106, ""},
      {"bitmap before the claim",
       "PrintBitmap",
       {2, std::string("x.bmp"), 100, -2},
       103,
       kSep + "PrintBitmap              To Do\r\r\n"},
  };
  for (const Case& c : open) {
    const test::TraceWatch trace;
    EXPECT_EQ(test::CallLong(*printer, c.method, c.args), c.result) << c.what;
    EXPECT_EQ(trace.Added(), c.trace) << c.what;
  }
}

TEST_F(PrinterMinor, ClearOutputNeedsTheOpenState) {
  // The call is made before Open on purpose; afterwards the same call succeeds without a claim or
  // an enabled device.
  EXPECT_EQ(printer->ClearOutput(), opos::kClosed);
  Open();
  EXPECT_EQ(printer->ClearOutput(), opos::kSuccess);
}

TEST_F(PrinterMinor, CloseAndReleaseOfAnObjectNeverClaimed) {
  Open();
  const test::TraceWatch trace;
  EXPECT_EQ(printer->Close(), opos::kSuccess);
  // The second Close is refused but still traced, which is why the trace below holds the text
  // twice. The object can be opened again afterwards.
  EXPECT_EQ(printer->Close(), opos::kClosed);
  const std::string close = kSep + "Close                    To Do\r\r\n";
  EXPECT_EQ(trace.Added(), close + close);
  Open();
  const test::TraceWatch release;
  EXPECT_EQ(printer->Release(), opos::kIllegal) << "no claim to end";
  EXPECT_EQ(release.Added(), kSep + "Release                  To Do\r\r\n");
  EXPECT_EQ(printer->Close(), opos::kSuccess) << "the refused release leaves the object open";
}

TEST_F(PrinterMinor, CutPaperTracesBeforeItsTests) {
  Open();
  const test::TraceWatch trace;
  EXPECT_EQ(printer->CutPaper(100), opos::kNotClaimed);
  // Only the claim is set, so the next call passes the first test and stops at the enabled state.
  // Each of the two refused calls leaves one trace entry.
  printer->Claimed = 1;
  EXPECT_EQ(printer->CutPaper(10), opos::kDisabled);
  const std::string cut = kSep + "CutPaper                 To Do\r\r\n";
  EXPECT_EQ(trace.Added(), cut + cut);
}

}  // namespace
}  // namespace kd
