/*
 * Keeps each transfer of a request with how far it got, so a repeated attempt can carry on from
 * there. Record stores a transfer and lets Advance set its resume point, which ResumePoint finds
 * by scanning the bytes known to be out. On a later attempt, Again hands the records back in
 * order, and ModesAt and Retell work out the settings to send before the rest.
 */
#include "printer/output_ledger.h"

#include <algorithm>
#include <utility>

#include "base/command_scan.h"
#include "base/opos.h"
#include "base/printer_commands.h"

namespace kd {

// The pointer holds only until the next Record, whose push_back may move the elements.
SentTransfer* OutputLedger::Again() { return next_ < transfers_.size() ? &transfers_[next_++] : nullptr; }

void OutputLedger::Record(std::vector<std::uint8_t> bytes, const PrinterModes& before, bool raw,
                          const SendReport& sent) {
  SentTransfer transfer;
  transfer.bytes = std::move(bytes);
  transfer.before = before;
  transfer.raw = raw;
  Advance(transfer, sent, 0);
  transfers_.push_back(std::move(transfer));
  // Keeps the cursor at the end, so the attempt's next Again also returns nullptr.
  next_ = transfers_.size();
}

std::uint32_t ResumePoint(const std::uint8_t* bytes, std::uint32_t known, bool lineEnds) {
  cmd::CommandScan scan{};
  cmd::ResetScan(scan);
  std::uint32_t point = 0;
  for (std::uint32_t i = 0; i < known; ++i) {
    // A command that ends here (a raster band prints as it ends), or a line feed.
    const bool commandEnds = cmd::FillerOwed(scan) != 0 || bytes[i] == cmd::ESC || bytes[i] == cmd::GS ||
                             bytes[i] == cmd::FS || bytes[i] == cmd::LF;
    cmd::Scan(scan, bytes + i, 1);
    if (cmd::FillerOwed(scan) == 0 && (!lineEnds || commandEnds)) point = i + 1;
  }
  return point;
}

void Advance(SentTransfer& transfer, const SendReport& sent, std::uint32_t prefix) {
  if (sent.result == opos::kSuccess) {
    transfer.whole = true;
    transfer.resumeAt = static_cast<std::uint32_t>(transfer.bytes.size());
    return;
  }
  const std::uint32_t out = sent.written - std::min(sent.unsure, sent.written);
  const std::uint32_t rest = static_cast<std::uint32_t>(transfer.bytes.size()) - transfer.resumeAt;
  // With 40 written, 10 unsure and a prefix of 5, 25 bytes are known, capped at what remains.
  const std::uint32_t known = std::min(out > prefix ? out - prefix : 0, rest);
  transfer.resumeAt += ResumePoint(transfer.bytes.data() + transfer.resumeAt, known, sent.offLine);
}

PrinterModes ModesAt(const SentTransfer& transfer, std::uint32_t offset) {
  PrinterModes modes = transfer.before;
  ComposeSettings(std::vector<std::uint8_t>(transfer.bytes.begin(), transfer.bytes.begin() + offset), modes);
  return modes;
}

std::vector<std::uint8_t> Retell(const PrinterModes& at, const PrinterModes& now) {
  PrinterModes tell = now;
  // What was held there becomes what is wanted, while now's held state stays the baseline.
  tell.wanted = at.held;
  return OwedSettings(tell);
}

}  // namespace kd
