// Any bytes as a BMP file: the loader must stay inside its buffers and make either a
// refusal or an image of consistent size.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "printer/bitmap_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kd::BitImage image = kd::LoadBitImage(std::span<const std::uint8_t>(data, size));
  if (image.status == kd::BitImage::Status::Ready &&
      image.columns.size() != static_cast<std::size_t>(image.x) * 8 * image.y) {
    std::abort();
  }
  return 0;
}
