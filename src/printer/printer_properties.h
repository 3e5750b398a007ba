// The values of the printer's OPOS properties, one field per property.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "module/cmd_target.h"
#include "module/opos.h"

namespace kd {

inline constexpr std::int32_t kCartridgeOk = 0x10000000;
inline constexpr std::size_t kRotationBufferBytes = 2048;

class CPrinterProperties : public CCmdTarget {
 public:
  CPrinterProperties() = default;

  // Object state.
  std::int32_t Opened = 0;
  std::int32_t Claimed = 0;
  std::int32_t DeviceEnabled = 0;

  // Fixed identity.
  std::int32_t ServiceObjectVersion = 1007003;
  std::string ServiceObjectDescription = "OPOS POS Printer Service Object";
  std::string DeviceDescription = "KELDAR KD-R310 POSPrinter";
  std::string DeviceName = "KD-R310";
  std::string CheckHealthText;

  // Power and events. The status fields are written by the reply parser on the poll
  // thread and read by property calls; each is one aligned 32-bit word.
  std::int32_t PowerState = opos::kPowerUnknown;
  std::int32_t PowerNotify = 0;
  std::int32_t FreezeEvents = 0;
  std::int32_t AsyncMode = 0;
  std::int32_t FlagWhenIdle = 0;
  std::int32_t OutputID = 0;
  std::int32_t ErrorStation = 0;
  std::int32_t CoverOpen = 0;
  std::int32_t RecEmpty = 0;
  std::int32_t RecNearEnd = 0;

  // Configuration from the registry (OpenService).
  std::int32_t CharacterSet = 0;
  std::string CharacterSetList;
  std::int32_t RecLineChars = 0;
  std::string RecLineCharsList;
  std::int32_t RecLinesToPaperCut = 0;

  // Receipt geometry, set by the first enable.
  std::int32_t RecLineWidth = 0;
  std::int32_t RecSidewaysMaxLines = 0;
  std::int32_t RecSidewaysMaxChars = 0;
  std::int32_t RecLetterQuality = 0;

  // Stations this printer does not have.
  std::int32_t JrnEmpty = 0, JrnNearEnd = 0, JrnLineWidth = 0, JrnLetterQuality = 0;
  std::int32_t SlpLetterQuality = 0, SlpEmpty = 0, SlpNearEnd = 0, SlpLineWidth = 0, SlpMaxLines = 0;
  std::int32_t SlpLinesNearEndToEnd = 0, SlpSidewaysMaxLines = 0, SlpSidewaysMaxChars = 0, SlpPrintSide = 0;

  std::int32_t ErrorLevel = 1;
  std::int32_t RotateSpecial = opos::kRotateNormal;
  std::int32_t MapCharacterSet = 0;
  std::int32_t CartridgeNotify = 0;
  std::int32_t JrnCartridgeState = kCartridgeOk;
  std::int32_t RecCartridgeState = kCartridgeOk;
  std::int32_t SlpCartridgeState = kCartridgeOk;

  std::string RecBarCodeRotationList = "0,R90,L90,180";
  std::string RecBitmapRotationList = "0,R90,L90,180";
  std::string JrnLineCharsList, SlpLineCharsList, ErrorString, FontTypefaceList;
  std::string SlpBarCodeRotationList, SlpBitmapRotationList;

  // Capabilities: 0 until OpenService sets them (SetCapabilities).
  std::int32_t CapPowerReporting = 0;
  std::int32_t CapConcurrentJrnRec = 0, CapConcurrentJrnSlp = 0, CapConcurrentRecSlp = 0, CapCoverSensor = 0;
  std::int32_t CapJrn2Color = 0, CapJrnBold = 0, CapJrnDhigh = 0, CapJrnDwide = 0, CapJrnDwideDhigh = 0;
  std::int32_t CapJrnEmptySensor = 0, CapJrnItalic = 0, CapJrnNearEndSensor = 0, CapJrnPresent = 0;
  std::int32_t CapJrnUnderline = 0, CapRec2Color = 0, CapRecBarCode = 0, CapRecBitmap = 0, CapRecBold = 0;
  std::int32_t CapRecDhigh = 0, CapRecDwide = 0, CapRecDwideDhigh = 0, CapRecEmptySensor = 0, CapRecItalic = 0;
  std::int32_t CapRecLeft90 = 0, CapRecNearEndSensor = 0, CapRecPapercut = 0, CapRecPresent = 0;
  std::int32_t CapRecRight90 = 0, CapRecRotate180 = 0, CapRecStamp = 0, CapRecUnderline = 0;
  std::int32_t CapSlp2Color = 0, CapSlpBarCode = 0, CapSlpBitmap = 0, CapSlpBold = 0, CapSlpDhigh = 0;
  std::int32_t CapSlpDwide = 0, CapSlpDwideDhigh = 0, CapSlpEmptySensor = 0, CapSlpFullslip = 0;
  std::int32_t CapSlpItalic = 0, CapSlpLeft90 = 0, CapSlpNearEndSensor = 0, CapSlpPresent = 0;
  std::int32_t CapSlpRight90 = 0, CapSlpRotate180 = 0, CapSlpUnderline = 0, CapCharacterSet = 0;
  std::int32_t CapTransaction = 0, CapJrnCartridgeSensor = 0, CapJrnColor = 0, CapRecCartridgeSensor = 0;
  std::int32_t CapRecColor = 0, CapRecMarkFeed = 0, CapSlpBothSidesPrint = 0, CapSlpCartridgeSensor = 0;
  std::int32_t CapSlpColor = 0, CapMapCharacterSet = 0;

  // Serial settings (OpenService).
  std::string PortName;
  std::string BaudText;
  std::string ParityText;
  std::string ProtocolText;
  std::string LineSettings;

  // Rotated printing.
  std::int32_t RotationMode = opos::kRotateNormal;
  std::array<std::uint8_t, kRotationBufferBytes> RotationBuffer{};
  std::uint32_t RotationLength = 0;
  std::uint32_t RotationCount = 0;
  std::uint8_t StyleFlags = 0;
};

}  // namespace kd
