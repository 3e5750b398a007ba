// ZXing-C++'s PDF417 writer. The library exports it, but its package installs no
// header for it, and MultiFormatWriter does not pass on the writer's column and row
// limits, which the printer needs to lay a symbol out across its print area. The
// class is declared here as the library builds it (the inline setters write its
// first two members), for the library versions checked below.
#pragma once

#include <ZXing/CharacterSet.h>
#include <ZXing/ZXVersion.h>

#include <memory>
#include <string>

static_assert(ZXING_VERSION_MAJOR == 1 || ZXING_VERSION_MAJOR == 2,
              "ZXing's PDF417 writer is declared for the layout of versions 1 and 2");

namespace ZXing {

class BitMatrix;

namespace Pdf417 {

enum class Compaction;
class Encoder;

class Writer {
 public:
  Writer();
  Writer(Writer&&);
  ~Writer();

  Writer& setMargin(int margin) {
    margin_ = margin;
    return *this;
  }
  Writer& setErrorCorrectionLevel(int level) {
    level_ = level;
    return *this;
  }
  // The symbol has minCols to maxCols data columns and minRows to maxRows rows; among
  // them the writer takes the shape nearest its preferred aspect.
  Writer& setDimensions(int minCols, int maxCols, int minRows, int maxRows);
  // Truncated PDF417: no right row indicator, a stop pattern of one bar.
  Writer& setCompact(bool compact);
  Writer& setEncoding(CharacterSet encoding);

  BitMatrix encode(const std::wstring& contents, int width, int height) const;

 private:
  int margin_ = -1;
  int level_ = -1;
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace Pdf417
}  // namespace ZXing
