// The printer's dispatch table as clients see it: names, positions, parameter types,
// lookup without regard to case, and the argument checks.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string_view>

#include "base/trace_messages.h"
#include "printer/pos_printer.h"
#include "test_support.h"

namespace kd {
namespace {

using automation::Type;
using automation::Value;

// One row of the table below. A row's position is the method's dispatch index, and optional counts
// from the end of params: PrintBitmap lists five with optional 1, so its required count must come
// out as 4.
struct Expected {
  const char* name;
  Type result;
  std::vector<Type> params;
  std::size_t optional = 0;  // trailing parameters a caller may leave out
};

// L and S stand for plain values, LR and SR for the by-reference kinds. The four are distinct
// types, so a row with L where the method declares LR fails.
constexpr Type L = Type::Long, S = Type::String, LR = Type::LongRef, SR = Type::StringRef;
constexpr Type X = Type::Text;  // print text: the caller's characters

// Row order is part of the check, since row i is compared with MethodAt(i). A row added in the
// middle moves every later index, including the fixed positions 1, 3 and 28 used by the lookup
// test.
const std::vector<Expected> kPrinterTable = {
    {"COFreezeEvents", L, {Type::Bool}},
    {"GetPropertyNumber", L, {L}},
    {"SetPropertyNumber", Type::Void, {L, L}},
    {"GetPropertyString", S, {L}},
    {"SetPropertyString", Type::Void, {L, S}},
    {"OpenService", L, {S, S, Type::Dispatch}},
    {"CheckHealth", L, {L}},
    {"Claim", L, {L}},
    {"ClearOutput", L, {}},
    {"Close", L, {}},
    {"PrintNormal", L, {L, X}},
    {"DirectIO", L, {L, LR, SR}},
    {"Release", L, {}},
    {"BeginInsertion", L, {L}},
    {"BeginRemoval", L, {L}},
    {"CutPaper", L, {L}},
    {"EndInsertion", L, {}},
    {"EndRemoval", L, {}},
    {"PrintBarCode", L, {L, X, L, L, L, L, L}},
    {"PrintBitmap", L, {L, S, L, L, LR}, 1},
    {"PrintImmediate", L, {L, X, LR}, 1},
    {"PrintTwoNormal", L, {L, X, X}},
    {"RotatePrint", L, {L, L}},
    {"SetBitmap", L, {L, L, S, L, L}},
    {"SetLogo", L, {L, X, LR}, 1},
    {"TransactionPrint", L, {L, L}},
    {"ValidateData", L, {L, X}},
    {"ChangePrintSide", L, {L}},
    {"MarkFeed", L, {L}},
    {"ResetStatistics", L, {S}},
    {"RetrieveStatistics", L, {SR}},
    {"UpdateStatistics", L, {S}},
    {"CompareFirmwareVersion", L, {S, LR}},
    {"UpdateFirmware", L, {S}},
    {"PrintMemoryBitmap", L, {L, S, L, L, L}},
    {"ClearPrintArea", L, {}},
    {"PageModePrint", L, {L}},
    {"DrawRuledLine", L, {L, S, L, L, L, L}},
};

TEST(PrinterDispatch, NamesPositionsAndTypesAreTheInterface) {
  const auto printer = MakeRef<CPOSPrinter>();
  // A fatal check, because the loop indexes both tables by the same i and would run past the
  // shorter one if the sizes differed.
  ASSERT_EQ(printer->MethodCount(), kPrinterTable.size());
  for (std::size_t i = 0; i < kPrinterTable.size(); ++i) {
    const automation::MethodInfo& info = printer->MethodAt(i);
    SCOPED_TRACE(kPrinterTable[i].name);
    EXPECT_STREQ(info.name, kPrinterTable[i].name);
    EXPECT_EQ(info.result, kPrinterTable[i].result);
    // Fatal for the same reason: the parameter loop below reads both lists up to info.count.
    ASSERT_EQ(info.count, kPrinterTable[i].params.size());
    EXPECT_EQ(info.required, info.count - kPrinterTable[i].optional);
    for (std::size_t p = 0; p < info.count; ++p) EXPECT_EQ(info.params[p], kPrinterTable[i].params[p]) << p;
  }
}

TEST(PrinterDispatch, NamesAreFoundInAnyLetterCase) {
  const auto printer = MakeRef<CPOSPrinter>();
  // The result is an optional index. A found method at position 0 still counts as found, and the
  // EXPECT_FALSE lines test for no value rather than for zero.
  EXPECT_EQ(printer->FindMethod("getpropertynumber"), 1u);
  EXPECT_EQ(printer->FindMethod("GETPROPERTYSTRING"), 3u);
  EXPECT_EQ(printer->FindMethod("mArKfEeD"), 28u);
  EXPECT_FALSE(printer->FindMethod("OpenDrawer"));
  // A name one letter short must not match, so the lookup compares whole names and not prefixes.
  EXPECT_FALSE(printer->FindMethod("GetPropertyNumbe"));
}

TEST(PrinterDispatch, WrongArgumentsAreRefusedBeforeTheMethodRuns) {
  const auto printer = MakeRef<CPOSPrinter>();
  std::vector<Value> tooFew{std::int32_t{1}};
  // The string "8" sits where a number belongs. It is refused although it reads as a number, so no
  // conversion is tried on strings.
  std::vector<Value> wrongType{std::string("8"), std::int32_t{1}};
  Value result;
  const test::TraceWatch trace;
  EXPECT_EQ(printer->CallByName("SetPropertyNumber", tooFew, result), CCmdTarget::CallStatus::BadParamCount);
  EXPECT_EQ(printer->CallByName("SetPropertyNumber", wrongType, result), CCmdTarget::CallStatus::TypeMismatch);
  EXPECT_EQ(printer->CallByName("Nope", tooFew, result), CCmdTarget::CallStatus::UnknownName);
  // The lines must come in call order and nothing may follow for "Nope". Arguments are counted
  // from 1, and "2 to 2" is the range from required to full count, which are equal for a method
  // without optional parameters.
  EXPECT_EQ(trace.Added(),
            "SetPropertyNumber: 1 arguments given, 2 to 2 taken\r\r\n"
            "SetPropertyNumber: argument 1 is not a number\r\r\n")
      << "each refusal says why; a name that is not known is a question, not an error";
}

TEST(PrinterDispatch, TheStandardAndTheOlderArgumentListsBothArrive) {
  struct Case {
    const char* method;
    std::vector<Value> args;
  };
  // On a closed object each answers 101 (or 103) before it looks at its arguments.
  const Case cases[] = {
      {"PrintBitmap", {std::int32_t{2}, std::string("x.bmp"), std::int32_t{100}, std::int32_t{-2}}},
      {"PrintBitmap", {std::int32_t{2}, std::string("x.bmp"), std::int32_t{100}, std::int32_t{-2}, std::int32_t{0}}},
      {"PrintImmediate", {std::int32_t{2}, std::string("x")}},
      {"PrintImmediate", {std::int32_t{2}, std::string("x"), std::int32_t{0}}},
      {"SetLogo", {std::int32_t{1}, std::string("x")}},
      {"SetLogo", {std::int32_t{1}, std::string("x"), std::int32_t{0}}},
  };
  const auto printer = MakeRef<CPOSPrinter>();
  for (const Case& c : cases) {
    // A working copy: the call takes its arguments by reference and may change them, while the
    // table entry is still needed for the size comparison.
    std::vector<Value> args = c.args;
    Value result;
    // Ok is the status of the dispatch, not the method's own result. The closed printer refuses
    // the work, yet the call counts as delivered.
    EXPECT_EQ(printer->CallByName(c.method, args, result), CCmdTarget::CallStatus::Ok) << c.method << args.size();
    // A value filled in for a left-out argument must not lengthen the caller's list: four
    // arguments in, four arguments out.
    EXPECT_EQ(args.size(), c.args.size()) << "only the given arguments come back";
  }
  // Three arguments fall one short of the four PrintBitmap requires; below, four are one more than
  // the three SetLogo can take.
  std::vector<Value> tooFew{std::int32_t{2}, std::string("x.bmp"), std::int32_t{100}};
  Value result;
  EXPECT_EQ(printer->CallByName("PrintBitmap", tooFew, result), CCmdTarget::CallStatus::BadParamCount);
  std::vector<Value> tooMany{std::int32_t{1}, std::string("x"), std::int32_t{0}, std::int32_t{0}};
  EXPECT_EQ(printer->CallByName("SetLogo", tooMany, result), CCmdTarget::CallStatus::BadParamCount);
}

TEST(PrinterDispatch, DirectIOLeavesItsByReferenceArgumentsAsTheyCame) {
  const auto printer = MakeRef<CPOSPrinter>();
  std::vector<Value> args{std::int32_t{7}, std::int32_t{42}, std::string("text")};
  Value result;
  ASSERT_EQ(printer->CallByName("DirectIO", args, result), CCmdTarget::CallStatus::Ok);
  EXPECT_EQ(std::get<std::int32_t>(result), opos::kClosed) << "before OpenService";
  EXPECT_EQ(std::get<std::int32_t>(args[1]), 42);
  EXPECT_EQ(std::get<std::string>(args[2]), "text");
}

// A class whose methods answer what the test tells them to, whatever their declared
// result type: the automation layer must not pass an answer of another type off as
// success with an empty result.
class Answering final : public CCmdTarget {
 public:
  // Set by the test before each call and returned by InvokeAt whatever the index, so one object
  // can give right and wrong answers for the same method.
  Value answer;
  std::size_t MethodCount() const override { return kTable.size(); }
  const automation::MethodInfo& MethodAt(std::size_t index) const override { return kTable.at(index); }
  Value InvokeAt(std::size_t, automation::Args&) override { return answer; }
  const Guid& DispatchIid() const override { return kIid; }

 private:
  // DispatchIid returns a reference, so the id is a static member and not a temporary.
  static constexpr Guid kIid{0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  // Each row declares another result type, which is what the layer compares the answer with.
  static constexpr std::array<automation::MethodInfo, 4> kTable{{
      {"Number", L, {}},
      {"Name", S, {}},
      {"Flag", Type::Bool, {}},
      {"Nothing", Type::Void, {}},
  }};
};

TEST(PrinterDispatch, AnAnswerOfAnotherTypeIsATypeMismatchWithATraceLine) {
  struct Case {
    const char* method;
    Value answer;
    CCmdTarget::CallStatus status;
  };
  using enum CCmdTarget::CallStatus;
  // A Bool result travels as an int32, so Flag accepts the number 1 but no string. An empty answer
  // is refused for every type except Void.
  const Case cases[] = {
      {"Number", std::int32_t{7}, Ok},
      {"Number", std::string("7"), TypeMismatch},
      {"Number", std::monostate{}, TypeMismatch},
      {"Name", std::string("x"), Ok},
      {"Name", std::int32_t{0}, TypeMismatch},
      {"Name", std::monostate{}, TypeMismatch},
      {"Flag", std::int32_t{1}, Ok},
      {"Flag", std::string(""), TypeMismatch},
      {"Nothing", std::monostate{}, Ok},
      {"Nothing", std::int32_t{3}, Ok},  // nobody reads a Void method's answer
  };
  // One object serves all cases, so a refused answer must leave nothing behind that spoils the
  // next call.
  const auto object = MakeRef<Answering>();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " answering index " + std::to_string(c.answer.index()));
    const test::TraceWatch trace;
    object->answer = c.answer;
    std::vector<Value> args;
    // Starts with an old value so that a refused call has to clear it; an untouched result would
    // fail the monostate check below.
    Value result = std::string("stale");
    ASSERT_EQ(object->CallByName(c.method, args, result), c.status);
    if (c.status == Ok) {
      // For the Void method only the status and the empty trace are checked, not what ends up in
      // result.
      if (std::string_view(c.method) != "Nothing") { EXPECT_EQ(result, c.answer); }
      EXPECT_EQ(trace.Added(), "");
    } else {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(result)) << "no result passed on";
      char line[128];
      // The expected line is built from the real format and the method's declared type, so a
      // change of wording needs no change here.
      std::snprintf(line, sizeof(line), trace::kResultType, c.method,
                    automation::TypeName(object->MethodAt(*object->FindMethod(c.method)).result));
      const std::string written = line;  // the trace file is written in text mode
      // Cuts the two closing characters of the formatted line and puts back the three that the
      // file holds.
      EXPECT_EQ(trace.Added(), written.substr(0, written.size() - 2) + "\r\r\n");
    }
  }
}

}  // namespace
}  // namespace kd
