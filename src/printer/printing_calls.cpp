// What every printing call shares: the cover and the paper as the status blocks last
// reported them, looked at before each fill (a refusal before the first, a stop at the
// next one when a status block says during the call that the printer cannot print), and
// the transaction that collects the calls' bytes and sends
// them as one transfer.
#include <utility>

#include "port/port_io.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

bool IsSuccess(const automation::Value& value) {
  return std::holds_alternative<std::int32_t>(value) && std::get<std::int32_t>(value) == opos::kSuccess;
}

}  // namespace

std::int32_t CPOSPrinter::Refuse(const OutputFault& fault) {
  LastExtended = fault.extended;
  // On the worker the request's fault goes to the ErrorEvent, and the error properties
  // are set on the application's thread right before it.
  if (events_.OnWorker()) return fault.result;
  Status.SetExtended(fault.extended);
  events_.Describe(fault);
  return fault.result;
}

std::optional<OutputFault> CPOSPrinter::PrintingFault() const {
  // Closed, unclaimed, disabled and off line have answers of their own (the sensors are
  // not read then).
  if (Opened != 1 || Claimed != 1 || DeviceEnabled != 1 || OfflineCheck() != opos::kSuccess) return std::nullopt;
  return events_.PaperFault();
}

// The call makes its own tests (and trace lines) first; the cover and the paper are
// looked at before each fill it would send, the first one too, so that a refused call
// sends nothing and one stopped midway keeps what went out. A transaction keeps the
// bytes instead, once the call has succeeded.
automation::Value CPOSPrinter::Printing(const std::function<automation::Value()>& call, bool immediate) {
  const bool collect = transaction_.has_value() && !immediate;
  std::optional<OutputFault> seen;
  ByteString bytes;
  automation::Value result;
  const SendWatch sends;
  {
    const FillGate gate([&] {
      // A request that was cleared while it ran ends at its next fill; the command it
      // cut is completed with filler before anything else goes out.
      if (events_.OutputDropped()) return true;
      seen = PrintingFault();
      return seen.has_value();
    });
    std::optional<SendCapture> capture;
    if (collect) capture.emplace(bytes);
    collectingCall_ = collect;
    result = call();
    collectingCall_ = false;
    if (!gate.stopped()) seen.reset();
  }
  // A printer that went off while the call's bytes went out got nothing more of them: the
  // call answers as one that finds the printer off.
  if (sends.WentOffLine() && std::holds_alternative<std::int32_t>(result) && !IsSuccess(result)) {
    return opos::kOffline;
  }
  if (seen) return Refuse(*seen);
  if (collect && IsSuccess(result)) transaction_->insert(transaction_->end(), bytes.begin(), bytes.end());
  return result;
}

std::int32_t CPOSPrinter::SendTransaction(const ByteString& bytes) {
  // Each call was looked at as it came, but one may leave open what the next begins.
  if (LeavesCommandOpen(Line(), bytes)) return opos::kIllegal;
  const automation::Value result = Printing([&]() -> automation::Value {
    // One send: its fills reach the line as one unbroken stream.
    return SendComposed(bytes);
  });
  return std::get<std::int32_t>(result);
}

std::int32_t CPOSPrinter::EnabledTest() const {
  if (Opened != 1) return opos::kClosed;
  if (Claimed != 1) return opos::kNotClaimed;
  if (DeviceEnabled != 1) return opos::kDisabled;
  return opos::kSuccess;
}

std::int32_t CPOSPrinter::TransactionCheck(std::int32_t station, std::int32_t control) const {
  if (const std::int32_t state = EnabledTest(); state != opos::kSuccess) return state;
  if (station != opos::kStationReceipt) return opos::kIllegal;
  if (control != opos::kTransactionStart && control != opos::kTransactionNormal) return opos::kIllegal;
  return opos::kSuccess;
}

// PTR_TP_TRANSACTION starts collecting (a second start goes on with what is collected);
// PTR_TP_NORMAL sends what was collected. A transaction refused before anything went out
// (the cover open, the paper out, off line) stays open, so that the same end may be
// called again once the printer is ready.
std::int32_t CPOSPrinter::TransactionPrint(std::int32_t station, std::int32_t control) {
  if (const std::int32_t refused = TransactionCheck(station, control); refused != opos::kSuccess) return refused;
  if (control == opos::kTransactionStart) {
    if (!transaction_) {
      transaction_.emplace();
      transactionModes_ = PrinterModes{};  // its pictures are downloaded with it
    }
    return opos::kSuccess;
  }
  if (!transaction_) return opos::kSuccess;  // no transaction: nothing to print
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  if (const auto fault = PrintingFault()) return Refuse(*fault);
  const ByteString bytes = std::move(*transaction_);
  transaction_.reset();
  return SendTransaction(bytes);
}

std::optional<std::int32_t> CPOSPrinter::QueueTransactionEnd(std::int32_t station, std::int32_t control) {
  if (AsyncMode != 1 || events_.OnWorker() || control != opos::kTransactionNormal) return std::nullopt;
  if (TransactionCheck(station, control) != opos::kSuccess || !transaction_) return std::nullopt;
  auto bytes = std::make_shared<const ByteString>(std::move(*transaction_));
  transaction_.reset();
  return events_.QueueOutput([this, bytes, ledger = std::make_shared<OutputLedger>()] {
    const RequestLedger attempt(*this, *ledger);
    const std::int32_t result = OfflineCheck() != opos::kSuccess ? opos::kOffline : SendTransaction(*bytes);
    return OutputFault{result, result == opos::kExtended ? static_cast<std::int32_t>(LastExtended) : 0};
  });
}

}  // namespace kd
