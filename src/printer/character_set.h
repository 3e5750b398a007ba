// The character sets and line widths the printer serves, from its configuration.
#pragma once

#include <cstdint>
#include <string>

namespace kd {

inline constexpr std::int32_t kFontALineChars = 42;  // the most characters font A fits on a line
inline constexpr std::int32_t kFontBLineChars = 56;
inline constexpr const char kDefaultLineCharsList[] = "42,56";

// Every code page the printer has a table for, in ascending order, then 997.
std::string AllCharacterSets();
// CharacterSetList: the configured list (all tables when there is none) without what the
// printer cannot print, always with 997 at its end.
std::string ServedCharacterSetList(const std::string* configured);
// CharacterSet: the configured value when the list has it, else the list's first.
std::int32_t ServedCharacterSet(std::int32_t configured, const std::string& list);
// RecLineChars values a line can have: 1 to 56.
bool IsLineCharsValue(std::int32_t chars);
// RecLineCharsList: the configured values a line can have, "42,56" when none is left.
std::string ServedLineCharsList(const std::string* configured);

}  // namespace kd
