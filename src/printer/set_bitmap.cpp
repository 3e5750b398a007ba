// SetBitmap: a monochrome BMP downloaded as a bit image and printed at once.
#include <vector>

#include "platform/platform.h"
#include "port/commands.h"
#include "port/port_io.h"
#include "printer/bitmap_loader.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

using cmd::ESC;
using cmd::GS;

constexpr std::int32_t kReceiptStation = 2;
constexpr std::uint8_t kQuadruple = 51;

std::uint8_t Justification(std::int32_t alignment) {
  switch (alignment) {
    case -2: return 1;
    case -3: return 2;
    default: return 0;
  }
}

void Send(const std::vector<std::uint8_t>& bytes) { SendToPort(bytes.data(), static_cast<std::uint32_t>(bytes.size())); }

}  // namespace

std::int32_t CPOSPrinter::SetBitmap(std::int32_t /*bitmapNumber*/, std::int32_t station, const std::string& fileName,
                                    std::int32_t /*width*/, std::int32_t alignment) {
  if (Claimed == 0) return opos::kNotClaimed;
  if (DeviceEnabled == 0) return opos::kDisabled;
  if (station != kReceiptStation) return opos::kIllegal;
  std::vector<std::uint8_t> file(kBitmapFileBytes);
  const auto read = platform::ReadFileOnce(fileName, file);
  if (!read) return opos::kIllegal;
  file.resize(*read);
  const BitImage image = LoadBitImage(file);
  if (image.status == BitImage::Status::NotMonochrome) return opos::kSuccess;  // not printed
  if (image.status != BitImage::Status::Ready) return opos::kIllegal;
  Send({ESC, 'a', Justification(alignment)});
  Send({ESC, 'a', 0x01});  // the picture prints centred whatever the alignment
  Send({GS, '*', image.x, image.y});
  Send(image.columns);
  Send({GS, '/', kQuadruple});
  return opos::kSuccess;
}

}  // namespace kd
