// Print text on its way to the printer: the caller's characters (UTF-8) become the bytes of
// the printer's code tables, with ESC t n where the table has to change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kd {

// The ESC t number when nobody knows what the printer has selected (a send failed).
inline constexpr std::uint8_t kCodeTableUnknown = 0xFF;
// What a character goes out as when no table can print it.
inline constexpr std::uint8_t kUnprintable = '?';

// The characters of UTF-8 text; a byte that starts no well-formed character counts as one
// character of its own that no table has.
std::u32string DecodeUtf8(std::string_view text);
std::size_t CharacterCount(std::string_view text);

// The CharacterSet values the printer serves: its tables' code pages and 997.
bool IsSupportedCharacterSet(std::int32_t characterSet);
// The ESC t number to select for a CharacterSet: its table, or PC437 for 997 and
// anything else.
std::uint8_t CodeTableNumber(std::int32_t characterSet);

// How text becomes bytes, and what the printer has selected (read and written, so that
// a table stays selected from one piece of text to the next).
struct TextEncoding {
  std::int32_t characterSet;    // a code page number or 997
  bool mapCharacters;           // MapCharacterSet: false sends each character's code as it is
  std::uint8_t& selectedTable;  // the ESC t number in force at the printer
  // With 997, what no table holds (and Hebrew, Arabic and Thai, which need the text
  // engine's order and shaping) is drawn by the system and printed as user-defined
  // characters, the code of the next one kept here; null: "?" instead.
  std::uint8_t* userCharacter = nullptr;
  std::string_view face = {};  // the face to draw in; empty: one for the script
};

// The cells text is set in: font A 12 x 24 dots, font B 9 x 17.
struct TextCell {
  int width = 12;
  int height = 24;
};
inline constexpr TextCell kFontACell{12, 24};
inline constexpr TextCell kFontBCell{9, 17};

// Whether a character is a control code that mapped print text never carries to the
// printer (every C0 code but HT, LF and CR): text cannot become a command.
bool IsDroppedControl(char32_t character);

// Appends the bytes of text in the encoding. A single table: its bytes, "?" for what it
// lacks. 997: per run the table that needs the fewest switches, "?" for a character that
// no table has. Mapped text leaves its control codes out (one trace line per run that had
// any). Unmapped: codes up to 255 as bytes, "?" above. Returns the characters that print.
// A drawn run takes as many cells as its drawing is wide, each defined with ESC & and
// printed between ESC % 1 and ESC % 0. Returns the cells that print.
std::size_t EncodeText(std::string_view text, const TextEncoding& encoding, std::vector<std::uint8_t>& out,
                       TextCell cell = kFontACell);

// The bytes of the first count characters of UTF-8 text (all of it when it has fewer).
std::size_t Utf8PrefixLength(std::string_view text, std::size_t count);

// Appends count characters of text, each code up to 255 as its byte and "?" above, as
// unmapped text goes out: what an application's own commands consist of.
void AppendCodes(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace kd
