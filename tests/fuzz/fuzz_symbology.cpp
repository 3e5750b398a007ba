// Any data for any symbology through PrintBarCode's rules: the first byte picks the
// symbology (and the Width and Height bytes after it), the rest is the data.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "printer/symbology.h"

namespace {

constexpr std::array<std::int32_t, 16> kSymbologies = {101, 102, 103, 104, 105, 106, 107, 108,
                                                       109, 110, 120, 123, 201, 204, 999, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::int32_t symbology = kSymbologies[data[0] % kSymbologies.size()];
  const std::int32_t width = static_cast<std::int8_t>(data[1]) * 8;
  const std::int32_t height = data[2];
  const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
  if (const auto symbol = kd::EncodeLinear(symbology, text)) {
    // GS k carries the length in one byte, and every symbol has bars.
    if (symbol->payload.empty() || symbol->payload.size() > 255 || symbol->modules == 0) std::abort();
    const std::uint8_t module = kd::LinearModuleWidth(symbology, symbol->modules, width);
    if (module < 1 || module > 6) std::abort();
  }
  if (const auto qr = kd::PlanQr(text)) {
    if (qr->version < 1 || qr->version > 40) std::abort();
    const std::uint8_t size2d = kd::QrModuleSize(qr->version, width);
    if (size2d < 1 || size2d > 16) std::abort();
  }
  if (const auto pdf = kd::PlanPdf417(text, width, height)) {
    if (pdf->moduleWidth < 2 || pdf->moduleWidth > 8 || pdf->rowHeight < 2 || pdf->rowHeight > 8) std::abort();
  }
  return 0;
}
