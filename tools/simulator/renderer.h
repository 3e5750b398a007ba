// The simulated printer's print engine: turns decoded commands into dots on a roll
// 512 dots wide, one picture per receipt (a cut ends a receipt).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <map>
#include <utility>
#include <vector>

#include "barcodes.h"
#include "bitmap.h"
#include "code_tables.h"
#include "escpos_decoder.h"
#include "font.h"
#include "zint_symbols.h"

namespace sim {

inline constexpr int kRollWidth = 512;
// The character cells of the two fonts: 42 and 56 characters on the 512-dot line.
inline constexpr int kFontAWidth = 12, kFontAHeight = 24;
inline constexpr int kFontBWidth = 9, kFontBHeight = 17;

class Renderer {
 public:
  // fontA is the 12 x 24 face, fontB the small one (drawn in 9 x 17 cells).
  Renderer(const Font& fontA, const Font& fontB);

  void Execute(const Command& command);
  // Prints what is pending and ends the receipt on the roll (if anything is on it).
  void Finish();
  // Receipts ended so far (by cuts or Finish), oldest first; taken once.
  std::vector<Bitmap> TakeReceipts();

 private:
  struct Style {
    bool fontB = false;
    bool emphasized = false;    // ESC E, ESC ! bit 3
    bool doubleStrike = false;  // ESC G: prints like emphasis
    bool reverse = false;       // GS B: white on black
    int underline = 0;          // dots
    int width = 1;              // magnification
    int height = 1;
    int rightSpacing = 0;  // ESC SP, dots after each character
  };
  // Where the lines go: the roll in standard mode, the page in page mode.
  struct Surface {
    Bitmap* target;
    int width;
    int* y;
  };
  struct BarCodeSettings {
    int moduleWidth = 3;
    int height = 162;
    int hriPosition = 0;  // 0 none, 1 above, 2 below, 3 both
    bool hriFontB = false;
  };
  struct QrSettings {
    int moduleSize = 3;
    int correction = 0;  // L
    ByteString data;
  };
  struct Pdf417Settings {
    int columns = 0;  // data columns 1-30, or 0: as many as the print area holds
    int rows = 0;     // rows 3-90, or 0: as many as the data needs
    bool truncated = false;
    int moduleWidth = 3;
    int rowHeight = 3;  // in module widths
    int level = -1;     // fixed level 0-8, or -1: from the ratio
    int ratio = 1;      // error correction codewords per ten data codewords
    ByteString data;
  };

  // DataMatrix (cn 54), Aztec (cn 53), MaxiCode (cn 50), the stacked GS1 DataBar forms
  // (cn 51) and the composite symbols (cn 52) of GS ( k: each keeps its module size and its stored data.
  struct MatrixSettings {
    int dataMatrixModule = 3;
    int aztecModule = 3;
    int aztecLayers = 0;  // 0 the smallest symbol; -1 to -4 compact of that many layers
    int dataBarModule = 2;
    int dataBarColumns = 0;  // expanded stacked: segment pairs a row
    std::uint8_t dataBarForm = 0;
    ByteString dataMatrix, aztec, maxiCode, dataBar;
    // Composite symbols (cn 52): the linear part's type and data, and the 2D part's.
    int compositeModule = 2;
    std::uint8_t compositeLinear = 0;
    ByteString compositeLinearData, compositeTwoD;
  };

  void Reset();
  void ExecuteEsc(const std::vector<std::uint8_t>& b);
  void ExecuteGs(const std::vector<std::uint8_t>& b);
  void Text(const std::vector<std::uint8_t>& bytes);
  void Place(Bitmap glyph);
  void Tab();
  void SetTabStops(const std::vector<std::uint8_t>& b);
  void PrintLine(int feed, bool exact = false);
  void Feed(int dots, bool exact = false);
  void ReverseFeed(int dots);
  void Grow();
  int TakePagePosition();
  void DrawBlock(Bitmap block);
  void BarCode(const std::vector<std::uint8_t>& b);
  void TwoD(const std::vector<std::uint8_t>& b);
  void QrFunction(std::uint8_t function, const std::vector<std::uint8_t>& b);
  void Pdf417Function(std::uint8_t function, const std::vector<std::uint8_t>& b);
  void PrintPdf417();
  void MatrixFunction(std::uint8_t symbol, std::uint8_t function, const std::vector<std::uint8_t>& b);
  void DrawZint(const ZintRequest& request, int moduleX, int moduleY);
  int PrintAreaWidth() const;
  void DefineImage(const std::vector<std::uint8_t>& b);
  void RasterImage(const std::vector<std::uint8_t>& b);
  void Cut(const std::vector<std::uint8_t>& b);
  void PageVertical(int dots);
  void CommitArea();
  void PrintPage(bool keep);
  void ClearPage();
  void Indent(int dots);
  void EndReceipt();
  Surface Current();
  int CharacterPitch() const;
  Bitmap Cell(bool fontB, char32_t codePoint) const;
  Bitmap StyledGlyph(char32_t codePoint) const;
  Bitmap Styled(const Bitmap& cell) const;
  void DefineCharacters(const std::vector<std::uint8_t>& b);
  Bitmap HriText(const std::string& text) const;
  Bitmap LinearBlock(const LinearSymbol& symbol) const;
  int LineHeight() const;

  const Font& fontA_;
  const Font& fontB_;
  Bitmap roll_;
  int rollY_ = 0;
  std::vector<Bitmap> receipts_;

  // standard-mode state
  Style style_;
  const CodeTable* codeTable_ = &DefaultCodeTable();
  // User-defined characters (ESC &), by font and code, printed while ESC % 1 is on.
  std::map<std::pair<bool, std::uint8_t>, Bitmap> userCharacters_;
  bool userCharactersOn_ = false;
  int justification_ = 0;
  int lineSpacing_ = 30;
  int leftMargin_ = 0;
  bool upsideDown_ = false;
  bool rotate90_ = false;
  std::vector<int> tabStops_;  // dots from the start of the line
  std::vector<Bitmap> line_;
  int lineWidth_ = 0;

  BarCodeSettings barCode_;
  QrSettings qr_;
  Pdf417Settings pdf417_;
  MatrixSettings matrix_;

  // downloaded bit image
  Bitmap downloaded_;

  // page mode
  bool pageMode_ = false;
  int pageX_ = 0, pageY_ = 0, pageWidth_ = kRollWidth, pageHeight_ = 1024;
  int direction_ = 0;
  Bitmap page_;    // the print area being filled, in its direction
  Bitmap canvas_;  // the page: the areas filled so far, turned, at their places
  int pageCursor_ = 0;
};

}  // namespace sim
