#include "printer/printer_modes.h"

#include <optional>

#include "base/command_scan.h"
#include "base/printer_commands.h"

namespace kd {

namespace {

using cmd::ESC;
using cmd::FS;
using cmd::GS;

// Each setting's command: prefix and code; the value is the byte after them (GS L: the
// word). Deferred: a character or line setting, left wanted at the end of a call.
struct SettingCommand {
  PrinterSetting setting;
  std::uint8_t prefix;
  std::uint8_t code;
  bool deferred;
};

constexpr SettingCommand kCommands[] = {
    {PrinterSetting::Justification, ESC, 'a', true}, {PrinterSetting::LineSpacing, ESC, '3', true},
    {PrinterSetting::Font, ESC, 'M', true},          {PrinterSetting::Emphasized, ESC, 'E', true},
    {PrinterSetting::DoubleStrike, ESC, 'G', true},  {PrinterSetting::Underline, ESC, '-', true},
    {PrinterSetting::Size, GS, '!', true},           {PrinterSetting::Reverse, GS, 'B', true},
    {PrinterSetting::CodeTable, ESC, 't', true},     {PrinterSetting::International, ESC, 'R', false},
    {PrinterSetting::UpsideDown, ESC, '{', false},   {PrinterSetting::Rotation90, ESC, 'V', false},
    {PrinterSetting::LeftMargin, GS, 'L', false},    {PrinterSetting::Smoothing, GS, 'b', false},
    {PrinterSetting::Peripheral, ESC, '=', false},   {PrinterSetting::PageDirection, ESC, 'T', false},
    {PrinterSetting::BarWidth, GS, 'w', false},      {PrinterSetting::BarHeight, GS, 'h', false},
    {PrinterSetting::HriPosition, GS, 'H', false},   {PrinterSetting::HriFont, GS, 'f', false},
};
static_assert(std::size(kCommands) == kPrinterSettings, "one command for every setting");

constexpr std::uint8_t kPrintMode = '!';  // ESC ! n: font, emphasis, size and underline at once
constexpr std::uint8_t kReset = '@';      // ESC @: every setting back to the printer's own
constexpr std::uint8_t kPageMode = 'L';   // ESC L enters page mode, FF leaves it
constexpr std::uint8_t kFormFeed = 0x0C;

std::size_t Index(PrinterSetting s) { return static_cast<std::size_t>(s); }

const SettingCommand* CommandOf(std::uint8_t prefix, std::uint8_t code) {
  for (const SettingCommand& c : kCommands) {
    if (c.prefix == prefix && c.code == code) return &c;
  }
  return nullptr;
}

void Want(PrinterModes& modes, PrinterSetting s, std::uint32_t value) {
  modes.wanted[Index(s)] = kSettingKnown | (value & 0xFFFF);
}

// ESC ! n as the settings it stands for.
void WantPrintMode(PrinterModes& modes, std::uint8_t n) {
  Want(modes, PrinterSetting::Font, n & 0x01);
  Want(modes, PrinterSetting::Emphasized, (n >> 3) & 0x01);
  Want(modes, PrinterSetting::Size, ((n & 0x20) != 0 ? 0x10 : 0) | ((n & 0x10) != 0 ? 0x01 : 0));
  Want(modes, PrinterSetting::Underline, (n & 0x80) != 0 ? 1 : 0);
}

void Send(std::vector<std::uint8_t>& out, const SettingCommand& c, std::uint32_t value) {
  out.push_back(c.prefix);
  out.push_back(c.code);
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  if (c.setting == PrinterSetting::LeftMargin) out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Sends the wanted settings (all, or the modes only) that the printer does not hold.
void Settle(std::vector<std::uint8_t>& out, PrinterModes& modes, bool deferredToo) {
  for (const SettingCommand& c : kCommands) {
    if (c.deferred && !deferredToo) continue;
    const std::uint32_t wanted = modes.wanted[Index(c.setting)];
    std::uint32_t& held = modes.held[Index(c.setting)];
    if ((wanted & kSettingKnown) == 0 || wanted == held) continue;
    Send(out, c, wanted);
    held = wanted;
  }
}

// The length of the piece of bytes at i: a command, a run of text, or one control byte.
std::size_t PieceLength(const std::vector<std::uint8_t>& bytes, std::size_t i) {
  const std::size_t rest = bytes.size() - i;
  const std::uint8_t b = bytes[i];
  if (b == ESC || b == FS || b == GS) {
    const std::size_t length = cmd::CommandLength(bytes.data() + i, rest);
    if (length == cmd::kLengthNotYetKnown) return rest;                         // cut short: the rest as it is
    if (length == cmd::kUnknownCommand) return std::min<std::size_t>(2, rest);  // prefix and code
    if (length == cmd::kLengthUntilNul) {
      for (std::size_t k = i + 2; k < bytes.size(); ++k) {
        if (bytes[k] == 0) return k + 1 - i;
      }
      return rest;
    }
    return std::min(length, rest);
  }
  std::size_t k = i;
  while (k < bytes.size() && bytes[k] >= 0x20 && bytes[k] != 0x7F) ++k;  // printable text
  return k == i ? 1 : k - i;
}

// The setting a whole command sets, and its value.
struct Setting {
  const SettingCommand* command;
  std::uint32_t value;
};

std::optional<Setting> SettingOf(const std::uint8_t* piece, std::size_t length) {
  if (length < 3) return std::nullopt;
  const SettingCommand* c = CommandOf(piece[0], piece[1]);
  if (c == nullptr) return std::nullopt;
  if (c->setting == PrinterSetting::LeftMargin) {
    if (length != 4) return std::nullopt;
    return Setting{c, static_cast<std::uint32_t>(piece[2] | (piece[3] << 8))};
  }
  if (length != 3) return std::nullopt;
  return Setting{c, piece[2]};
}

// Whether no standard-mode line is left unprinted after a piece, given whether none was
// before it: the piece ends the line (LF, a feed, a cut, the print of a page these bytes
// began), or it is FF in standard mode, which adds nothing to the line. Anything else
// may leave text on the line.
bool LineEmptyAfter(const std::uint8_t* piece, std::size_t length, bool inPage, bool emptyBefore) {
  if (length == 1) return piece[0] == cmd::LF || (piece[0] == kFormFeed && (inPage || emptyBefore));
  if (length == 3 && piece[0] == ESC) return piece[1] == cmd::kFeedDots || piece[1] == cmd::kFeedLines;
  return length >= 3 && piece[0] == GS && piece[1] == cmd::kCut;
}

}  // namespace

std::uint32_t ImageFingerprint(const std::uint8_t* command, std::size_t length) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (std::size_t i = 0; i < length; ++i) hash = (hash ^ command[i]) * 16777619u;
  return hash | kSettingKnown;
}

std::vector<std::uint8_t> ComposeSettings(const std::vector<std::uint8_t>& bytes, PrinterModes& modes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size());
  bool inPage = false;  // page mode entered by these bytes
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = PieceLength(bytes, i);
    const std::uint8_t* piece = bytes.data() + i;
    i += length;
    if (length == 3 && piece[0] == ESC && piece[1] == kPrintMode) {
      WantPrintMode(modes, piece[2]);
      continue;
    }
    if (const auto setting = SettingOf(piece, length)) {
      Want(modes, setting->command->setting, setting->value);
      continue;
    }
    const bool entersPage = length == 2 && piece[0] == ESC && piece[1] == kPageMode;
    // The standard-mode line spacing acts only on a line that ESC L prints on entering
    // page mode; with none unprinted it is not sent (page mode sets its own).
    if (entersPage && modes.lineEmpty) modes.wanted[Index(PrinterSetting::LineSpacing)] = kSettingUnknown;
    Settle(out, modes, true);
    out.insert(out.end(), piece, piece + length);
    modes.lineEmpty = LineEmptyAfter(piece, length, inPage, modes.lineEmpty);
    inPage = entersPage || (inPage && !(length == 1 && piece[0] == kFormFeed));
    if (length == 2 && piece[0] == ESC && piece[1] == kReset) modes.ForgetAll();
    // A printer may keep the line spacing and the print direction of each mode apart:
    // after a change of mode neither is known, nor asked for until bytes ask again.
    if ((length == 2 && piece[0] == ESC && piece[1] == kPageMode) || (length == 1 && piece[0] == kFormFeed)) {
      for (const PrinterSetting s : {PrinterSetting::LineSpacing, PrinterSetting::PageDirection}) {
        modes.held[Index(s)] = kSettingUnknown;
        modes.wanted[Index(s)] = kSettingUnknown;
      }
    }
    if (length > 2 && piece[0] == GS && piece[1] == cmd::kDefineImage)
      modes.heldImage = ImageFingerprint(piece, length);
  }
  Settle(out, modes, false);
  return out;
}

std::vector<std::uint8_t> OwedSettings(PrinterModes& modes) {
  std::vector<std::uint8_t> out;
  Settle(out, modes, true);
  return out;
}

}  // namespace kd
