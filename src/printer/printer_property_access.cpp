// GetPropertyNumber, SetPropertyNumber, GetPropertyString and SetPropertyString of the
// printer, and the capability values.
#include <algorithm>

#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "printer/map_mode.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

using Field = RelaxedInt CPrinterProperties::*;
using P = CPrinterProperties;

struct Capability {
  std::int32_t index;
  Field field;
  std::int32_t value;
};

constexpr Capability kCapabilities[] = {
    {opos::kPropCapConcurrentJrnRec, &P::CapConcurrentJrnRec, 0},
    {opos::kPropCapConcurrentJrnSlp, &P::CapConcurrentJrnSlp, 0},
    {opos::kPropCapConcurrentRecSlp, &P::CapConcurrentRecSlp, 0},
    {opos::kPropCapCoverSensor, &P::CapCoverSensor, 1},
    {opos::kPropCapJrn2Color, &P::CapJrn2Color, 0},
    {opos::kPropCapJrnBold, &P::CapJrnBold, 0},
    {opos::kPropCapJrnDhigh, &P::CapJrnDhigh, 0},
    {opos::kPropCapJrnDwide, &P::CapJrnDwide, 0},
    {opos::kPropCapJrnDwideDhigh, &P::CapJrnDwideDhigh, 0},
    {opos::kPropCapJrnEmptySensor, &P::CapJrnEmptySensor, 0},
    {opos::kPropCapJrnItalic, &P::CapJrnItalic, 0},
    {opos::kPropCapJrnNearEndSensor, &P::CapJrnNearEndSensor, 0},
    {opos::kPropCapJrnPresent, &P::CapJrnPresent, 0},
    {opos::kPropCapJrnUnderline, &P::CapJrnUnderline, 0},
    {opos::kPropCapRec2Color, &P::CapRec2Color, 0},
    {opos::kPropCapRecBarCode, &P::CapRecBarCode, 1},
    {opos::kPropCapRecBitmap, &P::CapRecBitmap, 1},
    {opos::kPropCapRecBold, &P::CapRecBold, 1},
    {opos::kPropCapRecDhigh, &P::CapRecDhigh, 1},
    {opos::kPropCapRecDwide, &P::CapRecDwide, 1},
    {opos::kPropCapRecDwideDhigh, &P::CapRecDwideDhigh, 1},
    {opos::kPropCapRecEmptySensor, &P::CapRecEmptySensor, 1},
    {opos::kPropCapRecItalic, &P::CapRecItalic, 0},
    {opos::kPropCapRecLeft90, &P::CapRecLeft90, 1},
    {opos::kPropCapRecNearEndSensor, &P::CapRecNearEndSensor, 1},
    {opos::kPropCapRecPapercut, &P::CapRecPapercut, 1},
    {opos::kPropCapRecPresent, &P::CapRecPresent, 1},
    {opos::kPropCapRecRight90, &P::CapRecRight90, 1},
    {opos::kPropCapRecRotate180, &P::CapRecRotate180, 1},
    {opos::kPropCapRecStamp, &P::CapRecStamp, 0},
    {opos::kPropCapRecUnderline, &P::CapRecUnderline, 1},
    {opos::kPropCapSlp2Color, &P::CapSlp2Color, 0},
    {opos::kPropCapSlpBarCode, &P::CapSlpBarCode, 0},
    {opos::kPropCapSlpBitmap, &P::CapSlpBitmap, 0},
    {opos::kPropCapSlpBold, &P::CapSlpBold, 0},
    {opos::kPropCapSlpDhigh, &P::CapSlpDhigh, 0},
    {opos::kPropCapSlpDwide, &P::CapSlpDwide, 0},
    {opos::kPropCapSlpDwideDhigh, &P::CapSlpDwideDhigh, 0},
    {opos::kPropCapSlpEmptySensor, &P::CapSlpEmptySensor, 0},
    {opos::kPropCapSlpFullslip, &P::CapSlpFullslip, 0},
    {opos::kPropCapSlpItalic, &P::CapSlpItalic, 0},
    {opos::kPropCapSlpLeft90, &P::CapSlpLeft90, 0},
    {opos::kPropCapSlpNearEndSensor, &P::CapSlpNearEndSensor, 0},
    {opos::kPropCapSlpPresent, &P::CapSlpPresent, 0},
    {opos::kPropCapSlpRight90, &P::CapSlpRight90, 0},
    {opos::kPropCapSlpRotate180, &P::CapSlpRotate180, 0},
    {opos::kPropCapSlpUnderline, &P::CapSlpUnderline, 0},
    {opos::kPropCapCharacterSet, &P::CapCharacterSet, opos::kCharacterSetUnicode},
    {opos::kPropCapTransaction, &P::CapTransaction, 1},
    {opos::kPropCapPowerReporting, &P::CapPowerReporting, opos::kPowerReportingStandard},
    {opos::kPropCapJrnCartridgeSensor, &P::CapJrnCartridgeSensor, 0},
    {opos::kPropCapJrnColor, &P::CapJrnColor, 0},
    {opos::kPropCapRecCartridgeSensor, &P::CapRecCartridgeSensor, 0},
    {opos::kPropCapRecColor, &P::CapRecColor, 1},
    {opos::kPropCapRecMarkFeed, &P::CapRecMarkFeed, 0},
    {opos::kPropCapSlpBothSidesPrint, &P::CapSlpBothSidesPrint, 0},
    {opos::kPropCapSlpCartridgeSensor, &P::CapSlpCartridgeSensor, 0},
    {opos::kPropCapSlpColor, &P::CapSlpColor, 0},
    {opos::kPropCapMapCharacterSet, &P::CapMapCharacterSet, 1},
    {opos::kPropCapStatisticsReporting, &P::CapStatisticsReporting, 1},
    {opos::kPropCapUpdateStatistics, &P::CapUpdateStatistics, 1},
    {opos::kPropCapCompareFirmwareVersion, &P::CapCompareFirmwareVersion, 0},
    {opos::kPropCapUpdateFirmware, &P::CapUpdateFirmware, 0},
};

// When a numeric property may be read and what a write does.
enum class Read { Always, WhileEnabled };
enum class Write {
  NotSupported,
  Always,            // stores the value in any state
  WhileOpen,         // stores the value while open
  WhileEnabled,      // stores the value while enabled
  ZeroWhileEnabled,  // stores 0 while enabled, whatever the value
  PowerNotify,       // while open and not enabled: 0 or 1, anything else 0
  BinaryConversion,  // while open: 0, 1 or 2
  MapMode,           // while open: one of the four units
  LineSpacing,       // while open: a spacing in MapMode units that ESC 3 n can send
  DeviceEnabled,     // EnableDevice and the power-state rule, in any state
  CharacterSet,      // while open: a listed value, selected on the line
  MapCharacterSet,   // while open: 0 or 1
  RecLineChars,      // while enabled: 1 to 56, and the font for it
};

struct NumericProperty {
  std::int32_t index;
  Field field;
  Read read;
  Write write;
};

constexpr NumericProperty kNumeric[] = {
    {opos::kPropClaimed, &P::Claimed, Read::Always, Write::NotSupported},
    {opos::kPropDeviceEnabled, &P::DeviceEnabled, Read::Always, Write::DeviceEnabled},
    {opos::kPropFreezeEvents, &P::FreezeEvents, Read::Always, Write::WhileOpen},
    {opos::kPropOutputID, &P::OutputID, Read::Always, Write::NotSupported},
    {opos::kPropServiceObjectVersion, &P::ServiceObjectVersion, Read::Always, Write::NotSupported},
    {opos::kPropBinaryConversion, &P::BinaryConversion, Read::Always, Write::BinaryConversion},
    {opos::kPropPowerNotify, &P::PowerNotify, Read::Always, Write::PowerNotify},
    {opos::kPropPowerState, &P::PowerState, Read::Always, Write::NotSupported},
    {opos::kPropAsyncMode, &P::AsyncMode, Read::Always, Write::WhileOpen},
    {opos::kPropCharacterSet, &P::CharacterSet, Read::Always, Write::CharacterSet},
    {opos::kPropCoverOpen, &P::CoverOpen, Read::Always, Write::NotSupported},
    {opos::kPropErrorStation, &P::ErrorStation, Read::Always, Write::NotSupported},
    {opos::kPropFlagWhenIdle, &P::FlagWhenIdle, Read::Always, Write::WhileOpen},
    {opos::kPropJrnEmpty, &P::JrnEmpty, Read::Always, Write::NotSupported},
    {opos::kPropJrnLetterQuality, &P::JrnLetterQuality, Read::Always, Write::ZeroWhileEnabled},
    {opos::kPropJrnLineWidth, &P::JrnLineWidth, Read::Always, Write::NotSupported},
    {opos::kPropJrnNearEnd, &P::JrnNearEnd, Read::Always, Write::NotSupported},
    {opos::kPropMapMode, &P::MapMode, Read::Always, Write::MapMode},
    {opos::kPropRecEmpty, &P::RecEmpty, Read::Always, Write::NotSupported},
    {opos::kPropRecLetterQuality, &P::RecLetterQuality, Read::Always, Write::WhileEnabled},
    {opos::kPropRecLineChars, &P::RecLineChars, Read::WhileEnabled, Write::RecLineChars},
    {opos::kPropRecLineSpacing, &P::RecLineSpacing, Read::Always, Write::LineSpacing},
    {opos::kPropRecLinesToPaperCut, &P::RecLinesToPaperCut, Read::WhileEnabled, Write::NotSupported},
    {opos::kPropRecLineWidth, &P::RecLineWidth, Read::Always, Write::NotSupported},
    {opos::kPropRecNearEnd, &P::RecNearEnd, Read::Always, Write::NotSupported},
    {opos::kPropRecSidewaysMaxChars, &P::RecSidewaysMaxChars, Read::Always, Write::NotSupported},
    {opos::kPropRecSidewaysMaxLines, &P::RecSidewaysMaxLines, Read::Always, Write::NotSupported},
    {opos::kPropSlpEmpty, &P::SlpEmpty, Read::Always, Write::NotSupported},
    {opos::kPropSlpLetterQuality, &P::SlpLetterQuality, Read::Always, Write::ZeroWhileEnabled},
    {opos::kPropSlpLinesNearEndToEnd, &P::SlpLinesNearEndToEnd, Read::Always, Write::NotSupported},
    {opos::kPropSlpLineWidth, &P::SlpLineWidth, Read::Always, Write::NotSupported},
    {opos::kPropSlpMaxLines, &P::SlpMaxLines, Read::Always, Write::NotSupported},
    {opos::kPropSlpNearEnd, &P::SlpNearEnd, Read::Always, Write::NotSupported},
    {opos::kPropSlpSidewaysMaxChars, &P::SlpSidewaysMaxChars, Read::Always, Write::NotSupported},
    {opos::kPropSlpSidewaysMaxLines, &P::SlpSidewaysMaxLines, Read::Always, Write::NotSupported},
    {opos::kPropErrorLevel, &P::ErrorLevel, Read::Always, Write::NotSupported},
    {opos::kPropRotateSpecial, &P::RotateSpecial, Read::Always, Write::Always},
    {opos::kPropCartridgeNotify, &P::CartridgeNotify, Read::Always, Write::NotSupported},
    {opos::kPropJrnCartridgeState, &P::JrnCartridgeState, Read::Always, Write::NotSupported},
    {opos::kPropRecCartridgeState, &P::RecCartridgeState, Read::Always, Write::NotSupported},
    {opos::kPropSlpPrintSide, &P::SlpPrintSide, Read::Always, Write::NotSupported},
    {opos::kPropSlpCartridgeState, &P::SlpCartridgeState, Read::Always, Write::NotSupported},
    {opos::kPropMapCharacterSet, &P::MapCharacterSet, Read::Always, Write::MapCharacterSet},
};

// The properties whose fields hold dots and that are read and written in MapMode units.
constexpr std::int32_t kMeasuredInDots[] = {opos::kPropRecLineSpacing, opos::kPropRecLineWidth};

bool MeasuredInDots(std::int32_t index) {
  return std::find(std::begin(kMeasuredInDots), std::end(kMeasuredInDots), index) != std::end(kMeasuredInDots);
}

constexpr std::int64_t kMaxLineSpacingDots = 255;  // ESC 3 n

struct StringProperty {
  std::int32_t index;
  std::string CPrinterProperties::*field;
};

constexpr StringProperty kStrings[] = {
    {opos::kPropCheckHealthText, &P::CheckHealthText},
    {opos::kPropDeviceDescription, &P::DeviceDescription},
    {opos::kPropDeviceName, &P::DeviceName},
    {opos::kPropServiceObjectDescription, &P::ServiceObjectDescription},
    {opos::kPropCharacterSetList, &P::CharacterSetList},
    {opos::kPropJrnLineCharsList, &P::JrnLineCharsList},
    {opos::kPropRecLineCharsList, &P::RecLineCharsList},
    {opos::kPropSlpLineCharsList, &P::SlpLineCharsList},
    {opos::kPropErrorString, &P::ErrorString},
    {opos::kPropFontTypefaceList, &P::FontTypefaceList},
    {opos::kPropRecBarCodeRotationList, &P::RecBarCodeRotationList},
    {opos::kPropSlpBarCodeRotationList, &P::SlpBarCodeRotationList},
    {opos::kPropRecBitmapRotationList, &P::RecBitmapRotationList},
    {opos::kPropSlpBitmapRotationList, &P::SlpBitmapRotationList},
};

template <class Table>
auto Lookup(const Table& table, std::int32_t index) -> decltype(&table[0]) {
  const auto it =
      std::find_if(std::begin(table), std::end(table), [index](const auto& row) { return row.index == index; });
  return it == std::end(table) ? nullptr : &*it;
}

}  // namespace

void CPOSPrinter::SetCapabilities() {
  for (const Capability& capability : kCapabilities) this->*capability.field = capability.value;
}

void CPOSPrinter::EnableDevice(std::int32_t enable) {
  constexpr std::int32_t kSidewaysMaxLines = 17;
  if (DeviceEnabled == 0 && enable != 0) {
    DeviceEnabled = 1;
    CountPowered(true);
    SetLineGeometry();
    RecSidewaysMaxLines = kSidewaysMaxLines;
  } else if (DeviceEnabled == 1 && enable == 0) {
    CountPowered(false);
    DeviceEnabled = 0;
  }
}

std::int32_t CPOSPrinter::GetPropertyNumber(std::int32_t index) {
  TraceBanner(trace::kGetPropertyNumber);
  switch (index) {  // kept by the dispatch of the calls, not by a field
    case opos::kPropResultCode: return Status.ResultCode;
    case opos::kPropResultCodeExtended: return Status.ResultCodeExtended;
    case opos::kPropState:
      if (const auto output = events_.OutputState()) return *output;
      return Status.State(Opened == 1);
    case opos::kPropRecLineHeight:  // the height of the font RecLineChars chose
      return FromDots(SmallFont() ? kFontBHeightDots : kFontAHeightDots, MapMode);
    default: break;
  }
  if (const std::optional<std::int32_t> page = PageModeNumber(index)) return *page;
  if (const Capability* capability = Lookup(kCapabilities, index)) return this->*capability->field;
  const NumericProperty* property = Lookup(kNumeric, index);
  if (!property) {
    TraceLog(trace::kNumberUnknown);
    return 0;
  }
  if (property->read == Read::WhileEnabled && DeviceEnabled != 1) return 0;
  if (MeasuredInDots(index)) return FromDots(this->*property->field, MapMode);
  return this->*property->field;
}

namespace {

// What a write refused for its state answers: closed, not enabled, or enabled.
std::int32_t StateRefusal(bool open, bool enabled) {
  if (!open) return opos::kClosed;
  return enabled ? opos::kIllegal : opos::kDisabled;
}

// A write that stores 0 whatever it is given has done what was asked only for 0.
std::int32_t StoredZero(std::int32_t value) { return value == 0 ? opos::kSuccess : opos::kIllegal; }

}  // namespace

std::int32_t CPOSPrinter::SetPropertyNumber(std::int32_t index, std::int32_t value) {
  const std::int32_t result = StorePropertyNumber(index, value);
  NoteEventProperty(index);
  return result;
}

void CPOSPrinter::NoteEventProperty(std::int32_t index) {
  switch (index) {
    case opos::kPropDeviceEnabled: events_.EnableChanged(); break;
    case opos::kPropFreezeEvents: events_.SetFrozen(FreezeEvents != 0); break;
    case opos::kPropFlagWhenIdle: events_.FlagWhenIdleChanged(); break;
    default: break;
  }
}

std::int32_t CPOSPrinter::StorePropertyNumber(std::int32_t index, std::int32_t value) {
  TraceBanner(trace::kSetPropertyNumber);
  if (index == opos::kPropRecLineHeight) {
    // The font of RecLineChars has one height: it is the closest the printer has to any
    // height asked for, and it stays.
    if (Opened != 1) return opos::kClosed;
    return value > 0 ? opos::kSuccess : opos::kIllegal;
  }
  if (const std::optional<std::int32_t> page = StorePageModeNumber(index, value)) return *page;
  const NumericProperty* property = Lookup(kNumeric, index);
  if (!property || property->write == Write::NotSupported) {
    TraceLog(trace::kSetUnknown);
    return opos::kIllegal;
  }
  RelaxedInt& field = this->*property->field;
  const bool open = Opened == 1;
  const bool enabled = DeviceEnabled == 1;
  switch (property->write) {
    case Write::Always: field = value; return opos::kSuccess;
    case Write::WhileOpen:
      if (!open) return opos::kClosed;
      field = value;
      return opos::kSuccess;
    case Write::WhileEnabled:
      if (!enabled) return StateRefusal(open, enabled);
      field = value;
      return opos::kSuccess;
    case Write::ZeroWhileEnabled:
      if (!enabled) return StateRefusal(open, enabled);
      field = 0;
      return StoredZero(value);
    case Write::PowerNotify:
      if (!open || enabled) return StateRefusal(open, enabled);
      field = (value == 0 || value == 1) ? value : 0;
      return (value == 0 || value == 1) ? opos::kSuccess : opos::kIllegal;
    case Write::BinaryConversion:
      if (!open) return opos::kClosed;
      if (value < opos::kBinaryConversionNone || value > opos::kBinaryConversionDecimal) return opos::kIllegal;
      field = value;
      return opos::kSuccess;
    case Write::MapMode:
      if (!open) return opos::kClosed;
      if (!ValidMapMode(value)) return opos::kIllegal;
      field = value;
      return opos::kSuccess;
    case Write::LineSpacing: {
      if (!open) return opos::kClosed;
      const std::int64_t dots = ToDots(value, MapMode);
      if (dots < 0 || dots > kMaxLineSpacingDots) return opos::kIllegal;
      field = static_cast<std::int32_t>(dots);
      return opos::kSuccess;
    }
    case Write::DeviceEnabled:
      if (!open) return opos::kClosed;
      if (Claimed != 1) return opos::kNotClaimed;  // this object's own claim
      EnableDevice(value);
      if (CapPowerReporting == opos::kPowerReportingStandard && PowerNotify == 1) {
        PowerState = DeviceEnabled == 1 ? opos::kPowerOnline : opos::kPowerUnknown;
      } else {
        PowerState = opos::kPowerUnknown;
      }
      return opos::kSuccess;
    case Write::CharacterSet: return WriteCharacterSet(value);
    case Write::MapCharacterSet:
      if (!open) return opos::kClosed;
      if (value != 0 && value != 1) return opos::kIllegal;
      field = value;
      return opos::kSuccess;
    case Write::RecLineChars:
      if (!enabled) return StateRefusal(open, enabled);
      return WriteRecLineChars(value);
    case Write::NotSupported: break;
  }
  return opos::kIllegal;
}

std::string CPOSPrinter::GetPropertyString(std::int32_t index) {
  if (const StringProperty* property = Lookup(kStrings, index)) return this->*property->field;
  if (std::optional<std::string> page = PageModeString(index)) return *page;
  TraceLog(trace::kStringUnknown);
  return "[SO Error]";
}

// PageModePrintArea is the one string property that may be written.
std::int32_t CPOSPrinter::SetPropertyString(std::int32_t index, const std::string& text) {
  TraceBanner(trace::kSetPropertyString);
  if (const std::optional<std::int32_t> page = StorePageModeString(index, text)) return *page;
  return opos::kIllegal;
}

}  // namespace kd
