#include "printer/escape_translation.h"

#include <algorithm>
#include <string>

#include "port/commands.h"

namespace kd {

namespace {

using cmd::ESC;
using cmd::GS;
using cmd::LF;

constexpr std::uint8_t kBar = '|';
constexpr std::size_t kPrefix = 2;   // ESC and the bar
constexpr std::size_t kUnknownSkip = 4;  // an unknown code loses ESC, the bar and two characters
constexpr int kCutFeedLines = 9;
constexpr std::uint8_t kCutPartial = 0x01;

// One form of the table: letters stand for themselves, '?' for any one character.
// Characters beyond the end of the data match nothing.
bool Matches(std::string_view rest, std::string_view form) {
  if (rest.size() < form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (form[i] != '?' && form[i] != rest[i]) return false;
  }
  return true;
}

std::uint8_t Digit(char c) { return static_cast<std::uint8_t>(static_cast<unsigned char>(c) - '0'); }

// The feeds of "?uF", "??uF" and "???uF": the digits' codes as they are, the low byte kept.
std::uint8_t FeedAmount(std::string_view digits) {
  unsigned value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
  return static_cast<std::uint8_t>(value);
}

struct State {
  ByteString& out;
  std::uint8_t& flags;
  bool smallFont;
  std::uint8_t h = 0;  // horizontal factor index
  std::uint8_t v = 0;  // vertical factor index
  std::uint32_t widthUnit = 1;

  void Put(std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }
  void Lines(int n) { out.insert(out.end(), static_cast<std::size_t>(std::max(n, 0)), LF); }
  void Cut() { Put({GS, 'V', kCutPartial}); }
};

using Action = void (*)(State& s, std::string_view rest);

struct Form {
  const char* pattern;
  Action act;
};

// The actions both tables share.
void AlignCentre(State& s, std::string_view) { s.Put({ESC, 'a', 1}); }
void AlignRight(State& s, std::string_view) { s.Put({ESC, 'a', 2}); }
void Bold(State& s, std::string_view) { s.Put({ESC, 'G', 1}); }
// PrintNormal selects the double underline through the print mode (ESC !), the
// left-90 page through the character size (GS !).
void DoubleUnderlineWith(State& s, std::uint8_t prefix) {
  s.Put({prefix, '!', static_cast<std::uint8_t>(s.flags | 0x80), ESC, '-', static_cast<std::uint8_t>(s.flags | 0x82)});
  s.flags |= 0x82;
}
void NormalDoubleUnderline(State& s, std::string_view) { DoubleUnderlineWith(s, ESC); }
void LeftDoubleUnderline(State& s, std::string_view) { DoubleUnderlineWith(s, GS); }
void Underline(State& s, std::string_view) {
  s.Put({GS, '!', static_cast<std::uint8_t>(s.flags | 0x80)});
  s.flags |= 0x80;
}
void FeedAndCut(State& s, std::string_view) {
  s.Lines(kCutFeedLines);
  s.Cut();
}
void CutOnly(State& s, std::string_view) { s.Cut(); }
void WidthFactor(State& s, std::string_view rest) {
  if (rest[0] < '1' || rest[0] > '8') return;
  s.h = static_cast<std::uint8_t>(rest[0] - '1');
  s.Put({GS, '!', static_cast<std::uint8_t>((s.h << 4) | s.v)});
}
void HeightFactor(State& s, std::string_view rest) {
  if (rest[0] < '1' || rest[0] > '8') return;
  s.v = static_cast<std::uint8_t>(rest[0] - '1');
  s.Put({GS, '!', static_cast<std::uint8_t>((s.h << 4) | s.v)});
}
void LineFeeds(State& s, std::string_view rest) {
  if (rest[0] >= '1' && rest[0] <= '9') s.Lines(rest[0] - '1');
}
void Feed1(State& s, std::string_view rest) { s.Put({ESC, 'J', Digit(rest[0])}); }
void Feed2(State& s, std::string_view rest) { s.Put({ESC, 'J', FeedAmount(rest.substr(0, 2))}); }
void Feed3(State& s, std::string_view rest) { s.Put({ESC, 'J', FeedAmount(rest.substr(0, 3))}); }
void Nothing(State&, std::string_view) {}

// ---------------------------------------------------------------- PrintNormal's table
void NormalReset(State& s, std::string_view) {
  const std::uint8_t size = s.smallFont ? 0x01 : 0x00;
  s.Put({ESC, 'a', 0, ESC, 'G', 0, GS, '!', size});
  s.flags = size;
}
void NormalDoubleWide(State& s, std::string_view) {
  s.flags = static_cast<std::uint8_t>((s.flags & 0xEF) | 0x20);
  s.Put({GS, '!', s.flags});
}
void NormalDoubleHigh(State& s, std::string_view) {
  s.flags = static_cast<std::uint8_t>((s.flags & 0xDF) | 0x10);
  s.Put({GS, '!', s.flags});
}
void NormalDoubleBoth(State& s, std::string_view) {
  s.flags = static_cast<std::uint8_t>(s.flags | 0x30);
  s.Put({GS, '!', s.flags});
}

constexpr Form kNormalForms[] = {
    {"cA", AlignCentre},      {"rA", AlignRight},       {"N", NormalReset},      {"bC", Bold},
    {"2uC", NormalDoubleUnderline}, {"uC", Underline},        {"2C", NormalDoubleWide}, {"3C", NormalDoubleHigh},
    {"4C", NormalDoubleBoth}, {"fP", FeedAndCut},       {"P", FeedAndCut},       {"??P", CutOnly},
    {"?hC", WidthFactor},     {"?vC", HeightFactor},    {"?lF", LineFeeds},      {"?uF", Feed1},
    {"??uF", Feed2},          {"???uF", Feed3},         {"?sC", Nothing},
};

// ---------------------------------------------------------------- the left-90 page's table
void LeftReset(State& s, std::string_view) {
  const std::uint8_t mode = s.smallFont ? 0x01 : 0x00;
  s.Put({ESC, '!', mode});
  s.flags = mode;
  s.widthUnit = 1;
}
void LeftDoubleWide(State& s, std::string_view) {
  NormalDoubleWide(s, {});
  s.Put({ESC, 'J', 15});
  s.widthUnit = 2;
}
void LeftDoubleHigh(State& s, std::string_view) {
  NormalDoubleHigh(s, {});
  s.Put({ESC, 'J', 8});
}
void LeftDoubleBoth(State& s, std::string_view) {
  NormalDoubleBoth(s, {});
  s.Put({ESC, 'J', 30});
  s.widthUnit = 4;
}

constexpr Form kLeftForms[] = {
    {"cA", AlignCentre},      {"rA", AlignRight},     {"N", LeftReset},       {"bC", Bold},
    {"2uC", LeftDoubleUnderline}, {"uC", Underline},      {"2C", LeftDoubleWide}, {"3C", LeftDoubleHigh},
    {"4C", LeftDoubleBoth},   {"fP", FeedAndCut},     {"P", CutOnly},         {"??P", CutOnly},
    {"?hC", WidthFactor},     {"?vC", HeightFactor},  {"?lF", LineFeeds},     {"?uF", Feed1},
    {"??uF", Feed2},          {"???uF", Feed3},
};

// Handles the sequence at data[i] (an ESC); returns the characters it takes.
template <std::size_t N>
std::size_t Escape(const Form (&forms)[N], State& s, std::string_view data, std::size_t i) {
  if (i + 1 >= data.size() || static_cast<std::uint8_t>(data[i + 1]) != kBar) return 2;  // both vanish
  const std::string_view rest = data.substr(i + kPrefix);
  for (const Form& form : forms) {
    const std::string_view pattern = form.pattern;
    if (Matches(rest, pattern)) {
      form.act(s, rest);
      return kPrefix + pattern.size();
    }
  }
  return kUnknownSkip;
}

}  // namespace

ByteString TranslateNormal(std::string_view data, bool smallFont, std::uint8_t& styleFlags) {
  ByteString out;
  out.reserve(data.size() + 16);
  State state{out, styleFlags, smallFont};
  for (std::size_t i = 0; i < data.size();) {
    if (static_cast<std::uint8_t>(data[i]) != ESC) {
      out.push_back(static_cast<std::uint8_t>(data[i]));
      ++i;
      continue;
    }
    i += Escape(kNormalForms, state, data, i);
  }
  return out;
}

LeftPage TranslateLeft90(std::string_view text, bool smallFont, std::uint8_t& styleFlags) {
  LeftPage page;
  State state{page.body, styleFlags, smallFont};
  std::uint32_t lineWidth = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::uint8_t c = static_cast<std::uint8_t>(text[i]);
    if (c == LF) {
      state.Put({ESC, 'J', 25, GS, '!', 0});
      state.widthUnit = 1;
      styleFlags = 0;
      page.longestLine = std::max(page.longestLine, lineWidth);
      lineWidth = 0;
      ++i;
    } else if (c == ESC) {
      i += Escape(kLeftForms, state, text, i);
    } else {
      page.body.push_back(c);
      lineWidth += state.widthUnit;
      ++i;
    }
  }
  if (page.body.empty()) return page;
  page.longestLine = std::max(page.longestLine, lineWidth);
  if (lineWidth != 0) state.Put({ESC, 'J', 26, GS, '!', 0});
  styleFlags = 0;
  return page;
}

}  // namespace kd
