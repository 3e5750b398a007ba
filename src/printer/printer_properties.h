// The values of the printer's OPOS properties, one field per property.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "automation/cmd_target.h"
#include "base/opos.h"
#include "base/relaxed_int.h"

namespace kd {

inline constexpr std::size_t kRotationBufferBytes = 2048;

class CPrinterProperties : public CCmdTarget {
 public:
  CPrinterProperties() = default;

  // Object state.
  RelaxedInt Opened = 0;
  RelaxedInt Claimed = 0;
  RelaxedInt DeviceEnabled = 0;

  // Fixed identity.
  RelaxedInt ServiceObjectVersion = 1007003;
  std::string ServiceObjectDescription = "OPOS POS Printer Service Object";
  std::string DeviceDescription = "KELDAR KD-R310 POSPrinter";
  std::string DeviceName = "KD-R310";
  std::string CheckHealthText;

  // Power and events. The status fields are written by the reply parser on the poll
  // thread and read by property calls; each is one aligned 32-bit word.
  RelaxedInt PowerState = opos::kPowerUnknown;
  RelaxedInt PowerNotify = 0;
  RelaxedInt FreezeEvents = 0;
  RelaxedInt AsyncMode = 0;
  RelaxedInt FlagWhenIdle = 0;
  RelaxedInt OutputID = 0;
  RelaxedInt ErrorStation = 0;
  RelaxedInt CoverOpen = 0;
  RelaxedInt RecEmpty = 0;
  RelaxedInt RecNearEnd = 0;

  // Configuration from the registry (OpenService).
  RelaxedInt CharacterSet = 0;
  std::string CharacterSetList;
  RelaxedInt RecLineChars = 0;
  std::string RecLineCharsList;
  RelaxedInt RecLinesToPaperCut = 0;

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
  RelaxedInt RotateSpecial = opos::kRotateNormal;
  RelaxedInt MapCharacterSet = 0;
  RelaxedInt CartridgeNotify = 0;
  RelaxedInt JrnCartridgeState = opos::kCartridgeOk;
  RelaxedInt RecCartridgeState = opos::kCartridgeOk;
  RelaxedInt SlpCartridgeState = opos::kCartridgeOk;

  std::string RecBarCodeRotationList = "0,R90,L90,180";
  std::string RecBitmapRotationList = "0,R90,L90,180";
  std::string JrnLineCharsList, SlpLineCharsList, ErrorString, FontTypefaceList;
  std::string SlpBarCodeRotationList, SlpBitmapRotationList;

  // Capabilities: 0 until OpenService sets them (SetCapabilities).
  RelaxedInt CapPowerReporting = 0;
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

  // Serial settings (OpenService).
  std::string PortName;
  std::string BaudText;
  std::string ParityText;
  std::string ProtocolText;
  std::string LineSettings;

  // Rotated printing.
  RelaxedInt RotationMode = opos::kRotateNormal;
  std::array<std::uint8_t, kRotationBufferBytes> RotationBuffer{};
  std::uint32_t RotationLength = 0;
  std::uint32_t RotationCount = 0;
  std::uint8_t StyleFlags = 0;
};

}  // namespace kd
