// The print calls' bytes on their way to the line: each call's sends are gathered and go
// out as one transfer, composed against what the printer holds (printer_modes.h), so
// that a setting is sent only where the next bytes need a different one. What the
// printer holds is kept in the port's shared record, read and written under the
// transfer lock: the printer objects of every process print from what the others left.
#include <algorithm>
#include <optional>

#include "base/opos.h"
#include "base/printer_commands.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/output_ledger.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

// The shared words: the wanted settings, the held ones, the held image, whether no
// standard-mode line is left unprinted, and the epoch that a reset of the printer
// advances.
constexpr std::size_t kWantedWord = 0;
constexpr std::size_t kHeldWord = kPrinterSettings;
constexpr std::size_t kImageWord = kModeImageWord;
constexpr std::size_t kLineWord = kModeLineWord;
constexpr std::size_t kEpochWord = kModeEpochWord;
static_assert(2 * kPrinterSettings <= kModeSettingWords && kSettingKnown == kModeWordKnown,
              "the printer's settings fit the shared words as the block's check reads them");

using ModeWords = std::array<std::atomic<std::uint32_t>, kPrinterModeWords>;

// What a reset of the printer leaves of the shared words: nothing held, no image, and no
// line known to be empty.
void ForgetHeldWords(ModeWords& words) {
  for (std::size_t i = 0; i < kPrinterSettings; ++i) words[kHeldWord + i].store(kSettingUnknown);
  words[kImageWord].store(0);
  words[kLineWord].store(0);
}

}  // namespace

CPOSPrinter::ModesSnapshot CPOSPrinter::LoadModes() const {
  auto& words = Line().block().PrinterModes;
  ModesSnapshot snapshot;
  snapshot.epoch = words[kEpochWord].load(std::memory_order_acquire);
  for (std::size_t i = 0; i < kPrinterSettings; ++i) {
    snapshot.modes.wanted[i] = words[kWantedWord + i].load(std::memory_order_relaxed);
    snapshot.modes.held[i] = words[kHeldWord + i].load(std::memory_order_relaxed);
  }
  snapshot.modes.heldImage = words[kImageWord].load(std::memory_order_relaxed);
  snapshot.modes.lineEmpty = words[kLineWord].load(std::memory_order_relaxed) != 0;
  return snapshot;
}

PrinterModes CPOSPrinter::PrinterHolds() const { return port_ == nullptr ? PrinterModes{} : LoadModes().modes; }

// A reset of the printer since the snapshot was taken leaves nothing held, and no code
// table known (the call may have noted one in the block before its bytes went out). The
// thread that hears a reset takes no lock, so one may also come while the words are
// stored: the epoch is read again after them, as a read-modify-write, which sees the
// latest count. A reset counted after that read stores its forgetting after these words
// (the two read-modify-writes order them); one counted before it is seen here, and what
// was stored of the printer is forgotten again.
void CPOSPrinter::StoreModes(const ModesSnapshot& snapshot) const {
  SharedPortBlock& block = Line().block();
  auto& words = block.PrinterModes;
  const bool reset = words[kEpochWord].load(std::memory_order_acquire) != snapshot.epoch;
  for (std::size_t i = 0; i < kPrinterSettings; ++i) {
    words[kWantedWord + i].store(snapshot.modes.wanted[i], std::memory_order_relaxed);
    words[kHeldWord + i].store(reset ? kSettingUnknown : snapshot.modes.held[i], std::memory_order_relaxed);
  }
  words[kLineWord].store(!reset && snapshot.modes.lineEmpty ? 1 : 0, std::memory_order_relaxed);
  words[kImageWord].store(reset ? 0 : snapshot.modes.heldImage, std::memory_order_release);
  if (!reset && words[kEpochWord].fetch_add(0, std::memory_order_acq_rel) == snapshot.epoch) return;
  ForgetHeldWords(words);
  block.CodeTable.store(kCodeTableUnknown, std::memory_order_release);
}

// On the poll thread too (a printer switched off or reset): no lock is taken, and a
// composition in progress finds the epoch moved on when it stores what it sent.
void CPOSPrinter::ForgetPrinterModes() {
  if (port_ == nullptr) return;
  auto& words = Line().block().PrinterModes;
  words[kEpochWord].fetch_add(1, std::memory_order_acq_rel);
  ForgetHeldWords(words);
  Line().block().CodeTable.store(kCodeTableUnknown, std::memory_order_release);
}

std::uint32_t CPOSPrinter::PrinterEpoch() const {
  return Line().block().PrinterModes[kEpochWord].load(std::memory_order_acquire);
}

// since: the epoch before the bytes the change tells of went out (a reset after them
// leaves the printer without them).
void CPOSPrinter::ChangeModes(const std::function<void(PrinterModes&)>& change, std::optional<std::uint32_t> since) {
  if (port_ == nullptr) return;
  const TransferGroup whole(Line());
  ModesSnapshot snapshot = LoadModes();
  if (since) snapshot.epoch = *since;
  change(snapshot.modes);
  StoreModes(snapshot);
}

// A call inside a composed call is part of it; a call collected by a transaction is
// composed when the transaction is sent. A send that fails leaves nothing known of the
// printer: the next call sends every setting it needs.
std::int32_t CPOSPrinter::Composed(const std::function<std::int32_t()>& call) {
  if (callModes_ != nullptr || port_ == nullptr) return call();  // no port: the call refuses itself
  if (collectingCall_) {
    callModes_ = &transactionModes_;
    const std::int32_t result = call();
    callModes_ = nullptr;
    return result;
  }
  const TransferGroup whole(Line());
  ModesSnapshot snapshot = LoadModes();
  ByteString bytes;
  std::int32_t result;
  callModes_ = &snapshot.modes;
  rawCall_ = false;
  {
    const SendCapture capture(bytes);
    result = call();
  }
  callModes_ = nullptr;
  // A request tried again: the transfer it made before goes on where it stopped.
  OutputLedger* ledger = events_.OnWorker() ? ledger_ : nullptr;
  if (SentTransfer* again = ledger ? ledger->Again() : nullptr) {
    if (!again->whole) {
      if (SendRest(*again, snapshot) != opos::kSuccess && result == opos::kSuccess) result = opos::kFailure;
      StoreModes(snapshot);
    }
    return result;
  }
  if (!bytes.empty()) {
    ByteString out;
    const PrinterModes before = snapshot.modes;
    const bool raw = rawCall_;
    if (raw) {
      // The settings the calls before asked for, then the bytes as the call made them.
      out = OwedSettings(snapshot.modes);
      out.insert(out.end(), bytes.begin(), bytes.end());
      snapshot.modes.ForgetHeld();
      Line().block().CodeTable.store(kCodeTableUnknown, std::memory_order_release);
    } else {
      out = ComposeSettings(bytes, snapshot.modes);
    }
    const SendReport sent =
        out.empty() ? SendReport{} : SendCounted(Line(), out.data(), static_cast<std::uint32_t>(out.size()));
    if (sent.result != opos::kSuccess) {
      snapshot.modes.ForgetHeld();
      Line().block().CodeTable.store(kCodeTableUnknown, std::memory_order_release);
      if (result == opos::kSuccess) result = opos::kFailure;
    }
    if (ledger) {
      ledger->Record(std::move(out), before, raw, sent);
      KeepWhatWasPrinted(ledger->Last(), sent, ledger->Last().resumeAt == sent.written, snapshot);
    }
  } else if (ledger) {
    ledger->Record({}, snapshot.modes, false, SendReport{});  // nothing to send: it keeps its place in the order
  }
  StoreModes(snapshot);
  return result;
}

// A transfer stopped between fills (clean: its resume point is where its written bytes
// end) with nothing dropped: the printer holds what its bytes up to there told it, and a
// retry goes on from there without telling it again. Otherwise nothing is known.
void CPOSPrinter::KeepWhatWasPrinted(const SentTransfer& transfer, const SendReport& sent, bool clean,
                                     ModesSnapshot& snapshot) const {
  if (sent.result == opos::kSuccess || sent.offLine || transfer.raw || !clean) return;
  snapshot.modes = ModesAt(transfer, transfer.resumeAt);
}

// The rest of a transfer after its resume point, after the settings that make the printer
// hold again what it held there (none when nobody changed them since).
std::int32_t CPOSPrinter::SendRest(SentTransfer& transfer, ModesSnapshot& snapshot) {
  ByteString out;
  if (!transfer.raw) out = Retell(ModesAt(transfer, transfer.resumeAt), snapshot.modes);
  const auto prefix = static_cast<std::uint32_t>(out.size());
  const std::uint32_t from = transfer.resumeAt;
  out.insert(out.end(), transfer.bytes.begin() + from, transfer.bytes.end());
  const SendReport sent = SendCounted(Line(), out.data(), static_cast<std::uint32_t>(out.size()));
  Advance(transfer, sent, prefix);
  const bool clean = sent.written >= prefix && transfer.resumeAt == from + (sent.written - prefix);
  if (sent.result == opos::kSuccess && !transfer.raw) {
    snapshot.modes = ModesAt(transfer, static_cast<std::uint32_t>(transfer.bytes.size()));
  } else {
    snapshot.modes.ForgetHeld();
    Line().block().CodeTable.store(kCodeTableUnknown, std::memory_order_release);
    KeepWhatWasPrinted(transfer, sent, clean, snapshot);
  }
  return sent.result == opos::kSuccess ? opos::kSuccess : opos::kFailure;
}

bool CPOSPrinter::CarriesRawBytes(std::string_view text) const {
  if (MapCharacterSet == 0 && !text.empty()) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (PassThroughSpan(text, i) != 0) return true;
  }
  return false;
}

std::int32_t CPOSPrinter::SendComposed(const ByteString& bytes) {
  return Composed([&] {
    return SendToPort(Line(), bytes.data(), static_cast<std::uint32_t>(bytes.size())) == opos::kSuccess
               ? opos::kSuccess
               : opos::kFailure;
  });
}

// The claim's commands, sent as they are from the epoch since on: the printer now holds
// them (unless it was reset meanwhile), and nothing else of it is known (another process
// may have printed since this one last did).
void CPOSPrinter::ClaimSettingsSent(bool sent, std::uint32_t since) {
  const std::uint8_t mode = FontMode();
  const std::uint32_t table = Line().block().CodeTable.load(std::memory_order_acquire);
  ChangeModes(
      [&](PrinterModes& modes) {
        modes.ForgetHeld();
        if (!sent) return;
        if (table != kCodeTableUnknown) modes.Told(PrinterSetting::CodeTable, static_cast<std::uint16_t>(table));
        modes.Told(PrinterSetting::LineSpacing, cmd::kReceiptLineSpacing);
        modes.Told(PrinterSetting::Font, mode & 0x01);
        modes.Told(PrinterSetting::Emphasized, 0);
        modes.Told(PrinterSetting::Size, 0);
        modes.Told(PrinterSetting::Underline, 0);
        modes.Told(PrinterSetting::UpsideDown, 0);
        modes.Told(PrinterSetting::Rotation90, 0);
        modes.Told(PrinterSetting::Peripheral, 1);
      },
      since);
}

// Page mode entered, left or laid out by commands of its own: the line spacing and the
// print direction are neither known nor asked for until bytes ask again.
void CPOSPrinter::ForgetPageSettings() {
  ChangeModes([](PrinterModes& modes) {
    for (const PrinterSetting s : {PrinterSetting::LineSpacing, PrinterSetting::PageDirection}) {
      modes.held[static_cast<std::size_t>(s)] = kSettingUnknown;
      modes.wanted[static_cast<std::size_t>(s)] = kSettingUnknown;
    }
  });
}

void CPOSPrinter::ForgetHeldModes() {
  if (port_ == nullptr) return;
  ChangeModes([](PrinterModes& modes) { modes.ForgetHeld(); });
  Line().block().CodeTable.store(kCodeTableUnknown, std::memory_order_release);
}

// The print calls, each one transfer.
std::int32_t CPOSPrinter::PrintNormal(std::int32_t station, const std::string& data) {
  // Text collected for a sideways block that has room for it sends nothing.
  if (CollectingSideways() && data.size() <= sideways_.Room()) return PrintNormalNow(station, data);
  return Composed([&] { return PrintNormalNow(station, data); });
}

std::int32_t CPOSPrinter::PrintBarCode(std::int32_t station, const std::string& data, std::int32_t symbology,
                                       std::int32_t height, std::int32_t width, std::int32_t alignment,
                                       std::int32_t textPosition) {
  return Composed([&] { return PrintBarCodeNow(station, data, symbology, height, width, alignment, textPosition); });
}

std::int32_t CPOSPrinter::PrintBitmap(std::int32_t station, const std::string& fileName, std::int32_t width,
                                      std::int32_t alignment) {
  return Composed([&] { return PrintBitmapNow(station, fileName, width, alignment); });
}

std::int32_t CPOSPrinter::PrintMemoryBitmap(std::int32_t station, const std::string& data, std::int32_t type,
                                            std::int32_t width, std::int32_t alignment) {
  return Composed([&] { return PrintMemoryBitmapNow(station, data, type, width, alignment); });
}

// Turning to a sideways mode with nothing collected sends nothing: no transfer is begun
// (the block's text is collected, and goes out with the call that ends it).
std::int32_t CPOSPrinter::RotatePrint(std::int32_t station, std::int32_t rotation) {
  const std::int32_t turn = rotation & ~opos::kRotateBarCodeFlag;
  if (sideways_.Collected().empty() && (turn == opos::kRotateLeft90 || turn == opos::kRotateRight90))
    return RotatePrintNow(station, rotation);
  return Composed([&] { return RotatePrintNow(station, rotation); });
}

std::int32_t CPOSPrinter::CutPaper(std::int32_t percentage) {
  return Composed([&] { return CutPaperNow(percentage); });
}

}  // namespace kd
