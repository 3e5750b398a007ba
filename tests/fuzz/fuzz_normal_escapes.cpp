// Any print data through PrintNormal's escape translation and ValidateData's check, in
// every MapMode and encoding.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/opos.h"
#include "printer/escape_translation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const kd::TranslationSettings settings{(data[0] & 1) != 0, ((data[0] >> 1) & 3) + 1};
  const bool unicode = (data[0] & 8) != 0;
  const bool mapped = (data[0] & 16) == 0;
  const std::int32_t characterSet = unicode ? kd::opos::kCharacterSetUnicode : 858;
  // A single table is selected at the claim; Unicode starts from an unknown one.
  std::uint8_t table = unicode ? kd::kCodeTableUnknown : kd::CodeTableNumber(characterSet);
  const kd::ByteString out = kd::TranslateNormal(text, settings, flags, kd::TextEncoding{characterSet, mapped, table});
  // ASCII data without ESC passes the check and, in one table or unmapped, translates to
  // itself, less its control codes when mapped.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii && text.find('\x1b') == std::string_view::npos) {
    if (!kd::EscapesSupported(text)) std::abort();
    kd::ByteString expected;
    for (const char c : text) {
      if (!mapped || !kd::IsDroppedControl(static_cast<unsigned char>(c)))
        expected.push_back(static_cast<std::uint8_t>(c));
    }
    if ((!unicode || !mapped) && out != expected) std::abort();
  }
  return 0;
}
