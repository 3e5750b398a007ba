// Text drawn with GDI and Uniscribe: the run is analysed as one string (bidirectional
// order, shaping and joining, font fallback), drawn black on white and read back as dots.
#include <windows.h>
#include <usp10.h>

#include <string>
#include <vector>

#include "platform/text_drawing.h"

namespace kd::platform {

namespace {

// The handles of one drawing, each given back when it ends.
struct DeviceContext {
  HDC dc = ::CreateCompatibleDC(nullptr);
  DeviceContext() = default;
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;
  ~DeviceContext() {
    if (dc) ::DeleteDC(dc);
  }
};

struct GdiObject {
  HGDIOBJ object = nullptr;
  explicit GdiObject(HGDIOBJ o) : object(o) {}
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  ~GdiObject() {
    if (object) ::DeleteObject(object);
  }
};

// Selects an object into a context for a scope, and the one it replaced back after it.
struct Selection {
  HDC dc;
  HGDIOBJ previous;
  Selection(HDC d, HGDIOBJ o) : dc(d), previous(::SelectObject(d, o)) {}
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() {
    if (previous) ::SelectObject(dc, previous);
  }
};

struct StringAnalysis {
  SCRIPT_STRING_ANALYSIS analysis = nullptr;
  StringAnalysis() = default;
  StringAnalysis(const StringAnalysis&) = delete;
  StringAnalysis& operator=(const StringAnalysis&) = delete;
  ~StringAnalysis() {
    if (analysis) ::ScriptStringFree(&analysis);
  }
};

std::wstring Utf16(std::u32string_view text) {
  std::wstring out;
  for (const char32_t c : text) {
    if (c >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

bool Within(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// The installed face for the run's script (Debian's Noto fonts), by its first letter that
// has a face of its own.
std::wstring FaceFor(std::u32string_view text) {
  for (const char32_t c : text) {
    if (Within(c, 0x0590, 0x05FF) || Within(c, 0xFB1D, 0xFB4F)) return L"Noto Sans Hebrew";
    if (Within(c, 0x0600, 0x077F) || Within(c, 0xFB50, 0xFDFF) || Within(c, 0xFE70, 0xFEFF)) {
      return L"Noto Sans Arabic";
    }
    if (Within(c, 0x0E00, 0x0E7F)) return L"Noto Sans Thai";
    if (Within(c, 0x0900, 0x097F)) return L"Noto Sans Devanagari";
    if (Within(c, 0x3040, 0x30FF) || Within(c, 0x31F0, 0x31FF)) return L"Noto Sans CJK JP";
    if (Within(c, 0xAC00, 0xD7A3) || Within(c, 0x1100, 0x11FF) || Within(c, 0x3130, 0x318F)) {
      return L"Noto Sans CJK KR";
    }
    if (Within(c, 0x2E80, 0x9FFF) || Within(c, 0xF900, 0xFAFF) || Within(c, 0xFF00, 0xFFEF)) {
      return L"Noto Sans CJK SC";
    }
    if (Within(c, 0x2190, 0x2BFF)) return L"DejaVu Sans";  // arrows, symbols, dingbats
  }
  return L"Noto Sans";
}

// Characters the selected font has no glyph for become "?" (one per character).
void MarkMissing(HDC dc, std::wstring& text) {
  std::wstring glyphs(text.size(), L'\0');
  if (::GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), reinterpret_cast<WORD*>(glyphs.data()),
                         GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) {
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool surrogate = text[i] >= 0xD800 && text[i] <= 0xDFFF;
    if (!surrogate && static_cast<WORD>(glyphs[i]) == 0xFFFF && text[i] != L' ') text[i] = L'?';
  }
}

// A character that sits on the one before it: a nonspacing mark, as the system's
// character tables know them, or SARA AM, whose NIKHAHIT sits on the Thai letter before it.
bool SitsOnPrevious(wchar_t c) {
  constexpr wchar_t kSaraAm = 0x0E33;
  WORD type = 0;
  return c == kSaraAm || (::GetStringTypeW(CT_CTYPE3, &c, 1, &type) && (type & C3_NONSPACING) != 0);
}

// The marks a run begins with, which have no letter in it to sit on.
std::size_t LeadingMarks(std::u32string_view text) {
  std::size_t count = 0;
  while (count < text.size() && text[count] < 0x10000 && SitsOnPrevious(static_cast<wchar_t>(text[count]))) ++count;
  return count;
}

// Where, after the run's first item, an item of Uniscribe's script itemising begins with a
// mark (a mark of one script after a letter of another): that mark has no letter of its own
// script to sit on, and Wine's shaping faults on it as on a run's leading mark. The answer
// is the index in the run, or 0 for none.
std::size_t ForeignMarkStart(std::u32string_view text) {
  std::wstring wide;
  std::vector<std::size_t> runIndex;  // the run's index of each UTF-16 unit
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t before = wide.size();
    wide += Utf16(text.substr(i, 1));
    runIndex.insert(runIndex.end(), wide.size() - before, i);
  }
  if (wide.empty()) return 0;
  std::vector<SCRIPT_ITEM> items(wide.size() + 1);
  int count = 0;
  if (FAILED(::ScriptItemize(wide.c_str(), static_cast<int>(wide.size()), static_cast<int>(items.size()), nullptr,
                             nullptr, items.data(), &count))) {
    return 0;
  }
  for (int item = 1; item < count; ++item) {
    const auto start = static_cast<std::size_t>(items[static_cast<std::size_t>(item)].iCharPos);
    if (start < wide.size() && SitsOnPrevious(wide[start])) return runIndex[start];
  }
  return 0;
}

// Two drawings of one height side by side.
DrawnText SideBySide(const DrawnText& left, const DrawnText& right) {
  if (right.width <= 0) return left;
  if (left.width <= 0) return right;
  DrawnText both{left.width + right.width, left.height,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(left.width + right.width) * left.height, 0)};
  for (int y = 0; y < both.height; ++y) {
    for (int x = 0; x < both.width; ++x) {
      const bool dot = x < left.width ? left.Dot(x, y) : right.Dot(x - left.width, y);
      both.dots[static_cast<std::size_t>(y) * both.width + x] = dot ? 1 : 0;
    }
  }
  return both;
}

DrawnText DrawWide(std::wstring wide, int height, const std::wstring& faceName) {
  DrawnText drawn;
  DeviceContext context;
  if (!context.dc || wide.empty() || height <= 0) return drawn;
  GdiObject font(::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, faceName.c_str()));
  if (!font.object) return drawn;
  const Selection withFont(context.dc, font.object);
  MarkMissing(context.dc, wide);
  StringAnalysis analysis;
  const int length = static_cast<int>(wide.size());
  if (FAILED(::ScriptStringAnalyse(context.dc, wide.c_str(), length, length * 3 / 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK,
                                   0, nullptr, nullptr, nullptr, nullptr, nullptr, &analysis.analysis))) {
    return drawn;
  }
  const SIZE* size = ::ScriptString_pSize(analysis.analysis);
  if (!size || size->cx <= 0) return drawn;
  const int width = size->cx;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  GdiObject bitmap(::CreateDIBSection(context.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap.object || !bits) return drawn;
  const Selection withBitmap(context.dc, bitmap.object);
  ::PatBlt(context.dc, 0, 0, width, height, WHITENESS);
  ::SetTextColor(context.dc, RGB(0, 0, 0));
  ::SetBkMode(context.dc, TRANSPARENT);
  if (FAILED(::ScriptStringOut(analysis.analysis, 0, 0, 0, nullptr, 0, 0, FALSE))) return drawn;
  ::GdiFlush();
  drawn = DrawnText{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)};
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  for (std::size_t i = 0; i < drawn.dots.size(); ++i) {
    const std::uint32_t p = pixels[i];
    drawn.dots[i] = ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) < 384 ? 1 : 0;
  }
  return drawn;
}

}  // namespace

// Marks that begin a run have no letter in it to sit on, and the shaping of Wine's
// Uniscribe (of Thai, Lao, Hebrew, Arabic and Cyrillic marks at least) reads before the
// first glyph of such a run and faults; on a dotted circle, Lao marks fault still. They
// are drawn as one dotted circle (where Windows draws a mark without its letter), and the
// rest of the run after it. A mark that follows a letter of another script is drawn the same
// way, the run split before it.
DrawnText DrawTextRun(std::u32string_view text, int height, const std::string& face) {
  const std::size_t marks = LeadingMarks(text);
  if (marks > 0) {
    constexpr wchar_t kDottedCircle = 0x25CC;
    const DrawnText lone = DrawWide(std::wstring(1, kDottedCircle), height, L"DejaVu Sans");
    return SideBySide(lone, DrawTextRun(text.substr(marks), height, face));
  }
  if (text.empty()) return {};
  if (const std::size_t foreign = ForeignMarkStart(text); foreign > 0) {
    return SideBySide(DrawTextRun(text.substr(0, foreign), height, face),
                      DrawTextRun(text.substr(foreign), height, face));
  }
  return DrawWide(Utf16(text), height, face.empty() ? FaceFor(text) : Utf16(std::u32string(face.begin(), face.end())));
}

}  // namespace kd::platform
