// Any collected text through the sideways pages' translation, in both layouts, every
// MapMode and mapped or unmapped.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/opos.h"
#include "printer/escape_translation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const kd::SidewaysLayout& layout = (data[0] & 2) != 0 ? kd::Right90Layout() : kd::Left90Layout();
  const kd::TranslationSettings settings{(data[0] & 1) != 0, ((data[0] >> 2) & 3) + 1};
  std::uint8_t table = kd::kCodeTableUnknown;
  const kd::TextEncoding encoding{kd::opos::kCharacterSetUnicode, (data[0] & 16) == 0, table};
  for (const kd::SidewaysPage& page : kd::TranslateSideways(text, settings, layout, flags, encoding)) {
    if (page.lines.empty()) std::abort();  // every page holds a line
  }
  return 0;
}
