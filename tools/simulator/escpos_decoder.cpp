/*
 * Cuts a printer's byte stream into commands and runs of text, then turns each command into a
 * readable log line. Decoder keeps unconsumed bytes between calls: Feed appends to them, asks
 * CommandLength how far the command at the front reaches, and stops at the first one that is
 * incomplete. Flush and Drop empty what is left, and Flush has to come first if a waiting run of
 * text is to be reported as a command. CommandLog tracks the selected code table across commands,
 * so it must be given them in stream order, and passes that table to Describe for the wording.
 */
#include "escpos_decoder.h"

#include <algorithm>
#include <cstdio>

#include "barcodes.h"

namespace sim {

namespace {

constexpr std::uint8_t kEsc = 0x1B, kFs = 0x1C, kGs = 0x1D;
constexpr std::size_t kMaxTabStops = 32;

// Length of a command with a fixed size, by its prefix and code byte; 0 when unknown.
struct Fixed {
  std::uint8_t prefix;
  std::uint8_t code;
  // Counts the prefix and the code byte too, so a command without arguments has length 2.
  std::size_t length;
};

// Holds only commands whose length does not depend on their arguments. CommandLength works out the
// others before it searches here, and a pair found in neither place is reported as unknown.
constexpr Fixed kFixed[] = {
    {kEsc, '@', 2},  {kEsc, 't', 3}, {kEsc, '=', 3}, {kEsc, '3', 3}, {kEsc, '2', 2},  {kEsc, '!', 3}, {kEsc, '{', 3},
    {kEsc, 'V', 3},  {kEsc, 'a', 3}, {kEsc, 'G', 3}, {kEsc, 'E', 3}, {kEsc, '-', 3},  {kEsc, 'J', 3}, {kEsc, 'd', 3},
    {kEsc, 'e', 3},  {kEsc, 'p', 5}, {kEsc, 'L', 2}, {kEsc, 'S', 2}, {kEsc, 'W', 10}, {kEsc, 'T', 3}, {kEsc, 'R', 3},
    {kEsc, 'U', 3},  {kEsc, 'c', 4}, {kEsc, 'M', 3}, {kEsc, ' ', 3}, {kEsc, '$', 4},  {kFs, 'a', 3},  {kGs, 'I', 3},
    {kGs, '!', 3},   {kGs, 'w', 3},  {kGs, 'h', 3},  {kGs, 'H', 3},  {kGs, '/', 3},   {kGs, 'L', 4},  {kGs, 'b', 3},
    {kGs, 'a', 3},   {kGs, 'r', 3},  {kGs, 'B', 3},  {kGs, 'f', 3},  {kGs, 'P', 4},   {kGs, '$', 4},  {kEsc, '%', 3},
    {kEsc, 0x0C, 2}, {kEsc, '?', 3},
};

// Any byte other than ESC or FS yields "GS", so callers check IsPrefix first.
std::string PrefixName(std::uint8_t prefix) { return prefix == kEsc ? "ESC" : prefix == kFs ? "FS" : "GS"; }

// Bytes the command at data[0] needs: 0 while not yet known (more bytes must come),
// SIZE_MAX for a prefix followed by an unknown code.
std::size_t CommandLength(const std::vector<std::uint8_t>& d) {
  const std::size_t n = d.size();
  if (n < 2) return 0;
  const std::uint8_t prefix = d[0], code = d[1];
  if (prefix == kGs && code == 'V') {  // GS V m, and GS V m n for the feed-and-cut forms
    if (n < 3) return 0;
    return (d[2] == 65 || d[2] == 66) ? 4 : 3;
  }
  if (prefix == kGs && code == 'k') {
    if (n < 3) return 0;
    // The data of function A has no length byte, so the command stays incomplete until its NUL
    // arrives, however many bytes are waiting.
    if (d[2] <= 6) {  // function A: data up to a NUL
      for (std::size_t i = 3; i < n; ++i) {
        if (d[i] == 0) return i + 1;
      }
      return 0;
    }
    return n < 4 ? 0 : 4 + d[3];
  }
  if (prefix == kEsc && code == 'D') {  // tab stops up to a NUL, at most 32 of them
    // The bound leaves room for 32 stops and the NUL after them, which puts the last index tried
    // at 34.
    for (std::size_t i = 2; i < n && i < 2 + kMaxTabStops + 1; ++i) {
      if (d[i] == 0) return i + 1;
    }
    // With 35 bytes and no NUL among them, the command ends after its 32nd stop, at length 34, and
    // the next byte starts something new. With fewer bytes a NUL may still come.
    return n >= 2 + kMaxTabStops + 1 ? 2 + kMaxTabStops : 0;
  }
  if (prefix == kEsc && code == '*') {  // ESC * m nL nH: 8-dot columns (m 0, 1) or 24-dot ones
    if (n < 5) return 0;
    // For example m = 33, nL = 0x2C, nH = 1 gives 300 columns of 3 bytes, 905 bytes in all; with m
    // = 0 the same columns take 305.
    return 5 + static_cast<std::size_t>(d[3] + 256u * d[4]) * (d[2] >= 32 ? 3 : 1);
  }
  if (prefix == kGs && code == 'v') {  // GS v 0 m xL xH yL yH: x bytes a row, y rows
    if (n < 3) return 0;
    if (d[2] != '0') return SIZE_MAX;
    // For example 48 bytes a row and 100 rows make 8 + 4800 = 4808 bytes.
    return n < 8 ? 0 : 8 + static_cast<std::size_t>(d[4] + 256u * d[5]) * (d[6] + 256u * d[7]);
  }
  if (prefix == kEsc && code == '&') {  // ESC & y c1 c2, each character x and y * x bytes
    // Every character of one definition is read as wide as its first.
    if (n < 5) return 0;
    // A reversed range (c2 below c1) counts as no characters, which keeps the subtraction from
    // wrapping and ends the command after its five header bytes.
    const std::size_t characters = d[4] >= d[3] ? d[4] - d[3] + 1u : 0u;
    if (characters == 0) return 5;
    // For example y = 3, codes 0x41 to 0x42 and x = 12 give 5 + 2 * (1 + 36) = 79 bytes.
    return n < 6 ? 0 : 5 + characters * (1 + static_cast<std::size_t>(d[2]) * d[5]);
  }
  if (prefix == kGs && code == '*') return n < 4 ? 0 : 4 + static_cast<std::size_t>(d[2]) * d[3] * 8;
  if (prefix == kGs && code == '(') return n < 5 ? 0 : 5 + d[3] + 256u * d[4];
  for (const Fixed& f : kFixed) {
    if (f.prefix == prefix && f.code == code) return f.length;
  }
  return SIZE_MAX;
}

bool IsPrefix(std::uint8_t b) { return b == kEsc || b == kFs || b == kGs; }
// Bytes from 0x80 up count as text because their characters depend on the code table, which is
// applied only when the line is described.
bool IsText(std::uint8_t b) { return b >= 0x20 && b != 0x7F; }

}  // namespace

std::vector<Command> Decoder::Feed(const std::uint8_t* data, std::size_t count) {
  pending_.insert(pending_.end(), data, data + count);
  std::vector<Command> out;
  std::size_t i = 0;
  while (i < pending_.size()) {
    const std::uint8_t b = pending_[i];
    if (IsPrefix(b)) {
      const std::vector<std::uint8_t> rest(pending_.begin() + static_cast<std::ptrdiff_t>(i), pending_.end());
      const std::size_t length = CommandLength(rest);
      // SIZE_MAX has to be excluded from the size comparison, or an unknown command would wait for
      // ever and block everything behind it.
      if (length == 0 || (length != SIZE_MAX && length > rest.size())) break;  // wait for the rest
      if (length == SIZE_MAX) {
        // The length of an unknown command cannot be known, so only its prefix and code are
        // consumed; its arguments, if it has some, are then read as text or commands of their own.
        out.push_back({"UNKNOWN", {rest[0], rest[1]}});
        i += 2;
        continue;
      }
      // The code byte goes into the name unchanged, even when it is a space or a control byte.
      // Describe and kMeanings compare against exactly this form.
      out.push_back({PrefixName(b) + " " + static_cast<char>(rest[1]),
                     std::vector<std::uint8_t>(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length))});
      i += length;
    } else if (IsText(b)) {
      std::size_t end = i;
      while (end < pending_.size() && IsText(pending_[end])) ++end;
      if (end == pending_.size()) break;  // the run may go on in the next bytes
      out.push_back({"TEXT", std::vector<std::uint8_t>(pending_.begin() + static_cast<std::ptrdiff_t>(i),
                                                       pending_.begin() + static_cast<std::ptrdiff_t>(end))});
      i = end;
    } else {
      const char* name = b == 0x0A   ? "LF"
                         : b == 0x0C ? "FF"
                         : b == 0x0D ? "CR"
                         : b == 0x09 ? "HT"
                         : b == 0x18 ? "CAN"
                                     : "UNKNOWN";
      out.push_back({name, {b}});
      ++i;
    }
  }
  // What stays behind is empty, an incomplete command from its prefix on, or a run of text that
  // reaches the end. Flush relies on this.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i));
  return out;
}

std::vector<Command> Decoder::Flush() {
  std::vector<Command> out;
  // A waiting command starts with its prefix, which is not text, so it is left in place for Drop
  // or a later Feed.
  if (!pending_.empty() && IsText(pending_.front())) {
    std::size_t end = 0;
    while (end < pending_.size() && IsText(pending_[end])) ++end;
    out.push_back(
        {"TEXT", std::vector<std::uint8_t>(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(end))});
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

std::vector<std::uint8_t> Decoder::Drop() {
  std::vector<std::uint8_t> dropped;
  dropped.swap(pending_);
  return dropped;
}

namespace {

struct Meaning {
  const char* name;
  const char* meaning;
};

// Names must match those built by Feed byte for byte, hence the raw form feed in one entry and the
// two spaces in "ESC  ". A name without an entry is logged without an explanation.
constexpr Meaning kMeanings[] = {
    {"LF", "print and line feed"},
    {"FF", "print page"},
    {"CAN", "clear the page"},
    {"ESC \x0C", "print the page, keep it"},
    {"CR", "carriage return"},
    {"HT", "horizontal tab"},
    {"ESC @", "initialise"},
    {"ESC t", "code table"},
    {"ESC =", "select peripheral"},
    {"ESC 3", "line spacing"},
    {"ESC 2", "default line spacing"},
    {"ESC !", "print mode"},
    {"ESC {", "upside-down"},
    {"ESC V", "90-degree rotation"},
    {"ESC a", "justification"},
    {"ESC G", "double-strike"},
    {"ESC E", "emphasis"},
    {"ESC -", "underline"},
    {"ESC J", "print and feed"},
    {"ESC d", "print and feed lines"},
    {"ESC e", "print and reverse feed lines"},
    {"ESC D", "tab stops"},
    {"ESC  ", "right-side spacing"},
    {"ESC $", "absolute position"},
    {"ESC *", "bit image"},
    {"ESC p", "drawer kick pulse"},
    {"ESC L", "page mode"},
    {"ESC S", "standard mode"},
    {"ESC W", "page area"},
    {"ESC T", "page direction"},
    {"ESC R", "international set"},
    {"ESC U", "unidirectional"},
    {"ESC c", "paper type"},
    {"ESC M", "font"},
    {"ESC &", "define user-defined characters"},
    {"ESC %", "user-defined characters"},
    {"ESC ?", "cancel user-defined character"},
    {"FS a", "automatic status"},
    {"GS I", "identity request"},
    {"GS !", "character size"},
    {"GS w", "bar module width"},
    {"GS h", "bar height"},
    {"GS H", "bar code text position"},
    {"GS f", "bar code text font"},
    {"GS k", "print bar code"},
    {"GS *", "define bit image"},
    {"GS /", "print bit image"},
    {"GS v", "raster bit image"},
    {"GS B", "reverse video"},
    {"GS L", "left margin"},
    {"GS $", "page vertical position"},
    {"GS b", "smoothing"},
    {"GS V", "cut"},
    {"GS (", "extended function"},
    {"GS P", "motion units"},
    {"GS a", "automatic status back"},
    {"GS r", "status request"},
};

std::string HexBytes(const std::vector<std::uint8_t>& bytes, std::size_t first, std::size_t last) {
  std::string out;
  // Stops at the end of the bytes as well as at last, so callers may pass a limit beyond the data.
  for (std::size_t i = first; i < last && i < bytes.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof(hex), " %02X", bytes[i]);
    out += hex;
  }
  return out;
}

std::string Quoted(std::uint8_t system, const ByteString& data) {
  return "\"" + DescribeBarCodeData(system, data) + "\"";
}

// GS k: the system, its length byte in function B, and the data read as the printer reads it.
std::string DescribeBarCode(const Command& c) {
  const auto& b = c.bytes;
  const std::uint8_t m = b[2];
  const bool functionB = m >= 65;
  const std::size_t start = functionB ? 4 : 3;
  // Function A ends with a NUL that is not part of the data. In function B, 1D 6B 49 03 41 42 43
  // gives start 4 and end 7, so the data is the three bytes 41 42 43.
  const std::size_t end = functionB ? b.size() : b.size() - 1;
  const std::string name = SymbologyName(m);
  const ByteString data(b.begin() + static_cast<std::ptrdiff_t>(std::min(start, end)),
                        b.begin() + static_cast<std::ptrdiff_t>(end));
  return "GS k" + HexBytes(b, 2, start) + "    ; bar code " + (name.empty() ? "of an unknown system" : name) + " " +
         Quoted(m, data);
}

struct TwoDFunction {
  std::uint8_t symbol, function;
  const char* what;
};
constexpr TwoDFunction kTwoDFunctions[] = {
    {49, 65, "model"},        {49, 67, "module size"},  {49, 69, "error correction"}, {49, 80, "store"},
    {49, 81, "print"},        {49, 82, "size request"}, {48, 65, "columns"},          {48, 66, "rows"},
    {48, 67, "module width"}, {48, 68, "row height"},   {48, 69, "error correction"}, {48, 70, "options"},
    {48, 80, "store"},        {48, 81, "print"},        {48, 82, "size request"},
};

// GS ( k pL pH cn fn ...: QR code (cn 49) and PDF417 (cn 48) functions, stored data in
// quotes.
std::string DescribeTwoD(const Command& c) {
  const auto& b = c.bytes;
  // An empty result tells Describe to fall back on its general hex line.
  if (b.size() < 7 || (b[5] != 48 && b[5] != 49)) return {};
  const std::uint8_t symbol = b[5], function = b[6];
  const auto it = std::find_if(std::begin(kTwoDFunctions), std::end(kTwoDFunctions),
                               [&](const TwoDFunction& f) { return f.symbol == symbol && f.function == function; });
  if (it == std::end(kTwoDFunctions)) return {};
  // The hex starts at index 3, since "GS ( k" already stands for the first three bytes. For a
  // store it stops before index 8, where the quoted data begins.
  const std::string line = std::string("GS ( k") + HexBytes(b, 3, function == 80 ? 8 : b.size()) + "    ; " +
                           (symbol == 49 ? "QR code " : "PDF417 ") + it->what;
  if (function != 80) return line;
  // A store of only seven bytes has no data; the limit keeps the start of the range from passing
  // its end.
  const ByteString data(b.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(8, b.size())), b.end());
  return line + " " + Quoted(0, data);
}

std::string DescribeText(const Command& c, const CodeTable& table) {
  std::string text;
  for (const std::uint8_t byte : c.bytes) text += Utf8(table.unicode[byte]);
  return "TEXT \"" + text + "\"";
}

}  // namespace

std::string Describe(const Command& command, const CodeTable& table) {
  if (command.name == "TEXT") return DescribeText(command, table);
  if (command.name == "GS k" && command.bytes.size() >= 3) return DescribeBarCode(command);
  if (command.name == "GS (" && command.bytes.size() >= 3 && command.bytes[2] == 'k') {
    if (std::string line = DescribeTwoD(command); !line.empty()) return line;
  }
  std::string line = command.name;
  // The size test keeps out single-byte commands such as CAN, whose name is also longer than two
  // characters.
  const bool prefixed = command.name != "UNKNOWN" && command.bytes.size() >= 2 && command.name.size() > 2;
  constexpr std::size_t kShown = 24;  // long data (bit images) is summarised
  // Prefixed commands skip the two bytes their name already shows, UNKNOWN shows all it has, and
  // single-byte commands show none.
  const std::size_t first = prefixed ? 2 : (command.name == "UNKNOWN" ? 0 : command.bytes.size());
  line += HexBytes(command.bytes, first, first + kShown);
  // The count is of the whole command, prefix included: a 4808-byte raster image shows 24 argument
  // bytes and then "(4808 bytes)".
  if (command.bytes.size() > first + kShown) line += " ... (" + std::to_string(command.bytes.size()) + " bytes)";
  for (const Meaning& m : kMeanings) {
    if (command.name == m.name) return line + "    ; " + m.meaning;
  }
  return command.name == "UNKNOWN" ? line + "    ; not a command of this printer" : line;
}

std::string CommandLog::Line(const Command& command) {
  if (command.name == "ESC @") table_ = &DefaultCodeTable();
  if (command.name == "ESC t" && command.bytes.size() == 3) {
    // A number without a table leaves the earlier selection in force, so table_ is never null.
    if (const CodeTable* t = FindCodeTable(command.bytes[2])) table_ = t;
  }
  return Describe(command, *table_);
}

}  // namespace sim
