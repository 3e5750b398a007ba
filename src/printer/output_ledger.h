// What an asynchronous request's transfers did at their first attempt, so that a retry
// sends only what did not reach the printer.
//
// A request's print call composes its bytes into one transfer (composed_calls.cpp); a
// request may make several. The ledger keeps each transfer as it was composed, with what
// the printer held before it, and how far it is known to have reached the paper. A retry
// runs the call again, and each transfer it would make is replaced by the rest of the
// recorded one: nothing of a transfer that went out whole, and of a cut one what follows
// its resume point.
//
// The resume point is the last point known to have gone out that leaves the printer
// between commands. A send stopped between fills ends where a command ends (port_io.h),
// and the printer keeps what it got: the rest follows on from there, even inside a line
// of text. When the printer went off, the port dropped what it held and the printer lost
// its unprinted line: what the line had not sent by its rate is taken as lost, and the
// rest begins after the last line end or command before that, with the settings that the
// printer held there told again.
#pragma once

#include <cstdint>
#include <vector>

#include "port/port_io.h"
#include "printer/printer_modes.h"

namespace kd {

struct SentTransfer {
  std::vector<std::uint8_t> bytes;  // as they were composed
  PrinterModes before;              // what the printer held and the calls wanted before them
  bool raw = false;                 // not composed: nothing is known of what they leave set
  std::uint32_t resumeAt = 0;       // what comes before is on the paper
  bool whole = false;               // every byte went out
};

class OutputLedger {
 public:
  // An attempt of the request begins: its transfers are met in their order again.
  void Rewind() { next_ = 0; }
  // The transfer that this one of the attempt made before, or nullptr at the first attempt
  // (the caller then records it).
  SentTransfer* Again();
  // Records a transfer of the first attempt and what became of it.
  void Record(std::vector<std::uint8_t> bytes, const PrinterModes& before, bool raw, const SendReport& sent);
  // The transfer recorded last.
  SentTransfer& Last() { return transfers_.back(); }

 private:
  std::vector<SentTransfer> transfers_;
  std::size_t next_ = 0;
};

// Of bytes that began between commands, the last point at most known bytes in that leaves
// the printer between commands; with lineEnds only a point after a line feed or a whole
// command (or the start) counts, never one inside a line of text.
std::uint32_t ResumePoint(const std::uint8_t* bytes, std::uint32_t known, bool lineEnds);

// What became of a send of the transfer's rest (after prefix bytes of its own): it went
// out whole, or its resume point moves on by what is known to have gone out.
void Advance(SentTransfer& transfer, const SendReport& sent, std::uint32_t prefix);

// What the printer holds and the calls want at offset in the transfer.
PrinterModes ModesAt(const SentTransfer& transfer, std::uint32_t offset);

// The settings that make a printer holding now hold what at says (where at knows it).
std::vector<std::uint8_t> Retell(const PrinterModes& at, const PrinterModes& now);

}  // namespace kd
