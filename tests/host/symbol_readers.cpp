/*
 * Reads bar codes back from PNG pictures, by two routes. One runs a command line tool through
 * CommandOutput and returns its output unchanged, so a run that prints nothing gives an empty
 * string. The other loads the picture into a bitmap, turns it into grey values and decodes it in
 * process with the linked ZXing library, giving "nothing read" when no valid symbol is found.
 */
#include "symbol_readers.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bitmap.h"

namespace kd::test {

// Returns an empty string if the pipe cannot be opened. The exit status that pclose yields is
// dropped, so callers judge a run by its text alone.
std::string CommandOutput(const std::string& command) {
  std::string out;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe.get())) > 0;) out.append(chunk, n);
  return out;
}

std::string Zbar(const std::string& png) {
  return CommandOutput("zbarimg -q -Supca.enable=1 -Supce.enable=1 '" + png + "' 2>/dev/null");
}

std::string ZbarSupplement(const std::string& png) {
  return CommandOutput("zbarimg -q -Supca.enable=1 -Supce.enable=1 -Sean2.enable=1 -Sean5.enable=1 '" + png +
                       "' 2>/dev/null");
}

namespace {

// A set dot becomes 0 (black) and a blank one 255, row after row without padding. The view only
// points into luminance, which therefore has to live until ReadBarcode returns.
ZXing::Result ReadPaper(const sim::Bitmap& paper, ZXing::BarcodeFormats formats) {
  std::vector<std::uint8_t> luminance;
  for (int y = 0; y < paper.height(); ++y) {
    for (int x = 0; x < paper.width(); ++x) luminance.push_back(paper.Get(x, y) ? 0 : 255);
  }
  const ZXing::ImageView view(luminance.data(), paper.width(), paper.height(), ZXing::ImageFormat::Lum);
  return ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(formats).setTryRotate(true));
}

ZXing::Result ReadWithZxing(const std::string& png, ZXing::BarcodeFormats formats) {
  return ReadPaper(sim::ReadPng(png, 0), formats);
}

}  // namespace

std::string ZxingLinear(const std::string& png) {
  const ZXing::Result result = ReadWithZxing(png, ZXing::BarcodeFormat::LinearCodes);
  if (!result.isValid()) return "nothing read";
  return result.symbologyIdentifier() + result.text();
}

std::string Zxing(const std::string& png) {
  const ZXing::Result result = ReadWithZxing(png, ZXing::BarcodeFormat::PDF417 | ZXing::BarcodeFormat::QRCode);
  if (!result.isValid()) return "nothing read";
  // Takes the raw bytes and not text(), so binary data is compared without a character set
  // conversion.
  const auto& bytes = result.bytes();
  return std::string(ZXing::ToString(result.format())) + ":" + std::string(bytes.begin(), bytes.end()) + " (" +
         result.ecLevel() + ")";
}

std::string ZxingDataBar(const std::string& png) {
  // Error output is merged in, so a failed run shows its message in the comparison.
  return CommandOutput(std::string("node '") + KD_DATABAR_READER + "' '" + KD_READERS_DIR + "' '" + png + "' 2>&1");
}

// ZXing's MaxiCode reader finds only an upright symbol: the picture is tried at each
// quarter turn, as a scanner held at any angle reads it.
std::string ZxingMore(const std::string& png) {
  const auto formats = ZXing::BarcodeFormat::DataMatrix | ZXing::BarcodeFormat::Aztec | ZXing::BarcodeFormat::MaxiCode |
                       ZXing::BarcodeFormat::DataBar | ZXing::BarcodeFormat::DataBarExpanded;
  sim::Bitmap paper = sim::ReadPng(png, 0);
  // Tries 0, 90, 180 and 270 degrees and stops at the first valid result.
  for (int turn = 0; turn < 4; ++turn, paper = paper.Rotated90Clockwise()) {
    const ZXing::Result result = ReadPaper(paper, formats);
    if (result.isValid()) {
      return std::string(ZXing::ToString(result.format())) + ":" + result.symbologyIdentifier() + result.text();
    }
  }
  return "nothing read";
}

}  // namespace kd::test
