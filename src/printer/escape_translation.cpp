#include "printer/escape_translation.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "base/printer_commands.h"
#include "printer/map_mode.h"

namespace kd {

namespace {

using cmd::ESC;
using cmd::GS;
using cmd::LF;

constexpr char kBar = '|';
constexpr char kOff = '!';
constexpr std::size_t kPrefix = 2;  // ESC and the bar
// Counts above this are no count the printer takes: the sequence is dropped.
constexpr std::uint32_t kMaxCount = 65535;
constexpr std::uint32_t kMaxStep = 255;    // one feed command moves at most this far
constexpr std::size_t kFeedParameter = 2;  // n of the ESC J n that begins a sideways line end

// GS ! n: width magnification - 1 in the high nibble, height magnification - 1 in the low.
constexpr std::uint8_t kSizeNormal = 0x00;
constexpr std::uint8_t kSizeDoubleWide = 0x10;
constexpr std::uint8_t kSizeDoubleHigh = 0x01;
constexpr std::uint8_t kSizeDoubleBoth = 0x11;
// ESC ! n: bit 0 selects font B; every other bit clear is plain print.
constexpr std::uint8_t kModeFontA = 0x00;
constexpr std::uint8_t kModeFontB = 0x01;
// ESC M n.
constexpr std::uint8_t kFontA = 0;
constexpr std::uint8_t kFontB = 1;
// ESC - n: underline thickness in dots.
constexpr std::uint8_t kUnderlineOff = 0;
constexpr std::uint8_t kUnderlineThickest = 2;
constexpr std::uint8_t kOffValue = 0;
constexpr std::uint8_t kOnValue = 1;
// ESC a n.
constexpr std::uint8_t kLeft = 0, kCentre = 1, kRight = 2;

// The cells of the two fonts (font A 12 x 24, font B 9 x 17) and the line spacing the
// sideways page set-up selects.
constexpr std::uint32_t kFontAWidth = 12, kFontAHeight = 24;
constexpr std::uint32_t kFontBWidth = 9, kFontBHeight = 17;
constexpr std::uint32_t kPageLineSpacing = 30;

// ---------------------------------------------------------------- the grammar

// One sequence as written: ESC '|' ['!'] [digits] [lowercase letters] Uppercase.
struct Sequence {
  bool complete = false;  // ended by an uppercase letter
  bool ordered = false;   // its characters in the order above
  bool off = false;
  bool counted = false;     // digits were given
  std::uint32_t count = 0;  // their value, kMaxCount + 1 when larger
  std::string_view letters;
  char kind = 0;
  std::size_t length = 0;  // characters after the bar
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsParameter(char c) { return IsDigit(c) || IsLower(c) || c == kOff; }

// Reads the sequence whose characters after the bar are rest. A sequence that ends
// before its uppercase letter takes its parameter characters; what stops it is data.
Sequence ReadSequence(std::string_view rest) {
  Sequence s;
  std::size_t end = 0;
  while (end < rest.size() && IsParameter(rest[end])) ++end;
  s.complete = end < rest.size() && IsUpper(rest[end]);
  s.length = s.complete ? end + 1 : end;
  if (!s.complete) return s;
  s.kind = rest[end];
  std::size_t i = 0;
  if (i < end && rest[i] == kOff) {
    s.off = true;
    ++i;
  }
  const std::size_t digits = i;
  std::uint64_t value = 0;
  while (i < end && IsDigit(rest[i])) {
    value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(rest[i] - '0'), kMaxCount + 1ull);
    ++i;
  }
  s.counted = i > digits;
  s.count = static_cast<std::uint32_t>(value);
  const std::size_t letters = i;
  while (i < end && IsLower(rest[i])) ++i;
  s.letters = rest.substr(letters, i - letters);
  s.ordered = i == end;
  return s;
}

// ---------------------------------------------------------------- the printer state

struct State {
  ByteString* out;
  std::uint8_t& flags;  // the character size byte last sent
  TranslationSettings settings;
  const TextEncoding& encoding;
  std::uint8_t h = 0;  // horizontal factor index
  std::uint8_t v = 0;  // vertical factor index
  bool fontB = false;
  std::uint32_t widthMag = 1;
  std::uint32_t heightMag = 1;
  std::uint8_t justification = kLeft;
  bool underlined = false;    // an underline is on that the data has not ended
  bool doubleStrike = false;  // likewise double-strike
  bool reversed = false;      // reverse video likewise
  // What the sideways layout needs to know of the current line.
  std::uint32_t width = 0;    // dots along the line
  std::uint32_t fed = 0;      // dots moved across the roll inside the line
  std::uint32_t pending = 0;  // height of the characters not yet fed past

  void Put(std::initializer_list<std::uint8_t> bytes) { out->insert(out->end(), bytes); }
  template <std::size_t N>
  void Put(const cmd::Command<N>& bytes) {
    out->insert(out->end(), bytes.begin(), bytes.end());
  }
  // Text of a sideways line: its bytes in the encoding, its characters' room.
  void Text(std::string_view run) {
    const std::size_t printed = EncodeText(run, encoding, *out, fontB ? kFontBCell : kFontACell);
    width += (fontB ? kFontBWidth : kFontAWidth) * widthMag * static_cast<std::uint32_t>(printed);
    pending = std::max(pending, (fontB ? kFontBHeight : kFontAHeight) * heightMag);
  }
  // A feed prints what the line holds and moves on by at least its height.
  void Moved(std::uint32_t dots) {
    fed += std::max(dots, pending);
    pending = 0;
  }
  void Steps(std::uint8_t code, std::uint32_t total, std::uint32_t dotsEach) {
    while (total > 0) {
      const std::uint32_t step = std::min(total, kMaxStep);
      Put({ESC, code, static_cast<std::uint8_t>(step)});
      Moved(step * dotsEach);
      total -= step;
    }
  }
  void Size(std::uint8_t size) {
    Put({GS, cmd::kCharacterSize, size});
    widthMag = (size >> 4) + 1u;
    heightMag = (size & 0x0F) + 1u;
  }
  void Align(std::uint8_t n) {
    Put({ESC, cmd::kJustification, n});
    justification = n;
  }
  void Underline(std::uint8_t thickness) {
    Put({ESC, cmd::kUnderline, thickness});
    underlined = thickness != kUnderlineOff;
  }
  void Reverse(bool on) {
    Put({GS, cmd::kReverseVideo, on ? kOnValue : kOffValue});
    reversed = on;
  }
  // Plain characters of normal size, no underline, no double-strike, no reverse video,
  // in the configured font.
  void DoubleStrike(bool on) {
    Put({ESC, cmd::kDoubleStrike, on ? kOnValue : kOffValue});
    doubleStrike = on;
  }
  void Font(bool small) {
    fontB = small;
    Put({ESC, cmd::kFont, small ? kFontB : kFontA});
  }
  void PlainCharacters() {
    DoubleStrike(false);
    Size(kSizeNormal);
    Put(cmd::PrintMode(settings.smallFont ? kModeFontB : kModeFontA));
    Put(cmd::Underline(kUnderlineOff));
    underlined = false;
    if (reversed) Reverse(false);
    fontB = settings.smallFont;
    flags = kSizeNormal;
    h = 0;
    v = 0;
  }
  // A style does not outlast the data that asked for it: the underline, reverse video,
  // double-strike and a typeface other than the configured one end with it, so that the
  // printer is left in plain characters for whatever comes next.
  void EndOfData() {
    if (underlined) Underline(kUnderlineOff);
    if (reversed) Reverse(false);
    if (doubleStrike) DoubleStrike(false);
    if (fontB != settings.smallFont) Font(settings.smallFont);
  }
  void CharacterSize(std::uint8_t size) {
    Size(size);
    flags = size;
    h = 0;
    v = 0;
  }
};

// ---------------------------------------------------------------- the table

using Action = void (*)(State& s, std::uint32_t count);

enum class Count { None, Optional, Required };

struct Form {
  char kind;            // the uppercase letter that ends it
  const char* letters;  // the lowercase letters before it
  bool off;             // the '!' form
  Count count;
  std::uint32_t absent;    // the count when none is given
  std::uint32_t min, max;  // the counts it takes
  Action act;              // nullptr: the printer cannot do it, and it is dropped
};

void Cut(State& s, std::uint32_t percent) {
  s.Put({GS, cmd::kCut, percent == opos::kCutPercentFull ? cmd::kCutFullNow : cmd::kCutPartialNow});
}
// Feeds the paper to the cutter and cuts.
void FeedAndCut(State& s, std::uint32_t percent) {
  s.Put({GS, cmd::kCut, percent == opos::kCutPercentFull ? cmd::kCutFullFed : cmd::kCutPartialFed, 0});
}
void FeedLines(State& s, std::uint32_t lines) { s.Steps(cmd::kFeedLines, lines, kPageLineSpacing); }
void FeedUnits(State& s, std::uint32_t units) {
  s.Steps(cmd::kFeedDots, static_cast<std::uint32_t>(ToDots(units, s.settings.mapMode)), 1);
}
void ReverseFeed(State& s, std::uint32_t lines) {
  for (std::uint32_t left = lines; left > 0;) {
    const std::uint32_t step = std::min(left, kMaxStep);
    s.Put({ESC, cmd::kReverseFeedLines, static_cast<std::uint8_t>(step)});
    left -= step;
  }
}
// Typeface 0 is the configured font, 1 font A, 2 font B.
void Typeface(State& s, std::uint32_t face) { s.Font(face == 0 ? s.settings.smallFont : face == 2); }
void Bold(State& s, std::uint32_t) { s.DoubleStrike(true); }
void BoldOff(State& s, std::uint32_t) { s.DoubleStrike(false); }
void Underline(State& s, std::uint32_t dots) {
  s.Underline(static_cast<std::uint8_t>(std::min<std::uint32_t>(dots, kUnderlineThickest)));
}
void UnderlineOff(State& s, std::uint32_t) { s.Underline(kUnderlineOff); }
void ReverseOn(State& s, std::uint32_t) { s.Reverse(true); }
void ReverseOff(State& s, std::uint32_t) { s.Reverse(false); }
void Size(State& s, std::uint32_t size) {
  constexpr std::uint8_t kSizes[] = {kSizeNormal, kSizeDoubleWide, kSizeDoubleHigh, kSizeDoubleBoth};
  s.CharacterSize(kSizes[size - 1]);
}
void WidthFactor(State& s, std::uint32_t factor) {
  s.h = static_cast<std::uint8_t>(factor - 1);
  s.Size(static_cast<std::uint8_t>((s.h << 4) | s.v));
}
void HeightFactor(State& s, std::uint32_t factor) {
  s.v = static_cast<std::uint8_t>(factor - 1);
  s.Size(static_cast<std::uint8_t>((s.h << 4) | s.v));
}
void AlignCentre(State& s, std::uint32_t) { s.Align(kCentre); }
void AlignRight(State& s, std::uint32_t) { s.Align(kRight); }
void AlignLeft(State& s, std::uint32_t) { s.Align(kLeft); }
void Normal(State& s, std::uint32_t) {
  s.Align(kLeft);
  s.PlainCharacters();
}
// Pictures and logos that PrintNormal prints from what the object keeps: the
// translation itself has nothing to send for them.
void Kept(State&, std::uint32_t) {}
// ESC|#E: the characters after it are the application's own bytes (Escape copies them).
void PassThrough(State&, std::uint32_t) {}

constexpr std::uint32_t kPercent = 100;
constexpr Count N = Count::None, O = Count::Optional, R = Count::Required;

constexpr Form kForms[] = {
    // kind, letters, off, count, absent, min, max, action
    {'P', "", false, O, kPercent, 0, kPercent, Cut},
    {'P', "f", false, O, kPercent, 0, kPercent, FeedAndCut},
    {'P', "s", false, O, kPercent, 0, kPercent, FeedAndCut},  // no stamp on this printer: feed and cut
    {'F', "l", false, O, 1, 0, kMaxCount, FeedLines},
    {'F', "u", false, R, 0, 0, kMaxCount, FeedUnits},
    {'F', "r", false, O, 1, 0, kMaxCount, ReverseFeed},
    {'T', "f", false, O, 0, 0, 2, Typeface},
    {'C', "b", false, N, 0, 0, 0, Bold},
    {'C', "b", true, N, 0, 0, 0, BoldOff},
    {'C', "u", false, O, 1, 0, kMaxCount, Underline},
    {'C', "u", true, N, 0, 0, 0, UnderlineOff},
    {'C', "rv", false, N, 0, 0, 0, ReverseOn},
    {'C', "rv", true, N, 0, 0, 0, ReverseOff},
    {'C', "i", false, N, 0, 0, 0, nullptr},  // no italic
    {'C', "i", true, N, 0, 0, 0, nullptr},
    {'C', "r", false, O, 0, 0, kMaxCount, nullptr},  // no second colour
    {'C', "r", true, N, 0, 0, 0, nullptr},
    {'C', "s", false, O, 0, 0, kPercent, nullptr},  // no shading
    {'C', "", false, R, 0, 1, 4, Size},
    {'C', "h", false, R, 0, 1, 8, WidthFactor},
    {'C', "v", false, R, 0, 1, 8, HeightFactor},
    {'A', "c", false, N, 0, 0, 0, AlignCentre},
    {'A', "r", false, N, 0, 0, 0, AlignRight},
    {'A', "l", false, N, 0, 0, 0, AlignLeft},
    {'N', "", false, N, 0, 0, 0, Normal},
    {'B', "", false, R, 0, 0, kMaxCount, Kept},
    {'L', "t", false, N, 0, 0, 0, Kept},
    {'L', "b", false, N, 0, 0, 0, Kept},
    {'L', "s", false, N, 0, 0, 0, nullptr},  // no stamp
    {'E', "", false, R, 0, 0, kMaxCount, PassThrough},
};

// The form a sequence asks for and its count, when the printer does it.
struct Meaning {
  Action act;
  std::uint32_t count;
};

std::optional<Meaning> MeaningOf(const Sequence& s) {
  if (!s.complete || !s.ordered) return std::nullopt;
  for (const Form& form : kForms) {
    if (form.kind != s.kind || form.off != s.off || s.letters != form.letters) continue;
    if (form.act == nullptr) return std::nullopt;
    if ((form.count == Count::None && s.counted) || (form.count == Count::Required && !s.counted)) return std::nullopt;
    const std::uint32_t count = s.counted ? s.count : form.absent;
    if (count < form.min || count > form.max) return std::nullopt;
    return Meaning{form.act, count};
  }
  return std::nullopt;
}

// The bytes of data after a sequence that an ESC|#E there passes through as they are.
std::size_t PassedThrough(const std::optional<Meaning>& meaning, std::string_view after) {
  if (!meaning || meaning->act != PassThrough) return 0;
  return Utf8PrefixLength(after, meaning->count);
}

// Handles the escape at data[i] (an ESC); returns the characters it takes. ESC with
// anything but the bar after it loses both bytes.
std::size_t Escape(State& s, std::string_view data, std::size_t i) {
  if (i + 1 >= data.size() || data[i + 1] != kBar) return 2;
  const Sequence sequence = ReadSequence(data.substr(i + kPrefix));
  const std::optional<Meaning> meaning = MeaningOf(sequence);
  if (meaning) meaning->act(s, meaning->count);
  const std::string_view after = data.substr(i + kPrefix + sequence.length);
  const std::size_t passed = PassedThrough(meaning, after);
  AppendCodes(after.substr(0, passed), *s.out);
  return kPrefix + sequence.length + passed;
}

// One translated line of a sideways block, before it is placed on a page.
struct SidewaysLine {
  ByteString bytes;
  std::uint8_t codeTable = 0;  // the table in force at its start
  std::uint32_t width = 0;     // dots along the line
  std::uint32_t dots = 0;      // dots across the roll it takes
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
      if (k != 0 && startAlignment[k] != kLeft) {
        line.bytes.insert(line.bytes.begin(), {ESC, cmd::kJustification, startAlignment[k]});
      }
    }
    used += line.dots;
    pages.back().longestDots = std::max(pages.back().longestDots, line.width);
    pages.back().lines.push_back(std::move(line.bytes));
  }
  return pages;
}

// The text from data[i] up to the next of the stop bytes (or the end).
std::string_view TextRun(std::string_view data, std::size_t i, std::string_view stops) {
  const std::size_t end = data.find_first_of(stops, i);
  return data.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
}

template <std::size_t N>
ByteString Bytes(const cmd::Command<N>& command) {
  return ByteString(command.begin(), command.end());
}

}  // namespace

ByteString TranslateNormal(std::string_view data, const TranslationSettings& settings, std::uint8_t& styleFlags,
                           const TextEncoding& encoding) {
  ByteString out;
  out.reserve(data.size() + 16);
  State state{&out, styleFlags, settings, encoding};
  state.fontB = settings.smallFont;
  for (std::size_t i = 0; i < data.size();) {
    if (static_cast<std::uint8_t>(data[i]) != ESC) {
      const std::string_view run = TextRun(data, i, "\x1b");
      EncodeText(run, encoding, out, state.fontB ? kFontBCell : kFontACell);
      i += run.size();
      continue;
    }
    i += Escape(state, data, i);
  }
  state.EndOfData();
  return out;
}

ByteString TranslateNormal(std::string_view data, bool smallFont, std::uint8_t& styleFlags,
                           const TextEncoding& encoding) {
  return TranslateNormal(data, TranslationSettings{smallFont, opos::kMapDots}, styleFlags, encoding);
}

bool EscapesSupported(std::string_view data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (static_cast<std::uint8_t>(data[i]) != ESC) continue;
    if (i + 1 >= data.size() || data[i + 1] != kBar) return false;
    const Sequence sequence = ReadSequence(data.substr(i + kPrefix));
    const std::optional<Meaning> meaning = MeaningOf(sequence);
    if (!meaning) return false;
    i += kPrefix + sequence.length + PassedThrough(meaning, data.substr(i + kPrefix + sequence.length)) - 1;
  }
  return true;
}

std::size_t PassThroughSpan(std::string_view data, std::size_t i) {
  if (i + 1 >= data.size() || static_cast<std::uint8_t>(data[i]) != ESC || data[i + 1] != kBar) return 0;
  const Sequence sequence = ReadSequence(data.substr(i + kPrefix));
  const std::optional<Meaning> meaning = MeaningOf(sequence);
  if (!meaning || meaning->act != PassThrough) return 0;
  return kPrefix + sequence.length + PassedThrough(meaning, data.substr(i + kPrefix + sequence.length));
}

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

std::vector<SidewaysPage> TranslateSideways(std::string_view text, const TranslationSettings& settings,
                                            const SidewaysLayout& layout, std::uint8_t& styleFlags,
                                            const TextEncoding& encoding, std::span<const std::size_t> callEnds) {
  std::vector<SidewaysLine> lines(1);
  lines.back().codeTable = encoding.selectedTable;
  std::vector<std::uint8_t> startAlignment{kLeft};  // the justification in force at each line's start
  State state{&lines.back().bytes, styleFlags, settings, encoding};
  state.fontB = settings.smallFont;
  bool anything = false;
  const auto endLine = [&](const ByteString& end, std::uint32_t feed) {
    SidewaysLine& line = lines.back();
    line.bytes.insert(line.bytes.end(), end.begin(), end.end());
    // The printer feeds what ESC J says, no more: a line of taller characters is fed by
    // its own height, so that the next line does not print over it.
    const std::uint32_t height = std::min(std::max(feed, state.pending), kMaxStep);
    line.bytes[line.bytes.size() - end.size() + kFeedParameter] = static_cast<std::uint8_t>(height);
    state.Moved(height);
    line.width = state.width;
    line.dots = state.fed;
    state.fed = 0;
    state.width = 0;
  };
  std::size_t nextEnd = 0;  // the first call end not yet reached
  for (std::size_t i = 0; i < text.size();) {
    for (; nextEnd < callEnds.size() && callEnds[nextEnd] <= i; ++nextEnd) state.EndOfData();
    const std::uint8_t c = static_cast<std::uint8_t>(text[i]);
    if (c == LF) {
      endLine(layout.lineEnd, layout.lineFeed);
      // The line end's GS ! 0 returns to normal size.
      state.widthMag = state.heightMag = 1;
      state.h = state.v = 0;
      styleFlags = 0;
      anything = true;
      lines.emplace_back();
      lines.back().codeTable = encoding.selectedTable;
      startAlignment.push_back(state.justification);
      state.out = &lines.back().bytes;
      ++i;
    } else if (c == ESC) {
      i += Escape(state, text, i);
    } else {
      const std::string_view run = TextRun(text, i, "\x1b\n");
      state.Text(run);
      i += run.size();
    }
  }
  anything = anything || !lines.back().bytes.empty();
  if (!anything) return {};
  if (state.width != 0) {
    endLine(layout.lastEnd, layout.lastFeed);
  } else if (lines.back().bytes.empty()) {
    lines.pop_back();
  } else {
    lines.back().dots = state.fed;  // sequences after the last line: no line of its own
  }
  state.out = &lines.back().bytes;
  state.EndOfData();
  styleFlags = 0;
  return Paginate(lines, startAlignment);
}

std::vector<SidewaysPage> TranslateSideways(std::string_view text, bool smallFont, const SidewaysLayout& layout,
                                            std::uint8_t& styleFlags, const TextEncoding& encoding) {
  return TranslateSideways(text, TranslationSettings{smallFont, opos::kMapDots}, layout, styleFlags, encoding);
}

}  // namespace kd
