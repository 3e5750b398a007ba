// The simulated printer's print engine: turns decoded commands into dots on a roll
// 512 dots wide, one picture per receipt (a cut ends a receipt).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitmap.h"
#include "escpos_decoder.h"
#include "font.h"

namespace sim {

inline constexpr int kRollWidth = 512;

class Renderer {
 public:
  // fontA is the 12 x 24 face, fontB the small one.
  Renderer(const Font& fontA, const Font& fontB);

  void Execute(const Command& command);
  // Prints what is pending and ends the receipt on the roll (if anything is on it).
  void Finish();
  // Receipts ended so far (by cuts or Finish), oldest first; taken once.
  std::vector<Bitmap> TakeReceipts();

 private:
  struct Style {
    bool fontB = false;
    bool bold = false;
    int underline = 0;  // dots
    int width = 1;      // magnification
    int height = 1;
  };
  struct Glyph {
    Bitmap dots;
  };
  // Where the lines go: the roll in standard mode, the page in page mode.
  struct Surface {
    Bitmap* target;
    int width;
    int* y;
  };

  void Reset();
  void Text(const std::vector<std::uint8_t>& bytes);
  void PrintLine(int feed);
  void Feed(int dots);
  void Grow();
  void DrawBlock(const Bitmap& block);
  void BarCode(std::uint8_t system, const std::string& data);
  void PrintPage();
  void Cut();
  Surface Current();
  Bitmap StyledGlyph(std::uint8_t code) const;
  Bitmap HriText(const std::string& text) const;
  int LineHeight() const;

  const Font& fontA_;
  const Font& fontB_;
  Bitmap roll_;
  int rollY_ = 0;
  std::vector<Bitmap> receipts_;

  // standard-mode state
  Style style_;
  int justification_ = 0;
  int lineSpacing_ = 30;
  int leftMargin_ = 0;
  bool upsideDown_ = false;
  bool rotate90_ = false;
  std::vector<Bitmap> line_;
  int lineWidth_ = 0;

  // bar code settings
  int moduleWidth_ = 3;
  int barHeight_ = 162;
  int hriPosition_ = 0;

  // downloaded bit image
  Bitmap downloaded_;

  // page mode
  bool pageMode_ = false;
  int pageX_ = 0, pageY_ = 0, pageWidth_ = kRollWidth, pageHeight_ = 1024;
  int direction_ = 0;
  Bitmap page_;
  int pageCursor_ = 0;
};

}  // namespace sim
