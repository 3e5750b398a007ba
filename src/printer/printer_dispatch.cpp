// The printer's dispatch table: names, positions (DispIDs from 1), parameter types, and
// what each call does to ResultCode and State.
#include <array>
#include <mutex>
#include <string_view>

#include "device/call_log.h"
#include "device/common_methods.h"
#include "device/device_status.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

using automation::Args;
using automation::Type;
using automation::Value;
using T = CPOSPrinter;

// Gives CommonMethods, as a template argument, its way from the dispatched object to the one it
// works on; here both are the printer, so the argument comes straight back.
T& Self(T& printer) { return printer; }
using Common = CommonMethods<T, Self>;

constexpr Type L = Type::Long;
constexpr Type S = Type::String;
constexpr Type X = Type::Text;  // print text
constexpr Type LR = Type::LongRef;

constexpr CallKind Call = CallKind::Call;
// In InvokeRow, Output rows other than TransactionPrint run through Printing and CountPrinting.
// The kind does not decide what AsyncMode queues: IsAsyncOutputMethod goes by name.
constexpr CallKind Output = CallKind::Output;
constexpr CallKind Reset = CallKind::Reset;

// PrintBitmap, PrintImmediate and SetLogo take the standard argument lists; the last
// by-reference parameter of the older lists may still be passed and is not used.
constexpr std::array<StatusMethod<T>, 38> kDispatchTable{{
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
    {{{"PrintNormal", L, {L, X}}, [](T& p, Args& a) -> Value { return p.PrintNormal(a.Long(0), a.String(1)); }},
     Output},
    Common::kDirectIO,
    Common::kRelease,
    {{{"BeginInsertion", L, {L}}, [](T& p, Args& a) -> Value { return p.BeginInsertion(a.Long(0)); }}, Call},
    {{{"BeginRemoval", L, {L}}, [](T& p, Args& a) -> Value { return p.BeginRemoval(a.Long(0)); }}, Call},
    {{{"CutPaper", L, {L}}, [](T& p, Args& a) -> Value { return p.CutPaper(a.Long(0)); }}, Output},
    {{{"EndInsertion", L, {}}, [](T& p, Args&) -> Value { return p.EndInsertion(); }}, Call},
    {{{"EndRemoval", L, {}}, [](T& p, Args&) -> Value { return p.EndRemoval(); }}, Call},
    {{{"PrintBarCode", L, {L, X, L, L, L, L, L}},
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
     Output},
    {{{"ValidateData", L, {L, X}}, [](T& p, Args& a) -> Value { return p.ValidateData(a.Long(0), a.String(1)); }},
     Call},
    {{{"ChangePrintSide", L, {L}}, [](T& p, Args& a) -> Value { return p.ChangePrintSide(a.Long(0)); }}, Call},
    {{{"MarkFeed", L, {L}}, [](T& p, Args& a) -> Value { return p.MarkFeed(a.Long(0)); }}, Call},
    Common::kResetStatistics,
    Common::kRetrieveStatistics,
    Common::kUpdateStatistics,
    Common::kCompareFirmwareVersion,
    Common::kUpdateFirmware,
    {{{"PrintMemoryBitmap", L, {L, S, L, L, L}},
      [](T& p, Args& a) -> Value {
        return p.PrintMemoryBitmap(a.Long(0), a.String(1), a.Long(2), a.Long(3), a.Long(4));
      }},
     Output},
    {{{"ClearPrintArea", L, {}}, [](T& p, Args&) -> Value { return p.ClearPrintArea(); }}, Call},
    {{{"PageModePrint", L, {L}}, [](T& p, Args& a) -> Value { return p.PageModePrint(a.Long(0)); }}, Call},
    {{{"DrawRuledLine", L, {L, S, L, L, L, L}},
      [](T& p, Args& a) -> Value {
        return p.DrawRuledLine(a.Long(0), a.String(1), a.Long(2), a.Long(3), a.Long(4), a.Long(5));
      }},
     Output},
}};

}  // namespace

std::size_t CPOSPrinter::MethodCount() const { return kDispatchTable.size(); }
// The index counts from 0, so PrintNormal, the eleventh row, is index 10. An index past the table
// makes at() throw std::out_of_range.
const automation::MethodInfo& CPOSPrinter::MethodAt(std::size_t index) const {
  return kDispatchTable.at(index).method.info;
}
automation::Value CPOSPrinter::InvokeAt(std::size_t index, automation::Args& args) {
  return LoggedCall(DeviceName, MethodAt(index), args, Status.ResultCode, [&] { return InvokeRow(index, args); });
}

// A call takes the first way that fits: refused as closed, answered by a queued transaction end,
// refused or queued as asynchronous output, or run here on the caller's thread. Each way returns
// through Status.Run, so a new early return must do the same.
automation::Value CPOSPrinter::InvokeRow(std::size_t index, automation::Args& args) {
  const StatusMethod<T>& row = kDispatchTable.at(index);
  const std::string_view name(row.method.info.name);
  // The row's own kind is kept for this refusal, but its method is not called.
  if (Opened != 1 && !RunsWhileClosed(name)) return Status.Run(row.kind, [] { return Value(opos::kClosed); });
  const bool transactionPrint = name == "TransactionPrint";
  // The printing calls look at the cover and the paper; TransactionPrint does on its own.
  const auto run = [this, &row, name, printing = row.kind == CallKind::Output && !transactionPrint](Args& given) {
    // row and name refer to the static table, so a copy of this lambda held by a queued request
    // stays valid after InvokeRow has returned. The arguments have no such lifetime and are copied
    // separately.
    if (!printing) return row.method.call(*this, given);
    const Value result = Printing([&] { return row.method.call(*this, given); }, name == "PrintImmediate");
    CountPrinting(name, given, result);
    return result;
  };
  if (transactionPrint) {
    // An empty answer means that the transaction call is not queued: it skips the asynchronous
    // block below and runs under the lock like a direct call.
    if (const auto queued = QueueTransactionEnd(args.Long(0), args.Long(1))) {
      return Status.Run(CallKind::Call, [&] { return Value(*queued); });
    }
  }
  // Inside a transaction the calls are collected at once; its end is the one request.
  if (IsAsyncOutputMethod(name) && !transactionPrint && !transaction_) {
    // A queued call returns before it prints, so arguments that can be judged now are refused now,
    // as the call's own result. With the device disabled the test is skipped and QueueOutput gives
    // the answer.
    if (AsyncMode == 1 && DeviceEnabled == 1 && name == "PrintBarCode" &&
        BarCodeRefused(args.Long(0), args.String(1), args.Long(2), args.Long(3), args.Long(4), args.Long(5),
                       args.Long(6))) {
      return Status.Run(CallKind::Call, [] { return Value(opos::kIllegal); });
    }
    // RuledLineOf gives an empty result for arguments that make no line; only that test matters
    // here, and the line itself is dropped.
    if (AsyncMode == 1 && DeviceEnabled == 1 && name == "DrawRuledLine" &&
        !RuledLineOf(args.Long(0), args.String(1), args.Long(2), args.Long(3), args.Long(4), args.Long(5))) {
      return Status.Run(CallKind::Call, [] { return Value(opos::kIllegal); });
    }
    // PrintNormalNow makes this same test again when it runs. The limit follows the line speed: at
    // 115200 baud, data may leave at least 11520 bytes owed to an unfinished command.
    if (AsyncMode == 1 && DeviceEnabled == 1 && name == "PrintNormal" &&
        PrintDataRefused(args.Long(0), args.String(1))) {
      return Status.Run(CallKind::Call, [] { return Value(opos::kIllegal); });
    }
    // With AsyncMode 1 the call is queued with a copy of its arguments; on the worker
    // a send that failed fails the request, as it fails the call.
    // A retry goes on where the attempt before stopped (output_ledger.h).
    auto work = [this, run, copy = args, ledger = std::make_shared<OutputLedger>()]() mutable {
      // The ledger sits behind a shared_ptr, so it outlives one attempt and is common to copies of
      // work; attempt and sends are made anew for each run.
      const RequestLedger attempt(*this, *ledger);
      const SendWatch sends;
      const Value result = run(copy);
      // A result that is not a 32-bit integer carries no code and counts as 0.
      const std::int32_t code = std::holds_alternative<std::int32_t>(result) ? std::get<std::int32_t>(result) : 0;
      // A method can report success although one of its sends failed, so the watch has the last
      // word on a success; an error code from the method itself is kept.
      if (code == opos::kSuccess && sends.Failed()) return OutputFault{opos::kFailure, 0};
      // LastExtended is read only together with kExtended; with other codes it could be left from
      // an earlier call, so the fault carries 0.
      return OutputFault{code, code == opos::kExtended ? static_cast<std::int32_t>(LastExtended) : 0};
    };
    // No value means that the call must run now. work has been moved from by then, but it held
    // copies, so run and args are still whole for the direct call below.
    if (const auto queued = events_.QueueOutput(std::move(work))) {
      // The answer is about the queueing alone, so it is recorded as a plain Call and not with the
      // row's Output kind; kSuccess here does not mean printed.
      return Status.Run(CallKind::Call, [&] { return Value(*queued); });
    }
  }
  // Property calls touch only whole words, and the freezes may fire events: those never
  // wait for the worker.
  const bool exclusive = row.kind == CallKind::Output ||
                         (row.kind == CallKind::Call && std::string_view(row.method.info.name) != "COFreezeEvents");
  // Reset rows stay unlocked as well: ClearOutput has to reach a request while the worker is still
  // running it. The mutex is recursive, so a thread that already holds it can come through here
  // again.
  std::unique_lock<std::recursive_mutex> running(events_.Exclusive(), std::defer_lock);
  if (exclusive) running.lock();
  // The lock is held until Status.Run has returned, so it covers the status handling as well as
  // the call.
  return Status.Run(row.kind, [&] { return run(args); });
}

}  // namespace kd
