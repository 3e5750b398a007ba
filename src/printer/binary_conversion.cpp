/*
 * Turns a string argument into bytes by handing it to a plain copy or one of two strict decoders,
 * as the conversion number says. Decoding is all or nothing: one bad character discards the bytes
 * before it. Empty text gives an empty vector under the three known conversions, not nullopt.
 */
#include "printer/binary_conversion.h"

#include "base/opos.h"

namespace kd {

namespace {

constexpr int kNibbleBase = 0x30;
// Values ten to fifteen are the characters ':' to '?', so hexadecimal letters are refused.
constexpr int kNibbleTop = 0x3F;
constexpr std::size_t kDecimalDigits = 3;
constexpr int kByteMax = 255;

std::optional<std::vector<std::uint8_t>> FromNibbles(std::string_view text) {
  // An even length keeps text[i + 1] inside the view.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = static_cast<unsigned char>(text[i]);
    const int low = static_cast<unsigned char>(text[i + 1]);
    if (high < kNibbleBase || high > kNibbleTop || low < kNibbleBase || low > kNibbleTop) return std::nullopt;
    // "4?" gives (4 << 4) | 15, or 0x4F.
    bytes.push_back(static_cast<std::uint8_t>(((high - kNibbleBase) << 4) | (low - kNibbleBase)));
  }
  return bytes;
}

std::optional<std::vector<std::uint8_t>> FromDecimal(std::string_view text) {
  if (text.size() % kDecimalDigits != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / kDecimalDigits);
  for (std::size_t i = 0; i < text.size(); i += kDecimalDigits) {
    int value = 0;
    for (std::size_t d = 0; d < kDecimalDigits; ++d) {
      const char c = text[i + d];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    // Three digits reach 999; without this check the cast would wrap "256" to 0.
    if (value > kByteMax) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> DecodeBinary(std::string_view text, std::int32_t conversion) {
  switch (conversion) {
    case opos::kBinaryConversionNone: return std::vector<std::uint8_t>(text.begin(), text.end());
    case opos::kBinaryConversionNibble: return FromNibbles(text);
    case opos::kBinaryConversionDecimal: return FromDecimal(text);
    // An unknown conversion fails even for empty text.
    default: return std::nullopt;
  }
}

}  // namespace kd
