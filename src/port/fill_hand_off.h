// The hand-off of one fill of the shared block's OutBuffer between a sender in another
// process than the one that serves the port and the poll thread that writes it. The
// fill's state (FillState, with FillTicket and FillResult) moves only through this class,
// and only along these transitions:
//
//   Empty   -- Queue (the sender, holding the transfer) ---------------> Queued
//   Queued  -- Take (the poll thread) ---------------------------------> Writing
//   Queued  -- Withdraw (its sender, late or no longer served) --------> Empty
//   Queued  -- Refuse (a poll thread that ends) -----------------------> Done, failed
//   Writing -- Finish (the poll thread, with what the write came to) --> Done
//   Done    -- Collect (the sender whose ticket it is) ----------------> Empty
//   any     -- ClearLeftOver (the next holder after one that died) ----> Empty
//   any     -- Reset (a session's start and end) ----------------------> Empty
//
// Every move that ends a fill clears it (OutCount 0, SendBusy 0) before it publishes the
// new state, so that whoever sees Empty or Done finds nothing queued.
// A sender whose fill a Reset or ClearLeftOver dropped sees it Dropped and waits no more.
#pragma once

#include <cstdint>
#include <optional>

#include "port/port_signals.h"
#include "port/shared_port_block.h"

namespace kd {

// What a write on the line came to: every byte out, or not (the port failed or the line
// took nothing), or not because the printer was off or went off (CTS low) meanwhile.
enum class WriteOutcome : std::uint32_t { Written = 0, Failed = 1, WentOffLine = 2 };

class FillHandOff {
 public:
  FillHandOff(SharedPortBlock& block, const PortSignals& signals) : block_(block), signals_(signals) {}

  // The sender: copies count bytes (at most kPortBufferBytes) into OutBuffer, queues them
  // and wakes the poll thread. The ticket under which its outcome is published.
  std::uint32_t Queue(const std::uint8_t* bytes, std::uint32_t count);
  // The sender: the outcome of its own fill once the poll thread has published it (and
  // the hand-off is free again), else nothing.
  std::optional<WriteOutcome> Collect(std::uint32_t ticket);
  // The sender: takes its fill back while it is still only queued (nothing of it was
  // written). False when the poll thread has taken it meanwhile.
  bool Withdraw();
  // The sender: whether its fill is gone without an outcome of its own (a Reset at a new
  // session's start, or ClearLeftOver, dropped it): nothing is left to wait for.
  bool Dropped(std::uint32_t ticket) const;
  // Waits at most ms for the poll thread to publish an outcome.
  void AwaitDone(std::uint32_t ms) const;

  // The poll thread: takes the queued fill for writing; its byte count, or nothing when no
  // fill is queued.
  std::optional<std::uint32_t> Take();
  // The poll thread: publishes what the write of the fill it took came to.
  void Finish(WriteOutcome outcome);
  // A poll thread that ends: a fill still queued is never written; its sender hears so
  // at once.
  void Refuse();
  // Whether the poll thread is writing a fill it took.
  bool Writing() const;

  // The next holder of the transfer after a sender (or the process serving its fill) died:
  // a fill left queued or done is dropped; one being written is awaited until deadline
  // (monotonic milliseconds), then dropped all the same.
  void ClearLeftOver(std::uint64_t deadline);
  // No fill at all, for a session's start and end.
  static void Reset(SharedPortBlock& block);

 private:
  // Ends the fill: nothing queued and no send busy, then the state published.
  static void End(SharedPortBlock& block, std::uint32_t state);
  // Ends the fill with state to when its state is still from.
  bool EndFrom(std::uint32_t from, std::uint32_t to);

  SharedPortBlock& block_;
  const PortSignals& signals_;
};

}  // namespace kd
