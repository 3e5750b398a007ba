// The values of the printer's OPOS properties, one field per property, in the parts that
// their writers own.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "automation/cmd_target.h"
#include "base/opos.h"
#include "base/relaxed_int.h"

namespace kd {

// The cell heights of the two fonts (font A 12 x 24, font B 9 x 17) and the line spacing
// each open starts with, in dots.
inline constexpr std::int32_t kFontAHeightDots = 24;
inline constexpr std::int32_t kFontBHeightDots = 17;
inline constexpr std::int32_t kDefaultLineSpacingDots = 24;

// What OpenService configures: the serial settings and the printer's configuration from
// the registry (ReadConfiguration), and the fixed capabilities (SetCapabilities). Written
// while the object opens, only read after it.
struct PrinterConfiguration {
  // Serial settings.
  std::string PortName;
  std::string BaudText;
  std::string ParityText;
  std::string ProtocolText;
  std::string LineSettings;

  // Configuration from the registry.
  RelaxedInt CharacterSet = 0;
  std::string CharacterSetList;
  std::string RecLineCharsList;
  RelaxedInt RecLinesToPaperCut = 0;
  std::string TextFace;  // the face drawn runs are drawn in (TextFont); empty: one for each script

  // Capabilities: 0 until OpenService sets them.
  RelaxedInt CapPowerReporting = 0;
  RelaxedInt CapStatisticsReporting = 0, CapUpdateStatistics = 0;
  RelaxedInt CapCompareFirmwareVersion = 0, CapUpdateFirmware = 0;
  RelaxedInt CapConcurrentJrnRec = 0, CapConcurrentJrnSlp = 0, CapConcurrentRecSlp = 0, CapCoverSensor = 0;
  RelaxedInt CapJrn2Color = 0, CapJrnBold = 0, CapJrnDhigh = 0, CapJrnDwide = 0, CapJrnDwideDhigh = 0;
  RelaxedInt CapJrnEmptySensor = 0, CapJrnItalic = 0, CapJrnNearEndSensor = 0, CapJrnPresent = 0;
  RelaxedInt CapJrnUnderline = 0, CapRec2Color = 0, CapRecBarCode = 0, CapRecBitmap = 0, CapRecBold = 0;
  RelaxedInt CapRecDhigh = 0, CapRecDwide = 0, CapRecDwideDhigh = 0, CapRecEmptySensor = 0, CapRecItalic = 0;
  RelaxedInt CapRecLeft90 = 0, CapRecNearEndSensor = 0, CapRecPapercut = 0, CapRecPresent = 0;
  RelaxedInt CapRecRight90 = 0, CapRecRotate180 = 0, CapRecStamp = 0, CapRecUnderline = 0;
  RelaxedInt CapSlp2Color = 0, CapSlpBarCode = 0, CapSlpBitmap = 0, CapSlpBold = 0, CapSlpDhigh = 0;
  RelaxedInt CapSlpDwide = 0, CapSlpDwideDhigh = 0, CapSlpEmptySensor = 0, CapSlpFullslip = 0;
  RelaxedInt CapSlpItalic = 0, CapSlpLeft90 = 0, CapSlpNearEndSensor = 0, CapSlpPresent = 0;
  RelaxedInt CapSlpRight90 = 0, CapSlpRotate180 = 0, CapSlpUnderline = 0, CapCharacterSet = 0;
  RelaxedInt CapTransaction = 0, CapJrnCartridgeSensor = 0, CapJrnColor = 0, CapRecCartridgeSensor = 0;
  RelaxedInt CapRecColor = 0, CapRecMarkFeed = 0, CapSlpBothSidesPrint = 0, CapSlpCartridgeSensor = 0;
  RelaxedInt CapSlpColor = 0, CapMapCharacterSet = 0;
};

// What the device reports: the sensors that the reply parser reads from each status block
// on the poll thread, and the power state that the notices, the line and DeviceEnabled
// give. Property calls read them on other threads; each is one aligned 32-bit word.
struct PrinterReports {
  // The power state follows CTS: off reports the printer off (unknown when the
  // application is not notified), and its return reports an off printer on line again.
  void FollowLine(bool ctsOn, bool notifying);
  // The cover and paper sensors of one status block.
  void ReadStatusBlock(std::span<const std::uint8_t> block);

  RelaxedInt PowerState = opos::kPowerUnknown;
  RelaxedInt CoverOpen = 0;
  RelaxedInt RecEmpty = 0;
  RelaxedInt RecNearEnd = 0;
};

// The printer's properties that the application sees: the object's state, its fixed
// identity, what the application sets, and the values of the stations it does not have;
// with what OpenService configures and what the device reports, each in its own part.
// The property calls reach them through their tables (printer_property_access.cpp).
class CPrinterProperties : public CCmdTarget, public PrinterConfiguration, public PrinterReports {
 public:
  CPrinterProperties() = default;

  // Object state.
  RelaxedInt Opened = 0;
  RelaxedInt Claimed = 0;
  RelaxedInt DeviceEnabled = 0;

  // Fixed identity.
  RelaxedInt ServiceObjectVersion = 1010000;
  std::string ServiceObjectDescription = "OPOS POS Printer Service Object";
  std::string DeviceDescription = "KELDAR KD-R310 POSPrinter";
  std::string DeviceName = "KD-R310";
  std::string CheckHealthText;

  // Power and events.
  RelaxedInt PowerNotify = 0;
  RelaxedInt FreezeEvents = 0;
  RelaxedInt AsyncMode = 0;
  RelaxedInt FlagWhenIdle = 0;
  RelaxedInt OutputID = 0;
  RelaxedInt ErrorStation = 0;

  // The line width the application chose (OpenService sets it from the registry).
  RelaxedInt RecLineChars = 0;

  // The unit of every measure that is a length (1 dots, 2 twips, 3 English, 4 metric);
  // the fields hold dots and the property calls convert.
  RelaxedInt MapMode = opos::kMapDots;
  RelaxedInt RecLineSpacing = kDefaultLineSpacingDots;  // dots, ESC 3 n of every PrintNormal

  // Receipt geometry, set by the first enable.
  RelaxedInt RecLineWidth = 0;
  RelaxedInt RecSidewaysMaxLines = 0;
  RelaxedInt RecSidewaysMaxChars = 0;
  RelaxedInt RecLetterQuality = 0;

  // Stations this printer does not have.
  RelaxedInt JrnEmpty = 0, JrnNearEnd = 0, JrnLineWidth = 0, JrnLetterQuality = 0;
  RelaxedInt SlpLetterQuality = 0, SlpEmpty = 0, SlpNearEnd = 0, SlpLineWidth = 0, SlpMaxLines = 0;
  RelaxedInt SlpLinesNearEndToEnd = 0, SlpSidewaysMaxLines = 0, SlpSidewaysMaxChars = 0, SlpPrintSide = 0;

  RelaxedInt ErrorLevel = opos::kErrorLevelNone;
  RelaxedInt BinaryConversion = opos::kBinaryConversionNone;
  RelaxedInt RotateSpecial = opos::kRotateNormal;
  RelaxedInt MapCharacterSet = 1;
  RelaxedInt CartridgeNotify = 0;
  RelaxedInt JrnCartridgeState = opos::kCartridgeOk;
  RelaxedInt RecCartridgeState = opos::kCartridgeOk;
  RelaxedInt SlpCartridgeState = opos::kCartridgeOk;

  std::string RecBarCodeRotationList = "0,R90,L90,180";
  std::string RecBitmapRotationList = "0,R90,L90,180";
  std::string JrnLineCharsList, SlpLineCharsList, ErrorString, FontTypefaceList;
  std::string SlpBarCodeRotationList, SlpBitmapRotationList;
};

}  // namespace kd
