#include "base/line_rate.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "base/trace_log.h"
#include "base/trace_messages.h"

namespace kd {

namespace {

// The standard rates of serial ports, from the slowest the system names to the fastest
// the common UARTs reach.
constexpr std::array<std::uint32_t, 18> kLineRates = {110,    300,    600,    1200,   2400,   4800,
                                                      9600,   14400,  19200,  38400,  56000,  57600,
                                                      115200, 128000, 230400, 256000, 460800, 921600};

// How much of a refused text the trace line quotes.
constexpr std::size_t kQuotedChars = 40;

}  // namespace

std::optional<std::uint32_t> LineRateOf(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t rate = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (std::find(kLineRates.begin(), kLineRates.end(), rate) == kLineRates.end()) return std::nullopt;
  return rate;
}

bool LineRateUsable(std::string_view text) {
  if (LineRateOf(text)) return true;
  std::string quoted(text.substr(0, kQuotedChars));
  std::replace_if(
      quoted.begin(), quoted.end(), [](char c) { return c < ' ' || c == 0x7F; }, '?');
  TraceLog(trace::kBadBaudrate, quoted.c_str());
  return false;
}

}  // namespace kd
