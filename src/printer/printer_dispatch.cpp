// The printer's dispatch table: names, positions (DispIDs from 1), parameter types, and
// what each call does to ResultCode and State.
#include <array>
#include <mutex>
#include <string_view>

#include "device/common_methods.h"
#include "device/device_status.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

using automation::Args;
using automation::Type;
using automation::Value;
using T = CPOSPrinter;

T& Self(T& printer) { return printer; }
using Common = CommonMethods<T, Self>;

constexpr Type L = Type::Long;
constexpr Type S = Type::String;
constexpr Type X = Type::Text;  // print text
constexpr Type LR = Type::LongRef;

constexpr CallKind Call = CallKind::Call;
constexpr CallKind Output = CallKind::Output;
constexpr CallKind Reset = CallKind::Reset;

// PrintBitmap, PrintImmediate and SetLogo take the standard argument lists; the last
// by-reference parameter of the older lists may still be passed and is not used.
constexpr std::array<StatusMethod<T>, 29> kDispatchTable{{
    Common::kCOFreezeEvents,
    Common::kGetPropertyNumber,
    Common::kSetPropertyNumber,
    Common::kGetPropertyString,
    Common::kSetPropertyString,
    Common::kOpenService,
    Common::kCheckHealth,
    Common::kClaim,
    {{{"ClearOutput", L, {}}, [](T& p, Args&) -> Value { return p.ClearOutput(); }}, Reset},
    Common::kClose,
    {{{"PrintNormal", L, {L, X}}, [](T& p, Args& a) -> Value { return p.PrintNormal(a.Long(0), a.String(1)); }}, Output},
    Common::kDirectIO,
    Common::kRelease,
    {{{"BeginInsertion", L, {L}}, [](T& p, Args& a) -> Value { return p.BeginInsertion(a.Long(0)); }}, Call},
    {{{"BeginRemoval", L, {L}}, [](T& p, Args& a) -> Value { return p.BeginRemoval(a.Long(0)); }}, Call},
    {{{"CutPaper", L, {L}}, [](T& p, Args& a) -> Value { return p.CutPaper(a.Long(0)); }}, Output},
    {{{"EndInsertion", L, {}}, [](T& p, Args&) -> Value { return p.EndInsertion(); }}, Call},
    {{{"EndRemoval", L, {}}, [](T& p, Args&) -> Value { return p.EndRemoval(); }}, Call},
    {{{"PrintBarCode", L, {L, S, L, L, L, L, L}},
      [](T& p, Args& a) -> Value {
        return p.PrintBarCode(a.Long(0), a.String(1), a.Long(2), a.Long(3), a.Long(4), a.Long(5), a.Long(6));
      }},
     Output},
    {{{"PrintBitmap", L, {L, S, L, L, LR}, 1},
      [](T& p, Args& a) -> Value { return p.PrintBitmap(a.Long(0), a.String(1), a.Long(2), a.Long(3)); }},
     Output},
    {{{"PrintImmediate", L, {L, X, LR}, 1},
      [](T& p, Args& a) -> Value { return p.PrintImmediate(a.Long(0), a.String(1)); }},
     Output},
    {{{"PrintTwoNormal", L, {L, X, X}},
      [](T& p, Args& a) -> Value { return p.PrintTwoNormal(a.Long(0), a.String(1), a.String(2)); }},
     Call},
    {{{"RotatePrint", L, {L, L}}, [](T& p, Args& a) -> Value { return p.RotatePrint(a.Long(0), a.Long(1)); }}, Output},
    {{{"SetBitmap", L, {L, L, S, L, L}},
      [](T& p, Args& a) -> Value { return p.SetBitmap(a.Long(0), a.Long(1), a.String(2), a.Long(3), a.Long(4)); }},
     Output},
    {{{"SetLogo", L, {L, X, LR}, 1}, [](T& p, Args& a) -> Value { return p.SetLogo(a.Long(0), a.String(1)); }}, Call},
    {{{"TransactionPrint", L, {L, L}}, [](T& p, Args& a) -> Value { return p.TransactionPrint(a.Long(0), a.Long(1)); }},
     Call},
    {{{"ValidateData", L, {L, X}}, [](T& p, Args& a) -> Value { return p.ValidateData(a.Long(0), a.String(1)); }}, Call},
    {{{"ChangePrintSide", L, {L}}, [](T& p, Args& a) -> Value { return p.ChangePrintSide(a.Long(0)); }}, Call},
    {{{"MarkFeed", L, {L}}, [](T& p, Args& a) -> Value { return p.MarkFeed(a.Long(0)); }}, Call},
}};

}  // namespace

std::size_t CPOSPrinter::MethodCount() const { return kDispatchTable.size(); }
const automation::MethodInfo& CPOSPrinter::MethodAt(std::size_t index) const {
  return kDispatchTable.at(index).method.info;
}
automation::Value CPOSPrinter::InvokeAt(std::size_t index, automation::Args& args) {
  const StatusMethod<T>& row = kDispatchTable.at(index);
  if (IsAsyncOutputMethod(row.method.info.name)) {
    if (AsyncMode == 1 && DeviceEnabled == 1 && std::string_view(row.method.info.name) == "PrintBarCode" &&
        BarCodeRefused(args.Long(0), args.String(1), args.Long(2), args.Long(3), args.Long(4), args.Long(5),
                       args.Long(6))) {
      return Status.Run(CallKind::Call, [] { return Value(opos::kIllegal); });
    }
    // With AsyncMode 1 the call is queued with a copy of its arguments; on the worker
    // a send that failed fails the request, as it fails the call.
    auto work = [this, &row, copy = args]() mutable {
      const SendWatch sends;
      const Value result = row.method.call(*this, copy);
      const std::int32_t code = std::holds_alternative<std::int32_t>(result) ? std::get<std::int32_t>(result) : 0;
      return code == opos::kSuccess && sends.Failed() ? opos::kFailure : code;
    };
    if (const auto queued = events_.QueueOutput(std::move(work))) {
      return Status.Run(CallKind::Call, [&] { return Value(*queued); });
    }
  }
  // Property calls touch only whole words, and the freezes may fire events: those never
  // wait for the worker.
  const bool exclusive = row.kind == CallKind::Output ||
                         (row.kind == CallKind::Call && std::string_view(row.method.info.name) != "COFreezeEvents");
  std::unique_lock<std::recursive_mutex> running(events_.Exclusive(), std::defer_lock);
  if (exclusive) running.lock();
  return Status.Run(row.kind, [&] { return row.method.call(*this, args); });
}

}  // namespace kd
