// Any print data through PrintNormal's escape translation.
#include <cstdint>
#include <string_view>

#include "base/opos.h"
#include "printer/escape_translation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::uint8_t table = kd::kCodeTableUnknown;
  const std::int32_t characterSet = (data[0] & 2) != 0 ? kd::opos::kCharacterSetUnicode : 858;
  kd::TranslateNormal(text, (data[0] & 1) != 0, flags, kd::TextEncoding{characterSet, (data[0] & 4) == 0, table});
  return 0;
}
