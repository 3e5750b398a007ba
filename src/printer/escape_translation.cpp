#include "printer/escape_translation.h"

#include <algorithm>
#include <string>

#include "base/printer_commands.h"

namespace kd {

namespace {

using cmd::ESC;
using cmd::LF;

constexpr std::uint8_t kBar = '|';
constexpr std::size_t kPrefix = 2;       // ESC and the bar
constexpr std::size_t kUnknownSkip = 4;  // an unknown code loses ESC, the bar and two characters
constexpr int kCutFeedLines = 9;

// GS ! n: width magnification - 1 in the high nibble, height magnification - 1 in the low.
constexpr std::uint8_t kSizeNormal = 0x00;
constexpr std::uint8_t kSizeDoubleWide = 0x10;
constexpr std::uint8_t kSizeDoubleHigh = 0x01;
constexpr std::uint8_t kSizeDoubleBoth = 0x11;
// ESC ! n: bit 0 selects font B; every other bit clear is plain print.
constexpr std::uint8_t kModeFontA = 0x00;
constexpr std::uint8_t kModeFontB = 0x01;
// ESC - n: underline thickness in dots.
constexpr std::uint8_t kUnderlineOff = 0;
constexpr std::uint8_t kUnderlineThin = 1;
constexpr std::uint8_t kUnderlineThick = 2;
// ESC G n: double-strike, the printer's bold.
constexpr std::uint8_t kStrikeOff = 0;
constexpr std::uint8_t kStrikeOn = 1;

// Sideways pages: the line spacing the page set-up selects, the height of a font A line.
constexpr std::uint32_t kPageLineSpacing = 30;
constexpr std::uint32_t kLineDots = 24;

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
  ByteString* out;
  std::uint8_t& flags;  // the character size byte last sent
  bool smallFont;
  std::uint8_t h = 0;  // horizontal factor index
  std::uint8_t v = 0;  // vertical factor index
  std::uint32_t widthUnit = 1;
  // What the sideways layout needs to know of the current line.
  std::uint32_t fed = 0;      // dots fed inside the line
  std::uint32_t tallest = 1;  // largest height magnification
  std::uint8_t justification = 0;
  bool underlined = false;  // an underline is on that the data has not ended

  template <std::size_t N>
  void Put(const cmd::Command<N>& bytes) {
    out->insert(out->end(), bytes.begin(), bytes.end());
  }
  void Lines(int n) {
    const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
    out->insert(out->end(), count, LF);
    fed += static_cast<std::uint32_t>(count) * kPageLineSpacing;
  }
  void FeedDots(std::uint8_t n) {
    Put(cmd::FeedDots(n));
    fed += n;
  }
  void Size(std::uint8_t size) {
    Put(cmd::CharacterSize(size));
    tallest = std::max<std::uint32_t>(tallest, (size & 0x0F) + 1u);
  }
  void Cut() { Put(cmd::kCutPartial); }
  void Align(std::uint8_t n) {
    Put(cmd::Justify(n));
    justification = n;
  }
  // Plain characters of normal size, no underline, no double-strike, in the configured font.
  void PlainCharacters() {
    Put(cmd::DoubleStrike(kStrikeOff));
    Size(kSizeNormal);
    Put(cmd::Concat(cmd::PrintMode(smallFont ? kModeFontB : kModeFontA), cmd::Underline(kUnderlineOff)));
    underlined = false;
    flags = kSizeNormal;
    h = 0;
    v = 0;
    widthUnit = 1;
  }
  void UnderlineOn(std::uint8_t thickness) {
    Put(cmd::Underline(thickness));
    underlined = true;
  }
  // An underline does not outlast the data that asked for it.
  void EndUnderline() {
    if (underlined) Put(cmd::Underline(kUnderlineOff));
    underlined = false;
  }
  void CharacterSize(std::uint8_t size) {
    Size(size);
    flags = size;
  }
};

using Action = void (*)(State& s, std::string_view rest);

struct Form {
  const char* pattern;
  Action act;
};

// The actions both tables share.
void AlignCentre(State& s, std::string_view) { s.Align(cmd::kJustifyCentre); }
void AlignRight(State& s, std::string_view) { s.Align(cmd::kJustifyRight); }
void Bold(State& s, std::string_view) { s.Put(cmd::DoubleStrike(kStrikeOn)); }
void ThickUnderline(State& s, std::string_view) { s.UnderlineOn(kUnderlineThick); }
void Underline(State& s, std::string_view) { s.UnderlineOn(kUnderlineThin); }
void FeedAndCut(State& s, std::string_view) {
  s.Lines(kCutFeedLines);
  s.Cut();
}
void CutOnly(State& s, std::string_view) { s.Cut(); }
void WidthFactor(State& s, std::string_view rest) {
  if (rest[0] < '1' || rest[0] > '8') return;
  s.h = static_cast<std::uint8_t>(rest[0] - '1');
  s.widthUnit = s.h + 1u;
  s.Size(static_cast<std::uint8_t>((s.h << 4) | s.v));
}
void HeightFactor(State& s, std::string_view rest) {
  if (rest[0] < '1' || rest[0] > '8') return;
  s.v = static_cast<std::uint8_t>(rest[0] - '1');
  s.widthUnit = s.h + 1u;
  s.Size(static_cast<std::uint8_t>((s.h << 4) | s.v));
}
void LineFeeds(State& s, std::string_view rest) {
  if (rest[0] >= '1' && rest[0] <= '9') s.Lines(rest[0] - '1');
}
void Feed1(State& s, std::string_view rest) { s.FeedDots(Digit(rest[0])); }
void Feed2(State& s, std::string_view rest) { s.FeedDots(FeedAmount(rest.substr(0, 2))); }
void Feed3(State& s, std::string_view rest) { s.FeedDots(FeedAmount(rest.substr(0, 3))); }
void Nothing(State&, std::string_view) {}

// ---------------------------------------------------------------- PrintNormal's table
void NormalReset(State& s, std::string_view) {
  s.Align(cmd::kJustifyLeft);
  s.PlainCharacters();
}
void DoubleWide(State& s, std::string_view) { s.CharacterSize(kSizeDoubleWide); }
void DoubleHigh(State& s, std::string_view) { s.CharacterSize(kSizeDoubleHigh); }
void DoubleBoth(State& s, std::string_view) { s.CharacterSize(kSizeDoubleBoth); }

constexpr Form kNormalForms[] = {
    {"cA", AlignCentre},      {"rA", AlignRight},      {"N", NormalReset},      {"bC", Bold},
    {"2uC", ThickUnderline},  {"uC", Underline},       {"2C", DoubleWide},      {"3C", DoubleHigh},
    {"4C", DoubleBoth},       {"fP", FeedAndCut},      {"P", FeedAndCut},       {"??P", CutOnly},
    {"?hC", WidthFactor},     {"?vC", HeightFactor},   {"?lF", LineFeeds},      {"?uF", Feed1},
    {"??uF", Feed2},          {"???uF", Feed3},        {"?sC", Nothing},
};

// ---------------------------------------------------------------- the sideways pages' table
void SidewaysReset(State& s, std::string_view) { s.PlainCharacters(); }
void SidewaysDoubleWide(State& s, std::string_view) {
  DoubleWide(s, {});
  s.FeedDots(15);
  s.widthUnit = 2;
}
void SidewaysDoubleHigh(State& s, std::string_view) {
  DoubleHigh(s, {});
  s.FeedDots(8);
}
void SidewaysDoubleBoth(State& s, std::string_view) {
  DoubleBoth(s, {});
  s.FeedDots(30);
  s.widthUnit = 2;
}

constexpr Form kSidewaysForms[] = {
    {"cA", AlignCentre},          {"rA", AlignRight},       {"N", SidewaysReset},       {"bC", Bold},
    {"2uC", ThickUnderline},      {"uC", Underline},        {"2C", SidewaysDoubleWide}, {"3C", SidewaysDoubleHigh},
    {"4C", SidewaysDoubleBoth},   {"fP", FeedAndCut},       {"P", CutOnly},             {"??P", CutOnly},
    {"?hC", WidthFactor},         {"?vC", HeightFactor},    {"?lF", LineFeeds},         {"?uF", Feed1},
    {"??uF", Feed2},              {"???uF", Feed3},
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

// One translated line of a sideways block, before it is placed on a page.
struct SidewaysLine {
  ByteString bytes;
  std::uint8_t codeTable = 0;  // the table in force at its start
  std::uint32_t width = 0;  // width units
  std::uint32_t dots = 0;   // dots across the roll it takes
};

// Places the lines on pages, each holding as many whole lines as fit across the roll.
// A page after the first starts with the justification that was in force.
std::vector<SidewaysPage> Paginate(std::vector<SidewaysLine>& lines, const std::vector<std::uint8_t>& startAlignment) {
  std::vector<SidewaysPage> pages;
  std::uint32_t used = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    SidewaysLine& line = lines[k];
    if (pages.empty() || (used + line.dots > kSidewaysPageDots && !pages.back().lines.empty())) {
      pages.emplace_back();
      pages.back().codeTable = line.codeTable;
      used = 0;
      if (k != 0 && startAlignment[k] != 0) {
        const cmd::Command<3> justify = cmd::Justify(startAlignment[k]);
        line.bytes.insert(line.bytes.begin(), justify.begin(), justify.end());
      }
    }
    used += line.dots;
    pages.back().longestLine = std::max(pages.back().longestLine, line.width);
    pages.back().lines.push_back(std::move(line.bytes));
  }
  return pages;
}

// The text from data[i] up to the next of the stop bytes (or the end).
std::string_view TextRun(std::string_view data, std::size_t i, std::string_view stops) {
  const std::size_t end = data.find_first_of(stops, i);
  return data.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
}

}  // namespace

ByteString TranslateNormal(std::string_view data, bool smallFont, std::uint8_t& styleFlags,
                           const TextEncoding& encoding) {
  ByteString out;
  out.reserve(data.size() + 16);
  State state{&out, styleFlags, smallFont};
  for (std::size_t i = 0; i < data.size();) {
    if (static_cast<std::uint8_t>(data[i]) != ESC) {
      const std::string_view run = TextRun(data, i, "\x1b");
      EncodeText(run, encoding, out);
      i += run.size();
      continue;
    }
    i += Escape(kNormalForms, state, data, i);
  }
  state.EndUnderline();
  return out;
}

namespace {

template <std::size_t N>
ByteString Bytes(const cmd::Command<N>& command) {
  return ByteString(command.begin(), command.end());
}

}  // namespace

const SidewaysLayout& Left90Layout() {
  static const SidewaysLayout layout{Bytes(cmd::Concat(cmd::FeedDots(25), cmd::kSizeNormal)),
                                     Bytes(cmd::Concat(cmd::FeedDots(26), cmd::kSizeNormal)), 25, 26};
  return layout;
}

const SidewaysLayout& Right90Layout() {
  static const ByteString kEnd = Bytes(cmd::Concat(cmd::FeedDots(30), cmd::FeedDots(0), cmd::kSizeNormal));
  static const SidewaysLayout layout{kEnd, kEnd, 30, 30};
  return layout;
}

std::vector<SidewaysPage> TranslateSideways(std::string_view text, bool smallFont, const SidewaysLayout& layout,
                                            std::uint8_t& styleFlags, const TextEncoding& encoding) {
  std::vector<SidewaysLine> lines(1);
  lines.back().codeTable = encoding.selectedTable;
  std::vector<std::uint8_t> startAlignment{0};  // the justification in force at each line's start
  State state{&lines.back().bytes, styleFlags, smallFont};
  bool anything = false;
  const auto endLine = [&](const ByteString& end, std::uint32_t feed) {
    SidewaysLine& line = lines.back();
    line.bytes.insert(line.bytes.end(), end.begin(), end.end());
    line.dots = state.fed + std::max(feed, state.tallest * kLineDots);
    state.fed = 0;
    state.tallest = 1;
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::uint8_t c = static_cast<std::uint8_t>(text[i]);
    if (c == LF) {
      endLine(layout.lineEnd, layout.lineFeed);
      state.widthUnit = 1;
      styleFlags = 0;
      anything = true;
      lines.emplace_back();
      lines.back().codeTable = encoding.selectedTable;
      startAlignment.push_back(state.justification);
      state.out = &lines.back().bytes;
      ++i;
    } else if (c == ESC) {
      i += Escape(kSidewaysForms, state, text, i);
    } else {
      const std::string_view run = TextRun(text, i, "\x1b\n");
      EncodeText(run, encoding, lines.back().bytes);
      lines.back().width += state.widthUnit * static_cast<std::uint32_t>(CharacterCount(run));
      i += run.size();
    }
  }
  anything = anything || !lines.back().bytes.empty();
  if (!anything) return {};
  if (lines.back().width != 0) {
    endLine(layout.lastEnd, layout.lastFeed);
  } else if (lines.back().bytes.empty()) {
    lines.pop_back();
  } else {
    lines.back().dots = state.fed;  // sequences after the last line: no line of its own
  }
  state.out = &lines.back().bytes;
  state.EndUnderline();
  styleFlags = 0;
  return Paginate(lines, startAlignment);
}

}  // namespace kd
