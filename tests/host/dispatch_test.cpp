// The printer's dispatch table as clients see it: names, positions, parameter types,
// lookup without regard to case, and the argument checks.
#include <gtest/gtest.h>

#include "printer/pos_printer.h"
#include "test_support.h"

namespace kd {
namespace {

using automation::Type;
using automation::Value;

struct Expected {
  const char* name;
  Type result;
  std::vector<Type> params;
};

constexpr Type L = Type::Long, S = Type::String, LR = Type::LongRef, SR = Type::StringRef;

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
    {"PrintNormal", L, {L, S}},
    {"DirectIO", L, {L, LR, SR}},
    {"Release", L, {}},
    {"BeginInsertion", L, {L}},
    {"BeginRemoval", L, {L}},
    {"CutPaper", L, {L}},
    {"EndInsertion", L, {}},
    {"EndRemoval", L, {}},
    {"PrintBarCode", L, {L, S, L, L, L, L, L}},
    {"PrintBitmap", L, {L, SR, L, L, LR}},
    {"PrintImmediate", L, {L, S, LR}},
    {"PrintTwoNormal", L, {L, S, S}},
    {"RotatePrint", L, {L, L}},
    {"SetBitmap", L, {L, L, S, L, L}},
    {"SetLogo", L, {L, SR, LR}},
    {"TransactionPrint", L, {L, L}},
    {"ValidateData", L, {L, S}},
    {"ChangePrintSide", L, {L}},
    {"MarkFeed", L, {L}},
};

TEST(PrinterDispatch, NamesPositionsAndTypesAreTheInterface) {
  const auto printer = MakeRef<CPOSPrinter>();
  ASSERT_EQ(printer->MethodCount(), kPrinterTable.size());
  for (std::size_t i = 0; i < kPrinterTable.size(); ++i) {
    const automation::MethodInfo& info = printer->MethodAt(i);
    SCOPED_TRACE(kPrinterTable[i].name);
    EXPECT_STREQ(info.name, kPrinterTable[i].name);
    EXPECT_EQ(info.result, kPrinterTable[i].result);
    ASSERT_EQ(info.count, kPrinterTable[i].params.size());
    for (std::size_t p = 0; p < info.count; ++p) EXPECT_EQ(info.params[p], kPrinterTable[i].params[p]) << p;
  }
}

TEST(PrinterDispatch, NamesAreFoundInAnyLetterCase) {
  const auto printer = MakeRef<CPOSPrinter>();
  EXPECT_EQ(printer->FindMethod("getpropertynumber"), 1u);
  EXPECT_EQ(printer->FindMethod("GETPROPERTYSTRING"), 3u);
  EXPECT_EQ(printer->FindMethod("mArKfEeD"), 28u);
  EXPECT_FALSE(printer->FindMethod("OpenDrawer"));
  EXPECT_FALSE(printer->FindMethod("GetPropertyNumbe"));
}

TEST(PrinterDispatch, WrongArgumentsAreRefusedBeforeTheMethodRuns) {
  const auto printer = MakeRef<CPOSPrinter>();
  std::vector<Value> tooFew{std::int32_t{1}};
  std::vector<Value> wrongType{std::string("8"), std::int32_t{1}};
  Value result;
  EXPECT_EQ(printer->CallByName("SetPropertyNumber", tooFew, result), CCmdTarget::CallStatus::BadParamCount);
  EXPECT_EQ(printer->CallByName("SetPropertyNumber", wrongType, result), CCmdTarget::CallStatus::TypeMismatch);
  EXPECT_EQ(printer->CallByName("Nope", tooFew, result), CCmdTarget::CallStatus::UnknownName);
}

TEST(PrinterDispatch, DirectIOLeavesItsByReferenceArgumentsAsTheyCame) {
  const auto printer = MakeRef<CPOSPrinter>();
  std::vector<Value> args{std::int32_t{7}, std::int32_t{42}, std::string("text")};
  Value result;
  ASSERT_EQ(printer->CallByName("DirectIO", args, result), CCmdTarget::CallStatus::Ok);
  EXPECT_EQ(std::get<std::int32_t>(result), 0);
  EXPECT_EQ(std::get<std::int32_t>(args[1]), 42);
  EXPECT_EQ(std::get<std::string>(args[2]), "text");
}

}  // namespace
}  // namespace kd
