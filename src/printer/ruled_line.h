// The pictures of ruled lines: segments along the line, or lines down the paper, in a
// style, as rows of dots.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "printer/picture.h"

namespace kd {

// A stretch of the line, in dots from its left edge: start up to (not including) end.
struct RuledSegment {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// "start,end;start,end;..." in MapMode units, each start before its end and no end
// beyond reach dots; nothing when the list is empty or not of that form.
std::optional<std::vector<RuledSegment>> RuledSegments(std::string_view list, std::int32_t mapMode,
                                                       std::uint32_t reach);

// The rows a line of this style and width (dots) takes: the width, or twice it for a
// double line (a solid line of double thickness).
std::uint32_t RuledLineRows(std::int32_t style, std::uint32_t width);

// Every segment drawn in the style (single, double, broken or chain), as wide as the
// farthest end.
Picture RuledLinePicture(const std::vector<RuledSegment>& segments, std::uint32_t width, std::int32_t style);

// A vertical line: its left edge in dots from the line's left, and how far it runs down.
struct VerticalRule {
  std::uint32_t position = 0;
  std::uint32_t length = 0;
};

// "position,length;position,length;..." in MapMode units, each line of rows dots across
// (RuledLineRows) within across dots and no longer than along dots; nothing when the
// list is empty or not of that form.
std::optional<std::vector<VerticalRule>> VerticalRules(std::string_view list, std::int32_t mapMode, std::uint32_t rows,
                                                       std::uint32_t across, std::uint32_t along);

// Every vertical line drawn in the style down from the picture's top, as wide as the
// rightmost line reaches and as tall as the longest.
Picture VerticalRulePicture(const std::vector<VerticalRule>& rules, std::uint32_t width, std::int32_t style);

}  // namespace kd
