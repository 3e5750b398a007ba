// The printer's events: status updates from its replies and power, FlagWhenIdle, and
// the asynchronous output with its completion and error events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "automation/event_queue.h"
#include "printer/async_output.h"
#include "printer/printer_properties.h"
#include "printer/status_watch.h"

namespace kd {

// Whether a method of the dispatch table is one that AsyncMode queues.
bool IsAsyncOutputMethod(std::string_view name);

class PrinterEvents {
 public:
  explicit PrinterEvents(CPrinterProperties& printer);
  PrinterEvents(const PrinterEvents&) = delete;
  PrinterEvents& operator=(const PrinterEvents&) = delete;

  // The life cycle: OpenService (the control's target, null for none), Claim,
  // Release and Close.
  void Opened(std::shared_ptr<EventTarget> target);
  void Claimed();
  void Released();
  void Closed();

  // DeviceEnabled was written: the status as it is now gives no event.
  void EnableChanged();
  // On the poll thread, after the replies were parsed: events for what changed.
  void RepliesParsed();

  void SetFrozen(bool frozen) { queue_.SetFrozen(frozen); }
  void SetContainerFrozen(bool frozen) { queue_.SetContainerFrozen(frozen); }
  // FlagWhenIdle was written: PTR_SUE_IDLE at once when the output is idle.
  void FlagWhenIdleChanged();
  // ClearOutput: queued output and its undelivered events go.
  void ClearOutput();
  // The process ends: queued output goes and the worker ends.
  void StopWork();

  // With AsyncMode 1 (and not on the worker): queues the work and gives the call's
  // result (0, or the error that keeps it from being queued). nullopt: run it now.
  std::optional<std::int32_t> QueueOutput(std::function<OutputFault()> work);
  // Whether the calling thread is the worker of the asynchronous output.
  bool OnWorker() const { return output_.OnWorker(); }
  // On the worker: its request was cleared (ClearOutput, Release, Close) while it ran.
  bool OutputDropped() const { return output_.Dropped(); }
  // What the status blocks last reported that stops printing: the cover open (114/201)
  // or the receipt paper out (114/203).
  std::optional<OutputFault> PaperFault() const;
  // ErrorStation, ErrorLevel and ErrorString for a fault (on the application's side).
  void Describe(const OutputFault& fault);
  // State while asynchronous output is pending (3) or has failed (4); nullopt when idle.
  std::optional<std::int32_t> OutputState() const;

  // Held around the application's calls that work on the printer while a request may
  // be running on the worker.
  std::recursive_mutex& Exclusive() { return output_.Exclusive(); }

  EventQueue& Queue() { return queue_; }

 private:
  PrinterReading Reading() const;
  void AppendStatus(std::int32_t status);

  CPrinterProperties& printer_;
  EventQueue queue_;
  StatusWatch status_;
  AsyncOutput output_;
};

}  // namespace kd
