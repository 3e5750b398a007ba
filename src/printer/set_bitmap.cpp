// SetBitmap: a BMP file (monochrome or colour) downloaded as a bit image and printed at once. The loading and
// the sending are members of their own so that other print methods print pictures the
// same way.
#include <vector>

#include "base/printer_commands.h"
#include "platform/platform.h"
#include "port/port_io.h"
#include "printer/binary_conversion.h"
#include "printer/bitmap_loader.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

std::int32_t Send(const std::vector<std::uint8_t>& bytes) {
  return SendToPort(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace

std::int32_t CPOSPrinter::LoadBitmapFile(const std::string& fileName, BitImage& image) const {
  image = BitImage{};
  // Only a regular file is read: a device, pipe or console name could block the read.
  if (!platform::IsRegularFile(fileName)) return opos::kIllegal;
  std::vector<std::uint8_t> file(kBitmapFileBytes);
  const auto read = platform::ReadFileOnce(fileName, file);
  if (!read) return opos::kIllegal;
  file.resize(*read);
  image = LoadBitImage(file);
  return image.status == BitImage::Status::Ready ? opos::kSuccess : opos::kIllegal;
}

std::int32_t CPOSPrinter::SendBitImage(const BitImage& image, std::int32_t alignment) {
  const TransferGroup whole;  // the definition, its data and the print command in one piece
  std::int32_t failed = 0;
  failed |= SendToPort(cmd::Justify(cmd::Justification(alignment)));
  failed |= SendToPort(cmd::kAlignCentre);  // the picture prints centred whatever the alignment
  failed |= SendToPort(cmd::DefineBitImage(image.x, image.y));
  failed |= Send(image.columns);
  failed |= SendToPort(cmd::PrintBitImage(cmd::kBitImageQuadruple));
  return failed != 0 ? opos::kFailure : opos::kSuccess;
}

std::int32_t CPOSPrinter::SetBitmap(std::int32_t bitmapNumber, std::int32_t station, const std::string& fileName,
                                    std::int32_t /*width*/, std::int32_t alignment) {
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  if (Claimed == 0) return opos::kNotClaimed;
  if (DeviceEnabled == 0) return opos::kDisabled;
  if (station != opos::kStationReceipt) return opos::kIllegal;
  BitImage image;
  const std::int32_t loaded = LoadBitmapFile(fileName, image);
  if (loaded != opos::kSuccess) return loaded;
  KeepBitmap(bitmapNumber, image, alignment);  // for ESC|nB in later print data
  return SendBitImage(image, alignment);
}

// A BMP held in the string (under BinaryConversion), printed as PrintBitmap prints a file.
std::int32_t CPOSPrinter::PrintMemoryBitmap(std::int32_t station, const std::string& data, std::int32_t type,
                                            std::int32_t /*width*/, std::int32_t alignment) {
  if (Claimed == 0) return opos::kNotClaimed;
  if (DeviceEnabled == 0) return opos::kDisabled;
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  if (station != opos::kStationReceipt || type != opos::kMemoryBitmapBmp) return opos::kIllegal;
  const auto bytes = DecodeBinary(data, BinaryConversion);
  if (!bytes) return opos::kIllegal;
  const BitImage image = LoadBitImage(*bytes);
  if (image.status != BitImage::Status::Ready) return opos::kIllegal;
  return SendBitImage(image, alignment);
}

}  // namespace kd
