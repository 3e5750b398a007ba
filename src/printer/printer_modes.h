// What the printer holds of the settings it was sent (justification, line spacing,
// character size and style, font, code table, upside-down and the other modes), and the
// composition of a call's bytes that sends a setting only where the next bytes need a
// different one.
//
// Two states are kept for each setting: the one the call's bytes ask for (wanted), and
// the one the printer was last told (held). A setting command only changes what is
// wanted; before each byte that prints, feeds, cuts or otherwise acts on the settings,
// every wanted setting that the printer does not hold is sent, in one command each. So
// a setting that changes nothing is not sent, and a setting that nothing uses before
// the next one of its kind is not sent either. The character and line settings that
// every print call begins by asking for (justification, spacing, size and style) stay
// wanted at the end of a call and go out with the next bytes that need them; the modes
// (upside-down and the others) go out at the end of the call that set them. (The text
// encoding selects a code table where text needs another, from the table the port's
// shared record says the printer has; a table the printer holds is not sent again.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kd {

enum class PrinterSetting : std::uint8_t {
  Justification,  // ESC a n
  LineSpacing,    // ESC 3 n
  Font,           // ESC M n (bit 0 of ESC ! n)
  Emphasized,     // ESC E n (bit 3 of ESC ! n)
  DoubleStrike,   // ESC G n
  Underline,      // ESC - n (bit 7 of ESC ! n)
  Size,           // GS ! n (bits 4 and 5 of ESC ! n)
  Reverse,        // GS B n
  CodeTable,      // ESC t n
  International,  // ESC R n
  UpsideDown,     // ESC { n
  Rotation90,     // ESC V n
  LeftMargin,     // GS L nL nH
  Smoothing,      // GS b n
  Peripheral,     // ESC = n
  PageDirection,  // ESC T n
  BarWidth,       // GS w n
  BarHeight,      // GS h n
  HriPosition,    // GS H n
  HriFont,        // GS f n
  Count
};

inline constexpr std::size_t kPrinterSettings = static_cast<std::size_t>(PrinterSetting::Count);

// One setting as a word: kSettingKnown set when the value (the low 16 bits) is known.
inline constexpr std::uint32_t kSettingKnown = 0x80000000u;
inline constexpr std::uint32_t kSettingUnknown = 0;

struct PrinterModes {
  std::array<std::uint32_t, kPrinterSettings> wanted{};  // all unknown
  std::array<std::uint32_t, kPrinterSettings> held{};
  // The downloaded bit image the printer holds: its fingerprint (ImageFingerprint), 0
  // when none is known.
  std::uint32_t heldImage = 0;
  // Whether the printer is known to hold no unprinted standard-mode line (the last bytes
  // that printed ended their line: LF, a feed, a cut or the print of a page).
  bool lineEmpty = false;

  // The printer was reset or may have been told anything: nothing is known of it. The
  // wanted settings stay, to be sent in full before the next bytes that need them.
  void ForgetHeld() {
    held.fill(kSettingUnknown);
    heldImage = 0;
    lineEmpty = false;
  }
  // Bytes went out that the composition did not read (or ESC @): neither what the
  // printer holds nor what the bytes before asked for is known any more.
  void ForgetAll() {
    ForgetHeld();
    wanted.fill(kSettingUnknown);
  }
  // A setting sent outside a composition (the claim's commands): now held and wanted.
  void Told(PrinterSetting setting, std::uint16_t value) {
    wanted[static_cast<std::size_t>(setting)] = held[static_cast<std::size_t>(setting)] = kSettingKnown | value;
  }
};

// The fingerprint of a bit image's definition (the whole GS * command); never 0.
std::uint32_t ImageFingerprint(const std::uint8_t* command, std::size_t length);

// The bytes to send for bytes, given what the printer holds and the settings wanted
// before them; modes becomes what the printer will hold and want once they are sent.
std::vector<std::uint8_t> ComposeSettings(const std::vector<std::uint8_t>& bytes, PrinterModes& modes);

// Sends every wanted setting the printer does not hold (before bytes that were not
// composed, so that they meet the settings the calls before them asked for).
std::vector<std::uint8_t> OwedSettings(PrinterModes& modes);

}  // namespace kd
