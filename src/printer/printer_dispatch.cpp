// The printer's dispatch table: names, positions (DispIDs from 1) and parameter types.
#include <array>

#include "printer/pos_printer.h"

namespace kd {

namespace {

using automation::Args;
using automation::Method;
using automation::Type;
using automation::Value;
using T = CPOSPrinter;

constexpr Type L = Type::Long;
constexpr Type S = Type::String;
constexpr Type LR = Type::LongRef;
constexpr Type SR = Type::StringRef;

Value Done() { return std::monostate{}; }

constexpr std::array<Method<T>, 29> kDispatchTable{{
    {{"COFreezeEvents", L, {Type::Bool}}, [](T& p, Args& a) -> Value { return p.COFreezeEvents(a.Long(0) != 0); }},
    {{"GetPropertyNumber", L, {L}}, [](T& p, Args& a) -> Value { return p.GetPropertyNumber(a.Long(0)); }},
    {{"SetPropertyNumber", Type::Void, {L, L}},
     [](T& p, Args& a) -> Value { p.SetPropertyNumber(a.Long(0), a.Long(1)); return Done(); }},
    {{"GetPropertyString", S, {L}}, [](T& p, Args& a) -> Value { return p.GetPropertyString(a.Long(0)); }},
    {{"SetPropertyString", Type::Void, {L, S}},
     [](T& p, Args& a) -> Value { p.SetPropertyString(a.Long(0), a.String(1)); return Done(); }},
    {{"OpenService", L, {S, S, Type::Dispatch}},
     [](T& p, Args& a) -> Value { return p.OpenService(a.String(0), a.String(1)); }},
    {{"CheckHealth", L, {L}}, [](T& p, Args& a) -> Value { return p.CheckHealth(a.Long(0)); }},
    {{"Claim", L, {L}}, [](T& p, Args& a) -> Value { return p.Claim(a.Long(0)); }},
    {{"ClearOutput", L, {}}, [](T& p, Args&) -> Value { return p.ClearOutput(); }},
    {{"Close", L, {}}, [](T& p, Args&) -> Value { return p.Close(); }},
    {{"PrintNormal", L, {L, S}}, [](T& p, Args& a) -> Value { return p.PrintNormal(a.Long(0), a.String(1)); }},
    {{"DirectIO", L, {L, LR, SR}},
     [](T& p, Args& a) -> Value { return p.DirectIO(a.Long(0), a.LongRef(1), a.StringRef(2)); }},
    {{"Release", L, {}}, [](T& p, Args&) -> Value { return p.Release(); }},
    {{"BeginInsertion", L, {L}}, [](T& p, Args& a) -> Value { return p.BeginInsertion(a.Long(0)); }},
    {{"BeginRemoval", L, {L}}, [](T& p, Args& a) -> Value { return p.BeginRemoval(a.Long(0)); }},
    {{"CutPaper", L, {L}}, [](T& p, Args& a) -> Value { return p.CutPaper(a.Long(0)); }},
    {{"EndInsertion", L, {}}, [](T& p, Args&) -> Value { return p.EndInsertion(); }},
    {{"EndRemoval", L, {}}, [](T& p, Args&) -> Value { return p.EndRemoval(); }},
    {{"PrintBarCode", L, {L, S, L, L, L, L, L}},
     [](T& p, Args& a) -> Value {
       return p.PrintBarCode(a.Long(0), a.String(1), a.Long(2), a.Long(3), a.Long(4), a.Long(5), a.Long(6));
     }},
    {{"PrintBitmap", L, {L, SR, L, L, LR}},
     [](T& p, Args& a) -> Value { return p.PrintBitmap(a.Long(0), a.StringRef(1), a.Long(2), a.Long(3), a.LongRef(4)); }},
    {{"PrintImmediate", L, {L, S, LR}},
     [](T& p, Args& a) -> Value { return p.PrintImmediate(a.Long(0), a.String(1), a.LongRef(2)); }},
    {{"PrintTwoNormal", L, {L, S, S}},
     [](T& p, Args& a) -> Value { return p.PrintTwoNormal(a.Long(0), a.String(1), a.String(2)); }},
    {{"RotatePrint", L, {L, L}}, [](T& p, Args& a) -> Value { return p.RotatePrint(a.Long(0), a.Long(1)); }},
    {{"SetBitmap", L, {L, L, S, L, L}},
     [](T& p, Args& a) -> Value { return p.SetBitmap(a.Long(0), a.Long(1), a.String(2), a.Long(3), a.Long(4)); }},
    {{"SetLogo", L, {L, SR, LR}}, [](T& p, Args& a) -> Value { return p.SetLogo(a.Long(0), a.StringRef(1), a.LongRef(2)); }},
    {{"TransactionPrint", L, {L, L}}, [](T& p, Args& a) -> Value { return p.TransactionPrint(a.Long(0), a.Long(1)); }},
    {{"ValidateData", L, {L, S}}, [](T& p, Args& a) -> Value { return p.ValidateData(a.Long(0), a.String(1)); }},
    {{"ChangePrintSide", L, {L}}, [](T& p, Args& a) -> Value { return p.ChangePrintSide(a.Long(0)); }},
    {{"MarkFeed", L, {L}}, [](T& p, Args& a) -> Value { return p.MarkFeed(a.Long(0)); }},
}};

}  // namespace

std::size_t CPOSPrinter::MethodCount() const { return kDispatchTable.size(); }
const automation::MethodInfo& CPOSPrinter::MethodAt(std::size_t index) const { return kDispatchTable.at(index).info; }
automation::Value CPOSPrinter::InvokeAt(std::size_t index, automation::Args& args) {
  return kDispatchTable.at(index).call(*this, args);
}

}  // namespace kd
