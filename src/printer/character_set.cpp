// The printer's character sets and fonts: CharacterSet and MapCharacterSet, the code table
// selected on the line, and the font that RecLineChars chooses with what follows from it.
#include "printer/character_set.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "base/code_tables.h"
#include "base/printer_commands.h"
#include "port/port_io.h"
#include "port/shared_port_block.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

constexpr std::int32_t kFontADots = 12;  // a font A character of normal width
constexpr std::int32_t kFontBDots = 9;
constexpr std::int32_t kSidewaysLineDots = 828;  // the longest sideways line: 69 font A characters
constexpr std::uint8_t kModeFontA = 0x00;        // ESC ! n, bit 0 clear
constexpr std::uint8_t kModeFontB = 0x01;

// The comma-separated numbers of a list; what is no number is left out.
std::vector<std::int32_t> Numbers(const std::string& list) {
  std::vector<std::int32_t> numbers;
  std::stringstream items(list);
  std::string item;
  while (std::getline(items, item, ',')) {
    char* end = nullptr;
    const long value = std::strtol(item.c_str(), &end, 10);
    if (end != item.c_str()) numbers.push_back(static_cast<std::int32_t>(value));
  }
  return numbers;
}

std::string Joined(const std::vector<std::int32_t>& numbers) {
  std::string text;
  for (const std::int32_t n : numbers) {
    if (!text.empty()) text.push_back(',');
    text.append(std::to_string(n));
  }
  return text;
}

bool Contains(const std::vector<std::int32_t>& numbers, std::int32_t n) {
  return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
}

}  // namespace

std::string AllCharacterSets() {
  std::vector<std::int32_t> pages;
  for (const codepage::CodeTable& table : codepage::Tables()) pages.push_back(table.codePage);
  std::sort(pages.begin(), pages.end());
  pages.push_back(opos::kCharacterSetUnicode);
  return Joined(pages);
}

std::string ServedCharacterSetList(const std::string* configured) {
  if (!configured) return AllCharacterSets();
  std::vector<std::int32_t> served;
  for (const std::int32_t n : Numbers(*configured)) {
    if (n != opos::kCharacterSetUnicode && IsSupportedCharacterSet(n) && !Contains(served, n)) served.push_back(n);
  }
  served.push_back(opos::kCharacterSetUnicode);
  return Joined(served);
}

std::int32_t ServedCharacterSet(std::int32_t configured, const std::string& list) {
  const std::vector<std::int32_t> listed = Numbers(list);
  return Contains(listed, configured) ? configured : listed.front();
}

bool IsLineCharsValue(std::int32_t chars) { return chars >= 1 && chars <= kFontBLineChars; }

std::string ServedLineCharsList(const std::string* configured) {
  std::vector<std::int32_t> served;
  if (configured) {
    for (const std::int32_t n : Numbers(*configured)) {
      if (IsLineCharsValue(n) && !Contains(served, n)) served.push_back(n);
    }
  }
  return served.empty() ? kDefaultLineCharsList : Joined(served);
}

// ---------------------------------------------------------------- the printer's side
bool CPOSPrinter::SmallFont() const { return RecLineChars > kFontALineChars; }

TextEncoding CPOSPrinter::PrintEncoding() {
  return TextEncoding{CharacterSet, MapCharacterSet != 0, SelectedCodeTable, &NextUserCharacter, TextFace};
}

std::int32_t CPOSPrinter::SendCodeTable() {
  const std::uint8_t table = CodeTableNumber(CharacterSet);
  const std::uint32_t since = PrinterEpoch();  // a reset after the command leaves the printer without it
  const std::int32_t result = SelectCodeTable(Line(), table);
  SelectedCodeTable = table;
  ShareCodeTable(result);
  ChangeModes(
      [&](PrinterModes& modes) {
        if (result == opos::kSuccess) {
          modes.Told(PrinterSetting::CodeTable, table);
        } else {
          modes.held[static_cast<std::size_t>(PrinterSetting::CodeTable)] = kSettingUnknown;
        }
      },
      since);
  return result;
}

void CPOSPrinter::TakeSharedCodeTable() {
  SelectedCodeTable = static_cast<std::uint8_t>(Line().block().CodeTable.load(std::memory_order_acquire));
}

void CPOSPrinter::ShareCodeTable(std::int32_t sent) {
  if (sent != opos::kSuccess) SelectedCodeTable = kCodeTableUnknown;
  Line().block().CodeTable.store(SelectedCodeTable, std::memory_order_release);
}

bool CPOSPrinter::ServesCharacterSet(std::int32_t value) const {
  return Contains(Numbers(CharacterSetList), value) && IsSupportedCharacterSet(value);
}

// A single table is selected at once when the printer is claimed (else at the claim).
// With Unicode the table in force stays until text needs another. A send that fails
// leaves the table unknown, so the next text selects it again.
void CPOSPrinter::TakeCharacterSet(std::int32_t value) {
  CharacterSet = value;
  if (Claimed == 1 && value != opos::kCharacterSetUnicode) SendCodeTable();
}

// Up to 42 characters print in font A, 43 to 56 in font B; the font is selected at once.
void CPOSPrinter::TakeRecLineChars(std::int32_t value) {
  RecLineChars = value;
  SetLineGeometry();
  if (Claimed == 1) {
    const auto mode = cmd::PrintMode(FontMode());
    SendComposed(ByteString(mode.begin(), mode.end()));  // goes out with the next text that needs it
  }
}

std::uint8_t CPOSPrinter::FontMode() const { return SmallFont() ? kModeFontB : kModeFontA; }

void CPOSPrinter::SetLineGeometry() {
  const std::int32_t dots = SmallFont() ? kFontBDots : kFontADots;
  RecLineWidth = RecLineChars * dots;
  RecSidewaysMaxChars = kSidewaysLineDots / dots;
}

}  // namespace kd
