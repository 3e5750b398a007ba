// Translation of OPOS escape sequences in print data into printer commands, for
// PrintNormal and for the sideways pages.
//
// A sequence is ESC '|', then digits, lowercase letters and '!' (for the off forms),
// ended by one uppercase letter. One table gives every form its meaning; a sequence
// that the table does not have, or that the printer cannot do, vanishes whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/opos.h"
#include "base/text_encoding.h"

namespace kd {

using ByteString = std::vector<std::uint8_t>;

struct TranslationSettings {
  bool smallFont = false;                 // RecLineChars chose font B: ESC|N selects it
  std::int32_t mapMode = opos::kMapDots;  // the unit of ESC|#uF
};

// PrintNormal's translation. styleFlags is the character size byte (GS !) the sequences
// build up (read and written). The text between the sequences is UTF-8 and goes out in
// the encoding.
ByteString TranslateNormal(std::string_view data, const TranslationSettings& settings, std::uint8_t& styleFlags,
                           const TextEncoding& encoding);
ByteString TranslateNormal(std::string_view data, bool smallFont, std::uint8_t& styleFlags,
                           const TextEncoding& encoding);

// Whether every escape sequence in data is one the printer does (ValidateData).
bool EscapesSupported(std::string_view data);

// ESC|#E at data[i]: the length of the sequence with the # characters after it that go to
// the printer as they are; 0 when no such sequence starts there.
std::size_t PassThroughSpan(std::string_view data, std::size_t i);

// A sideways page (page mode, printed at 90 degrees): its lines, each ending with the
// page's line end, and the length of its longest line in dots.
struct SidewaysPage {
  std::vector<ByteString> lines;
  std::uint32_t longestDots = 0;
  std::uint8_t codeTable = 0;  // the ESC t table in force where the page's text begins
};

// What ends the lines of one kind of sideways page, and how far each moves on. Each end
// begins with ESC J n; a line taller than n dots gets its own height there.
struct SidewaysLayout {
  ByteString lineEnd;      // after each LF of the collected text
  ByteString lastEnd;      // after a last line that has no LF
  std::uint32_t lineFeed;  // the dots lineEnd feeds
  std::uint32_t lastFeed;  // the dots lastEnd feeds
};

// The layouts of the left-90 page (ESC J 25 / ESC J 26, then GS ! 0) and of the
// right-90 page (ESC J 30, ESC J 0, GS ! 0).
const SidewaysLayout& Left90Layout();
const SidewaysLayout& Right90Layout();

// The dots across the roll that one sideways page holds: lines beyond go onto the next page.
inline constexpr std::uint32_t kSidewaysPageDots = 512;

// The collected text of a sideways block, translated with the same table and laid out
// on as many pages as its lines need: each line takes the room it really takes across
// the roll (its tallest characters, its feeds, the line end's feed). Empty when nothing
// at all is to be printed. The text may be the data of several calls: the styles that one
// call's data set end where it ends (callEnds, offsets into text in order), as they end
// at the end of the text.
std::vector<SidewaysPage> TranslateSideways(std::string_view text, const TranslationSettings& settings,
                                            const SidewaysLayout& layout, std::uint8_t& styleFlags,
                                            const TextEncoding& encoding, std::span<const std::size_t> callEnds = {});
std::vector<SidewaysPage> TranslateSideways(std::string_view text, bool smallFont, const SidewaysLayout& layout,
                                            std::uint8_t& styleFlags, const TextEncoding& encoding);

}  // namespace kd
