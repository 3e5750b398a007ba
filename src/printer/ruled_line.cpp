// DrawRuledLine on the receipt: horizontal lines across the line at the positions asked
// for, and in a page vertical lines down from its current position, drawn here as an
// exact picture of dots and printed through the raster path (the printer has no line
// command of its own). In a page the picture goes to the page's current position.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/opos.h"
#include "base/printer_commands.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "printer/map_mode.h"
#include "printer/pos_printer.h"
#include "printer/ruled_line.h"

namespace kd {

namespace {

// The widest line taken, in dots (LineWidth is in dots whatever MapMode says).
constexpr std::int32_t kMaxRuledLineDots = 255;
// A position beyond this is no position on any roll in any unit (and is kept from overflow).
constexpr std::int64_t kMaxPositionUnits = 1'000'000'000;
// The dashes along a line, from each segment's start: broken is dash and gap, chain is
// a long dash and a short one.
constexpr std::uint32_t kDashDots = 16, kGapDots = 8, kChainDotDots = 4, kChainGapDots = 4;

std::optional<std::int64_t> Number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > kMaxPositionUnits) {
    return std::nullopt;
  }
  return value;
}

bool KnownStyle(std::int32_t style) { return style >= opos::kLineStyleSingle && style <= opos::kLineStyleChain; }

// Whether the dot at distance d from a segment's start is inked in the style.
bool Inked(std::int32_t style, std::uint32_t d) {
  switch (style) {
    case opos::kLineStyleBroken: return d % (kDashDots + kGapDots) < kDashDots;
    case opos::kLineStyleChain: {
      const std::uint32_t phase = d % (kDashDots + kChainGapDots + kChainDotDots + kChainGapDots);
      return phase < kDashDots ||
             (phase >= kDashDots + kChainGapDots && phase < kDashDots + kChainGapDots + kChainDotDots);
    }
    default: return true;
  }
}

// "a,b;a,b;...": the pairs of numbers in MapMode units, as dots; nothing when the list is
// empty or not of that form.
std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> DotPairs(std::string_view list,
                                                                           std::int32_t mapMode) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  if (list.empty()) return std::nullopt;
  while (true) {
    const std::size_t semicolon = list.find(';');
    const std::string_view pair = list.substr(0, semicolon);
    const std::size_t comma = pair.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto first = Number(pair.substr(0, comma));
    const auto second = Number(pair.substr(comma + 1));
    if (!first || !second) return std::nullopt;
    out.emplace_back(ToDots(*first, mapMode), ToDots(*second, mapMode));
    if (semicolon == std::string_view::npos) break;
    list.remove_prefix(semicolon + 1);
  }
  return out;
}

}  // namespace

std::optional<std::vector<RuledSegment>> RuledSegments(std::string_view list, std::int32_t mapMode,
                                                       std::uint32_t reach) {
  const auto pairs = DotPairs(list, mapMode);
  if (!pairs) return std::nullopt;
  std::vector<RuledSegment> out;
  for (const auto& [from, to] : *pairs) {
    if (from >= to || to > static_cast<std::int64_t>(reach)) return std::nullopt;
    out.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)});
  }
  return out;
}

std::optional<std::vector<VerticalRule>> VerticalRules(std::string_view list, std::int32_t mapMode, std::uint32_t rows,
                                                       std::uint32_t across, std::uint32_t along) {
  const auto pairs = DotPairs(list, mapMode);
  if (!pairs) return std::nullopt;
  std::vector<VerticalRule> out;
  for (const auto& [position, length] : *pairs) {
    if (position + rows > across || length <= 0 || length > static_cast<std::int64_t>(along)) return std::nullopt;
    out.push_back({static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(length)});
  }
  return out;
}

std::uint32_t RuledLineRows(std::int32_t style, std::uint32_t width) {
  return style == opos::kLineStyleDouble ? 2 * width : width;
}

Picture RuledLinePicture(const std::vector<RuledSegment>& segments, std::uint32_t width, std::int32_t style) {
  Picture p;
  for (const RuledSegment& s : segments) p.width = std::max(p.width, s.end);
  p.height = RuledLineRows(style, width);
  p.rows.assign(static_cast<std::size_t>(p.RowBytes()) * p.height, 0);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (const RuledSegment& s : segments) {
      for (std::uint32_t x = s.start; x < s.end; ++x) {
        if (Inked(style, x - s.start)) {
          p.rows[static_cast<std::size_t>(y) * p.RowBytes() + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
      }
    }
  }
  return p;
}

Picture VerticalRulePicture(const std::vector<VerticalRule>& rules, std::uint32_t width, std::int32_t style) {
  Picture p;
  const std::uint32_t across = RuledLineRows(style, width);
  for (const VerticalRule& r : rules) {
    p.width = std::max(p.width, r.position + across);
    p.height = std::max(p.height, r.length);
  }
  p.rows.assign(static_cast<std::size_t>(p.RowBytes()) * p.height, 0);
  for (const VerticalRule& r : rules) {
    for (std::uint32_t y = 0; y < r.length; ++y) {
      if (!Inked(style, y)) continue;
      for (std::uint32_t x = r.position; x < r.position + across; ++x) {
        p.rows[static_cast<std::size_t>(y) * p.RowBytes() + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return p;
}

// Every argument checked: the picture of the lines, or nothing (with a trace line saying
// why) when one is refused.
std::optional<Picture> CPOSPrinter::RuledLineOf(std::int32_t station, const std::string& positionList,
                                                std::int32_t direction, std::int32_t width, std::int32_t style,
                                                std::int32_t color) const {
  const auto refuse = [](const char* why) -> std::optional<Picture> {
    TraceLog(trace::kRuledLineRefused, why);
    return std::nullopt;
  };
  if (station != opos::kStationReceipt) return refuse("not the receipt station");
  if (direction != opos::kRuledLineHorizontal && direction != opos::kRuledLineVertical) {
    return refuse("a line is horizontal or vertical");
  }
  // On the roll the paper only moves on: a vertical line needs a page to be drawn in.
  if (direction == opos::kRuledLineVertical && !InPage()) return refuse("vertical lines are drawn in a page only");
  if (width <= 0 || width > kMaxRuledLineDots) return refuse("line width out of range");
  if (!KnownStyle(style)) return refuse("unknown line style");
  if (color != opos::kColorPrimary) return refuse("the receipt prints its primary colour only");
  if (direction == opos::kRuledLineVertical) {
    const auto rules = VerticalRules(positionList, MapMode, RuledLineRows(style, static_cast<std::uint32_t>(width)),
                                     RuledLineReach(), RuledLineLength());
    if (!rules) return refuse("position list malformed or beyond the print area");
    return VerticalRulePicture(*rules, static_cast<std::uint32_t>(width), style);
  }
  const auto segments = RuledSegments(positionList, MapMode, RuledLineReach());
  if (!segments) return refuse("position list malformed or beyond the line");
  return RuledLinePicture(*segments, static_cast<std::uint32_t>(width), style);
}

// The state first (101, 103, 105, 108), then every argument (106, nothing sent).
std::int32_t CPOSPrinter::DrawRuledLine(std::int32_t station, const std::string& positionList, std::int32_t direction,
                                        std::int32_t width, std::int32_t style, std::int32_t color) {
  if (const std::int32_t state = EnabledTest(); state != opos::kSuccess) return state;
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  std::optional<Picture> lines = RuledLineOf(station, positionList, direction, width, style, color);
  if (!lines) return opos::kIllegal;
  PlacedPicture placed;
  placed.picture = std::move(*lines);
  placed.justification = cmd::kJustifyLeft;
  // The positions in the list are from the print area's left edge: the picture starts there.
  const std::int32_t placedInPage = SendPagePosition(true);
  const std::int32_t sent = SendPicture(placed);
  return placedInPage != opos::kSuccess ? placedInPage : sent;
}

}  // namespace kd
