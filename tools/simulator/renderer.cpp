#include "renderer.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint8_t kEsc = 0x1B, kGs = 0x1D;
constexpr int kHriGap = 4;
// A receipt never grows past this: the paper is cut there, as if the roll were torn off.
constexpr int kMaxReceiptHeight = 16384;
constexpr int kDefaultLineSpacing = 30;
constexpr int kDefaultTabCharacters = 8;  // tab stops every 8 font-A characters
constexpr int kMaxRasterRows = 4096;

bool Inked(const Bitmap& b) {
  for (int y = 0; y < b.height(); ++y) {
    for (int x = 0; x < b.width(); ++x) {
      if (b.Get(x, y)) return true;
    }
  }
  return false;
}

// The composite symbol of a linear part's type (GS ( k cn 52, fn 80, a 48).
std::optional<ZintSymbol> CompositeKind(std::uint8_t linear) {
  switch (linear) {
    case 65: return ZintSymbol::Ean8Composite;
    case 66: return ZintSymbol::Ean13Composite;
    case 67: return ZintSymbol::UpcAComposite;
    case 70: return ZintSymbol::DataBarOmniComposite;
    case 73: return ZintSymbol::DataBarStackedOmniComposite;
    case 75: return ZintSymbol::DataBarExpandedComposite;
    case 76: return ZintSymbol::DataBarExpandedStackedComposite;
    default: return std::nullopt;
  }
}

// The low bits of a parameter that ESC/POS also accepts as an ASCII digit ('0' = 0).
int Flag(std::uint8_t n) { return n >= '0' && n <= '9' ? n - '0' : n; }

int Word(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// The dots of a wide element of CODE39, ITF and Codabar at each module width (the
// narrow one is the module width): about 2.5 times as wide.
int WideDots(int moduleWidth) { return (5 * moduleWidth + 1) / 2; }

std::vector<int> DefaultTabStops() {
  std::vector<int> stops;
  for (int x = kDefaultTabCharacters * kFontAWidth; x < kRollWidth; x += kDefaultTabCharacters * kFontAWidth) {
    stops.push_back(x);
  }
  return stops;
}

// The smallest PDF417 level whose correction codewords (2^(level+1)) reach ratio tenths
// of the data, counting a codeword for about two bytes of data.
int LevelForRatio(std::size_t dataBytes, int ratio) {
  const std::size_t wanted = (dataBytes / 2 + 1) * static_cast<std::size_t>(ratio) / 10;
  int level = 1;
  while (level < 8 && (std::size_t{2} << level) < wanted) ++level;
  return level;
}

// The most data columns whose symbol is no wider than dots at the module width.
int FittingPdf417Columns(int dots, int moduleWidth, bool truncated) {
  const int modules = dots / moduleWidth;
  int columns = 0;
  while (columns < Pdf417Shape{}.maxColumns && Pdf417Modules(columns + 1, truncated) <= modules) ++columns;
  return columns;
}

}  // namespace

Renderer::Renderer(const Font& fontA, const Font& fontB)
    : fontA_(fontA), fontB_(fontB), roll_(kRollWidth, 0), tabStops_(DefaultTabStops()) {}

void Renderer::Reset() {
  style_ = Style{};
  codeTable_ = &DefaultCodeTable();
  justification_ = 0;
  lineSpacing_ = kDefaultLineSpacing;
  leftMargin_ = 0;
  upsideDown_ = false;
  rotate90_ = false;
  tabStops_ = DefaultTabStops();
  barCode_ = BarCodeSettings{};
  qr_ = QrSettings{};
  pdf417_ = Pdf417Settings{};
  matrix_ = MatrixSettings{};
  pageMode_ = false;
  direction_ = 0;
  userCharacters_.clear();
  userCharactersOn_ = false;
}

Renderer::Surface Renderer::Current() {
  if (pageMode_) {
    if (page_.empty()) {
      const bool turned = direction_ == 1 || direction_ == 3;
      page_ = Bitmap(turned ? pageHeight_ : pageWidth_, turned ? pageWidth_ : pageHeight_);
      pageCursor_ = 0;
    }
    return {&page_, page_.width(), &pageCursor_};
  }
  return {&roll_, kRollWidth, &rollY_};
}

// A character of a font in the font's cell, the glyph at its top left.
Bitmap Renderer::Cell(bool fontB, char32_t codePoint) const {
  Bitmap cell(fontB ? kFontBWidth : kFontAWidth, fontB ? kFontBHeight : kFontAHeight);
  cell.Draw((fontB ? fontB_ : fontA_).Glyph(codePoint), 0, 0);
  return cell;
}

Bitmap Renderer::StyledGlyph(char32_t codePoint) const { return Styled(Cell(style_.fontB, codePoint)); }

// ESC & y c1 c2, then per character x and its columns of y bytes, top bit on top; the
// characters belong to the font selected, each in that font's cell.
void Renderer::DefineCharacters(const std::vector<std::uint8_t>& b) {
  if (b.size() < 5) return;
  const int rows = b[2];
  std::size_t at = 5;
  for (int code = b[3]; code <= b[4] && at < b.size(); ++code) {
    const int columns = b[at++];
    Bitmap cell(style_.fontB ? kFontBWidth : kFontAWidth, style_.fontB ? kFontBHeight : kFontAHeight);
    for (int x = 0; x < columns; ++x) {
      for (int y = 0; y < rows * 8; ++y) {
        const std::size_t byte = at + static_cast<std::size_t>(x * rows + y / 8);
        if (byte < b.size() && (b[byte] & (0x80 >> (y % 8)))) cell.Set(x, y);
      }
    }
    at += static_cast<std::size_t>(columns * rows);
    userCharacters_[{style_.fontB, static_cast<std::uint8_t>(code)}] = cell;
  }
}

Bitmap Renderer::Styled(const Bitmap& cell) const {
  Bitmap glyph(cell.width() + style_.rightSpacing, cell.height());
  glyph.Draw(cell, 0, 0);
  if (style_.emphasized || style_.doubleStrike) glyph.Draw(cell, 1, 0);
  for (int t = 0; t < style_.underline; ++t) {
    for (int x = 0; x < glyph.width(); ++x) glyph.Set(x, glyph.height() - 1 - t);
  }
  if (style_.reverse) glyph = glyph.Inverted();
  glyph = glyph.Scaled(style_.width, style_.height);
  if (rotate90_ && !pageMode_) glyph = glyph.Rotated90Clockwise();
  return glyph;
}

int Renderer::CharacterPitch() const {
  return ((style_.fontB ? kFontBWidth : kFontAWidth) + style_.rightSpacing) * style_.width;
}

void Renderer::Text(const std::vector<std::uint8_t>& bytes) {
  for (const std::uint8_t code : bytes) {
    const auto user = userCharactersOn_ ? userCharacters_.find({style_.fontB, code}) : userCharacters_.end();
    Place(user != userCharacters_.end() ? Styled(user->second) : StyledGlyph(codeTable_->unicode[code]));
  }
}

// Adds a glyph to the line, printing the line first when the glyph would not fit.
void Renderer::Place(Bitmap glyph) {
  const Surface surface = Current();
  if (lineWidth_ + glyph.width() > surface.width - (pageMode_ ? 0 : leftMargin_)) PrintLine(lineSpacing_);
  lineWidth_ += glyph.width();
  line_.push_back(std::move(glyph));
}

// HT: on to the next tab stop, or nowhere when the line is past the last one.
void Renderer::Tab() {
  const auto next = std::upper_bound(tabStops_.begin(), tabStops_.end(), lineWidth_);
  if (next == tabStops_.end()) return;
  Bitmap gap(*next - lineWidth_, 1);
  if (style_.reverse) gap.FillRect(0, 0, gap.width(), gap.height());
  Place(std::move(gap));
}

// ESC D n1 .. nk NUL: stops at n character widths of the style in force, rising; the
// list ends at the NUL or at a stop that does not rise.
void Renderer::SetTabStops(const std::vector<std::uint8_t>& b) {
  tabStops_.clear();
  for (std::size_t i = 2; i < b.size() && b[i] != 0; ++i) {
    const int stop = b[i] * CharacterPitch();
    if (!tabStops_.empty() && stop <= tabStops_.back()) break;
    tabStops_.push_back(stop);
  }
}

int Renderer::LineHeight() const {
  int height = 0;
  for (const Bitmap& glyph : line_) height = std::max(height, glyph.height());
  return height;
}

// Prints the line buffer at the print position, then moves on by feed dots: exactly that
// many for ESC J, at least the height of the line for a line feed.
void Renderer::PrintLine(int feed, bool exact) {
  const Surface surface = Current();
  const int height = LineHeight();
  if (!line_.empty()) {
    Bitmap strip(surface.width, height);
    const int margin = pageMode_ ? 0 : leftMargin_;
    const int free = std::max(0, surface.width - margin - lineWidth_);
    int x = margin + (justification_ == 1 ? free / 2 : justification_ == 2 ? free : 0);
    for (const Bitmap& glyph : line_) {
      strip.Draw(glyph, x, height - glyph.height());  // characters stand on one base line
      x += glyph.width();
    }
    if (upsideDown_ && !pageMode_) strip = strip.Rotated180();
    if (!pageMode_) surface.target->GrowTo(*surface.y + height);
    surface.target->Draw(strip, 0, *surface.y);
  }
  *surface.y += exact ? feed : std::max(feed, height);
  // The line is done before the roll may be torn off: a receipt that ends here ends
  // with it, never inside it.
  line_.clear();
  lineWidth_ = 0;
  if (!pageMode_) Grow();
}

// Prints the line buffer and moves on: ESC J n moves exactly n dots (exact), the line
// feeds of ESC d at least the line's height.
void Renderer::Feed(int dots, bool exact) {
  if (!line_.empty()) {
    PrintLine(dots, exact);
    return;
  }
  const Surface surface = Current();
  *surface.y += dots;
  if (!pageMode_) Grow();
}

// ESC e: the line is printed, then the paper goes back (never before the receipt's top).
void Renderer::ReverseFeed(int dots) {
  if (!line_.empty()) PrintLine(0);
  const Surface surface = Current();
  *surface.y = std::max(0, *surface.y - dots);
}

// A roll longer than one picture holds goes on in the next picture.
void Renderer::Grow() {
  roll_.GrowTo(rollY_);
  if (rollY_ > kMaxReceiptHeight && line_.empty()) EndReceipt();
}

// In page mode a line that holds nothing but its horizontal position (ESC $) is no line:
// the picture or code that follows starts at that position, at the print position's
// height. The position is taken from the line; elsewhere it is 0.
int Renderer::TakePagePosition() {
  if (!pageMode_ || line_.empty() || std::any_of(line_.begin(), line_.end(), Inked)) return 0;
  const int position = lineWidth_;
  line_.clear();
  lineWidth_ = 0;
  return position;
}

// A bar code or an image: placed by the justification (in page mode from the horizontal
// position on), turned with the characters.
void Renderer::DrawBlock(Bitmap block) {
  const int position = TakePagePosition();
  if (!line_.empty()) PrintLine(lineSpacing_);
  if (rotate90_ && !pageMode_) block = block.Rotated90Clockwise();
  const Surface surface = Current();
  const int margin = (pageMode_ ? 0 : leftMargin_) + position;
  const int free = std::max(0, surface.width - margin - block.width());
  const int x = margin + (justification_ == 1 ? free / 2 : justification_ == 2 ? free : 0);
  if (!pageMode_) surface.target->GrowTo(*surface.y + block.height());
  if (upsideDown_ && !pageMode_) {
    Bitmap strip(surface.width, block.height());
    strip.Draw(block, x, 0);
    surface.target->Draw(strip.Rotated180(), 0, *surface.y);
  } else {
    surface.target->Draw(block, x, *surface.y);
  }
  *surface.y += block.height();
  if (!pageMode_) Grow();
}

Bitmap Renderer::HriText(const std::string& text) const {
  const int w = barCode_.hriFontB ? kFontBWidth : kFontAWidth;
  Bitmap out(static_cast<int>(text.size()) * w, barCode_.hriFontB ? kFontBHeight : kFontAHeight);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.Draw(Cell(barCode_.hriFontB, static_cast<unsigned char>(text[i])), static_cast<int>(i) * w, 0);
  }
  return out;
}

// The bars at the module width and bar height, with the text above, below or both.
Bitmap Renderer::LinearBlock(const LinearSymbol& symbol) const {
  std::vector<int> dots;
  for (const int run : symbol.runs) {
    dots.push_back(symbol.twoWidths && run > 1 ? WideDots(barCode_.moduleWidth) : run * barCode_.moduleWidth);
  }
  int bars = 0;
  for (const int d : dots) bars += d;
  const Bitmap text = HriText(symbol.text);
  const bool above = barCode_.hriPosition == 1 || barCode_.hriPosition == 3;
  const bool below = barCode_.hriPosition == 2 || barCode_.hriPosition == 3;
  const int textHeight = text.height() + kHriGap;
  const int width = std::max(bars, text.width());
  Bitmap block(width, barCode_.height + (above ? textHeight : 0) + (below ? textHeight : 0));
  const int barsY = above ? textHeight : 0;
  int x = (width - bars) / 2;
  for (std::size_t i = 0; i < dots.size(); ++i) {
    if (i % 2 == 0) block.FillRect(x, barsY, dots[i], barCode_.height);
    x += dots[i];
  }
  const int textX = (width - text.width()) / 2;
  if (above) block.Draw(text, textX, 0);
  if (below) block.Draw(text, textX, barsY + barCode_.height + kHriGap);
  return block;
}

// GS k m d1 .. dk NUL (function A) or GS k m n d1 .. dn (function B). Data the symbology
// cannot carry, or bars wider than the line, print nothing.
void Renderer::BarCode(const std::vector<std::uint8_t>& b) {
  // GS k 75: GS1 DataBar omnidirectional of 13 digits; GS k 78: DataBar expanded of a GS1
  // element string. libzint draws them at the module width and bar height.
  if ((b[2] == 75 || b[2] == 78) && b.size() > 4) {
    ZintRequest r;
    r.symbol = b[2] == 75 ? ZintSymbol::DataBarOmni : ZintSymbol::DataBarExpanded;
    r.data.assign(b.begin() + 4, b.end());
    r.heightModules = barCode_.height;  // one dot a unit of height
    DrawZint(r, barCode_.moduleWidth, 1);
    return;
  }
  const bool functionB = b[2] >= 65;
  const std::size_t start = functionB ? 4 : 3;
  const std::size_t end = functionB ? b.size() : b.size() - 1;
  if (start > end) return;
  const std::optional<LinearSymbol> symbol = EncodeBarCode(
      b[2], ByteString(b.begin() + static_cast<std::ptrdiff_t>(start), b.begin() + static_cast<std::ptrdiff_t>(end)));
  if (!symbol) return;
  Bitmap block = LinearBlock(*symbol);
  const int room = Current().width - (pageMode_ ? 0 : leftMargin_);
  const int across = rotate90_ && !pageMode_ ? block.height() : block.width();
  if (across > room) return;
  DrawBlock(std::move(block));
}

void Renderer::QrFunction(std::uint8_t function, const std::vector<std::uint8_t>& b) {
  switch (function) {
    case 67:
      if (b.size() >= 8 && b[7] >= 1 && b[7] <= 16) qr_.moduleSize = b[7];
      break;
    case 69:
      if (b.size() >= 8 && b[7] >= 48 && b[7] <= 51) qr_.correction = b[7] - 48;
      break;
    case 80:
      if (b.size() >= 8) qr_.data.assign(b.begin() + 8, b.end());
      break;
    case 81:
      if (const std::optional<Bitmap> code = EncodeQrCode(qr_.data, qr_.correction)) {
        DrawBlock(code->Scaled(qr_.moduleSize, qr_.moduleSize));
      }
      break;
    default: break;  // model (ZXing writes model 2), size requests
  }
}

// The dots a block may take across the paper: the roll right of the left margin, or
// the page's width in its print direction.
int Renderer::PrintAreaWidth() const {
  if (!pageMode_) return kRollWidth - leftMargin_;
  if (!page_.empty()) return page_.width();
  return direction_ == 1 || direction_ == 3 ? pageHeight_ : pageWidth_;
}

// The columns and rows asked for are kept; for the printer's choice the symbol is laid
// out to fit the print area: as many columns as it holds, or in 90-degree rotation
// mode, where the rows run across the roll, as many rows. A symbol that cannot fit is
// not printed.
void Renderer::PrintPdf417() {
  const Pdf417Settings& p = pdf417_;
  const int area = PrintAreaWidth();
  const bool rowsAcross = rotate90_ && !pageMode_;
  Pdf417Shape shape;
  shape.truncated = p.truncated;
  if (p.columns > 0) {
    shape.minColumns = shape.maxColumns = p.columns;
  } else if (!rowsAcross) {
    shape.maxColumns = FittingPdf417Columns(area, p.moduleWidth, p.truncated);
  }
  if (p.rows > 0) {
    shape.minRows = shape.maxRows = p.rows;
  } else if (rowsAcross) {
    shape.maxRows = area / (p.moduleWidth * p.rowHeight);
  }
  const int level = p.level >= 0 ? p.level : LevelForRatio(p.data.size(), p.ratio);
  const std::optional<Bitmap> code = EncodePdf417(p.data, level, shape);
  if (!code) return;
  Bitmap block = code->Scaled(p.moduleWidth, p.moduleWidth * p.rowHeight);
  if ((rowsAcross ? block.height() : block.width()) > area) return;
  DrawBlock(std::move(block));
}

void Renderer::Pdf417Function(std::uint8_t function, const std::vector<std::uint8_t>& b) {
  const int n = b.size() >= 8 ? b[7] : -1;
  switch (function) {
    case 65:
      if (n >= 0 && n <= 30) pdf417_.columns = n;
      break;
    case 66:
      if (n == 0 || (n >= 3 && n <= 90)) pdf417_.rows = n;
      break;
    case 67:
      if (n >= 2 && n <= 8) pdf417_.moduleWidth = n;
      break;
    case 68:
      if (n >= 2 && n <= 8) pdf417_.rowHeight = n;
      break;
    case 69:
      if (b.size() >= 9 && n == 48 && b[8] >= 48 && b[8] <= 56) pdf417_.level = b[8] - 48;
      if (b.size() >= 9 && n == 49 && b[8] >= 1 && b[8] <= 40) {
        pdf417_.level = -1;
        pdf417_.ratio = b[8];
      }
      break;
    case 70:
      if (n == 0 || n == 1) pdf417_.truncated = n == 1;
      break;
    case 80:
      if (b.size() >= 8) pdf417_.data.assign(b.begin() + 8, b.end());
      break;
    case 81: PrintPdf417(); break;
    default: break;  // size requests: nothing to print
  }
}

// A symbol libzint draws, each module moduleX by moduleY dots, placed as a block; one that
// cannot be encoded or is wider than the print area prints nothing.
void Renderer::DrawZint(const ZintRequest& request, int moduleX, int moduleY) {
  const std::optional<Bitmap> code = EncodeWithZint(request);
  if (!code) return;
  Bitmap block = code->Scaled(moduleX, moduleY);
  const bool across = rotate90_ && !pageMode_;
  if ((across ? block.height() : block.width()) > PrintAreaWidth()) return;
  DrawBlock(std::move(block));
}

// cn 54 DataMatrix, cn 53 Aztec, cn 50 MaxiCode, cn 51 stacked GS1 DataBar:
//   fn 67 n: module size in dots (1-16; the DataBar's module width 1-8)
//   fn 66 n: Aztec's size, 0 the smallest symbol, 1-4 compact of n layers
//   fn 71 n: expanded stacked DataBar, segment pairs a row (1-11, 0 the default)
//   fn 80 m d1..dk: stores the data (the DataBar's first byte its form: 'I' stacked
//          omnidirectional, 'L' expanded stacked); a DataMatrix whose data begins
//          with GS holds a GS1 element string
//   fn 81 m: prints it
// cn 52, composite symbols: fn 67 n the module width (1-8); fn 80 m a b d1..dk stores
// the linear part (a 48; b its type: 65 EAN-8, 66 EAN-13, 67 UPC-A, 70 GS1 DataBar
// omnidirectional, 73 stacked omnidirectional, 75 expanded, 76 expanded stacked; the
// digits without their check digit, the expanded forms' element string) or the 2D part
// (a 49, b 65: CC-A or CC-B as the data needs; a GS1 element string); fn 81 m prints
// both, the 2D part above.
void Renderer::MatrixFunction(std::uint8_t symbol, std::uint8_t function, const std::vector<std::uint8_t>& b) {
  MatrixSettings& m = matrix_;
  const int n = b.size() >= 8 ? b[7] : -1;
  const ByteString data = b.size() >= 8 ? ByteString(b.begin() + 8, b.end()) : ByteString{};
  switch (function) {
    case 67:
      if (n < 1 || n > 16) break;
      if (symbol == 54) m.dataMatrixModule = n;
      if (symbol == 53) m.aztecModule = n;
      if (symbol == 51 && n <= 8) m.dataBarModule = n;
      if (symbol == 52 && n <= 8) m.compositeModule = n;
      break;
    case 66:
      if (symbol == 53 && n >= 0 && n <= 4) m.aztecLayers = -n;
      break;
    case 71:
      if (symbol == 51 && n >= 0 && n <= 11) m.dataBarColumns = n;
      break;
    case 80:
      if (symbol == 54) m.dataMatrix = data;
      if (symbol == 53) m.aztec = data;
      if (symbol == 50) m.maxiCode = data;
      if (symbol == 51 && !data.empty()) {
        m.dataBarForm = data[0];
        m.dataBar.assign(data.begin() + 1, data.end());
      }
      if (symbol == 52 && data.size() >= 2 && data[0] == 48) {
        m.compositeLinear = data[1];
        m.compositeLinearData.assign(data.begin() + 2, data.end());
      }
      if (symbol == 52 && data.size() >= 2 && data[0] == 49 && data[1] == 65) {
        m.compositeTwoD.assign(data.begin() + 2, data.end());
      }
      break;
    case 81: {
      ZintRequest r;
      if (symbol == 54) {
        r.symbol = ZintSymbol::DataMatrix;
        r.data = m.dataMatrix;
        r.gs1 = !r.data.empty() && r.data[0] == 0x1D;
        DrawZint(r, m.dataMatrixModule, m.dataMatrixModule);
      } else if (symbol == 53) {
        r.symbol = ZintSymbol::Aztec;
        r.data = m.aztec;
        r.aztecLayers = m.aztecLayers;
        DrawZint(r, m.aztecModule, m.aztecModule);
      } else if (symbol == 50) {
        r.symbol = ZintSymbol::MaxiCode;
        r.data = m.maxiCode;
        DrawZint(r, 1, 1);
      } else if (symbol == 51 && (m.dataBarForm == 'I' || m.dataBarForm == 'L')) {
        r.symbol = m.dataBarForm == 'I' ? ZintSymbol::DataBarStackedOmni : ZintSymbol::DataBarExpandedStacked;
        r.data = m.dataBar;
        r.columns = m.dataBarColumns;
        DrawZint(r, m.dataBarModule, m.dataBarModule);
      } else if (symbol == 52) {
        if (const std::optional<ZintSymbol> kind = CompositeKind(m.compositeLinear)) {
          r.symbol = *kind;
          r.primary = m.compositeLinearData;
          r.data = m.compositeTwoD;
          DrawZint(r, m.compositeModule, m.compositeModule);
        }
      }
      break;
    }
    default: break;
  }
}

// GS ( k pL pH cn fn ...: cn 49 QR code, cn 48 PDF417, and the symbols libzint draws.
void Renderer::TwoD(const std::vector<std::uint8_t>& b) {
  if (b.size() < 7 || b[2] != 'k') return;
  if (b[5] == 49) QrFunction(b[6], b);
  if (b[5] == 48) Pdf417Function(b[6], b);
  if (b[5] >= 50 && b[5] <= 54) MatrixFunction(b[5], b[6], b);
}

// GS * x y d: x*8 columns of y bytes each, from the top, most significant bit on top.
void Renderer::DefineImage(const std::vector<std::uint8_t>& b) {
  const int x = b[2], y = b[3];
  downloaded_ = Bitmap(x * 8, y * 8);
  for (int c = 0; c < x * 8; ++c) {
    for (int band = 0; band < y; ++band) {
      const std::uint8_t byte = b[4 + static_cast<std::size_t>(c) * y + band];
      for (int bit = 0; bit < 8; ++bit) {
        if (byte & (0x80 >> bit)) downloaded_.Set(c, band * 8 + bit);
      }
    }
  }
}

// GS v 0 m xL xH yL yH d: rows of x bytes, most significant bit on the left; m doubles
// the width (bit 0) and the height (bit 1).
void Renderer::RasterImage(const std::vector<std::uint8_t>& b) {
  const int m = Flag(b[3]);
  const int bytes = Word(b, 4), rows = std::min(Word(b, 6), kMaxRasterRows);
  if (bytes == 0 || rows == 0 || m > 3) return;
  Bitmap image(bytes * 8, rows);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < bytes * 8; ++x) {
      if (b[8 + static_cast<std::size_t>(y) * bytes + static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8)))
        image.Set(x, y);
    }
  }
  DrawBlock(image.Scaled((m & 1) + 1, ((m >> 1) & 1) + 1));
}

// GS V m: 0/48 full, 1/49 partial cut; GS V 65 n / 66 n feed n dots first.
void Renderer::Cut(const std::vector<std::uint8_t>& b) {
  if (b.size() == 4 && (b[2] == 65 || b[2] == 66)) Feed(b[3]);
  EndReceipt();
}

// ESC $ n: the line goes on n dots from its start (in page mode, from the area's edge in
// its direction); a position the line has passed is ignored.
void Renderer::Indent(int dots) {
  const int width = Current().width;
  if (dots <= lineWidth_ || dots >= width) return;
  Place(Bitmap(dots - lineWidth_, 1));
}

// GS $ in page mode: the print position moves to dots from the page's top (in its print
// direction); a line being filled is printed where it was first, and a horizontal
// position set before it is kept. Standard mode ignores it.
void Renderer::PageVertical(int dots) {
  if (!pageMode_) return;
  // A line that holds nothing but its horizontal position (ESC $) keeps that position.
  const bool onlyMoved = std::none_of(line_.begin(), line_.end(), Inked);
  const int position = onlyMoved ? lineWidth_ : 0;
  if (!line_.empty()) PrintLine(0, true);
  Current();
  pageCursor_ = std::clamp(dots, 0, page_.height());
  if (position > 0) Place(Bitmap(position, 1));
}

// The area being filled, turned to its print direction, goes into the page at its place
// (ESC W's x and y); a new area or direction starts on an empty one.
void Renderer::CommitArea() {
  if (!line_.empty()) PrintLine(lineSpacing_);
  if (page_.empty()) return;
  const Bitmap turned = direction_ == 1   ? page_.Rotated90CounterClockwise()
                        : direction_ == 2 ? page_.Rotated180()
                        : direction_ == 3 ? page_.Rotated90Clockwise()
                                          : page_;
  if (canvas_.width() == 0) canvas_ = Bitmap(kRollWidth, 0);
  canvas_.GrowTo(std::max(canvas_.height(), pageY_ + turned.height()));
  canvas_.Draw(turned, pageX_, pageY_);
  page_ = Bitmap();
}

// FF (and ESC FF, which keeps the page) in page mode: the page goes onto the roll.
void Renderer::PrintPage(bool keep) {
  CommitArea();
  if (!canvas_.empty()) {
    roll_.GrowTo(rollY_ + canvas_.height());
    roll_.Draw(canvas_, 0, rollY_);
    rollY_ += canvas_.height();
    Grow();
  }
  if (keep) return;
  canvas_ = Bitmap();
  pageMode_ = false;
}

// CAN in page mode: everything in the page is cleared; ESC S also leaves page mode.
void Renderer::ClearPage() {
  line_.clear();
  lineWidth_ = 0;
  page_ = Bitmap();
  canvas_ = Bitmap();
}

void Renderer::EndReceipt() {
  if (!line_.empty()) PrintLine(lineSpacing_);
  if (rollY_ > 0) receipts_.push_back(roll_);
  roll_ = Bitmap(kRollWidth, 0);
  rollY_ = 0;
}

void Renderer::Finish() {
  if (pageMode_) PrintPage(false);
  EndReceipt();
}

std::vector<Bitmap> Renderer::TakeReceipts() {
  std::vector<Bitmap> out;
  out.swap(receipts_);
  return out;
}

void Renderer::ExecuteEsc(const std::vector<std::uint8_t>& b) {
  const std::uint8_t n = b.size() > 2 ? b[2] : 0;
  switch (b[1]) {
    case '@': Reset(); break;
    case 't':
      if (const CodeTable* table = FindCodeTable(n)) codeTable_ = table;
      break;
    case 'a': justification_ = std::min(Flag(n) & 3, 2); break;
    case '3': lineSpacing_ = n; break;
    case '2': lineSpacing_ = kDefaultLineSpacing; break;
    case '!':
      style_.fontB = n & 0x01;
      style_.emphasized = n & 0x08;
      style_.height = (n & 0x10) ? 2 : 1;
      style_.width = (n & 0x20) ? 2 : 1;
      style_.underline = (n & 0x80) ? 1 : 0;
      break;
    case 'M': style_.fontB = Flag(n) & 1; break;
    case '&': DefineCharacters(b); break;
    case '%': userCharactersOn_ = n & 1; break;
    case '?':
      userCharacters_.erase({false, n});
      userCharacters_.erase({true, n});
      break;
    case 'E': style_.emphasized = Flag(n) & 1; break;
    case 'G': style_.doubleStrike = Flag(n) & 1; break;
    case '-': style_.underline = std::min(Flag(n) & 3, 2); break;
    case ' ': style_.rightSpacing = n; break;
    case 'D': SetTabStops(b); break;
    case '{': upsideDown_ = n & 1; break;
    case 'V': rotate90_ = Flag(n) & 1; break;
    case 'J': Feed(n, true); break;
    case 'd': Feed(n * lineSpacing_); break;
    case 'e': ReverseFeed(n * lineSpacing_); break;
    case 'L':
      if (pageMode_) break;
      if (!line_.empty()) PrintLine(lineSpacing_);
      pageMode_ = true;
      page_ = Bitmap();
      canvas_ = Bitmap();
      break;
    case 'S':
      ClearPage();
      pageMode_ = false;
      break;
    case '\x0C':
      if (pageMode_) PrintPage(true);
      break;
    case '$': Indent(Word(b, 2)); break;
    case 'W':
      if (pageMode_) CommitArea();
      pageX_ = std::clamp(Word(b, 2), 0, kRollWidth - 1);
      pageY_ = std::min(Word(b, 4), 4096);
      pageWidth_ = std::clamp(Word(b, 6), 1, kRollWidth - pageX_);
      pageHeight_ = std::clamp(Word(b, 8), 1, 4096);
      page_ = Bitmap();
      break;
    case 'T':
      if (pageMode_) CommitArea();
      direction_ = Flag(n) & 3;
      break;
    default: break;  // peripherals, paper types, international sets: nothing to draw
  }
}

void Renderer::ExecuteGs(const std::vector<std::uint8_t>& b) {
  const std::uint8_t n = b.size() > 2 ? b[2] : 0;
  switch (b[1]) {
    case '!':
      // Magnifications 1 to 8; a byte with a larger one is not a valid size.
      if ((n >> 4) <= 7 && (n & 0x0F) <= 7) {
        style_.width = (n >> 4) + 1;
        style_.height = (n & 0x0F) + 1;
      }
      break;
    case 'B': style_.reverse = n & 1; break;
    case 'L': leftMargin_ = std::min(Word(b, 2), kRollWidth - kFontAWidth); break;
    case '$': PageVertical(Word(b, 2)); break;
    case 'w': barCode_.moduleWidth = std::clamp<int>(n, 1, 6); break;
    case 'h': barCode_.height = std::max<int>(n, 1); break;
    case 'H': barCode_.hriPosition = Flag(n) & 3; break;
    case 'f': barCode_.hriFontB = Flag(n) & 1; break;
    case 'k': BarCode(b); break;
    case '(': TwoD(b); break;
    case '*': DefineImage(b); break;
    case '/':
      if (!downloaded_.empty()) DrawBlock(downloaded_.Scaled((Flag(n) & 1) + 1, ((Flag(n) >> 1) & 1) + 1));
      break;
    case 'v': RasterImage(b); break;
    case 'V': Cut(b); break;
    default: break;
  }
}

void Renderer::Execute(const Command& command) {
  const auto& b = command.bytes;
  const std::string& name = command.name;
  if (name == "TEXT") return Text(b);
  if (name == "LF") return PrintLine(lineSpacing_);
  if (name == "HT") return Tab();
  if (name == "FF") {
    if (pageMode_) PrintPage(false);
    return;
  }
  if (name == "CAN") {
    if (pageMode_) ClearPage();
    return;
  }
  // CR, unknown bytes, and sequences the printer does not know (which keep only their
  // first two bytes): nothing to draw.
  if (name == "UNKNOWN" || b.size() < 2) return;
  if (b[0] == kEsc) ExecuteEsc(b);
  if (b[0] == kGs) ExecuteGs(b);
}

}  // namespace sim
