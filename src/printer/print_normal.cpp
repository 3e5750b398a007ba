// PrintNormal: receipt text with OPOS escape sequences, and the kept pictures and logos
// that its data calls for.
#include <algorithm>
#include <string_view>

#include "base/command_scan.h"
#include "base/printer_commands.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/escape_translation.h"
#include "printer/pos_printer.h"
#include "printer/stored_sequences.h"

namespace kd {

TranslationSettings CPOSPrinter::Translation() const { return TranslationSettings{SmallFont(), MapMode}; }

bool CPOSPrinter::CollectingSideways() const {
  return RotationMode == opos::kRotateRight90 || RotationMode == opos::kRotateLeft90;
}

namespace {

// The filler that a block of print bytes may leave owed: what the line sends in a second,
// and at least one write chunk.
std::uint32_t OpenCommandLimit(const SharedPort& line) {
  const std::uint32_t baud = line.block().LineBaud.load(std::memory_order_relaxed);
  return std::max(kWriteChunkBytes, baud / 10);
}

}  // namespace

bool LeavesCommandOpen(const SharedPort& line, const ByteString& bytes) {
  if (cmd::OwedAfter(bytes.data(), bytes.size()) <= OpenCommandLimit(line)) return false;
  TraceLog(trace::kPrintDataOpensCommand);
  return true;
}

// The application's text may hold printer commands of its own (unmapped text, or bytes
// passed through by ESC|#E, reach the printer as they are). One that the data leaves open is ended by the next sender
// with filler: a short one costs that sender a moment, but one whose header announces megabytes of data would hold
// every later call for hours, and is refused before anything goes out.
bool CPOSPrinter::PrintDataRefused(std::int32_t station, const std::string& data) const {
  if (station != opos::kStationReceipt || !port_) return false;
  // A trial translation: the object's styles and the table it selects stay as they are.
  std::uint8_t flags = 0;  // every call begins in plain characters
  std::uint8_t table = static_cast<std::uint8_t>(Line().block().CodeTable.load(std::memory_order_acquire));
  const TextEncoding encoding{CharacterSet, MapCharacterSet != 0, table};
  ByteString bytes;
  TranslateTextPieces(data, true, flags, encoding, bytes);
  return LeavesCommandOpen(Line(), bytes);
}

void CPOSPrinter::TranslateTextPieces(std::string_view text, bool withLogos, std::uint8_t& flags,
                                      const TextEncoding& encoding, ByteString& out) const {
  for (const PrintPiece& piece : SplitStoredSequences(text)) {
    if (piece.kind == PrintPiece::Kind::Text) {
      const ByteString part = TranslateNormal(piece.text, Translation(), flags, encoding);
      out.insert(out.end(), part.begin(), part.end());
    } else if (withLogos && piece.kind != PrintPiece::Kind::Bitmap) {
      const std::string& logo = piece.kind == PrintPiece::Kind::TopLogo ? topLogo_ : bottomLogo_;
      TranslateTextPieces(logo, false, flags, encoding, out);
    }
  }
}

std::int32_t CPOSPrinter::PrintNormalNow(std::int32_t station, const std::string& data) {
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  if (Opened != 1) return opos::kClosed;
  if (Claimed != 1) return opos::kNotClaimed;  // this object's own claim
  if (DeviceEnabled != 1) return opos::kDisabled;
  if (station != opos::kStationReceipt) return opos::kIllegal;  // the receipt is the only station
  if (PrintDataRefused(station, data)) return opos::kIllegal;
  const auto preamble = cmd::Concat(cmd::kAlignLeft, cmd::LineSpacing(static_cast<std::uint8_t>(RecLineSpacing)));
  const std::string_view text(data);  // the whole string: a NUL in it is a control code like any other
  if (!CollectingSideways() && CarriesRawBytes(text)) rawCall_ = true;
  // Collected text prints with its block, whose page sets itself up: nothing goes out now
  // (but whole lines, when the block fills the rotation buffer).
  if (CollectingSideways()) return CollectSideways(text);
  // The line's settings go out in one transfer with the text, so that the call's answer
  // is the fate of all its bytes.
  const std::int32_t placed = SendPagePosition();
  const std::int32_t printed = PrintWithStoredSequences(text, ByteString(preamble.begin(), preamble.end()));
  return placed != opos::kSuccess ? placed : printed;
}

// Text is translated into out; a picture goes out at once after what out holds so far,
// and the text after it starts from the left again. A logo's text may call for pictures
// but not for logos.
void CPOSPrinter::AppendPieces(std::string_view text, bool withLogos, ByteString& out, std::int32_t& failed) {
  const auto flush = [&] {
    if (out.empty()) return;
    if (SendToPort(Line(), out.data(), static_cast<std::uint32_t>(out.size())) != opos::kSuccess)
      failed = opos::kFailure;
    out.clear();
  };
  for (const PrintPiece& piece : SplitStoredSequences(text)) {
    switch (piece.kind) {
      case PrintPiece::Kind::Text: {
        const ByteString part = TranslateNormal(piece.text, Translation(), StyleFlags, PrintEncoding());
        out.insert(out.end(), part.begin(), part.end());
        break;
      }
      case PrintPiece::Kind::TopLogo:
        if (withLogos) AppendPieces(topLogo_, false, out, failed);
        break;
      case PrintPiece::Kind::BottomLogo:
        if (withLogos) AppendPieces(bottomLogo_, false, out, failed);
        break;
      case PrintPiece::Kind::Bitmap: {
        const bool known = piece.bitmap >= 1 && piece.bitmap <= static_cast<std::int32_t>(kKeptBitmaps) &&
                           bitmaps_[static_cast<std::size_t>(piece.bitmap - 1)];
        if (!known) break;  // nothing kept under that number: nothing to print
        flush();
        if (SendKeptPicture(piece.bitmap) != opos::kSuccess) failed = opos::kFailure;  // ends at the left
        break;
      }
    }
  }
}

std::int32_t CPOSPrinter::PrintWithStoredSequences(std::string_view text, ByteString out) {
  std::int32_t failed = opos::kSuccess;
  TakeSharedCodeTable();
  AppendPieces(text, true, out, failed);
  out.insert(out.end(), cmd::kSizeNormal.begin(), cmd::kSizeNormal.end());
  StyleFlags = 0;
  // Longer translations go out as successive fills of the output buffer, in order.
  if (SendToPort(Line(), out.data(), static_cast<std::uint32_t>(out.size())) != opos::kSuccess) failed = opos::kFailure;
  ShareCodeTable(failed);
  return failed;
}

}  // namespace kd
