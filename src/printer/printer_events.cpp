/*
 * Turns the printer's properties into status events and runs its asynchronous output. Parsed
 * replies are compared with the reading kept before, and the differences go to the event queue;
 * QueueOutput hands work to the output's worker, which calls back through three hooks. Claimed
 * lets the queue take events, and Released and Closed stop it before the pending output is
 * cleared.
 */
#include "printer/printer_events.h"

#include <algorithm>
#include <array>

#include "base/opos.h"

namespace kd {

namespace {

// PrintImmediate and SetBitmap are Output rows in the dispatch table but are not listed, so they
// run on the caller's thread even with AsyncMode 1.
constexpr std::array<std::string_view, 10> kAsyncOutputMethods = {
    "PrintNormal", "PrintTwoNormal", "PrintBarCode",     "PrintBitmap",       "RotatePrint",
    "CutPaper",    "MarkFeed",       "TransactionPrint", "PrintMemoryBitmap", "DrawRuledLine",
};

constexpr const char kErrorCoverOpen[] = "Cover open";
constexpr const char kErrorRecEmpty[] = "Receipt paper empty";
constexpr const char kErrorFailed[] = "Output failed";

}  // namespace

bool IsAsyncOutputMethod(std::string_view name) {
  return std::find(kAsyncOutputMethods.begin(), kAsyncOutputMethods.end(), name) != kAsyncOutputMethods.end();
}

// output_ is built on queue_, so queue_ must stay declared before it in the class.
PrinterEvents::PrinterEvents(CPrinterProperties& printer)
    : printer_(printer),
      queue_(printer),
      output_(queue_,
              AsyncOutput::Hooks{[this] { return PaperFault(); }, [this](const OutputFault& fault) { Describe(fault); },
                                 [this] { FlagWhenIdleChanged(); }}) {}

void PrinterEvents::Opened(std::shared_ptr<EventTarget> target) { queue_.Attach(std::move(target)); }

void PrinterEvents::Claimed() {
  // The present state becomes the baseline before events are allowed, so a cover already open at
  // the claim is not reported as a change.
  status_.Reset(Reading());
  queue_.Allow();
}

void PrinterEvents::Released() {
  queue_.Stop();
  output_.Clear();
}

void PrinterEvents::Closed() {
  queue_.Stop();
  output_.Clear();
  queue_.Detach();
}

PrinterReading PrinterEvents::Reading() const {
  return {printer_.PowerState, printer_.CoverOpen == 1, PaperFrom(printer_.RecEmpty == 1, printer_.RecNearEnd == 1)};
}

void PrinterEvents::EnableChanged() { status_.Reset(Reading()); }

void PrinterEvents::AppendStatus(std::int32_t status) {
  Event event;
  event.kind = EventKind::StatusUpdate;
  event.number = status;
  queue_.Append(std::move(event));
}

void PrinterEvents::RepliesParsed() {
  const bool enabled = printer_.DeviceEnabled == 1;
  const bool reportPower =
      enabled && printer_.PowerNotify == 1 && printer_.CapPowerReporting == opos::kPowerReportingStandard;
  // The comparison is made while the device is disabled too, and its codes are then discarded.
  const std::vector<std::int32_t> codes = status_.Changes(Reading(), reportPower);
  output_.SensorsChanged();
  if (!enabled) return;
  for (const std::int32_t code : codes) AppendStatus(code);
}

void PrinterEvents::FlagWhenIdleChanged() {
  if (printer_.FlagWhenIdle == 0 || output_.Current() != AsyncOutput::State::Idle) return;
  // The flag stays set when the queue takes no events, so a later call can still report idle.
  if (!queue_.Accepting()) return;
  // Cleared before delivery, so a handler that sets the flag again keeps its new value.
  printer_.FlagWhenIdle = 0;
  AppendStatus(opos::kStatusIdle);
  queue_.Deliver();
}

void PrinterEvents::ClearOutput() { output_.Clear(); }

void PrinterEvents::StopWork() { output_.Stop(); }

std::optional<std::int32_t> PrinterEvents::QueueOutput(std::function<OutputFault()> work) {
  // Work already on the worker runs directly instead of being queued a second time.
  if (printer_.AsyncMode != 1 || output_.OnWorker()) return std::nullopt;
  if (printer_.Opened != 1) return opos::kClosed;
  if (printer_.Claimed != 1) return opos::kNotClaimed;
  if (printer_.DeviceEnabled != 1) return opos::kDisabled;
  printer_.OutputID = output_.Submit(std::move(work), Ref<CCmdTarget>::Share(&printer_));
  return opos::kSuccess;
}

std::optional<std::int32_t> PrinterEvents::OutputState() const {
  switch (output_.Current()) {
    case AsyncOutput::State::Busy: return opos::kStateBusy;
    case AsyncOutput::State::Error: return opos::kStateError;
    case AsyncOutput::State::Idle: break;
  }
  return std::nullopt;
}

std::optional<OutputFault> PrinterEvents::PaperFault() const {
  // The cover comes first: when it is open and the paper is out as well, the fault is 201, not
  // 203.
  if (printer_.CoverOpen == 1) return OutputFault{opos::kExtended, opos::kExtendedCoverOpen};
  if (printer_.RecEmpty == 1) return OutputFault{opos::kExtended, opos::kExtendedRecEmpty};
  return std::nullopt;
}

void PrinterEvents::Describe(const OutputFault& fault) {
  printer_.ErrorStation = opos::kStationReceipt;
  printer_.ErrorLevel = opos::kErrorLevelRecoverable;
  if (fault.extended == opos::kExtendedCoverOpen) {
    printer_.ErrorString = kErrorCoverOpen;
  } else if (fault.extended == opos::kExtendedRecEmpty) {
    printer_.ErrorString = kErrorRecEmpty;
  } else {
    // Also covers faults without an extended code, such as a failed send with 0.
    printer_.ErrorString = kErrorFailed;
  }
}

}  // namespace kd
