#include "renderer.h"

#include <algorithm>

#include "barcodes.h"

namespace sim {

namespace {

constexpr std::uint8_t kEsc = 0x1B, kGs = 0x1D;
constexpr int kHriGap = 4;
// A receipt never grows past this: the paper is cut there, as if the roll were torn off.
constexpr int kMaxReceiptHeight = 16384;

// The low bits of a parameter that ESC/POS also accepts as an ASCII digit ('0' = 0).
int Flag(std::uint8_t n) { return n >= '0' && n <= '9' ? n - '0' : n; }

}  // namespace

Renderer::Renderer(const Font& fontA, const Font& fontB) : fontA_(fontA), fontB_(fontB), roll_(kRollWidth, 0) {}

void Renderer::Reset() {
  style_ = Style{};
  justification_ = 0;
  lineSpacing_ = 30;
  leftMargin_ = 0;
  upsideDown_ = false;
  rotate90_ = false;
  pageMode_ = false;
  direction_ = 0;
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

Bitmap Renderer::StyledGlyph(std::uint8_t code) const {
  const Font& font = style_.fontB ? fontB_ : fontA_;
  Bitmap glyph = font.Glyph(code);
  if (style_.bold) {
    Bitmap bold(glyph.width(), glyph.height());
    bold.Draw(glyph, 0, 0);
    bold.Draw(glyph, 1, 0);
    glyph = bold;
  }
  if (style_.underline > 0) {
    for (int t = 0; t < style_.underline; ++t) {
      for (int x = 0; x < glyph.width(); ++x) glyph.Set(x, glyph.height() - 1 - t);
    }
  }
  glyph = glyph.Scaled(style_.width, style_.height);
  if (rotate90_ && !pageMode_) glyph = glyph.Rotated90Clockwise();
  return glyph;
}

void Renderer::Text(const std::vector<std::uint8_t>& bytes) {
  const Surface surface = Current();
  for (std::uint8_t code : bytes) {
    Bitmap glyph = StyledGlyph(code);
    if (lineWidth_ + glyph.width() > surface.width - (pageMode_ ? 0 : leftMargin_)) PrintLine(lineSpacing_);
    lineWidth_ += glyph.width();
    line_.push_back(std::move(glyph));
  }
}

int Renderer::LineHeight() const {
  int height = 0;
  for (const Bitmap& glyph : line_) height = std::max(height, glyph.height());
  return height;
}

// Prints the line buffer at the print position, then moves on by feed dots (at least
// the height of the line).
void Renderer::PrintLine(int feed) {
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
  *surface.y += std::max(feed, height);
  if (!pageMode_) Grow();
  line_.clear();
  lineWidth_ = 0;
}

void Renderer::Feed(int dots) {
  if (!line_.empty()) {
    PrintLine(dots);
    return;
  }
  const Surface surface = Current();
  *surface.y += dots;
  if (!pageMode_) Grow();
}

void Renderer::Grow() {
  roll_.GrowTo(rollY_);
  if (rollY_ > kMaxReceiptHeight) Cut();
}

void Renderer::DrawBlock(const Bitmap& block) {
  if (!line_.empty()) PrintLine(lineSpacing_);
  const Surface surface = Current();
  const int margin = pageMode_ ? 0 : leftMargin_;
  const int free = std::max(0, surface.width - margin - block.width());
  const int x = margin + (justification_ == 1 ? free / 2 : justification_ == 2 ? free : 0);
  if (!pageMode_) surface.target->GrowTo(*surface.y + block.height());
  Bitmap placed = block;
  if (upsideDown_ && !pageMode_) {
    Bitmap strip(surface.width, block.height());
    strip.Draw(block, x, 0);
    surface.target->Draw(strip.Rotated180(), 0, *surface.y);
  } else {
    surface.target->Draw(placed, x, *surface.y);
  }
  *surface.y += block.height();
  if (!pageMode_) Grow();
}

Bitmap Renderer::HriText(const std::string& text) const {
  Bitmap out(static_cast<int>(text.size()) * fontA_.width(), fontA_.height());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.Draw(fontA_.Glyph(static_cast<std::uint8_t>(text[i])), static_cast<int>(i) * fontA_.width(), 0);
  }
  return out;
}

void Renderer::BarCode(std::uint8_t system, const std::string& data) {
  const std::optional<Symbol> symbol = EncodeBarCode(system, data);
  if (!symbol) return;  // data the symbology cannot carry prints nothing
  const int bars = static_cast<int>(symbol->modules.size()) * moduleWidth_;
  const Bitmap text = HriText(symbol->text);
  const bool above = hriPosition_ == 1 || hriPosition_ == 3;
  const bool below = hriPosition_ == 2 || hriPosition_ == 3;
  const int textHeight = text.height() + kHriGap;
  const int width = std::max(bars, text.width());
  Bitmap block(width, barHeight_ + (above ? textHeight : 0) + (below ? textHeight : 0));
  const int barsX = (width - bars) / 2;
  const int barsY = above ? textHeight : 0;
  for (std::size_t m = 0; m < symbol->modules.size(); ++m) {
    if (symbol->modules[m]) block.FillRect(barsX + static_cast<int>(m) * moduleWidth_, barsY, moduleWidth_, barHeight_);
  }
  const int textX = (width - text.width()) / 2;
  if (above) block.Draw(text, textX, 0);
  if (below) block.Draw(text, textX, barsY + barHeight_ + kHriGap);
  DrawBlock(block);
}

// FF in page mode: the page, turned to its print direction, goes onto the roll.
void Renderer::PrintPage() {
  if (!line_.empty()) PrintLine(lineSpacing_);
  if (!page_.empty()) {
    Bitmap turned = direction_ == 1   ? page_.Rotated90CounterClockwise()
                    : direction_ == 2 ? page_.Rotated180()
                    : direction_ == 3 ? page_.Rotated90Clockwise()
                                      : page_;
    roll_.GrowTo(rollY_ + pageY_ + turned.height());
    roll_.Draw(turned, pageX_, rollY_ + pageY_);
    rollY_ += pageY_ + turned.height();
    Grow();
  }
  page_ = Bitmap();
  pageMode_ = false;
}

void Renderer::Cut() {
  if (!line_.empty()) PrintLine(lineSpacing_);
  if (rollY_ > 0) receipts_.push_back(roll_);
  roll_ = Bitmap(kRollWidth, 0);
  rollY_ = 0;
}

void Renderer::Finish() {
  if (pageMode_) PrintPage();
  Cut();
}

std::vector<Bitmap> Renderer::TakeReceipts() {
  std::vector<Bitmap> out;
  out.swap(receipts_);
  return out;
}

void Renderer::Execute(const Command& command) {
  const auto& b = command.bytes;
  const std::string& name = command.name;
  if (name == "TEXT") return Text(b);
  if (name == "LF") return PrintLine(lineSpacing_);
  if (name == "FF") {
    if (pageMode_) PrintPage();
    return;
  }
  if (b.size() < 2 || (b[0] != kEsc && b[0] != kGs && b[0] != 0x1C)) return;  // CR, HT, unknown bytes
  const std::uint8_t n = b.size() > 2 ? b[2] : 0;
  if (b[0] == kEsc) {
    switch (b[1]) {
      case '@': Reset(); break;
      case 'a': justification_ = std::min(Flag(n) & 3, 2); break;
      case '3': lineSpacing_ = n; break;
      case '2': lineSpacing_ = 30; break;
      case '!':
        style_.fontB = n & 0x01;
        style_.bold = n & 0x08;
        style_.height = (n & 0x10) ? 2 : 1;
        style_.width = (n & 0x20) ? 2 : 1;
        style_.underline = (n & 0x80) ? 1 : 0;
        break;
      case 'E':
      case 'G': style_.bold = Flag(n) & 1; break;
      case '-': style_.underline = std::min(Flag(n) & 3, 2); break;
      case '{': upsideDown_ = n & 1; break;
      case 'V': rotate90_ = Flag(n) & 1; break;
      case 'J': Feed(n); break;
      case 'd': Feed(n * lineSpacing_); break;
      case 'L':
        if (!line_.empty()) PrintLine(lineSpacing_);
        pageMode_ = true;
        page_ = Bitmap();
        break;
      case 'S': PrintPage(); break;
      case 'W':
        pageX_ = b[2] | b[3] << 8;
        pageY_ = b[4] | b[5] << 8;
        pageWidth_ = std::clamp(b[6] | b[7] << 8, 1, kRollWidth);
        pageHeight_ = std::clamp(b[8] | b[9] << 8, 1, 4096);
        page_ = Bitmap();
        break;
      case 'T': direction_ = Flag(n) & 3; break;
      default: break;  // code tables, peripherals, paper types: nothing to draw
    }
    return;
  }
  if (b[0] == kGs) {
    switch (b[1]) {
      case '!':
        // Magnifications 1 to 8; a byte with a larger one is not a valid size.
        if ((n >> 4) <= 7 && (n & 0x0F) <= 7) {
          style_.width = (n >> 4) + 1;
          style_.height = (n & 0x0F) + 1;
        }
        break;
      case 'L': leftMargin_ = std::min(b[2] | b[3] << 8, kRollWidth - 12); break;
      case 'w': moduleWidth_ = std::clamp<int>(n, 1, 6); break;
      case 'h': barHeight_ = std::max<int>(n, 1); break;
      case 'H': hriPosition_ = Flag(n) & 3; break;
      case 'k': {
        const bool functionB = n >= 65;
        const std::size_t start = functionB ? 4 : 3;
        const std::size_t end = functionB ? b.size() : b.size() - 1;  // function A ends with a NUL
        BarCode(n, std::string(b.begin() + static_cast<std::ptrdiff_t>(start), b.begin() + static_cast<std::ptrdiff_t>(end)));
        break;
      }
      case '*': {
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
        break;
      }
      case '/':
        if (!downloaded_.empty()) DrawBlock(downloaded_.Scaled((Flag(n) & 1) + 1, ((Flag(n) >> 1) & 1) + 1));
        break;
      case 'V': Cut(); break;
      default: break;
    }
  }
}

}  // namespace sim
