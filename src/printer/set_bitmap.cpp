// Pictures: PrintBitmap prints a BMP file at once; SetBitmap keeps one under its number
// for ESC|#B in later print data. Each prints one dot per pixel unless a width scales
// it, at its alignment (left, centre, right, or a position from the left).
#include <optional>
#include <vector>

#include "base/printer_commands.h"
#include "platform/platform.h"
#include "port/port_io.h"
#include "printer/binary_conversion.h"
#include "printer/bitmap_loader.h"
#include "printer/map_mode.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

std::int32_t Send(SharedPort& port, const std::vector<std::uint8_t>& bytes) {
  return SendToPort(port, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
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

std::int32_t CPOSPrinter::PreparePicture(const std::string& fileName, std::int32_t width, std::int32_t alignment,
                                         PlacedPicture& placed) const {
  BitImage image;
  if (const std::int32_t loaded = LoadBitmapFile(fileName, image); loaded != opos::kSuccess) return loaded;
  return PlacePicture(image, width, alignment, placed);
}

std::int32_t CPOSPrinter::PlacePicture(const BitImage& image, std::int32_t width, std::int32_t alignment,
                                       PlacedPicture& placed) const {
  placed = PlacedPicture{};
  placed.picture = PictureOf(image);
  if (width > 0) {
    const std::int64_t dots = ToDots(width, MapMode);
    if (dots < 1 || dots > kLineDots) return opos::kIllegal;
    placed.picture = Scaled(placed.picture, static_cast<std::uint32_t>(dots));
  } else if (width != 0 && width != opos::kBitmapAsIs) {
    return opos::kIllegal;
  }
  if (placed.picture.width > kLineDots) return opos::kIllegal;  // wider than the paper
  switch (alignment) {
    case opos::kAlignLeft: placed.justification = cmd::kJustifyLeft; break;
    case opos::kAlignCenter: placed.justification = cmd::kJustifyCentre; break;
    case opos::kAlignRight: placed.justification = cmd::kJustifyRight; break;
    default: {
      if (alignment < 0) return opos::kIllegal;
      const std::int64_t left = ToDots(alignment, MapMode);
      if (left + placed.picture.width > kLineDots) return opos::kIllegal;
      placed.margin = static_cast<std::uint32_t>(left);
    }
  }
  return opos::kSuccess;
}

// The picture's place, its commands, and back to the left for what follows, in one piece.
std::int32_t CPOSPrinter::SendPlaced(const PlacedPicture& placed, const ByteString& commands) {
  // Inside a composed call its sends are one transfer already.
  std::optional<TransferGroup> whole;
  if (callModes_ == nullptr) whole.emplace(Line());
  std::int32_t failed = SendToPort(Line(), cmd::Justify(placed.justification));
  if (placed.margin != 0) failed |= SendToPort(Line(), cmd::LeftMargin(static_cast<std::uint16_t>(placed.margin)));
  failed |= Send(Line(), commands);
  if (placed.margin != 0) failed |= SendToPort(Line(), cmd::LeftMargin(0));
  failed |= SendToPort(Line(), cmd::kAlignLeft);
  return failed != 0 ? opos::kFailure : opos::kSuccess;
}

// In a page each band starts at the line's start unless it is sent a position: a picture
// placed at pageHorizontal dots gets it again before every band after the first.
std::int32_t CPOSPrinter::SendPicture(const PlacedPicture& placed, std::uint16_t pageHorizontal) {
  if (pageHorizontal == 0) return SendPlaced(placed, RasterCommands(placed.picture));
  const auto position = cmd::HorizontalPosition(pageHorizontal);
  return SendPlaced(placed, RasterCommands(placed.picture, ByteString(position.begin(), position.end())));
}

// A kept picture that fits the printer's image memory is downloaded once and printed
// with GS / for as long as the printer holds it; the others go as raster bands.
std::int32_t CPOSPrinter::SendKeptPicture(std::int32_t number) {
  const PlacedPicture& placed = *bitmaps_[static_cast<std::size_t>(number - 1)];
  if (!placed.download) return SendPicture(placed);
  const auto printCommand = cmd::PrintBitImage(cmd::kImageNormal);
  const ByteString print(printCommand.begin(), printCommand.end());
  const std::uint32_t image = ImageFingerprint(placed.download->data(), placed.download->size());
  if (callModes_ != nullptr && callModes_->heldImage == image) return SendPlaced(placed, print);
  ByteString commands = *placed.download;
  commands.insert(commands.end(), print.begin(), print.end());
  if (callModes_ != nullptr) callModes_->heldImage = image;  // for the rest of the call
  return SendPlaced(placed, commands);
}

std::int32_t CPOSPrinter::SetBitmap(std::int32_t bitmapNumber, std::int32_t station, const std::string& fileName,
                                    std::int32_t width, std::int32_t alignment) {
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  if (Claimed == 0) return opos::kNotClaimed;
  if (DeviceEnabled == 0) return opos::kDisabled;
  if (station != opos::kStationReceipt) return opos::kIllegal;
  if (bitmapNumber < 1 || bitmapNumber > static_cast<std::int32_t>(kKeptBitmaps)) return opos::kIllegal;
  auto& kept = bitmaps_[static_cast<std::size_t>(bitmapNumber - 1)];
  if (fileName.empty()) {  // an empty name forgets the picture
    kept.reset();
    return opos::kSuccess;
  }
  PlacedPicture placed;
  if (const std::int32_t prepared = PreparePicture(fileName, width, alignment, placed); prepared != opos::kSuccess) {
    return prepared;
  }
  placed.download = DownloadCommand(placed.picture);
  kept = std::move(placed);
  return opos::kSuccess;
}

// A BMP held in the string (under BinaryConversion), printed as PrintBitmap prints a file.
std::int32_t CPOSPrinter::PrintMemoryBitmapNow(std::int32_t station, const std::string& data, std::int32_t type,
                                               std::int32_t width, std::int32_t alignment) {
  if (Claimed == 0) return opos::kNotClaimed;
  if (DeviceEnabled == 0) return opos::kDisabled;
  if (const std::int32_t offline = OfflineCheck(); offline != opos::kSuccess) return offline;
  if (station != opos::kStationReceipt || type != opos::kMemoryBitmapBmp) return opos::kIllegal;
  const auto bytes = DecodeBinary(data, BinaryConversion);
  if (!bytes) return opos::kIllegal;
  const BitImage image = LoadBitImage(*bytes);
  if (image.status != BitImage::Status::Ready) return opos::kIllegal;
  PlacedPicture placed;
  if (const std::int32_t prepared = PlacePicture(image, width, alignment, placed); prepared != opos::kSuccess) {
    return prepared;
  }
  return SendPicture(placed);
}

}  // namespace kd
