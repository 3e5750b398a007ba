#include "printer/stored_sequences.h"

#include <cctype>
#include <optional>

#include "base/printer_commands.h"
#include "printer/escape_translation.h"

namespace kd {

namespace {

constexpr char kBar = '|';
constexpr std::size_t kMaxBitmapDigits = 2;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The sequence that starts at rest (ESC and the bar already seen), with its length.
std::optional<std::pair<PrintPiece, std::size_t>> MatchSequence(std::string_view rest) {
  const std::string_view code = rest.substr(2);
  if (code.starts_with("tL")) return std::pair{PrintPiece{PrintPiece::Kind::TopLogo, {}, 0}, std::size_t{4}};
  if (code.starts_with("bL")) return std::pair{PrintPiece{PrintPiece::Kind::BottomLogo, {}, 0}, std::size_t{4}};
  std::size_t digits = 0;
  std::int32_t number = 0;
  // Stops after two digits, so ESC|123B has '3' where 'B' must be and does not match.
  while (digits < code.size() && digits < kMaxBitmapDigits && IsDigit(code[digits])) {
    number = number * 10 + (code[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits >= code.size() || code[digits] != 'B') return std::nullopt;
  return std::pair{PrintPiece{PrintPiece::Kind::Bitmap, {}, number}, 2 + digits + 1};
}

}  // namespace

std::vector<PrintPiece> SplitStoredSequences(std::string_view data) {
  std::vector<PrintPiece> pieces;
  std::size_t textStart = 0;
  const auto endText = [&](std::size_t at) {
    if (at > textStart) pieces.push_back({PrintPiece::Kind::Text, data.substr(textStart, at - textStart), 0});
  };
  for (std::size_t i = 0; i + 1 < data.size(); ++i) {
    if (static_cast<std::uint8_t>(data[i]) != cmd::ESC || data[i + 1] != kBar) continue;
    if (const std::size_t passed = PassThroughSpan(data, i)) {  // the application's own bytes
      i += passed - 1;
      continue;
    }
    const auto match = MatchSequence(data.substr(i));
    if (!match) continue;
    endText(i);
    pieces.push_back(match->first);
    i += match->second - 1;
    textStart = i + 1;
  }
  endText(data.size());
  return pieces;
}

}  // namespace kd
